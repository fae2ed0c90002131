#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test on a private session bus with an unlocked
# keyring, so the secure store under test is the real one.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build.sh
exec dbus-run-session -- scripts/test-session.sh "$@"
