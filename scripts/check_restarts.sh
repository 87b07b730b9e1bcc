#!/usr/bin/env bash
# Checks from outside that Dorvel comes back where it was left, and that it asks for no
# attention. For each X11 window manager, on a display of its own with a private session bus, an
# xterm is made active and the real program is started again and again from one kept place:
# each start is given 5 s (the greeting is said to ALSA's null device), its frame's corner is
# read from X, and it is ended with SIGTERM, which keeps its place. Meanwhile its window's
# _NET_WM_STATE is watched for _NET_WM_STATE_DEMANDS_ATTENTION.
# Prints a Markdown table: the kept corner before the first start, the frame's corner at the
# first and the last start, the drift between them, and the last start at which attention was
# asked for. Exits non-zero when any window manager drifted or saw attention asked for. A window
# manager that cannot start here is reported and skipped. Not part of the tests.
#
# Usage: scripts/check_restarts.sh [build folder] [window manager...]
#   window managers: openbox xfwm4 marco kwin_x11 muffin mutter-x11 (mutter's X11 mode), mutter
#   (headless, Dorvel through XWayland); default: all of them. STARTS=10 sets the starts.
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build}"
shift || true
managers=("$@")
((${#managers[@]})) || managers=(openbox xfwm4 marco kwin_x11 muffin mutter-x11 mutter)
starts="${STARTS:-10}"
kept_corner="300,200"
scripts/setup.sh xfwm4 openbox marco mate-settings-daemon-common kwin-x11 kwin-style-breeze muffin \
    cinnamon-settings-daemon mutter xwayland xterm xdotool x11-utils dbus-daemon
[ -x "$build/JolkingDorvelv6" ] || scripts/build.sh "$build"
build="$(cd "$build" && pwd)"

# shellcheck source=scripts/checks.sh
. scripts/checks.sh
scratch="$(mktemp -d)"
trap 'stop_program; stop_started; rm -rf "$scratch"' EXIT
tmp="$scratch"
program="$scratch/program"
program_copy "$program" 600 600 # only the greeting is said within a start

# The window manager NAME on a display of its own; muffin and mutter's X11 mode too, and mutter
# headless with Dorvel through XWayland.
start_desktop() {
    unset WAYLAND_DISPLAY DISPLAY XAUTHORITY QT_QPA_PLATFORM
    if [ "$1" = mutter ]; then
        start_session_bus || return 1
        mutter --headless --wayland --wayland-display="restarts-$$" \
            --virtual-monitor 1024x768 >"$tmp/wm.log" 2>&1 &
        started_pids+=($!)
        wait_for 30 x_display_of "$!" || { echo "no XWayland display"; return 1; }
        DISPLAY="$(x_display_of "${started_pids[-1]}")"
        export DISPLAY WAYLAND_DISPLAY="restarts-$$"
        XAUTHORITY="$(ls "$XDG_RUNTIME_DIR"/.mutter-Xwaylandauth.* 2>/dev/null | head -n 1)" || true
        export XAUTHORITY
        wait_for 30 wm_running || { echo "mutter did not start: $(tail -n 3 "$tmp/wm.log")"; return 1; }
        return 0
    fi
    start_xvfb && start_session_bus || return 1
    case "$1" in
        muffin | mutter-x11)
            "${1%-x11}" --x11 --sm-disable >"$tmp/wm.log" 2>&1 &
            wm=$!
            started_pids+=("$wm")
            wait_for 30 wm_running || { echo "$1 did not start: $(tail -n 3 "$tmp/wm.log")"; return 1; }
            ;;
        *) start_wm "$1" ;;
    esac
}

status=0
rows=()
for name in "${managers[@]}"; do
    echo "== $name"
    tmp="$scratch/$name"
    mkdir -p "$tmp"
    private_places
    silence_speech
    if ! start_desktop "$name" >"$tmp/why" 2>&1; then
        rows+=("| $name | could not start here: $(tail -n 1 "$tmp/why") | | | | |")
        stop_started
        continue
    fi
    sleep 1 # a window manager may still be settling in after it names itself
    xterm -title restarts-xterm -geometry 80x24+0+0 >/dev/null 2>&1 &
    started_pids+=($!)
    wait_for 20 find_window '^restarts-xterm$' 1
    timeout 5 xdotool windowactivate --sync "$(find_window '^restarts-xterm$' 1)" >/dev/null 2>&1 \
        || true

    window_file="$XDG_STATE_HOME/jolking-dorvel/window.json"
    mkdir -p "$(dirname "$window_file")"
    printf '{"x": %s, "y": %s, "width": 262, "height": 250, "screen": ""}\n' \
        "${kept_corner%,*}" "${kept_corner#*,}" >"$window_file"
    attention=no
    corners=()
    for i in $(seq "$starts"); do
        start_program "$program/JolkingDorvelv6" || break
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
    stop_started
    if ((${#corners[@]} < starts)); then
        rows+=("| $name | failed at start $((${#corners[@]} + 1)) | | | | |")
        status=1
        continue
    fi
    first="${corners[0]}"
    last="${corners[-1]}"
    drift="$((${last%,*} - ${first%,*})),$((${last#*,} - ${first#*,}))"
    rows+=("| $name | $kept_corner | $first | $last | $drift | $attention |")
    [ "$drift" = 0,0 ] && [ "$attention" = no ] || status=1
done
echo
echo "| window manager | kept corner | frame at start 1 | frame at start $starts | drift | attention |"
echo "| --- | --- | --- | --- | --- | --- |"
printf '%s\n' "${rows[@]}"
exit "$status"
