#!/usr/bin/env bash
# Builds and runs one benchmark (bench_poll, bench_ring, bench_decode) the way the tests run: on a
# private session bus with an unlocked keyring, in a throwaway home. Arguments after the name are
# environment settings, e.g. scripts/bench.sh bench_poll BENCH_ROUNDS=1 BENCH_MANY=2000
set -euo pipefail
cd "$(dirname "$0")/.."
name="${1:?usage: scripts/bench.sh bench_poll|bench_ring|bench_decode [NAME=VALUE ...]}"
shift
scripts/install-deps.sh
scripts/build.sh
exec dbus-run-session -- scripts/test-session.sh --exec env "$@" "$PWD/build/tests/$name"
