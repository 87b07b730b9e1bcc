#!/usr/bin/env bash
# Sets up a fresh Debian machine, builds and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
# The same folder and configuration as scripts/start.sh, so that either reuses what the other built.
scripts/build.sh build -DDORVEL_WERROR=ON
ctest --test-dir build --output-on-failure -j2
