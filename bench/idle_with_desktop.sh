#!/usr/bin/env bash
# Measures two builds of the program side by side, in turn, on a desktop where every source of
# quiet can be followed: Xvfb with the X tray trayer (and no window manager, as in bench/run.sh:
# map_watch sees the map of a window that nothing reparents; the fullscreen source still
# follows the root window's properties), a private session bus holding
# the stand-in desktop's screensaver and notification services, and GSettings in a keyfile with
# the notifications schema. For each launch: the milliseconds to the main window's map
# (map_watch), then, after the greeting, processor time and voluntary context switches (all
# threads, and the UI thread alone) over an idle window between phrases, as bench/run.sh
# measures them, and the peak resident size (VmHWM) at its end. Prints the medians per build.
# The stand-in desktop names the session GNOME's, so every source is followed, GNOME's too.
#
# Usage: bench/idle_with_desktop.sh BEFORE_FOLDER AFTER_FOLDER [runs] [idle seconds]
#   Each folder holds a built JolkingDorvelv6 with its Dorvels/ and icons/ (a build folder).
#   The stand-in desktop comes from build/tests/desktop_stand_in (run scripts/build.sh first).
#   XVFB_SERVERNUM picks the display number. TRAY=none runs it with no X tray at all (the tray
#   icon then waits for one).
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
repo="$(dirname "$here")"
runs="${3:-5}"
idle_seconds="${4:-10}"

if [ -z "${DORVEL_IDLE_INNER:-}" ]; then
    "$repo/scripts/setup.sh" trayer libx11-dev dbus-daemon libglib2.0-bin
    server=(-a)
    [ -n "${XVFB_SERVERNUM:-}" ] && server=(-n "$XVFB_SERVERNUM")
    exec xvfb-run "${server[@]}" -s "-screen 0 1280x800x24 -nolisten tcp" \
        dbus-run-session -- env DORVEL_IDLE_INNER=1 "$0" "$@"
fi

work="$(mktemp -d)"
pids=()
trap 'for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done; wait 2>/dev/null; rm -rf "$work"' EXIT
export QT_QPA_PLATFORM=xcb XDG_RUNTIME_DIR="$work/runtime"
mkdir -m 700 "$XDG_RUNTIME_DIR"
printf 'pcm.!default { type null }\nctl.!default { type null }\n' >"$work/asound.conf"
export ALSA_CONFIG_PATH="$work/asound.conf"

gcc -O2 -o "$work/map_watch" "$here/map_watch.c" -lX11
if [ "${TRAY:-}" != none ]; then
    trayer --edge top --align right --widthtype request --height 32 >/dev/null 2>&1 &
    pids+=($!)
fi
# shellcheck source=scripts/stand_in_desktop.sh
. "$repo/scripts/stand_in_desktop.sh"
start_stand_in_desktop "$work" "$repo/build/tests/desktop_stand_in"

for which in before after; do
    src="$1"
    [ "$which" = after ] && src="$2"
    mkdir -p "$work/$which"
    cp -r "$src/JolkingDorvelv6" "$src/Dorvels" "$src/icons" "$repo/resources/phrases_v6.txt" \
        "$work/$which/"
    # No phrase falls in the idle window.
    printf '{"min_interval": 600, "max_interval": 600}' >"$work/$which/lumsettings.json"
done

wakeups() {
    local total=0 task count
    for task in /proc/"$1"/task/*; do
        [ "${2:-}" = ui ] && [ "${task##*/}" != "$1" ] && continue
        count=$(awk '/^voluntary_ctxt_switches/ { print $2 }' "$task/status" 2>/dev/null || echo 0)
        total=$((total + count))
    done
    echo "$total"
}
cpu_ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }
hz="$(getconf CLK_TCK)"

for run in $(seq 1 "$runs"); do
    order=(before after)
    ((run % 2)) || order=(after before)
    for which in "${order[@]}"; do
        out="$work/watch.out"
        : >"$out"
        (cd "$work" && exec "$work/map_watch" "Jolking Dorvel" 30 "$work/$which/JolkingDorvelv6" \
            >"$out" 2>>"$work/$which.log") &
        watcher=$!
        until grep -q -E '^(mapped|timeout)' "$out"; do sleep 0.02; done
        pid="$(awk '/^pid/ { print $2 }' "$out")"
        map_ms="$(awk '/^mapped/ { print $2 }' "$out")"
        sleep 5 # the greeting, and the sources connected
        kill -0 "$pid" 2>/dev/null || { echo "the $which program ended early:" >&2; cat "$out" "$work/$which.log" >&2; exit 1; }
        c0=$(cpu_ticks "$pid") w0=$(wakeups "$pid") u0=$(wakeups "$pid" ui)
        sleep "$idle_seconds"
        c1=$(cpu_ticks "$pid") w1=$(wakeups "$pid") u1=$(wakeups "$pid" ui)
        threads=$(awk '/^Threads/ { print $2 }' "/proc/$pid/status")
        peak=$(awk '/^VmHWM/ { printf "%.1f", $2 / 1024 }' "/proc/$pid/status")
        kill "$pid"
        wait "$watcher" 2>/dev/null || true
        echo "$which $map_ms $(((c1 - c0) * 1000 / hz)) $((w1 - w0)) $((u1 - u0)) $threads $peak" \
            | tee -a "$work/raw" >&2
        sleep 0.3
    done
done

median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
printf '%-7s %10s %16s %20s %18s %8s %11s\n' build "map (ms)" "CPU (ms/${idle_seconds}s)" \
    "wake-ups (/${idle_seconds}s)" "UI wake-ups" threads "peak (MiB)"
for which in before after; do
    col() { awk -v w="$which" -v c="$1" '$1 == w { print $c }' "$work/raw" | median; }
    printf '%-7s %10s %16s %20s %18s %8s %11s\n' "$which" "$(col 2)" "$(col 3)" "$(col 4)" \
        "$(col 5)" "$(col 6)" "$(col 7)"
done
echo "Standard error of the last 'after' run's program:"
sed 's/^/  /' "$work/after.log" | sort -u | head -n 10
