#!/usr/bin/env bash
# Sets up a fresh Debian machine, builds the program (the program alone: the tests are left for
# scripts/test.sh) and starts Jolking Dorvel.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
# The same folder and configuration as scripts/test.sh, so that either reuses what the other built.
scripts/build.sh --target JolkingDorvelv6 build -DDORVEL_WERROR=ON
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    echo "No display found: starting under xvfb-run (a virtual X display)."
    exec xvfb-run -a build/JolkingDorvelv6
fi
exec build/JolkingDorvelv6
