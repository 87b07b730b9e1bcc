#!/usr/bin/env bash
# Builds the fuzz targets with clang and runs each for $1 seconds (60 by default), two at a
# time. The corpus in the repository seeds each run; what a run finds stays in a scratch folder.
set -euo pipefail
cd "$(dirname "$0")"
seconds="${1:-60}"
build=../build-fuzz
CXX=clang++ cmake -S . -B "$build" -G "Unix Makefiles" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j2 >/dev/null
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

run_target() {
    local name=$1
    mkdir -p "$scratch/$name"
    if "$build/$name" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=4096 \
        -artifact_prefix="$scratch/$name-" "$scratch/$name" "corpus/$name" \
        >"$scratch/$name.log" 2>&1; then
        echo "$name: $(grep -Eo '#[0-9]+' "$scratch/$name.log" | tail -n 1 | tr -d '#') runs, no finding"
    else
        echo "$name: FINDING"
        tail -n 40 "$scratch/$name.log"
        ls "$scratch/$name-"* 2>/dev/null | while read -r crash; do
            echo "input: $(od -An -c "$crash" | head -n 5)"
        done
        return 1
    fi
}

status=0
targets=(fuzz_settings fuzz_typed_integer fuzz_phrases fuzz_speech_text)
for ((i = 0; i < ${#targets[@]}; i += 2)); do
    pids=()
    for name in "${targets[@]:i:2}"; do
        run_target "$name" & pids+=($!)
    done
    for pid in "${pids[@]}"; do wait "$pid" || status=1; done
done
exit $status
