#!/usr/bin/env bash
# Checks Dorvel's windows from outside, as a user meets them, on a virtual X display (Xvfb)
# with the openbox window manager, driving the program with xdotool:
#   - the main window holds the on-top state;
#   - About, Settings, History and Speak Text open through the menus' Alt letters, each above
#     the main window in the window manager's stacking order and visible at its centre (the
#     X server names it as the window under the pointer there), also after Dorvel has spoken
#     again and raised itself; Escape closes each;
#   - every window carries the icon in each of its sizes (_NET_WM_ICON);
#   - at QT_SCALE_FACTOR=2 the character is drawn from the double-size images: the window's
#     pixels are compared with a direct render of the drawing at twice the size (RMSE), and so
#     are those of the same program with the double-size images taken away (the plain images
#     stretched), the bad reference.
# Prints one PASS or FAIL line per check, then the figures, and exits non-zero when any check
# fails. Not one of the tests ctest runs; takes about half a minute.
# Usage: scripts/check_windows.sh [build folder]   (default build/, built first when out of date)
#   XVFB_SERVERNUM=130 picks the display number (default: a free one from :200 up).
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build}"
# shellcheck source=scripts/checks.sh
. scripts/checks.sh
begin_check openbox imagemagick librsvg2-bin x11-utils
export QT_QPA_PLATFORM=xcb
start_xvfb
start_wm openbox

