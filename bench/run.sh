#!/usr/bin/env bash
# Builds Dorvel and its benchmark programs in Release and measures, under a private Xvfb
# display, what the program costs next to a floor (a minimal Qt window with the same images):
# start-up, memory, idle processor time and wake-ups, then how well the mouth keeps time, how
# fast a 20 MB phrase file is read and that a 50 MB settings file is refused. Prints one table;
# docs/performance.md explains it.
#
#   bench/run.sh                  five full runs of each program, 15-second idle windows, and
#                                 ten more start-ups of each (start-up is the noisiest figure)
#   RUNS=7 IDLE_SECONDS=20 EXTRA_STARTS=20 bench/run.sh
#   BENCH_BUILD=/path bench/run.sh    build folder (default: build-bench in the repository)
#   BENCH_DISPLAY=160 bench/run.sh    X display number (default: the first free one)
#   LARGE_STARTS=5 bench/run.sh       start-ups with each large file (default: 3)
#
# Raw per-run figures go to $BENCH_BUILD/bench-raw.txt.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
repo="$(dirname "$here")"
build="${BENCH_BUILD:-$repo/build-bench}"
runs="${RUNS:-5}"
idle_seconds="${IDLE_SECONDS:-15}"
extra_starts="${EXTRA_STARTS:-10}"
settle_seconds=4 # from the map to the end of the greeting (bubble hidden ~3.1 s after it)

say() { printf '%s\n' "$*" >&2; }
die() {
    say "bench: $*"
    exit 1
}

# --- Packages, then a display of our own ------------------------------------------------------

if [ -z "${DORVEL_BENCH_XVFB:-}" ]; then
    # The project's own packages, and the X library the map watcher needs.
    "$repo/scripts/setup.sh" libx11-dev
    # Always a fresh Xvfb, even on a desktop: no window manager, no other clients.
    # BENCH_DISPLAY picks the display number, for a machine shared with other X servers.
    display=(-a)
    [ -z "${BENCH_DISPLAY:-}" ] || display=(-n "$BENCH_DISPLAY")
    DORVEL_BENCH_XVFB=1 exec xvfb-run "${display[@]}" -s "-screen 0 1280x1024x24 -nolisten tcp" \
        bash "$here/run.sh" "$@"
fi

# --- Build ------------------------------------------------------------------------------------

mkdir -p "$build"
say "Building in $build (Release, -j2)..."
build_start=$SECONDS
if ! { cmake -S "$here" -B "$build" -DCMAKE_BUILD_TYPE=Release \
    && cmake --build "$build" -j2; } >"$build/bench-build.log" 2>&1; then
    tail -n 30 "$build/bench-build.log" >&2
    die "the build failed; see $build/bench-build.log"
fi
say "Built in $((SECONDS - build_start)) s."

work="$(mktemp -d)"
# The program's kept window place and its one-copy lock stay in this run's folder, so neither
# another copy running on this machine nor a place kept earlier changes what is measured.
export XDG_STATE_HOME="$work/state" XDG_RUNTIME_DIR="$work/runtime"
mkdir -m 700 "$XDG_RUNTIME_DIR"
running="" # the pid of the program being measured, stopped on the way out
cleanup() {
    if [ -n "$running" ]; then
        kill "$running" 2>/dev/null || true
    fi
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

# The program runs from a copy of its build folder, where it finds its data, with a settings
# file that keeps the chatter quiet for ten minutes: no phrase falls in an idle window.
mkdir -p "$work/dorvel" "$work/floor" "$work/cwd"
cp -r "$build/main/JolkingDorvelv6" "$build/main/phrases_v6.txt" "$build/main/Dorvels" \
    "$build/main/icons" "$work/dorvel/"
printf '{"min_interval": 600, "max_interval": 600}' >"$work/dorvel/lumsettings.json"
cp -r "$build/dorvel_floor" "$build/main/Dorvels" "$work/floor/"
raw="$build/bench-raw.txt"
: >"$raw"

# --- Helpers ----------------------------------------------------------------------------------

median() {
    sort -g | awk '{ v[NR] = $1 }
        END { if (NR == 0) exit 1; print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}
quartiles() {
    sort -g | awk '{ v[NR] = $1 }
        END { printf "%.0f-%.0f", v[int((NR + 3) / 4)], v[int((3 * NR + 3) / 4)] }'
}
load() { cut -d' ' -f1-3 /proc/loadavg; }
# The one-minute load at every launch; a run is busy when it went above 1 at any of them.
note_load() { cut -d' ' -f1 /proc/loadavg >>"$work/loads"; }
busy_run() { awk '$1 > 1 { busy = 1 } END { print busy + 0 }' "$work/loads"; }
clock_ticks="$(getconf CLK_TCK)"

# Voluntary context switches of every thread of $1, or of its UI thread only with "ui".
wakeups() {
    local pid=$1 total=0 task count
    for task in /proc/"$pid"/task/*; do
        [ "${2:-}" = ui ] && [ "${task##*/}" != "$pid" ] && continue
        count=$(awk '/^voluntary_ctxt_switches/ { print $2 }' "$task/status" 2>/dev/null || echo 0)
        total=$((total + count))
    done
    echo "$total"
}
cpu_ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }

