#!/usr/bin/env bash
# Where start-up time goes, from the program's start to its window's map, next to the floor
# (bench/floor.cpp). Builds both in Release with start-up marks (DORVEL_STARTUP_MARKS) into
# build-account/, launches each LAUNCHES times (default 15) in turn under a private Xvfb with
# no window manager, and prints the median milliseconds of every step, plus what the dynamic
# loader reports (LD_DEBUG=statistics) and the libraries each program loads.
#
#   bench/startup_account.sh              15 launches of each
#   LAUNCHES=25 bench/startup_account.sh
#   BENCH_DISPLAY=161 bench/startup_account.sh    a fixed X display number
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
repo="$(dirname "$here")"
build="${ACCOUNT_BUILD:-$repo/build-account}"
launches="${LAUNCHES:-15}"

if [ -z "${DORVEL_ACCOUNT_XVFB:-}" ]; then
    "$repo/scripts/setup.sh" libx11-dev
    display=(-a)
    [ -z "${BENCH_DISPLAY:-}" ] || display=(-n "$BENCH_DISPLAY")
    DORVEL_ACCOUNT_XVFB=1 exec xvfb-run "${display[@]}" -s "-screen 0 1280x1024x24 -nolisten tcp" \
        bash "$here/startup_account.sh" "$@"
fi

mkdir -p "$build"
echo "Building in $build (Release, with start-up marks)..." >&2
if ! { cmake -S "$here" -B "$build" -DCMAKE_BUILD_TYPE=Release -DDORVEL_STARTUP_MARKS=ON \
    && cmake --build "$build" -j2; } >"$build/account-build.log" 2>&1; then
    tail -n 30 "$build/account-build.log" >&2
    exit 1
fi

