#!/usr/bin/env bash
# Runs inside dbus-run-session: a throwaway home with an unlocked gnome-keyring, then ctest.
set -euo pipefail
cd "$(dirname "$0")/.."
sandbox=$(mktemp -d)
trap 'kill "${GNOME_KEYRING_PID:-}" 2>/dev/null || true; rm -rf "$sandbox"' EXIT
export HOME="$sandbox/home" XDG_RUNTIME_DIR="$sandbox/run"
export XDG_CONFIG_HOME="$HOME/.config" XDG_DATA_HOME="$HOME/.local/share"
mkdir -p "$HOME" "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
eval "$(printf 'vorlane-test' | gnome-keyring-daemon --unlock --components=secrets)"
export GNOME_KEYRING_PID GNOME_KEYRING_CONTROL
export QT_QPA_PLATFORM=offscreen
# `--exec PROGRAM ARGS...` runs one program in the same surroundings instead of the suite.
if [ "${1:-}" = "--exec" ]; then
  shift
  "$@"
  exit
fi
ctest --test-dir "${VORLANE_BUILD_DIR:-build}" --output-on-failure -j2 "$@"