# Starts a program through map_watch; sets pid, watcher, window and map_ms.
launch() {
    local title=$1 out="$work/watch.out"
    shift
    : >"$out"
    note_load
    (cd "$work/cwd" && exec "$build/map_watch" "$title" 30 "$@" >"$out" 2>>"$work/programs.log") &
    watcher=$!
    until grep -q -E '^(mapped|timeout)' "$out"; do
        kill -0 "$watcher" 2>/dev/null || break
        sleep 0.02
    done
    pid="$(awk '/^pid/ { print $2 }' "$out")"
    running="$pid"
    grep -q '^mapped' "$out" || die "\"$title\" never mapped its window ($*)"
    map_ms="$(awk '/^mapped/ { print $2 }' "$out")"
    window="$(awk '/^mapped/ { print $3 }' "$out")"
}
stop() {
    kill "$pid"
    wait "$watcher" || true
    running=""
}

# Processor ms and wake-ups per minute over an idle window; prints "cpu_ms_min wakes_min ui_min".
idle_window() {
    local c0 u0 t0 c1 u1 t1 w0 w1
    t0=$EPOCHREALTIME
    c0=$(cpu_ticks "$pid") w0=$(wakeups "$pid") u0=$(wakeups "$pid" ui)
    sleep "$idle_seconds"
    c1=$(cpu_ticks "$pid") w1=$(wakeups "$pid") u1=$(wakeups "$pid" ui)
    t1=$EPOCHREALTIME
    awk -v c=$((c1 - c0)) -v w=$((w1 - w0)) -v u=$((u1 - u0)) -v t0="$t0" -v t1="$t1" \
        -v hz="$clock_ticks" \
        'BEGIN { m = (t1 - t0) / 60; printf "%.1f %.1f %.1f\n", c * 1000 / hz / m, w / m, u / m }'
}
memory() { # resident and proportional set size, then the peak resident size (VmHWM), MB
    awk '/^VmRSS/ { r = $2 } END { printf "%.2f ", r / 1024 }' "/proc/$pid/status"
    awk '/^Pss:/ { printf "%.2f ", $2 / 1024 }' "/proc/$pid/smaps_rollup"
    awk '/^VmHWM/ { printf "%.2f\n", $2 / 1024 }' "/proc/$pid/status"
}
record() { printf '%s\n' "$*" >>"$raw"; }

# --- Machine ----------------------------------------------------------------------------------

cpu_model="$(awk -F': ' '/^model name/ { print $2; exit }' /proc/cpuinfo)"
qt_version="$(dpkg-query -W -f='${Version}' qt6-base-dev 2>/dev/null || echo unknown)"
commit="$(git -C "$repo" rev-parse --short HEAD 2>/dev/null || echo unknown)"
if [ -n "$(git -C "$repo" status --porcelain -- src cmake resources CMakeLists.txt 2>/dev/null)" ]
then
    commit="$commit with local changes"
fi
say "Machine: $(nproc) processors, $cpu_model, Qt $qt_version; load $(load)"
load_start="$(load)"

# --- Start-up, memory, idle -------------------------------------------------------------------