work="$(mktemp -d)"
# The program's kept window place and its one-copy lock stay in this run's folder, so neither
# another copy running on this machine nor a place kept earlier changes what is measured.
export XDG_STATE_HOME="$work/state" XDG_RUNTIME_DIR="$work/runtime"
mkdir -m 700 "$XDG_RUNTIME_DIR"
running=""
cleanup() {
    [ -z "$running" ] || kill "$running" 2>/dev/null || true
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
mkdir -p "$work/dorvel" "$work/floor" "$work/cwd"
cp -r "$build/main/JolkingDorvelv6" "$build/main/phrases_v6.txt" "$build/main/Dorvels" \
    "$build/main/icons" "$work/dorvel/"
printf '{"min_interval": 600, "max_interval": 600}' >"$work/dorvel/lumsettings.json"
cp -r "$build/dorvel_floor" "$build/main/Dorvels" "$work/floor/"

# One launch: the program's marks and map_watch's lines, all on the monotonic clock, as
# "NAME MS" lines relative to the start, into $2.
launch() {
    local title=$1 out=$2 watch="$work/watch.out" marks="$work/marks.err"
    shift 2
    : >"$watch"
    : >"$marks"
    (cd "$work/cwd" && exec "$build/map_watch" "$title" 30 "$@" >"$watch" 2>"$marks") &
    local watcher=$!
    until grep -q -E '^(mapped|timeout)' "$watch"; do
        kill -0 "$watcher" 2>/dev/null || break
        sleep 0.02
    done
    local pid
    pid="$(awk '/^pid/ { print $2 }' "$watch")"
    running="$pid"
    grep -q '^mapped' "$watch" || { echo "\"$title\" never mapped" >&2; exit 1; }
    sleep 0.5
    kill "$pid"
    wait "$watcher" || true
    running=""
    # The first of each mark only: show_overlay runs for every utterance.
    awk -v start="$(awk '/^spawned/ { print $2 }' "$watch")" \
        -v mapped="$(awk '/^mapped/ { print $2 }' "$watch")" '
        /^mark / && !seen[$2]++ { printf "%s %.3f\n", $2, $3 - start }
        END { printf "map %.3f\n", mapped }' "$marks" >"$out"
    sleep 0.2
}

echo "Launching each $launches times, in turn (load $(cut -d' ' -f1-3 /proc/loadavg))..." >&2
for run in $(seq 1 "$launches"); do
    order=(floor dorvel)
    ((run % 2)) || order=(dorvel floor)
    for which in "${order[@]}"; do
        if [ "$which" = floor ]; then
            launch "Jolking Dorvel floor" "$work/floor.$run" "$work/floor/dorvel_floor"
        else
            launch "Jolking Dorvel" "$work/dorvel.$run" "$work/dorvel/JolkingDorvelv6"
        fi
    done
done

# The median over launches of each step: the time from the previous mark to this one.
steps() {
    local which=$1
    shift
    cat "$work/$which".* | awk -v order="$*" '
        BEGIN { n = split(order, names, " ") }
        { at[$1, ++count[$1]] = $2 }
        function median(name,    i, k, v, t) {
            k = count[name]; for (i = 1; i <= k; i++) v[i] = at[name, i]
            for (i = 1; i <= k; i++) for (j = i + 1; j <= k; j++) if (v[j] < v[i]) { t = v[i]; v[i] = v[j]; v[j] = t }
            return (k % 2) ? v[(k + 1) / 2] : (v[k / 2] + v[k / 2 + 1]) / 2
        }
        END {
            # Marks this build does not print are left out.
            k = 0
            for (s = 1; s <= n; s++) if (count[names[s]] > 0) kept[++k] = names[s]
            n = k
            for (s = 1; s <= n; s++) names[s] = kept[s]
            # Per launch, step = mark - previous mark; then the median of those.
            for (s = 1; s <= n; s++) {
                k = 0
                for (i = 1; i <= count[names[s]]; i++) {
                    d[++k] = at[names[s], i] - (s > 1 ? at[names[s - 1], i] : 0)
                }
                for (i = 1; i <= k; i++) for (j = i + 1; j <= k; j++) if (d[j] < d[i]) { t = d[i]; d[i] = d[j]; d[j] = t }
                m = (k % 2) ? d[(k + 1) / 2] : (d[k / 2] + d[k / 2 + 1]) / 2
                printf "%-12s %7.1f   (at %6.1f)\n", names[s], m, median(names[s])
            }
        }'
}
echo
echo "Dorvel: median ms of each step (from the previous mark), and the median time of the mark"
steps dorvel main application phrases settings window menus images layers icon fonts constructed show shown map
echo
echo "Floor: the same"
steps floor main application images show shown map
echo
echo "Dynamic loader (LD_DEBUG=statistics, one launch each, in the loader's own clock ticks):"
for which in floor dorvel; do
    if [ "$which" = floor ]; then
        program="$work/floor/dorvel_floor" title="Jolking Dorvel floor"
    else
        program="$work/dorvel/JolkingDorvelv6" title="Jolking Dorvel"
    fi
    (cd "$work/cwd" && LD_DEBUG=statistics LD_DEBUG_OUTPUT="$work/ld.$which" \
        timeout 5 "$program" >/dev/null 2>&1) || true
    libraries="$(LD_TRACE_LOADED_OBJECTS=1 "$program" | grep -c '=>' || true)"
    printf '  %-6s libraries linked %3s; ' "$which" "$libraries"
    cat "$work/ld.$which".* 2>/dev/null | awk '
        /total startup time in dynamic loader/ { t = $(NF - 1) }
        /number of relocations:/ && !r { r = $NF }
        /number of relocations from cache/ && !c { c = $NF }
        END { printf "loader ticks %s, relocations %s (%s from cache)\n", t, r, c }'
done
echo
echo "Libraries the program links that the floor does not:"
diff <(LD_TRACE_LOADED_OBJECTS=1 "$work/floor/dorvel_floor" | awk '{ print $1 }' | sort) \
    <(LD_TRACE_LOADED_OBJECTS=1 "$work/dorvel/JolkingDorvelv6" | awk '{ print $1 }' | sort) \
    | awk '/^>/ { print "  " $2 }' || true
echo "Load average at the end: $(cut -d' ' -f1-3 /proc/loadavg)"
