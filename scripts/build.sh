#!/usr/bin/env bash
# Configures and builds into build/ (or $1). Extra arguments go to CMake's configure step.
# With DORVEL_QUIET_BUILD=1 the build's output shows only when it fails.
set -euo pipefail
cd "$(dirname "$0")/.."
dir="${1:-build}"
shift || true
if [ "${DORVEL_QUIET_BUILD:-}" = 1 ]; then
    log=$(mktemp)
    trap 'rm -f "$log"' EXIT
    { cmake -S . -B "$dir" -G "Unix Makefiles" "$@" && cmake --build "$dir" -j2; } >"$log" 2>&1 \
        || { cat "$log" >&2; exit 1; }
    exit 0
fi
cmake -S . -B "$dir" -G "Unix Makefiles" "$@" >/dev/null
cmake --build "$dir" -j2
