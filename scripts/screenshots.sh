#!/usr/bin/env bash
# Takes the README's screenshots of the real program on a virtual X display (Xvfb):
#   docs/screenshots/greeting.png  Dorvel greets you, with the bubble
#   docs/screenshots/asleep.png    after Special > "Go to sleep Dorvel!"
#   docs/screenshots/settings.png  with the Settings window open
#   docs/screenshots/caption_1.png, caption_2.png, caption_3.png
#                                  a long phrase typed into Speak Text, under a window manager
#                                  (openbox): its caption when it starts, half-way and at its end
#   docs/screenshots/caption.png   the three side by side
#   docs/screenshots/scale1.png    the greeting at one device pixel to the point
#   docs/screenshots/scale2.png    the same at two (QT_SCALE_FACTOR=2), drawn from the
#                                  double-size images
# Usage: scripts/screenshots.sh [build folder]   (default build/, built first when out of date)
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build}"
out=docs/screenshots

# shellcheck source=scripts/checks.sh
. scripts/checks.sh
begin_check imagemagick x11-xserver-utils openbox
# 800 x 500 leaves the centred Settings window clear of Dorvel's window at the top left.
start_xvfb 800x500
mkdir -p "$out"
rm -f "$out/greeting.png" "$out/asleep.png" "$out/settings.png" "$out/caption"*.png \
    "$out/scale1.png" "$out/scale2.png"

# A plain desktop colour behind the windows, which have no frames here. The display keeps it
# when xsetroot leaves (it does not reset).
xsetroot -solid '#c3ccd6'

fail() {
    echo "screenshots: $*" >&2
    [ -s "$tmp/program.log" ] && sed 's/^/  program: /' "$tmp/program.log" >&2
    exit 1
}
program="$build/JolkingDorvelv6"

# capture FILE WINDOW...: the part of the screen that holds all the windows given.
capture() {
    local file="$1" left=100000 top=100000 right=0 bottom=0 x y w h
    shift
    for window in "$@"; do
        read -r x y w h < <(geometry "$window")
        ((x < left)) && left=$x
        ((y < top)) && top=$y
        ((x + w > right)) && right=$((x + w))
        ((y + h > bottom)) && bottom=$((y + h))
    done
    import -window root -crop "$((right - left))x$((bottom - top))+$left+$top" +repage "$file"
}

# The first menu of the menu bar at the top of the window, then keys within the menus.
menu_keys() {
    local x y w h
    read -r x y w h < <(geometry "$1")
    shift
    xdotool mousemove "$((x + 30))" "$((y + 9))" click 1
    sleep 0.5
    xdotool key "$@"
}

# greet FILE RATIO: the greeting, at the given device pixel ratio, while the bubble shows. It
# sits at the content area's left edge, 150 points down (the content is the window's lowest
# 200 points, below the menu bar).
greet() {
    local file="$1" ratio="$2" height bubble_y
    start_program "$program" QT_SCALE_FACTOR="$ratio" || fail "the window did not appear"
    read -r _ _ _ height < <(geometry "$main")
    bubble_y=$((height - (200 - 150 - 3) * ratio))
    for _ in $(seq 100); do
        capture "$tmp/greeting.png" "$main"
        if [ "$(convert "$tmp/greeting.png" -format "%[hex:p{$((4 * ratio)),$bubble_y}]" info:)" \
            = FFFF00 ]; then
            mv "$tmp/greeting.png" "$file"
            return
        fi
        sleep 0.05
    done
    fail "no greeting bubble seen at scale $ratio"
}

# (a) The greeting: the bubble shows while Dorvel speaks.
greet "$out/greeting.png" 1

# (b) Asleep: Special is the third menu; its last entry sends Dorvel to sleep.
start_program "$program" || fail "the window did not appear"
sleep 3 # the greeting ends
menu_keys "$main" Right Right Up Return
sleep 2 # the sleeping frames begin
capture "$out/asleep.png" "$main"

# (c) The Settings window, second entry of the first menu, beside Dorvel.
start_program "$program" || fail "the window did not appear"
sleep 3
menu_keys "$main" Down Down Return
settings=$(find_window '^Settings$' 10) \
    || fail "the Settings window did not appear"
sleep 0.5
capture "$out/settings.png" "$main" "$settings"

# (d) The greeting at scale 1 and 2: at 2 the text and the drawing are both twice as fine.
cp "$out/greeting.png" "$out/scale1.png"
greet "$out/scale2.png" 2

# (e) A long phrase, typed into Speak Text (second entry of Special) with a window manager
# running: the bubble keeps to the band below the face, and its lines scroll as the mouth goes
# through them. Each new state of the bubble is kept as it first shows; the first, the one
# half-way and the last make the sequence.
# A copy of the program that only greets, so that no chatter follows the phrase into the bubble.
program_copy "$tmp/quiet" 3600 3600
start_wm openbox
start_program "$tmp/quiet/JolkingDorvelv6" || fail "the window did not appear"
# The window manager centres the window; the Speak Text window, centred too, would lie beneath.
xdotool windowmove "$main" 0 0
sleep 3
menu_keys "$main" Right Right Down Return
speak=$(find_window '^Speak Text$' 10) \
    || fail "the Speak Text window did not appear"
read -r x y w h < <(geometry "$speak")
xdotool mousemove "$((x + w / 2))" "$((y + 45))" click 1 # into the entry
xdotool type --delay 5 "A longer thought, told slowly: the bubble stays below my face and rolls \
on line by line while I say it, so you can read along, and the last lines wait there until I \
have finished talking."
xdotool key Return
# The content area is the window's lowest 200 points; the bubble's band its lowest 50.
read -r _ _ _ height < <(geometry "$main")
band_top=$((height - 50))
states=()
last=""
deadline=$((SECONDS + 60))
while ((SECONDS < deadline)); do
    capture "$tmp/frame.png" "$main"
    # Just inside the bubble's border, at its upper left corner: yellow while it shows.
    if [ "$(convert "$tmp/frame.png" -format "%[hex:p{4,$((band_top + 4))}]" info:)" != FFFF00 ]
    then
        ((${#states[@]} == 0)) || break # it has shown and gone: the phrase is over
        sleep 0.05
        continue
    fi
    sum=$(convert "$tmp/frame.png" -crop "250x50+0+$band_top" +repage rgb:- | md5sum)
    if [ "$sum" != "$last" ]; then
        states+=("$tmp/state_${#states[@]}.png")
        cp "$tmp/frame.png" "${states[-1]}"
        last=$sum
    fi
    sleep 0.1
done
((${#states[@]} >= 3)) || fail "the caption showed ${#states[@]} states, not a scrolling text"
cp "${states[0]}" "$out/caption_1.png"
cp "${states[${#states[@]} / 2]}" "$out/caption_2.png"
cp "${states[-1]}" "$out/caption_3.png"
convert "$out/caption_1.png" "$out/caption_2.png" "$out/caption_3.png" \
    -bordercolor '#c3ccd6' -border 6x6 +append "$out/caption.png"
echo "screenshots: the caption went through ${#states[@]} states"
