#!/usr/bin/env bash
# How well the voice keeps to the mouth: for every segment of the shipped phrase file, of
# bench/awkward_texts.txt, of bench/everyday_texts.txt, of Announce Time's texts at many
# times of day, and of bench/german_texts.txt and bench/french_texts.txt in the character's
# voice in German (de) and French (fr-fr), runs exactly the speech command the program builds (from the voice_plan tool,
# linked with the program's own library, which paces each segment by measuring its voice as the
# program does), plus -w so that espeak-ng writes the sound to a file instead of playing it, and
# measures that sound with sox, its leading and trailing silence trimmed. Prints per segment the
# mouth's time (until its last shape is over), the voice's time, their difference, what
# choosing the pace cost (milliseconds, measuring runs) and the sound's leading silence, then per
# list the median, 90th percentile and worst absolute difference, the share within 0.35 s, the
# median cost and the leading silence. docs/voice.md explains the figures.
#
#   scripts/voice_sync.sh               all six lists
#   scripts/voice_sync.sh --plan FILE   instead, for each text of FILE (one a line), one JSON line
#                                       per segment: {"mouth_ms": ..., "command": [...]}, the
#                                       command exactly as the program runs it to speak
#   VOICE_BUILD=/path scripts/voice_sync.sh    build folder (default: build-voice)
set -euo pipefail
repo="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${VOICE_BUILD:-$repo/build-voice}"
mode="${1:-measure}"
if [ "$mode" = --plan ] && [ $# -ne 2 ]; then
    echo "usage: scripts/voice_sync.sh [--plan FILE]" >&2
    exit 2
fi

"$repo/scripts/setup.sh" sox libx11-dev >&2
mkdir -p "$build"
if ! { cmake -S "$repo/bench" -B "$build" -DCMAKE_BUILD_TYPE=Release \
    && cmake --build "$build" --target voice_plan -j2; } >"$build/voice-build.log" 2>&1; then
    tail -n 30 "$build/voice-build.log" >&2
    echo "voice_sync: the build failed; see $build/voice-build.log" >&2
    exit 1
fi
tool="$build/voice_plan"

if [ "$mode" = --plan ]; then
    exec "$tool" --json texts "$2"
fi

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
wav="$work/voice.wav"

# The sound's length in seconds without its leading and trailing silence (below 1 % of full
# scale), then its leading silence: when the voice is first heard after espeak-ng starts
# writing. "0 0" when it is all silence.
voice_seconds() {
    local length after_lead full
    length=$(sox "$1" -n silence 1 0.01 1% reverse silence 1 0.01 1% reverse stat 2>&1 \
        | awk '/^Length/ { print $3 }')
    after_lead=$(sox "$1" -n silence 1 0.01 1% stat 2>&1 | awk '/^Length/ { print $3 }')
    full=$(soxi -D "$1")
    awk -v l="${length:-0}" -v a="${after_lead:-0}" -v f="$full" \
        'BEGIN { if (l > 0) printf "%s %.3f\n", l, f - a; else print "0 0" }'
}

# Calls back "$3" for every segment of a list, with MOUTH_MS MEASURE_MS MEASUREMENTS PROGRAM
# ARGUMENT...; "$2" is the list's file (none for the time texts), "$4" espeak-ng's language
# (none: the character's own voice).
for_each_segment() {
    local kind="$1" file="$2" callback="$3" language="${4:-}" mouth_ms measure_ms count argc
    local program argument i
    local -a arguments
    while IFS= read -r -d '' mouth_ms && IFS= read -r -d '' measure_ms \
        && IFS= read -r -d '' count && IFS= read -r -d '' argc && IFS= read -r -d '' program; do
        arguments=()
        for ((i = 0; i < argc; i++)); do
            IFS= read -r -d '' argument
            arguments+=("$argument")
        done
        "$callback" "$mouth_ms" "$measure_ms" "$count" "$program" "${arguments[@]}"
    done < <("$tool" ${language:+--language "$language"} "$kind" ${file:+"$file"})
}

# One row: mouth, voice, voice - mouth, the cost of choosing the pace and its number of
# measuring runs, the options, and the segment (the command's last argument).
measure_segment() {
    local mouth_ms="$1" measure_ms="$2" count="$3" program="$4"
    shift 4
    "$program" -w "$wav" "$@" </dev/null
    local voice lead
    read -r voice lead < <(voice_seconds "$wav")
    # Text goes through the environment: awk -v would read backslashes in it as escapes.
    SEGMENT="${*: -1}" OPTIONS="${*:3:$(($# - 4))}" awk -v m="$mouth_ms" -v v="$voice" \
        -v c="$measure_ms" -v n="$count" -v l="$lead" 'BEGIN {
        printf "%7.2f %7.2f %+7.2f %6.1f %d %5.0f  %-12s %s\n", m / 1000, v, v - m / 1000, c, n,
            l * 1000, ENVIRON["OPTIONS"], ENVIRON["SEGMENT"]
    }'
}

# The median of one column of a list's rows.
column_median() {
    awk -v c="$2" '{ print $c }' "$1" | sort -g | awk '{ v[NR] = $1 }
        END { printf "%.1f", NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

# Median, 90th percentile (nearest rank) and worst of the absolute differences in column 3,
# the share within 0.35 s, the median cost of choosing the pace (column 4) and the median and
# longest leading silence (column 6).
summarise() {
    local cost lead longest
    cost=$(column_median "$1" 4)
    lead=$(column_median "$1" 6)
    longest=$(awk '$6 > m { m = $6 } END { print m + 0 }' "$1")
    awk '{ d = $3 < 0 ? -$3 : $3; print d }' "$1" | sort -g \
        | awk -v label="$2" -v cost="$cost" -v lead="$lead" -v longest="$longest" '
        { d[NR] = $1; if ($1 <= 0.35) within++ }
        END {
            p90 = int(0.9 * NR + 0.999999); if (p90 < 1) p90 = 1
            median = NR % 2 ? d[(NR + 1) / 2] : (d[NR / 2] + d[NR / 2 + 1]) / 2
            printf "%-9s %3d segments; |voice - mouth| median %.2f s, p90 %.2f s, worst %.2f s; " \
                "within 0.35 s: %d (%.0f %%); pacing %s ms (median); leading silence %s ms " \
                "(median), %s ms (longest)\n", label ":", NR, median, d[p90], d[NR], within,
                100 * within / NR, cost, lead, longest
        }'
}

measure_list() {
    local label="$1" kind="$2" file="$3" language="${4:-}" rows="$work/$1.rows"
    printf '\n%s\n%7s %7s %7s %6s %s %5s  %-12s %s\n' "$label" mouth voice diff ms n lead options \
        segment
    for_each_segment "$kind" "$file" measure_segment "$language" | tee "$rows"
    summarise "$rows" "$label" >>"$work/summary"
}

: >"$work/summary"
measure_list shipped phrases "$repo/resources/phrases_v6.txt"
measure_list awkward texts "$repo/bench/awkward_texts.txt"
measure_list everyday texts "$repo/bench/everyday_texts.txt"
measure_list times times ""
measure_list german texts "$repo/bench/german_texts.txt" de
measure_list french texts "$repo/bench/french_texts.txt" fr-fr
echo
cat "$work/summary"
