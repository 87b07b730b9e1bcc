#!/usr/bin/env bash
# Sets up a fresh Debian machine, builds and starts Jolking Dorvel.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
scripts/build.sh build
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    echo "No display found: starting under xvfb-run (a virtual X display)."
    exec xvfb-run -a build/JolkingDorvelv6
fi
exec build/JolkingDorvelv6