before="$(cd "$work" && find dorvel floor cwd -newer "$work/dorvel/lumsettings.json" | sort)"
for run in $(seq 1 "$runs"); do
    say "Run $run of $runs (load $(load))..."
    # The order alternates so that a drift in the machine's load falls on both alike.
    order=(floor dorvel)
    ((run % 2)) || order=(dorvel floor)
    for which in "${order[@]}"; do
        if [ "$which" = floor ]; then
            launch "Jolking Dorvel floor" "$work/floor/dorvel_floor"
            record "floor start $map_ms"
            sleep "$settle_seconds"
            record "floor memory $(memory)"
            record "floor idle $(idle_window)"
            stop
            sleep 0.3
        else
            launch "Jolking Dorvel" "$work/dorvel/JolkingDorvelv6"
            record "dorvel start $map_ms"
            sleep "$settle_seconds"
            record "dorvel memory $(memory)"
            record "dorvel between $(idle_window)"
            # Special (the third menu), its fourth entry: "Go to sleep Dorvel!".
            timeout 10 xdotool windowfocus --sync "$window" || die "cannot focus Dorvel's window"
            xdotool key --delay 100 alt Right Right Down Down Down Down Return
            sleep 1.5
            asleep="$(idle_window)"
            record "dorvel asleep $asleep"
            stop
            sleep 0.3
            # Asleep, the UI thread wakes at least for every tick (one per 0.5 to 1.4 s).
            awk -v ui="${asleep##* }" 'BEGIN { exit !(ui >= 30) }' \
                || die "Dorvel did not fall asleep through the Special menu"
        fi
    done
    launch "Jolking Dorvel floor with menus" "$work/floor/dorvel_floor" --menu-bar
    record "menus start $map_ms"
    sleep "$settle_seconds"
    record "menus memory $(memory)"
    stop
    sleep 0.3
done
for run in $(seq 1 "$extra_starts"); do
    ((run % 5 == 1)) && say "Start-up only, round $run of $extra_starts (load $(load))..."
    order=(floor dorvel menus)
    ((run % 2)) || order=(menus dorvel floor)
    for which in "${order[@]}"; do
        case $which in
        floor) launch "Jolking Dorvel floor" "$work/floor/dorvel_floor" ;;
        dorvel) launch "Jolking Dorvel" "$work/dorvel/JolkingDorvelv6" ;;
        menus) launch "Jolking Dorvel floor with menus" "$work/floor/dorvel_floor" --menu-bar ;;
        esac
        record "$which start $map_ms"
        stop
        sleep 0.3 # let the X server and the kernel finish with the last one
    done
done
after="$(cd "$work" && find dorvel floor cwd -newer "$work/dorvel/lumsettings.json" | sort)"
[ "$before" = "$after" ] || die "a program wrote into its folder or the current one: $after"

# --- Mouth timing -----------------------------------------------------------------------------

say "Mouth timing (load $(load))..."
QT_QPA_PLATFORM=offscreen "$build/bench_mouth" "$work/dorvel" "$runs" >"$work/mouth.txt" \
    2>>"$work/programs.log" || die "bench_mouth failed"
cat "$work/mouth.txt" >>"$raw"
planned_chain="$(awk 'NR == 1 { print $3 }' "$work/mouth.txt")"

# --- Reading speed ----------------------------------------------------------------------------

# Phrase files of growing size, each read by `wc -l` and by load_phrase_file in a fresh process,
# both from the page cache.
say "Reading speed (load $(load))..."
sizes=(1 5 20)
largest="${sizes[-1]}"
for mb in "${sizes[@]}"; do
    file="$work/phrases_${mb}mb.txt"
    "$build/bench_throughput" make-phrases "$file" "$mb"
    cat "$file" >/dev/null
    for run in $(seq 1 "$runs"); do
        t0=$EPOCHREALTIME
        lines="$(wc -l <"$file")"
        t1=$EPOCHREALTIME
        wc_ms="$(awk -v t0="$t0" -v t1="$t1" 'BEGIN { printf "%.3f", (t1 - t0) * 1000 }')"
        "$build/bench_throughput" phrases "$file" 1 >"$work/reading.txt"
        read -r _ phrases peak_kb ms <"$work/reading.txt"
        # Every line of the file is a phrase: a reader that loses or merges lines is not measured.
        [ "$phrases" = "$lines" ] || die "the phrase reader found $phrases phrases in $lines lines"
        record "reading $mb $wc_ms $ms $lines $peak_kb"
    done