# A copy of the program's folder, whose settings keep the chatter quiet for ten minutes; with
# "plain", without the double-size images.
program_folder() {
    local dir="$tmp/$1"
    if [ ! -d "$dir" ]; then
        program_copy "$dir" 600 600
        [ "$1" = plain ] && rm "$dir"/Dorvels/*@2x.png
    fi
    echo "$dir/JolkingDorvelv6"
}

# visible_at_centre WINDOW: the X server names its frame as the window under the pointer there.
visible_at_centre() {
    local x y w h WINDOW X Y SCREEN frame
    read -r x y w h < <(geometry "$1")
    xdotool mousemove "$((x + w / 2))" "$((y + h / 2))"
    sleep 0.2
    eval "$(xdotool getmouselocation --shell)"
    frame="$(frame_of "$1")"
    [ "$(hex "$WINDOW")" = "$frame" ] \
        || { echo "under the pointer: $(hex "$WINDOW"), not the frame $frame"; return 1; }
}

has_every_icon_size() {
    local sizes
    sizes="$(xprop -len 4000000 -id "$1" _NET_WM_ICON | grep -ao 'Icon ([0-9]* x' | tr -dc '0-9\n' \
        | tr '\n' ' ')"
    # Openbox gives a window without an icon its own, of 48 pixels only.
    [ "$sizes" = "16 32 48 64 128 256 " ] || { echo "icon sizes: ${sizes:-none}"; return 1; }
}

on_top() { xprop -id "$main" _NET_WM_STATE | grep -q _NET_WM_STATE_ABOVE; }

# open_window TITLE KEYS...: the keys on the main window, then the new window's id in window.
open_window() {
    local title="$1"
    shift
    xdotool windowactivate --sync "$main"
    xdotool key --delay 150 "$@"
    window="$(find_window "^$title\$" 10)" || { echo "no window \"$title\""; return 1; }
    sleep 0.3
}

# Speak Text, with the window open (holding the focus itself): moves to the entry, types a text
# and Return. Dorvel raises itself and speaks: its yellow bubble shows, 150 points down the
# content area (the window's lowest 200 points), clear of the Speak Text window beside it.
speak_from_window() {
    local x y w h colour=""
    xdotool windowactivate --sync "$window"
    xdotool key Tab
    xdotool type "Still here"
    xdotool key Return
    read -r x y w h < <(geometry "$main")
    for _ in $(seq 60); do
        colour="$(import -window root -crop "1x1+$((x + 4))+$((y + h - 25))" +repage -depth 8 \
            -format '%[hex:p{0,0}]' info:)"
        [ "$colour" = FFFF00 ] && break
        sleep 0.05
    done
    sleep 1
    [ "$colour" = FFFF00 ] || { echo "no bubble below the window: $colour"; return 1; }
}

# --- The windows ------------------------------------------------------------------------------

start_program "$(program_folder sharp)" || exit 1
sleep 1
check "the main window stays on top" on_top
check "the main window has the icon in every size" has_every_icon_size "$main"

open_menu() { # label, title, keys
    local label="$1" title="$2"
    shift 2
    window=""
    check "$label opens \"$title\"" open_window "$title" "$@"
    [ -n "$window" ] || return 0
    check "\"$title\" is above the main window in the stacking order" above_main "$window"
    check "\"$title\" is visible at its centre" visible_at_centre "$window"
    check "\"$title\" has the icon in every size" has_every_icon_size "$window"
}

open_menu "Alt+J, Return" "About Dorvel" alt+j Return
[ -n "$window" ] && check "Escape closes \"About Dorvel\"" closes_with_escape "$window"
open_menu "Alt+J, Down, Return" "Settings" alt+j Down Return
if [ -n "$window" ]; then
    settings="$window"
    # A minimum that is no number, then Save: the message box is a window too.
    xdotool windowactivate --sync "$settings"
    xdotool key ctrl+a && xdotool type x && xdotool key Tab Tab space
    if error_box="$(find_window '^Error$' 10)"; then
        check "the \"Error\" message box has the icon in every size" has_every_icon_size "$error_box"
        check "the \"Error\" message box is visible at its centre" visible_at_centre "$error_box"
        xdotool key Return
    else
        check "Save with a bad minimum shows \"Error\"" false
    fi
    check "Escape closes \"Settings\"" closes_with_escape "$settings"
fi
open_menu "Alt+F, Return" "History" alt+f Return
[ -n "$window" ] && check "Escape closes \"History\"" closes_with_escape "$window"
open_menu "Alt+S, Down, Return" "Speak Text" alt+s Down Return
if [ -n "$window" ]; then
    check "Dorvel says what is typed in \"Speak Text\" (its bubble shows)" speak_from_window
    check "after Dorvel speaks from it, \"Speak Text\" is still above the main window" \
        above_main "$window"
    check "after Dorvel speaks from it, \"Speak Text\" is still visible at its centre" \
        visible_at_centre "$window"
    check "Escape closes \"Speak Text\"" closes_with_escape "$window"
fi

# --- Sharp at twice the scale -----------------------------------------------------------------

# capture_content FILE: the content area of the main window (its lowest 200 x ratio rows), once
# the greeting is over and the resting face shows.
capture_content() {
    local x y w h rows=$((200 * $2))
    sleep 4
    read -r x y w h < <(geometry "$main")
    import -window root -crop "${w}x$rows+$x+$((y + h - rows))" +repage "$1"
}

# The part of the drawing the window shows, rendered straight from the SVG at a scale.
rsvg-convert -z 2 art/dorvel.svg | convert - -crop 500x400+400+200 +repage "$tmp/direct2.png"
rsvg-convert art/dorvel.svg | convert - -crop 250x200+200+100 +repage "$tmp/direct1.png"
rmse() { compare -metric RMSE "$1" "$2" null: 2>&1 | sed 's/.*(\(.*\))/\1/' || true; }

start_program "$(program_folder sharp)" && capture_content "$tmp/scale1.png" 1
start_program "$(program_folder sharp)" QT_SCALE_FACTOR=2 && capture_content "$tmp/scale2.png" 2
start_program "$(program_folder plain)" QT_SCALE_FACTOR=2 \
    && capture_content "$tmp/stretched2.png" 2
stop_program
one="$(rmse "$tmp/scale1.png" "$tmp/direct1.png")"
two="$(rmse "$tmp/scale2.png" "$tmp/direct2.png")"
stretched="$(rmse "$tmp/stretched2.png" "$tmp/direct2.png")"
# Within what the drawing's own 1x render scores against the 1x window: nothing is lost.
sharp_enough() {
    awk -v two="$two" -v one="$one" -v bad="$stretched" \
        'BEGIN { exit !(two != "" && two <= one + 0.002 && two * 4 < bad) }' \
        || { echo "RMSE at scale 2: $two; at scale 1: $one; stretched: $stretched"; return 1; }
}
check "at scale 2 the character is as sharp as a direct render at twice the size" sharp_enough
echo "RMSE against a direct render of the drawing (0 = the same pixels, 1 = opposite):"
echo "  scale 1, plain images:           $one"
echo "  scale 2, double-size images:     $two"
echo "  scale 2, plain images stretched: $stretched"
if [ -n "${DORVEL_KEEP_CAPTURES:-}" ]; then
    mkdir -p "$DORVEL_KEEP_CAPTURES"
    cp "$tmp"/scale1.png "$tmp"/scale2.png "$tmp"/stretched2.png "$tmp"/direct2.png \
        "$DORVEL_KEEP_CAPTURES/"
fi

((failures == 0)) || { echo "$failures check(s) failed"; exit 1; }
