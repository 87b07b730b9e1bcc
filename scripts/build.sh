#!/usr/bin/env bash
# Configures and builds into build/ (or DIR). Extra arguments go to CMake's configure step; each
# --target builds that target alone (with what it needs) instead of everything.
#   scripts/build.sh [--target NAME]… [DIR [CMAKE_ARGUMENT…]]
# With DORVEL_QUIET_BUILD=1 the build's output shows only when it fails.
set -euo pipefail
cd "$(dirname "$0")/.."
targets=()
while [ "${1:-}" = --target ]; do
    targets+=(--target "${2:?--target needs a name}")
    shift 2
done
dir="${1:-build}"
shift || true
if [ "${DORVEL_QUIET_BUILD:-}" = 1 ]; then
    log=$(mktemp)
    trap 'rm -f "$log"' EXIT
    { cmake -S . -B "$dir" -G "Unix Makefiles" "$@" && cmake --build "$dir" -j2 "${targets[@]}"; } \
        >"$log" 2>&1 || { cat "$log" >&2; exit 1; }
    exit 0
fi
cmake -S . -B "$dir" -G "Unix Makefiles" "$@" >/dev/null
cmake --build "$dir" -j2 "${targets[@]}"