done
# The look at the phrase file before every pick (one QFileInfo), on the largest file left
# unchanged.
for run in $(seq 1 "$runs"); do
    "$build/bench_throughput" pick-check "$work/phrases_${largest}mb.txt" 100000 >"$work/check.txt"
    read -r _ check_us pick_us <"$work/check.txt"
    record "check $largest $check_us $pick_us"
done

# --- Large files at start-up ------------------------------------------------------------------

# The program with each phrase file in turn, then with the shipped phrases and a settings file
# of many keys, far over the 1 MB a settings file may have: it is refused at once.
say "Start-up with large files (load $(load))..."
large_starts="${LARGE_STARTS:-3}"
mkdir -p "$work/large" "$work/settings"
cp -r "$build/main/JolkingDorvelv6" "$build/main/Dorvels" "$work/dorvel/lumsettings.json" \
    "$work/large/"
cp -r "$build/main/JolkingDorvelv6" "$build/main/phrases_v6.txt" "$build/main/Dorvels" \
    "$work/settings/"
# Peak and current resident size in MB, a second after the map.
peak_held() { sleep 1 && awk '/^VmHWM/ { h = $2 } /^VmRSS/ { r = $2 } END { printf "%.2f %.2f", h / 1024, r / 1024 }' "/proc/$pid/status"; }
for mb in "${sizes[@]}"; do
    ln -f "$work/phrases_${mb}mb.txt" "$work/large/phrases_v6.txt"
    for run in $(seq 1 "$large_starts"); do
        launch "Jolking Dorvel" "$work/large/JolkingDorvelv6"
        record "large $mb $map_ms $(peak_held)"
        stop
        sleep 0.3
    done
done
settings_mb=50
"$build/bench_throughput" make-settings "$work/settings/lumsettings.json" "$settings_mb"
cat "$work/settings/lumsettings.json" >/dev/null
"$build/bench_throughput" settings "$work/settings/lumsettings.json" "$runs" >"$work/settings.txt"
cat "$work/settings.txt" >>"$raw"
settings_outcome="$(cut -d' ' -f2 "$work/settings.txt")"
for run in $(seq 1 "$large_starts"); do
    launch "Jolking Dorvel" "$work/settings/JolkingDorvelv6"
    record "settings_start $settings_mb $map_ms $(peak_held)"
    stop
    sleep 0.3
done
for run in $(seq 1 "$large_starts"); do
    launch "Jolking Dorvel floor" "$work/floor/dorvel_floor"
    record "floor peak $(peak_held)"
    stop
    sleep 0.3
done

"$build/bench_throughput" lipsync 1 "$runs" >"$work/lipsync.txt"
cat "$work/lipsync.txt" >>"$raw"
QT_QPA_PLATFORM=offscreen "$build/bench_throughput" bubble 1 "$runs" >"$work/bubble.txt"
cat "$work/bubble.txt" >>"$raw"

# --- Absurd texts -----------------------------------------------------------------------------

say "Absurd texts (load $(load))..."
QT_QPA_PLATFORM=offscreen "$build/bench_huge_text" "$work/dorvel" >"$work/huge.txt" \
    2>>"$work/programs.log" || die "bench_huge_text failed"
cat "$work/huge.txt" >>"$raw"
load_end="$(load)"

# --- The table --------------------------------------------------------------------------------

pick() { awk -v a="$1" -v b="$2" -v f="$3" '$1 == a && $2 == b { print $f }' "$raw" | median; }
# The first step runs as the chain starts, always on time: only the later entries count.
deviations() { awk '{ for (i = 6; i <= NF; ++i) print ($i < 0 ? -$i : $i) }' "$work/mouth.txt"; }
chains() { awk '{ print $4 }' "$work/mouth.txt"; }
farthest_from() { awk -v p="$1" '{ d = $1 - p; d = d < 0 ? -d : d; if (d >= w) { w = d; v = $1 } } END { print v }'; }

