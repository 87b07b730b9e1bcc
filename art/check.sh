#!/usr/bin/env bash
# Checks the rendered artwork against what the app relies on: frame size and
# format, an opaque window area, mouth frames that change only the mouth
# (above the speech bubble), and icon sizes. Run after render.sh.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
frames=$root/resources/Dorvels
icons=$root/resources/icons
window=250x200+200+100 # part of each frame the window shows
bubble_top=250         # frame y where the speech bubble starts
failures=0

fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

# "WxH+X+Y" box of the pixels where two images differ, or "0x0+0+0".
diff_box() {
    convert "$1" "$2" -alpha off -compose difference -composite \
        -threshold 0 -format '%@' info: 2>/dev/null
}

talking=(0 mm uh oo ee ah)
sleeping=(Sleeping_1 Sleeping_2 Sleeping_3)

for name in "${talking[@]}" "${sleeping[@]}"; do
    png=$frames/$name.png
    [[ -f $png ]] || { fail "$name.png is missing"; continue; }
    read -r size type < <(identify -format '%wx%h %[png:IHDR.color-type-orig]\n' "$png")
    [[ $size == 450x300 ]] || fail "$name.png is $size, not 450x300"
    [[ $type == 6 ]] || fail "$name.png is not stored as RGBA (PNG colour type $type)"
    alpha=$(convert "$png" -crop "$window" +repage -alpha extract -format '%[fx:minima]' info:)
    [[ $alpha == 1 ]] || fail "$name.png is not opaque across the window area"

    # The double-size frame is the same drawing: halved, it matches the frame within the
    # softening that scaling brings to the outlines.
    double=$frames/$name@2x.png
    [[ -f $double ]] || { fail "$name@2x.png is missing"; continue; }
    read -r size type < <(identify -format '%wx%h %[png:IHDR.color-type-orig]\n' "$double")
    [[ $size == 900x600 ]] || fail "$name@2x.png is $size, not 900x600"
    [[ $type == 6 ]] || fail "$name@2x.png is not stored as RGBA (PNG colour type $type)"
    error=$(convert "$double" -resize 50% png:- | compare -metric RMSE - "$png" null: 2>&1 || true)
    error=${error#*(} error=${error%)*}
    awk -v e="$error" 'BEGIN { exit !(e < 0.02) }' \
        || fail "$name@2x.png halved differs from $name.png (RMSE $error)"
done

# Mouth frames repaint only the mouth, so the change sits inside the face
# and clear of the bubble; and no two mouths look alike.
for name in "${talking[@]:1}"; do
    box=$(diff_box "$frames/0.png" "$frames/$name.png")
    IFS='x+' read -r w h x y <<<"$box"
    if ((w == 0)); then
        fail "$name.png is identical to 0.png"
    elif ((x < 260 || x + w > 365 || y < 185 || y + h > bubble_top)); then
        fail "$name.png differs from 0.png outside the mouth area ($box)"
    fi
done
for ((i = 0; i < ${#talking[@]}; i++)); do
    for ((j = i + 1; j < ${#talking[@]}; j++)); do
        a=${talking[i]} b=${talking[j]}
        changed=$(compare -metric AE "$frames/$a.png" "$frames/$b.png" null: 2>&1 || true)
        ((${changed%% *} >= 150)) || fail "mouths $a and $b are too alike ($changed px differ)"
    done
done

# Sleeping frames differ from each other only where the z's rise, above the
# face on the right.
for name in Sleeping_2 Sleeping_3; do
    box=$(diff_box "$frames/Sleeping_1.png" "$frames/$name.png")
    IFS='x+' read -r w h x y <<<"$box"
    ((w > 0 && x >= 370 && y + h <= 200)) ||
        fail "$name.png should differ from Sleeping_1.png only by the z's ($box)"
done

check_icon() {
    [[ -f $1 ]] || { fail "${1#"$root"/} is missing"; return; }
    local size
    size=$(identify -format '%wx%h' "$1")
    [[ $size == "$2x$2" ]] || fail "${1#"$root"/} is $size, not $2x$2"
}
for n in 16 32 48 64 128 256 512; do
    check_icon "$icons/hicolor/${n}x${n}/apps/jolking-dorvel.png" "$n"
done
for n in 16 32 128 256 512; do
    check_icon "$icons/JolkingDorvel.iconset/icon_${n}x${n}.png" "$n"
    check_icon "$icons/JolkingDorvel.iconset/icon_${n}x${n}@2x.png" "$((n * 2))"
done

((failures == 0)) || exit 1
echo "artwork OK"
