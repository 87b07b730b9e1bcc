#!/usr/bin/env bash
# Checks from outside that Dorvel comes back where it was left, and that it asks for no
# attention. For each X11 window manager, on a virtual display with a private session bus, an
# xterm is made active and the real program is started again and again from one kept place:
# each start is given 5 s (the greeting is said to ALSA's null device), its frame's corner is
# read from X, and it is ended with SIGTERM, which keeps its place. Meanwhile its window's
# _NET_WM_STATE is watched for _NET_WM_STATE_DEMANDS_ATTENTION.
# Prints a Markdown table: the kept corner before the first start, the frame's corner at the
# first and the last start, the drift between them, and whether attention was asked for.
# Exits non-zero when any window manager drifted or saw attention asked for. A window manager
# that cannot start here is reported and skipped. Not part of the tests.
#
# Usage: scripts/check_restarts.sh [build folder] [window manager...]
#   window managers: openbox xfwm4 marco kwin_x11 muffin mutter-x11 (mutter's X11 mode), mutter
#   (headless, Dorvel through XWayland); default: all of them
#   STARTS=10 sets the starts per window manager.
set -euo pipefail
cd "$(dirname "$0")/.."
starts="${STARTS:-10}"
kept_corner="300,200"

# --------------------------------------------------------------------------------------------
# One window manager's session, inside dbus-run-session:
#   check_restarts.sh --session NAME PROGRAM_FOLDER WORK_FOLDER
# Prints "| NAME | kept | first | last | drift | attention |" last.
if [ "${1:-}" = --session ]; then
    name="$2"
    program="$3"
    work="$4"
    tmp="$work"
    mkdir -p "$work/runtime" "$work/state/jolking-dorvel"
    chmod 700 "$work/runtime"
    export XDG_RUNTIME_DIR="$work/runtime" XDG_STATE_HOME="$work/state"
    started=()
    pid=""
    cleanup() {
        local i
        stop_program
        for ((i = ${#started[@]} - 1; i >= 0; i--)); do
            kill "${started[i]}" 2>/dev/null || true
        done
        wait 2>/dev/null || true
    }
    trap cleanup EXIT
    # shellcheck source=scripts/x11_windows.sh
    . scripts/x11_windows.sh
    start_desktop "$name" "$work" >"$work/why" || { cat "$work/why"; exit 2; }
    silence_speech

    xterm -title restarts-xterm -geometry 80x24+0+0 >/dev/null 2>&1 &
    started+=($!)
    xterm_window="$(timeout 20 xdotool search --sync --onlyvisible --name '^restarts-xterm$' \
        | head -n 1)" || { echo "no xterm window"; exit 2; }
    timeout 5 xdotool windowactivate --sync "$xterm_window" >/dev/null 2>&1 || true

    window_file="$work/state/jolking-dorvel/window.json"
    printf '{"x": %s, "y": %s, "width": 262, "height": 250, "screen": ""}\n' \
        "${kept_corner%,*}" "${kept_corner#*,}" >"$window_file"
    attention=no
    corners=()
    for i in $(seq "$starts"); do
        (cd "$program" && exec ./JolkingDorvelv6) >>"$work/program.log" 2>&1 &
        pid=$!
        main="$(find_window '^Jolking Dorvel$' 30)" || { echo "no Dorvel window at start $i"; exit 1; }
        for _ in $(seq 50); do
            xprop -id "$main" _NET_WM_STATE 2>/dev/null | grep -q DEMANDS_ATTENTION \
                && attention="yes (start $i)"
            sleep 0.1
        done
        read -r x y _ < <(frame_geometry "$main")
        corners+=("$x,$y")
        echo "  start $i: frame at $x,$y; kept: $(tr -d ' \n' <"$window_file")"
        stop_program
    done
    first="${corners[0]}"
    last="${corners[-1]}"
    drift="$((${last%,*} - ${first%,*})),$((${last#*,} - ${first#*,}))"
    echo "| $name | $kept_corner | $first | $last | $drift | $attention |"
    [ "$drift" = 0,0 ] && [ "$attention" = no ]
    exit $?
fi

# --------------------------------------------------------------------------------------------
build="${1:-build}"
shift || true
managers=("$@")
((${#managers[@]})) || managers=(openbox xfwm4 marco kwin_x11 muffin mutter-x11 mutter)
scripts/setup.sh xfwm4 openbox marco mate-settings-daemon-common kwin-x11 kwin-style-breeze muffin \
    cinnamon-settings-daemon mutter xwayland xterm xdotool x11-utils dbus-daemon
[ -x "$build/JolkingDorvelv6" ] || scripts/build.sh "$build"
build="$(cd "$build" && pwd)"

tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
program="$tmp/program"
mkdir -p "$program"
cp -r "$build/JolkingDorvelv6" "$build/Dorvels" "$build/icons" "$build/phrases_v6.txt" "$program/"
# No chatter within a start: only the greeting is said.
printf '{"min_interval": 600, "max_interval": 600}' >"$program/lumsettings.json"

status=0
rows=()
for name in "${managers[@]}"; do
    echo "== $name"
    work="$tmp/$name"
    mkdir -p "$work"
    session_status=0
    timeout $((starts * 20 + 60)) setsid dbus-run-session -- "$0" --session "$name" "$program" \
        "$work" >"$work/out" 2>"$work/session.log" || session_status=$?
    grep -v '^|' "$work/out" || true
    case "$session_status" in
        0) rows+=("$(grep '^|' "$work/out")") ;;
        2) rows+=("| $name | could not start here: $(tail -n 1 "$work/out") | | | | |") ;;
        *) rows+=("$(grep '^|' "$work/out" || echo "| $name | failed | | | | |")"); status=1 ;;
    esac
done
echo
echo "| window manager | kept corner | frame at start 1 | frame at start $starts | drift | attention asked |"
echo "| --- | --- | --- | --- | --- | --- |"
printf '%s\n' "${rows[@]}"
exit "$status"