awk -v runs="$runs" -v starts="$((runs + extra_starts))" -v idle="$idle_seconds" \
    -v hz="$clock_ticks" -v cpu="$cpu_model" -v n="$(nproc)" \
    -v qt="$qt_version" -v commit="$commit" -v l0="$load_start" -v l1="$load_end" \
    -v d_start="$(pick dorvel start 3)" -v f_start="$(pick floor start 3)" \
    -v m_start="$(pick menus start 3)" \
    -v d_rss="$(pick dorvel memory 3)" -v f_rss="$(pick floor memory 3)" \
    -v m_rss="$(pick menus memory 3)" \
    -v d_pss="$(pick dorvel memory 4)" -v f_pss="$(pick floor memory 4)" \
    -v m_pss="$(pick menus memory 4)" \
    -v d_hwm="$(pick dorvel memory 5)" -v f_hwm="$(pick floor memory 5)" \
    -v m_hwm="$(pick menus memory 5)" -v busy="$(busy_run)" \
    -v d_cpu="$(pick dorvel between 3)" -v f_cpu="$(pick floor idle 3)" \
    -v d_wake="$(pick dorvel between 4)" -v f_wake="$(pick floor idle 4)" \
    -v s_cpu="$(pick dorvel asleep 3)" -v s_wake="$(pick dorvel asleep 4)" \
    -v s_ui="$(pick dorvel asleep 5)" \
    -v dev_med="$(deviations | median)" -v dev_max="$(deviations | sort -g | tail -n1)" \
    -v chain_med="$(chains | median)" -v chain_worst="$(chains | farthest_from "$planned_chain")" \
    -v chain_plan="$planned_chain" \
    -v mouth_runs="$(wc -l <"$work/mouth.txt")" \
    -v wc_ms="$(pick reading "$largest" 3)" -v rd_ms="$(pick reading "$largest" 4)" \
    -v mb="$largest" -v lines="$(pick reading "$largest" 5)" \
    -v mid_mb="${sizes[-2]}" -v mid_ms="$(pick reading "${sizes[-2]}" 4)" \
    -v peak="$(pick reading "$largest" 6)" \
    -v big_start="$(pick large "$largest" 3)" -v big_peak="$(pick large "$largest" 4)" \
    -v big_held="$(pick large "$largest" 5)" -v f_peak="$(pick floor peak 3)" \
    -v set_mb="$settings_mb" -v set_start="$(pick settings_start "$settings_mb" 3)" \
    -v set_ms="$(cut -d' ' -f4- "$work/settings.txt" | tr ' ' '\n' | median)" \
    -v set_peak="$(cut -d' ' -f3 "$work/settings.txt")" -v set_outcome="$settings_outcome" \
    -v ls_ms="$(cut -d' ' -f3- "$work/lipsync.txt" | tr ' ' '\n' | median)" \
    -v ls_steps="$(cut -d' ' -f2 "$work/lipsync.txt")" \
    -v bubble_ms="$(cut -d' ' -f3- "$work/bubble.txt" | tr ' ' '\n' | median)" \
    -v huge="$(awk '{ print $3 }' "$work/huge.txt" | sort -g | tail -n1)" \
    -v q_dorvel="$(awk '$1 == "dorvel" && $2 == "start" { print $3 }' "$raw" | quartiles)" \
    -v q_floor="$(awk '$1 == "floor" && $2 == "start" { print $3 }' "$raw" | quartiles)" \
    -v q_menus="$(awk '$1 == "menus" && $2 == "start" { print $3 }' "$raw" | quartiles)" '
