#!/usr/bin/env bash
# Checks Jolking Dorvel as a user gets it: installed with `cmake --install` into a temporary
# prefix (with a space in its path), and packed by CPack and unpacked into a temporary folder.
# The program runs on a virtual X display (Xvfb) and is driven with xdotool.
# Prints one PASS or FAIL line per check and exits non-zero when any check fails. It is not one
# of the unit tests that ctest runs.
# Usage: scripts/check_install.sh [build folder]   (default build/, built first when out of date)
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build}"

scripts/setup.sh desktop-file-utils appstream libglib2.0-bin binutils
DORVEL_QUIET_BUILD=1 scripts/build.sh "$build"

build="$(cd "$build" && pwd)"
sources="$PWD/resources"
tmp="$(mktemp -d)"
prefix="$tmp/user prefix"
app_dir="$prefix/lib/jolking-dorvel"
app_id=io.github.jolkingdorvel.JolkingDorvel
desktop_file="$prefix/share/applications/$app_id.desktop"
metainfo_file="$prefix/share/metainfo/$app_id.metainfo.xml"
unpacked="$tmp/unpacked"
mkdir -p "$unpacked"

# shellcheck source=scripts/checks.sh
. scripts/checks.sh
trap 'stop_program; stop_started; rm -rf "$tmp"' EXIT
silence_speech
start_xvfb

