#!/usr/bin/env bash
# Renders Dorvel's frames, the application icon and the mouth overview
# from the SVG sources next to this script. Safe to re-run; prints nothing
# unless something goes wrong.
#
#   art/dorvel.svg -> resources/Dorvels/{0,mm,uh,oo,ee,ah,Sleeping_1..3}.png
#                     and the same at twice the size, {0,...}@2x.png, for
#                     screens with two device pixels to the point
#   art/icon.svg   -> resources/icons/hicolor/NxN/apps/jolking-dorvel.png
#                     resources/icons/JolkingDorvel.iconset/icon_*.png
#                     resources/icons/asleep/NxN.png (the tray's icon while asleep)
#   frames         -> docs/mouths.png (visible part of 0, mm, uh, oo, ee, ah)
set -euo pipefail

art=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$(dirname "$art")
frames=$root/resources/Dorvels
icons=$root/resources/icons

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# dorvel.svg draws the resting face; every other frame is the same drawing
# with some layers switched on or off by a one-off stylesheet.
show() { local id; for id; do printf '#%s { display: inline !important; }\n' "$id"; done; }
hide() { local id; for id; do printf '#%s { display: none !important; }\n' "$id"; done; }

# Re-encode a PNG from stdin as 8-bit RGBA (Cairo saves fully opaque
# pictures as plain RGB; the app expects RGBA), without timestamps, so that
# re-running leaves unchanged files byte-for-byte identical.
rgba() { convert png:- -strip -define png:exclude-chunks=date,time "PNG32:$1"; }

frame() {
    local name=$1 css=$2
    printf '%s' "$css" >"$tmp/$name.css"
    rsvg-convert -s "$tmp/$name.css" "$art/dorvel.svg" | rgba "$frames/$name.png"
    rsvg-convert -s "$tmp/$name.css" -z 2 "$art/dorvel.svg" | rgba "$frames/$name@2x.png"
}

mkdir -p "$frames"
frame 0 ""
for mouth in mm uh oo ee ah; do
    frame "$mouth" "$(hide mouth-rest; show "mouth-$mouth")"
done

asleep=$(hide eyes-open mouth-rest; show night-sky night-dim eyes-closed mouth-sleep)
frame Sleeping_1 "$asleep$(show z-1)"
frame Sleeping_2 "$asleep$(show z-1 z-2)"
frame Sleeping_3 "$asleep$(show z-1 z-2 z-3)"

# Application icon: freedesktop hicolor sizes plus a macOS iconset
# (turn it into an .icns on a Mac with `iconutil -c icns JolkingDorvel.iconset`).
icon() { rsvg-convert -w "$1" -h "$1" "$art/icon.svg" | rgba "$2"; }

for n in 16 32 48 64 128 256 512; do
    mkdir -p "$icons/hicolor/${n}x${n}/apps"
    icon "$n" "$icons/hicolor/${n}x${n}/apps/jolking-dorvel.png"
done

# The tray's icon while Dorvel sleeps: the same tile at night, with closed eyes and a "z", at
# the sizes trays draw and twice them.
printf '%s' "$(hide eyes-open mouth-rest; show night-sky night-dim eyes-closed mouth-sleep z)" \
    >"$tmp/asleep.css"
mkdir -p "$icons/asleep"
for n in 16 22 24 32 44 48; do
    rsvg-convert -s "$tmp/asleep.css" -w "$n" -h "$n" "$art/icon.svg" | rgba "$icons/asleep/${n}x${n}.png"
done

iconset=$icons/JolkingDorvel.iconset
mkdir -p "$iconset"
for n in 16 32 128 256 512; do
    icon "$n" "$iconset/icon_${n}x${n}.png"
    icon "$((n * 2))" "$iconset/icon_${n}x${n}@2x.png"
done

# Overview of the talking mouths, cropped to what the window shows.
mkdir -p "$root/docs"
strip=()
for name in 0 mm uh oo ee ah; do
    strip+=("(" "$frames/$name.png" -crop 250x200+200+100 +repage ")")
done
convert "${strip[@]}" +append png:- | rgba "$root/docs/mouths.png"