function verdict(ok) { return ok ? "met" : "MISSED" }
function row(what, dorvel, floor, ratio, target, result) {
    printf "| %-46s | %9s | %9s | %9s | %-28s | %-6s |\n", what, dorvel, floor, ratio, target, result
}
BEGIN {
    printf "Machine: %d processors, %s; Qt %s; commit %s\n", n, cpu, qt, commit
    printf "Load average (1, 5, 15 min): %s at the start, %s at the end\n", l0, l1
    printf "Medians: start-up of %d launches each, memory and idle of %d runs (idle windows of %d s),\n", starts, runs, idle
    printf "mouth timing of %d chains, reading of %d runs\n\n", mouth_runs, runs
    row("Figure", "Dorvel", "Floor", "Ratio", "Target", "Result")
    print "|------------------------------------------------|-----------|-----------|-----------|------------------------------|--------|"
    # Under a load average above 1 the processors are shared, and the target is looser.
    limit = busy ? 1.15 : 1.10
    row("Start-up to window mapped (ms)", sprintf("%.0f", d_start), sprintf("%.0f", f_start),
        sprintf("%.2f x", d_start / f_start), sprintf("<= %.2f x floor%s", limit, busy ? " (load > 1)" : ""),
        verdict(d_start <= limit * f_start))
    row("  reference: floor with menu bar (ms)", sprintf("%.0f", m_start), sprintf("%.0f", f_start),
        sprintf("%.2f x", m_start / f_start), "(the text stack alone)", "")
    # Memory in MiB (what the kernel calls kB are KiB). The first frame of the window has a
    # menu bar, so its peak is held to the floor that draws one too; the text stack alone is
    # the row after.
    row("Peak resident, VmHWM (MiB; floor with menus)", sprintf("%.1f", d_hwm), sprintf("%.1f", m_hwm),
        sprintf("%+.1f MiB", d_hwm - m_hwm), "<= floor with menus + 4 MiB", verdict(d_hwm - m_hwm <= 4))
    row("  reference: floor with menus (MiB)", sprintf("%.1f", m_hwm), sprintf("%.1f", f_hwm),
        sprintf("%+.1f MiB", m_hwm - f_hwm), "(the text stack alone)", "")
    row("Resident memory, VmRSS (MiB)", sprintf("%.1f", d_rss), sprintf("%.1f", f_rss),
        sprintf("%+.1f MiB", d_rss - f_rss), "", "")
    row("  reference: floor with menu bar (MiB)", sprintf("%.1f", m_rss), sprintf("%.1f", f_rss),
        sprintf("%+.1f MiB", m_rss - f_rss), "", "")
    row("Proportional set size, Pss (MiB)", sprintf("%.1f", d_pss), sprintf("%.1f", f_pss),
        sprintf("%+.1f MiB", d_pss - f_pss), "", "")
    row("Idle between phrases: CPU (ms/min)", sprintf("%.1f", d_cpu), sprintf("%.1f", f_cpu),
        "", "~ 0 (no timer, no polling)", verdict((d_cpu - f_cpu) * idle / 60 <= 1000 / hz))
    row("Idle between phrases: wake-ups (/min)", sprintf("%.1f", d_wake), sprintf("%.1f", f_wake),
        "", "<= 1 per window (chatter)", verdict(d_wake * idle / 60 <= 1 + f_wake * idle / 60))
    row("Asleep: CPU (ms/min)", sprintf("%.1f", s_cpu), sprintf("%.1f", f_cpu), "", "", "")
    row("Asleep: wake-ups, all threads (/min)", sprintf("%.1f", s_wake), sprintf("%.1f", f_wake),
        sprintf("%.1f/tick", s_wake / 63.2), "", "")
    row("Asleep: wake-ups, UI thread (/min)", sprintf("%.1f", s_ui), "", sprintf("%.1f/tick", s_ui / 63.2),
        "63 ticks/min, 1 paint each", verdict(s_ui <= 2 * 63.2 * 1.25 && s_ui >= 63.2 * 0.5))
    row("Mouth step lateness, median (abs. ms)", sprintf("%.1f", dev_med), "", "", "<= 2 ms", verdict(dev_med <= 2))
    row("Mouth step lateness, worst (abs. ms)", sprintf("%.0f", dev_max), "", "", "<= 5 ms", verdict(dev_max <= 5))
    row(sprintf("Mouth chain length, median (plan %d ms)", chain_plan), sprintf("%.0f", chain_med), "",
        sprintf("%.2f %%", (chain_med - chain_plan) * 100 / chain_plan), "within 1 % of plan",
        verdict((chain_med - chain_plan) <= chain_plan / 100 && (chain_plan - chain_med) <= chain_plan / 100))
    row("  worst chain length (ms)", sprintf("%.0f", chain_worst), "",
        sprintf("%.2f %%", (chain_worst - chain_plan) * 100 / chain_plan), "within 1 % of plan",
        verdict((chain_worst - chain_plan) <= chain_plan / 100 && (chain_plan - chain_worst) <= chain_plan / 100))
    # Linear: the largest file costs per MB at most half again what the one before it does.
    row(sprintf("Phrase file %s MB, %d lines (ms)", mb, lines), sprintf("%.0f", rd_ms),
        sprintf("%.0f", wc_ms), "", "", "")
    row(sprintf("  ms per MB: %s MB | %s MB file", mb, mid_mb), sprintf("%.1f", rd_ms / mb),
        sprintf("%.1f", mid_ms / mid_mb), sprintf("%.2f x", (rd_ms / mb) / (mid_ms / mid_mb)),
        "<= 1.5 x (linear)", verdict((rd_ms / mb) <= 1.5 * (mid_ms / mid_mb)))
    row("  reader peak resident (MB)", sprintf("%.0f", peak / 1024), "", "", "", "")
    row(sprintf("Start-up, %s MB phrase file (ms)", mb), sprintf("%.0f", big_start), sprintf("%.0f", f_start),
        sprintf("%+.0f ms", big_start - f_start), "<= floor + 500 ms", verdict(big_start <= f_start + 500))
    row(sprintf("Peak resident, %s MB phrase file (MB)", mb), sprintf("%.1f", big_peak), sprintf("%.1f", f_peak),
        sprintf("%+.1f MB", big_peak - f_peak), sprintf("<= floor + 8 x %s MB", mb), verdict(big_peak <= f_peak + 8 * mb))
    row("  resident a second after the map (MB)", sprintf("%.1f", big_held), sprintf("%.1f", f_peak),
        sprintf("%+.1f MB", big_held - f_peak), sprintf("<= floor + 4 x %s MB", mb), verdict(big_held <= f_peak + 4 * mb))
    row(sprintf("Start-up, %s MB settings file (ms)", set_mb), sprintf("%.0f", set_start), sprintf("%.0f", f_start),
        sprintf("%+.0f ms", set_start - f_start), "refused, <= floor + 50 ms",
        verdict(set_outcome == "refused" && set_start <= f_start + 50))
    row("  read_settings_file (ms) | its peak (MB)", sprintf("%.1f", set_ms), sprintf("%.0f", set_peak / 1024), set_outcome, "", "")
    row(sprintf("plan_lipsync, 1 MB text (ms; %d steps)", ls_steps), sprintf("%.0f", ls_ms), "",
        sprintf("%.1f MB/s", 1000 / ls_ms), "", "")
    row("Segment start, 1 MB text (ms, UI thread)", sprintf("%.2f", bubble_ms), "", "",
        "<= 50 ms", verdict(bubble_ms <= 50))
    row("Absurd texts: longest UI-thread event (ms)", sprintf("%.1f", huge), "", "", "<= 50 ms", verdict(huge <= 50))
    printf "\nStart-up quartiles (ms): Dorvel %s, floor %s, floor with menu bar %s\n", q_dorvel, q_floor, q_menus
}' | tee "$build/bench-table.txt"