# The files a program folder must hold, one per line, sorted.
expected_folder() {
    {
        echo JolkingDorvelv6
        (cd "$sources" && ls phrases_v6.txt Dorvels/*.png)
        (cd "$sources" && find icons/hicolor icons/asleep -type f)
    } | LC_ALL=C sort
}

# folder_holds DIR: the folder holds exactly the program and its data, copied unchanged.
folder_holds() {
    local dir="$1" file
    diff <(expected_folder) <(cd "$dir" && find . -type f -printf '%P\n' | LC_ALL=C sort) \
        || return 1
    [ -x "$dir/JolkingDorvelv6" ] || { echo "the program is not executable"; return 1; }
    while read -r file; do
        [ "$file" = JolkingDorvelv6 ] || cmp "$sources/$file" "$dir/$file" || return 1
    done < <(expected_folder)
}

install_prefix() {
    cmake --install "$build" --prefix "$prefix" >/dev/null
}

bin_link_is_relative() {
    local link="$prefix/bin/JolkingDorvelv6" target
    [ -L "$link" ] || { echo "$link is not a link"; return 1; }
    target="$(readlink "$link")"
    [ "${target#/}" = "$target" ] || { echo "the link is absolute: $target"; return 1; }
    [ "$(realpath "$link")" = "$(realpath "$app_dir/JolkingDorvelv6")" ] \
        || { echo "the link leads to $(realpath "$link")"; return 1; }
}

folder_is_users() {
    # As root every folder is writable, so look at the owner and the owner's write bit.
    local owner mode
    read -r owner mode < <(stat -c '%u %A' "$app_dir")
    { [ "$owner" = "$(id -u)" ] && [ "${mode:2:1}" = w ]; } \
        || { echo "$app_dir: owner $owner, mode $mode"; return 1; }
}

desktop_parts_agree() {
    local icon id launchable
    icon="$(sed -n 's/^Icon=//p' "$desktop_file")"
    [ -f "$prefix/share/icons/hicolor/48x48/apps/$icon.png" ] \
        || { echo "no 48x48 icon named '$icon'"; return 1; }
    id="$(sed -n 's|.*<id>\(.*\)</id>.*|\1|p' "$metainfo_file")"
    launchable="$(sed -n 's|.*<launchable type="desktop-id">\(.*\)</launchable>.*|\1|p' \
        "$metainfo_file")"
    { [ "$id.desktop" = "$(basename "$desktop_file")" ] && [ "$launchable" = "$id.desktop" ]; } \
        || { echo "id '$id', launchable '$launchable'"; return 1; }
}

# system_qt_only PROGRAM: no library path of its own, every library found, Qt from the system.
system_qt_only() {
    local program="$1" libraries
    if readelf -d "$program" | grep -E 'RPATH|RUNPATH'; then
        return 1
    fi
    libraries="$(ldd "$program")"
    if grep 'not found' <<<"$libraries"; then
        return 1
    fi
    if grep -E 'libQt6[A-Za-z]*\.so' <<<"$libraries" | grep -vE '=> /(usr/)?lib/'; then
        return 1
    fi
    grep -q 'libQt6Widgets.so' <<<"$libraries" || { echo "no Qt Widgets library"; return 1; }
}

# The main window ($main): a content area of 250 x 200, below the menu bar.
window_has_its_size() {
    local width height
    read -r _ _ width height < <(geometry "$main")
    { [ "$width" = 250 ] && [ "$height" -gt 200 ]; } \
        || { echo "window is ${width}x$height"; return 1; }
}
starts_with_its_window() { start_program "$1" && window_has_its_size; }

# Writes lumsettings.json in another layout than the program's own, starts the installed
# program, opens Settings from the first menu, types a new maximum and saves. The saved file
# must keep the minimum it read at start-up and hold the new maximum, in the program's layout.
settings_round_trip() {
    local settings="$app_dir/lumsettings.json" saved="" x y
    printf '{ "max_interval" : 44 ,\n  "min_interval" : 33 }\n' >"$settings"
    starts_with_its_window "$prefix/bin/JolkingDorvelv6" || return 1
    sleep 1
    read -r x y _ < <(geometry "$main")
    xdotool mousemove "$((x + 30))" "$((y + 9))" click 1 # the menu titled "Jolking Dorvel"
    sleep 0.5
    xdotool key Down Down Return # its second entry, Settings
    local dialog
    dialog="$(timeout 10 xdotool search --sync --onlyvisible --name '^Settings$' | head -n 1)" \
        || { echo "the Settings window did not open"; return 1; }
    xdotool windowfocus --sync "$dialog"
    # Focus starts in the minimum; the maximum and then Save follow it.
    xdotool key Tab ctrl+a
    xdotool type 55
    xdotool key Tab space
    for _ in $(seq 50); do
        saved="$(cat "$settings")"
        [ "$saved" = '{"min_interval": 33, "max_interval": 55}' ] && break
        sleep 0.1
    done
    [ "$saved" = '{"min_interval": 33, "max_interval": 55}' ] \
        || { echo "lumsettings.json holds: $saved"; return 1; }
    [ ! -e "$tmp/lumsettings.json" ] \
        || { echo "a lumsettings.json was written in the current folder too"; return 1; }
}

# The autostart entry: not in a plain install; on request, the menu entry once more, in the
# autostart folder of a home whose ~/.local is the prefix.
autostart_on_request() {
    local home="$tmp/home" entry
    entry="$home/.config/autostart/$app_id.desktop"
    mkdir -p "$home"
    HOME="$home" cmake --install "$build" --prefix "$home/.local" >/dev/null || return 1
    [ ! -e "$entry" ] || { echo "a plain install wrote $entry"; return 1; }
    HOME="$home" XDG_CONFIG_HOME="" cmake --install "$build" --prefix "$home/.local" \
        --component autostart >/dev/null || return 1
    [ -f "$entry" ] || { echo "no $entry"; return 1; }
    desktop-file-validate "$entry" || return 1
    grep -qx "Exec=$home/.local/bin/JolkingDorvelv6" "$entry" \
        || { echo "$(grep '^Exec=' "$entry") does not start $home/.local/bin/JolkingDorvelv6"; return 1; }
}

exec_line_starts_program() {
    stop_program
    gio launch "$desktop_file" || return 1
    main="$(find_window '^Jolking Dorvel$' 20)" || { echo "no window"; return 1; }
    window_has_its_size || return 1
    pid="$(xdotool getwindowpid "$main")"
    [ "$(readlink "/proc/$pid/exe")" = "$(realpath "$app_dir/JolkingDorvelv6")" ] \
        || { echo "the window belongs to $(readlink "/proc/$pid/exe")"; return 1; }
}

pack_and_unpack() {
    cpack --config "$build/CPackConfig.cmake" -B "$tmp/pack" >"$tmp/cpack.log" 2>&1 \
        || { cat "$tmp/cpack.log"; return 1; }
    if grep -i 'warning' "$tmp/cpack.log"; then
        return 1
    fi
    local archives=("$tmp"/pack/*.tar.gz)
    [ "${#archives[@]}" = 1 ] || { echo "archives: ${archives[*]}"; return 1; }
    tar -xzf "${archives[0]}" -C "$unpacked" || return 1
    local top=("$unpacked"/*)
    { [ "${#top[@]}" = 1 ] && [ -d "${top[0]}" ]; } \
        || { echo "the archive does not unpack into one folder"; return 1; }
    unpacked_dir="${top[0]}"
}

check "cmake --install into a temporary prefix" install_prefix
check "the program folder holds the program, phrases_v6.txt, Dorvels/ and icons/" \
    folder_holds "$app_dir"
check "bin/JolkingDorvelv6 is a relative link to the program" bin_link_is_relative
check "the program folder belongs to its user, who can write it" folder_is_users
check "the desktop entry passes desktop-file-validate" desktop-file-validate "$desktop_file"
check "the metainfo passes appstreamcli validate" appstreamcli validate --no-net "$metainfo_file"
check "the desktop entry, metainfo and icon name each other" desktop_parts_agree
check "the installed program uses the system's Qt only" system_qt_only "$app_dir/JolkingDorvelv6"
check "the installed program starts from bin/ and shows its window" \
    starts_with_its_window "$prefix/bin/JolkingDorvelv6"
check "Settings reads and saves lumsettings.json in the installed folder" settings_round_trip
check "the desktop entry's Exec starts the installed program" exec_line_starts_program
check "the autostart component puts the entry in ~/.config/autostart, only on request" \
    autostart_on_request
stop_program

unpacked_dir=""
check "cpack makes an archive that unpacks into one folder" pack_and_unpack
if [ -n "$unpacked_dir" ]; then
    check "the unpacked folder holds the program, phrases_v6.txt, Dorvels/ and icons/" \
        folder_holds "$unpacked_dir"
    check "the unpacked program uses the system's Qt only" \
        system_qt_only "$unpacked_dir/JolkingDorvelv6"
    check "the unpacked program starts and shows its window" \
        starts_with_its_window "$unpacked_dir/JolkingDorvelv6"
    stop_program
fi

((failures == 0)) || { echo "$failures check(s) failed"; exit 1; }
