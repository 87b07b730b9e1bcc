#!/usr/bin/env bash
# Sets up a fresh Debian machine, builds and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
scripts/build.sh build -DDORVEL_WERROR=ON
ctest --test-dir build --output-on-failure -j2
