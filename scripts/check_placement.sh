#!/usr/bin/env bash
# Shows from outside, under X with the openbox window manager, where Settings, History, Speak
# Text and About open against Dorvel's main window, and what choosing a window's menu entry a
# second time does. Driven with xdotool, measured with xwininfo and xprop.
#   - For the main window where openbox opens it (the centre), then moved to the screen's
#     top-left corner, then right of the centre with too little room on its right for the
#     windows: each window's frame against the main window's frame (x y width
#     height, openbox's frame included), whether they overlap, and where the window went
#     (centred by the centring rule, or to one side of the main window).
#   - For each window, its menu entry chosen again with the window open, after the main window
#     was activated: how many windows of that title there are, and whether the open one is the
#     active window and above the main window.
# Prints the figures and one PASS or FAIL line per check; exits non-zero when any check fails.
# Usage: scripts/check_placement.sh [build folder]   (default build/, built first when out of date)
#   Without DISPLAY it starts its own Xvfb (1280 x 800; XVFB_SERVERNUM picks the display number,
#   default a free one). With DISPLAY it uses that display, and starts openbox there when no
#   window manager runs.
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build}"
# shellcheck source=scripts/checks.sh
. scripts/checks.sh
begin_check openbox x11-utils
export QT_QPA_PLATFORM=xcb
[ -n "${DISPLAY:-}" ] || start_xvfb 1280x800
wm_running || start_wm openbox

# A copy of the program's folder whose settings keep the chatter quiet for ten minutes.
program_copy "$tmp/program" 600 600
start_program "$tmp/program/JolkingDorvelv6"
sleep 4 # the greeting is said and its bubble gone

read -r screen_w screen_h < <(xwininfo -root | awk '/Width:/ { w = $2 } /Height:/ { h = $2 }
    END { print w, h }')
echo "Screen: ${screen_w} x ${screen_h}. Frames: x y width height, the window manager's frame included."

# Each window: its title and the keys that choose its menu entry on the main window.
titles=("Settings" "History" "Speak Text" "About Dorvel")
declare -A keys=(
    ["Settings"]="alt+j Down Return"
    ["History"]="alt+f Return"
    ["Speak Text"]="alt+s Down Return"
    ["About Dorvel"]="alt+j Return"
)

# choose TITLE: activates the main window and chooses the window's menu entry.
choose() {
    xdotool windowactivate --sync "$main"
    # shellcheck disable=SC2086 # the keys are separate words
    xdotool key --delay 150 ${keys[$1]}
}

overlap() { # x1 y1 w1 h1 x2 y2 w2 h2
    (($1 < $5 + $7 && $5 < $1 + $3 && $2 < $6 + $8 && $6 < $2 + $4))
}

# where WINDOW_FRAME MAIN_FRAME WIDTH HEIGHT: how the window's frame sits against the main
# window's: centred (its frame's corner where the centring rule puts it for the window's own
# size), or the side of the main window it touches.
where() {
    local x y w h mx my mw mh
    read -r x y w h <<<"$1"
    read -r mx my mw mh <<<"$2"
    if ((x == screen_w / 2 - $3 / 2 && y == screen_h / 2 - $4 / 2)); then
        echo centred
    elif ((x == mx + mw)); then
        echo "right of the main window"
    elif ((x + w == mx)); then
        echo "left of the main window"
    elif ((y == my + mh)); then
        echo "below the main window"
    elif ((y + h == my)); then
        echo "above the main window"
    else
        echo "elsewhere"
    fi
}

# placements LABEL: opens each window, prints its frame against the main window's, closes it.
placements() {
    local title main_frame frame inner_w inner_h placed
    main_frame="$(frame_geometry "$main")"
    echo
    echo "Main window $1: frame $main_frame"
    for title in "${titles[@]}"; do
        choose "$title"
        if ! window="$(find_window "^$title\$" 10)"; then
            check "\"$title\" opens ($1)" false
            continue
        fi
        sleep 0.3
        frame="$(frame_geometry "$window")"
        read -r _ _ inner_w inner_h < <(geometry "$window")
        placed="$(where "$frame" "$main_frame" "$inner_w" "$inner_h")"
        # shellcheck disable=SC2086 # two rectangles of four numbers
        if overlap $frame $main_frame; then overlaps=yes; else overlaps=no; fi
        printf '  %-13s frame %-18s overlaps the main window: %-3s  %s\n' \
            "$title" "$frame" "$overlaps" "$placed"
        check "\"$title\" is clear of the main window ($1)" test "$overlaps" = no
        check "\"$title\" is centred or beside the main window ($1)" test "$placed" != elsewhere
        check "\"$title\" is above the main window ($1)" above_main "$window"
        closes_with_escape "$window" >/dev/null || true
    done
}

# move_main X Y: moves the main window so that its frame's corner is at X Y.
move_main() {
    local x y fx fy
    read -r x y _ _ < <(geometry "$main")
    read -r fx fy _ _ < <(frame_geometry "$main")
    xdotool windowmove --sync "$main" "$(($1 + x - fx))" "$(($2 + y - fy))" >/dev/null 2>&1 || true
    sleep 0.5
}

placements "where openbox opens it"
move_main 0 0
placements "in the top-left corner"
# Over the centre, with less room on its right than any of the windows needs.
read -r _ _ main_w _ < <(frame_geometry "$main")
move_main "$((screen_w - main_w - 300))" 280
placements "right of the centre, 300 pixels from the right edge"

# --- Chosen twice -----------------------------------------------------------------------------

windows_titled() {
    xdotool search --all --onlyvisible --pid "$pid" --name "^$1\$" 2>/dev/null | wc -l
}

echo
echo "Each window's menu entry chosen again while it is open:"
for title in "${titles[@]}"; do
    choose "$title"
    if ! window="$(find_window "^$title\$" 10)"; then
        check "\"$title\" opens" false
        continue
    fi
    sleep 0.3
    choose "$title"
    sleep 0.7
    count="$(windows_titled "$title")"
    active="$(xdotool getactivewindow 2>/dev/null || echo 0)"
    if [ "$active" = "$window" ]; then state="active"; else state="not active"; fi
    printf '  %-13s windows of that title: %s; the open one (%s) is %s\n' \
        "$title" "$count" "$(hex "$window")" "$state"
    check "choosing \"$title\" again leaves one window of it" test "$count" = 1
    check "choosing \"$title\" again activates the open one" test "$active" = "$window"
    check "after choosing \"$title\" again, it is above the main window" above_main "$window"
    closes_with_escape "$window" >/dev/null || true
done

((failures == 0)) || {
    echo "$failures check(s) failed"
    exit 1
}