# How the cost grows with the phrase file.
{
    printf '\nGrowth with the phrase file (medians; Dorvel of %d start-ups each):\n\n' "$large_starts"
    printf '| %9s | %9s | %10s | %8s | %7s | %11s | %13s | %12s | %12s |\n' "Size (MB)" Lines \
        "Read (ms)" "wc (ms)" Ratio "Reader peak" "Start-up (ms)" "Peak (MB)" "Held (MB)"
    printf '|%s|\n' "-----------|-----------|------------|----------|---------|-------------|---------------|--------------|-------------"
    for mb in "${sizes[@]}"; do
        awk -v mb="$mb" -v lines="$(pick reading "$mb" 5)" -v wc="$(pick reading "$mb" 3)" \
            -v rd="$(pick reading "$mb" 4)" -v rpeak="$(pick reading "$mb" 6)" \
            -v start="$(pick large "$mb" 3)" -v dpeak="$(pick large "$mb" 4)" \
            -v held="$(pick large "$mb" 5)" 'BEGIN {
            printf "| %9s | %9d | %10.1f | %8.1f | %5.2f x | %8.1f MB | %13.0f | %12.1f | %12.1f |\n",
                mb, lines, rd, wc, wc / rd, rpeak / 1024, start, dpeak, held }'
    done
    printf '\nBefore each pick, whether the %s MB file changed (median us): %s; a whole pick: %s\n' \
        "$largest" "$(pick check "$largest" 3)" "$(pick check "$largest" 4)"
} | tee -a "$build/bench-table.txt"
say "Measured in $SECONDS s (build included)."
