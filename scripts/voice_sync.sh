#!/usr/bin/env bash
# How well the voice keeps to the mouth: for every segment of the shipped phrase file and of
# bench/awkward_texts.txt, runs exactly the speech command the program builds (from the
# voice_plan tool, linked with the program's own library), plus -w so that espeak-ng writes the
# sound to a file instead of playing it, and measures the sound with its leading and trailing
# silence trimmed. Prints per segment the mouth's time (until its last shape is over), the
# voice's time and their difference, then per list the median, 90th percentile and worst
# absolute difference and the share within 0.35 s. docs/voice.md explains the figures.
#
#   scripts/voice_sync.sh          both lists
#   scripts/voice_sync.sh --fit    instead, the voice's length at the duration model's speeds,
#                                  for bench/voice_fit.py (which prints the model's table)
#   VOICE_BUILD=/path scripts/voice_sync.sh    build folder (default: build-voice)
set -euo pipefail
repo="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${VOICE_BUILD:-$repo/build-voice}"
mode="${1:-measure}"

"$repo/scripts/setup.sh" sox libx11-dev >&2
mkdir -p "$build"
if ! { cmake -S "$repo/bench" -B "$build" -DCMAKE_BUILD_TYPE=Release \
    && cmake --build "$build" --target voice_plan -j2; } >"$build/voice-build.log" 2>&1; then
    tail -n 30 "$build/voice-build.log" >&2
    echo "voice_sync: the build failed; see $build/voice-build.log" >&2
    exit 1
fi
tool="$build/voice_plan"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
wav="$work/voice.wav"

# The sound's length in seconds without its leading and trailing silence (below 1 % of full
# scale); 0 when it is all silence.
voice_seconds() {
    local length
    length=$(sox "$1" -n silence 1 0.01 1% reverse silence 1 0.01 1% reverse stat 2>&1 \
        | awk '/^Length/ { print $3 }')
    echo "${length:-0}"
}

# Calls back "$2" for every segment of a file, with MOUTH_MS FEATURES PROGRAM ARGUMENT...
for_each_segment() {
    local kind="$1" file="$2" callback="$3" mouth_ms features argc program argument i
    local -a arguments
    while IFS= read -r -d '' mouth_ms && IFS= read -r -d '' features \
        && IFS= read -r -d '' argc && IFS= read -r -d '' program; do
        arguments=()
        for ((i = 0; i < argc; i++)); do
            IFS= read -r -d '' argument
            arguments+=("$argument")
        done
        "$callback" "$mouth_ms" "$features" "$program" "${arguments[@]}"
    done < <("$tool" "$kind" "$file")
}

# One row: mouth, voice, voice - mouth, and the segment (the command's last argument).
measure_segment() {
    local mouth_ms="$1" program="$3"
    shift 3
    "$program" -w "$wav" "$@" </dev/null
    local voice
    voice=$(voice_seconds "$wav")
    # Text goes through the environment: awk -v would read backslashes in it as escapes.
    SEGMENT="${*: -1}" OPTIONS="${*:1:$(($# - 2))}" awk -v m="$mouth_ms" -v v="$voice" 'BEGIN {
        printf "%7.2f %7.2f %+7.2f  %-22s %s\n", m / 1000, v, v - m / 1000, ENVIRON["OPTIONS"],
            ENVIRON["SEGMENT"]
    }'
}

# Median, 90th percentile (nearest rank) and worst of the absolute differences in column 3.
summarise() {
    awk '{ d = $3 < 0 ? -$3 : $3; print d }' "$1" | sort -g | awk -v label="$2" '
        { d[NR] = $1; if ($1 <= 0.35) within++ }
        END {
            p90 = int(0.9 * NR + 0.999999); if (p90 < 1) p90 = 1
            median = NR % 2 ? d[(NR + 1) / 2] : (d[NR / 2] + d[NR / 2 + 1]) / 2
            printf "%s: %d segments; |voice - mouth| median %.2f s, p90 %.2f s, worst %.2f s; " \
                "within 0.35 s: %d (%.0f %%)\n", label, NR, median, d[p90], d[NR], within,
                100 * within / NR
        }'
}

measure_list() {
    local label="$1" kind="$2" file="$3" rows="$work/$1.rows"
    printf '\n%s\n%7s %7s %7s  %-22s %s\n' "$label" mouth voice diff options segment
    for_each_segment "$kind" "$file" measure_segment | tee "$rows"
    summarise "$rows" "$label" >>"$work/summary"
}

# --fit: the length at each fitted speed (and at the slowest with word gaps), the command's
# speed and gap replaced; one tab-separated row per run: list speed gap seconds features segment.
FIT_SPEEDS=(80 100 130 175 250)
FIT_GAPS=(5 15 20 40)
fit_list=""
fit_segment() {
    local features="$2" program="$3" speed gap i
    shift 3
    local -a base=()
    local -a arguments=("$@")
    for ((i = 0; i < ${#arguments[@]}; i++)); do
        case "${arguments[i]}" in
        -s | -g) i=$((i + 1)) ;;
        --) base+=("${arguments[@]:i}") && break ;;
        *) base+=("${arguments[i]}") ;;
        esac
    done
    local runs=()
    for speed in "${FIT_SPEEDS[@]}"; do runs+=("$speed 0"); done
    for gap in "${FIT_GAPS[@]}"; do runs+=("80 $gap"); done
    for run in "${runs[@]}"; do
        read -r speed gap <<<"$run"
        "$program" -w "$wav" -s "$speed" -g "$gap" "${base[@]}" </dev/null
        printf '%s\t%s\t%s\t%s\t%s\t%s\n' "$fit_list" "$speed" "$gap" "$(voice_seconds "$wav")" \
            "$features" "${*: -1}"
    done
}

if [ "$mode" = --fit ]; then
    fit_list=shipped
    for_each_segment phrases "$repo/resources/phrases_v6.txt" fit_segment
    fit_list=calibration
    for_each_segment texts "$repo/bench/voice_calibration.txt" fit_segment
    exit 0
fi

: >"$work/summary"
measure_list shipped phrases "$repo/resources/phrases_v6.txt"
measure_list awkward texts "$repo/bench/awkward_texts.txt"
echo
cat "$work/summary"
