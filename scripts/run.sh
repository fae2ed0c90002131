#!/usr/bin/env bash
# Installs what is missing, builds, and starts Vorlane. Arguments are passed to vorlane
# (none opens the main screen; e.g. `scripts/run.sh status`).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build.sh
exec build/src/vorlane "$@"
