#!/usr/bin/env bash
# Checks the Debian package as a user of Debian 12 or 13 gets it. Run as root: it builds the
# package (scripts/package.sh), runs lintian on it, installs it with apt-get, then, as two
# unprivileged users it creates for the purpose, starts the installed program from its desktop
# entry on a virtual X display (Xvfb) and drives Settings with xdotool; finally it purges the
# package and lists whatever is left under /usr, which must be nothing. The users and their home folders
# are removed at the end, and the package too if a check stopped half way.
# Prints one PASS or FAIL line per check, the package's lintian lines, size and dependencies,
# and exits non-zero when any check fails.
# Usage: scripts/check_package.sh [build folder]   (default build-deb/)
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build-deb}"
began=$SECONDS

[ "$(id -u)" = 0 ] || { echo "run scripts/check_package.sh as root" >&2; exit 1; }
scripts/setup.sh lintian desktop-file-utils appstream
if dpkg-query -W -f='${Status}' jolking-dorvel 2>/dev/null | grep -q 'install ok installed'; then
    echo "jolking-dorvel is installed already; this check would purge it. Remove it first." >&2
    exit 1
fi

app_id=io.github.jolkingdorvel.JolkingDorvel
app_dir=/usr/lib/jolking-dorvel
desktop_file=/usr/share/applications/$app_id.desktop
users=(dorvel-check-a dorvel-check-b)
tmp="$(mktemp -d)"
chmod 755 "$tmp" # the users read the sound settings in it

# shellcheck source=scripts/checks.sh
. scripts/checks.sh
created_users=()
installed=""
starter="" # the process that started the program ($pid) for a user (runuser)

stop_as_user() {
    stop_program
    [ -z "$starter" ] || wait "$starter" 2>/dev/null || true
    starter=""
}
clean_up() {
    stop_as_user
    if [ -n "$installed" ]; then
        DEBIAN_FRONTEND=noninteractive apt-get purge -y -qq jolking-dorvel >/dev/null 2>&1 || true
    fi
    # The X display first: the session bus that D-Bus autolaunched for each user ends with it.
    stop_started
    for user in "${created_users[@]}"; do
        # userdel refuses a user who still runs processes, and the bus or a speech tool that
        # was speaking may take a moment to end.
        local tries=0 why=""
        while ! why="$(userdel -r "$user" 2>&1)" && [ $((tries += 1)) -lt 30 ]; do
            sleep 0.5
        done
        if id "$user" >/dev/null 2>&1; then
            echo "could not remove the user $user: $why" >&2
            ps -u "$user" -o pid,etime,cmd >&2
        fi
        # Where Qt makes a runtime folder when none is given; none should be there.
        rm -rf "/tmp/runtime-$user"
    done
    rm -rf "$tmp"
}
trap clean_up EXIT
trap 'exit 130' INT TERM # through clean_up as well

silence_speech

home_of() { getent passwd "$1" | cut -d: -f6; }

# as_user USER COMMAND...: runs the command as that user, in a clean environment with no
# XDG_* variables but a runtime folder of its own in $tmp (which goes with it), from the
# current folder.
as_user() {
    local user="$1" home
    shift
    home="$(home_of "$user")"
    runuser -u "$user" -- env -i HOME="$home" USER="$user" LOGNAME="$user" \
        PATH=/usr/local/bin:/usr/bin:/bin DISPLAY="${DISPLAY:-}" LANG=C.UTF-8 \
        ALSA_CONFIG_PATH="$ALSA_CONFIG_PATH" XDG_RUNTIME_DIR="$tmp/runtime-$user" "$@"
}

build_package() {
    scripts/package.sh "$build" >"$tmp/package.log" 2>&1 || { cat "$tmp/package.log"; return 1; }
    deb="$(tail -n 1 "$tmp/package.log")"
    [ -f "$deb" ] || { cat "$tmp/package.log"; return 1; }
}

lintian_status=0
no_lintian_error() {
    [ "$lintian_status" = 0 ] || { echo "lintian exited with $lintian_status"; return 1; }
    ! grep '^E: ' "$tmp/lintian.log"
}

unpacked_entries_validate() {
    dpkg-deb -x "$deb" "$tmp/unpacked" || return 1
    desktop-file-validate "$tmp/unpacked$desktop_file" || return 1
    appstreamcli validate --no-net "$tmp/unpacked/usr/share/metainfo/$app_id.metainfo.xml"
}

# The dependencies first, so that the list of /usr taken before the package is the one to find
# again after its purge.
install_dependencies() {
    DEBIAN_FRONTEND=noninteractive apt-get satisfy -y -qq "$(dpkg-deb -f "$deb" Depends)" \
        >"$tmp/apt.log" 2>&1 || { cat "$tmp/apt.log"; return 1; }
}

list_usr() { find /usr -xdev | LC_ALL=C sort; }

install_package() {
    installed=yes
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "$(realpath "$deb")" \
        >"$tmp/apt.log" 2>&1 || { cat "$tmp/apt.log"; return 1; }
}

installed_files() {
    local target
    target="$(readlink -f /usr/bin/JolkingDorvelv6)"
    [ "$target" = "$app_dir/JolkingDorvelv6" ] \
        || { echo "/usr/bin/JolkingDorvelv6 leads to $target"; return 1; }
    local file
    for file in "$app_dir/phrases_v6.txt" "$app_dir/Dorvels/0.png" \
        "$app_dir/icons/hicolor/48x48/apps/jolking-dorvel.png" \
        /usr/share/icons/hicolor/48x48/apps/jolking-dorvel.png \
        "/usr/share/metainfo/$app_id.metainfo.xml" "$desktop_file" \
        /usr/share/man/man1/JolkingDorvelv6.1.gz /usr/share/doc/jolking-dorvel/copyright; do
        [ -f "$file" ] || { echo "no $file"; return 1; }
    done
    grep -qx 'Exec=/usr/bin/JolkingDorvelv6' "$desktop_file" \
        || { grep '^Exec=' "$desktop_file"; return 1; }
    man -l /usr/share/man/man1/JolkingDorvelv6.1.gz 2>/dev/null | grep -q -- '--version' \
        || { echo "the manual page does not read"; return 1; }
}

create_users() {
    local user
    for user in "${users[@]}"; do
        if id "$user" >/dev/null 2>&1; then
            # A run that was killed (no EXIT trap runs on SIGKILL) leaves its users behind;
            # one that still runs has processes as them.
            if [ -n "$(ps -u "$user" -o pid= 2>/dev/null)" ]; then
                echo "the user $user exists and runs processes: is another check running?"
                return 1
            fi
            echo "    removing the user $user, left by an earlier run"
            userdel -r "$user" 2>/dev/null || { echo "userdel -r $user failed"; return 1; }
        fi
        useradd --create-home --shell /bin/sh "$user" || return 1
        created_users+=("$user")
        install -d -o "$user" -m 700 "$tmp/runtime-$user" || return 1
    done
}

program_folder_is_read_only_for_users() {
    if as_user "${users[0]}" test -w "$app_dir"; then
        echo "${users[0]} can write $app_dir"
        return 1
    fi
}

# start_from_entry USER: runs the desktop entry's Exec line as the user, from the root folder,
# as a launcher might; sets window and pid once the window is visible and checks whose it is.
start_from_entry() {
    local user="$1" exec_line width height
    stop_as_user
    exec_line="$(sed -n 's/^Exec=//p' "$desktop_file")"
    (cd / && as_user "$user" sh -c "exec $exec_line") >"$tmp/program.log" 2>&1 &
    starter=$!
    window="$(find_window '^Jolking Dorvel$' 20)" \
        || { echo "no window"; cat "$tmp/program.log"; return 1; }
    pid="$(xdotool getwindowpid "$window")"
    read -r _ _ width height < <(geometry "$window")
    { [ "$width" = 250 ] && [ "$height" -gt 200 ]; } \
        || { echo "window is ${width}x$height"; return 1; }
    [ "$(readlink "/proc/$pid/exe")" = "$app_dir/JolkingDorvelv6" ] \
        || { echo "the window belongs to $(readlink "/proc/$pid/exe")"; return 1; }
    [ "$(stat -c %U "/proc/$pid")" = "$user" ] \
        || { echo "the program runs as $(stat -c %U "/proc/$pid")"; return 1; }
}

settings_file_of() { echo "$(home_of "$1")/.config/jolking-dorvel/lumsettings.json"; }

# save_settings USER MINIMUM MAXIMUM EXPECTED: in the running program, opens Settings from the
# first menu, types the minimum (unless it is empty) and the maximum, and saves; the user's
# settings file must then hold EXPECTED and belong to the user.
save_settings() {
    local user="$1" minimum="$2" maximum="$3" expected="$4" file saved="" x y dialog
    file="$(settings_file_of "$user")"
    sleep 1
    read -r x y _ < <(geometry "$window")
    xdotool mousemove "$((x + 30))" "$((y + 9))" click 1 # the menu titled "Jolking Dorvel"
    sleep 0.5
    xdotool key Down Down Return # its second entry, Settings
    dialog="$(timeout 10 xdotool search --sync --onlyvisible --name '^Settings$' | head -n 1)" \
        || { echo "the Settings window did not open"; return 1; }
    xdotool windowfocus --sync "$dialog"
    # Focus starts in the minimum; the maximum and then Save follow it.
    if [ -n "$minimum" ]; then
        xdotool key ctrl+a
        xdotool type "$minimum"
    fi
    xdotool key Tab ctrl+a
    xdotool type "$maximum"
    xdotool key Tab space
    for _ in $(seq 50); do
        saved="$(cat "$file" 2>/dev/null || true)"
        [ "$saved" = "$expected" ] && break
        sleep 0.1
    done
    [ "$saved" = "$expected" ] \
        || { echo "$file holds: '$saved'"; cat "$tmp/program.log"; return 1; }
    [ "$(stat -c %U "$file")" = "$user" ] \
        || { echo "$file belongs to $(stat -c %U "$file")"; return 1; }
    [ ! -e "$app_dir/lumsettings.json" ] \
        || { echo "a settings file was written in $app_dir"; return 1; }
}

first_user_saves() {
    start_from_entry "${users[0]}" || return 1
    save_settings "${users[0]}" 33 55 '{"min_interval": 33, "max_interval": 55}'
}

# Only the maximum changes: the minimum saved can only come from the file read at start.
next_start_reads_it_back() {
    start_from_entry "${users[0]}" || return 1
    save_settings "${users[0]}" "" 66 '{"min_interval": 33, "max_interval": 66}'
}

second_user_is_separate() {
    start_from_entry "${users[1]}" || return 1
    save_settings "${users[1]}" "" 77 '{"min_interval": 20, "max_interval": 77}' || return 1
    local first
    first="$(cat "$(settings_file_of "${users[0]}")")"
    [ "$first" = '{"min_interval": 33, "max_interval": 66}' ] \
        || { echo "the first user's file now holds: $first"; return 1; }
}

# A user's own phrase file is read in place of the shipped one: a broken one is named in the
# one line that says why only the built-in phrase is left.
users_own_phrases_are_read() {
    local user="${users[1]}" file
    file="$(home_of "$user")/.config/jolking-dorvel/phrases_v6.txt"
    printf 'not UTF-8: \377\n' | as_user "$user" sh -c "cat >'$file'" || return 1
    start_from_entry "$user" || return 1
    for _ in $(seq 50); do
        grep -qF "Cannot use the phrase file $file" "$tmp/program.log" && return 0
        sleep 0.1
    done
    cat "$tmp/program.log"
    return 1
}

version_without_display() {
    local said
    said="$(cd / && DISPLAY="" as_user "${users[0]}" JolkingDorvelv6 --version)" || return 1
    [ "$said" = "Jolking Dorvel 1.0" ] || { echo "--version said: $said"; return 1; }
}

purge_package() {
    DEBIAN_FRONTEND=noninteractive apt-get purge -y -qq jolking-dorvel >"$tmp/apt.log" 2>&1 \
        || { cat "$tmp/apt.log"; return 1; }
    installed=""
}

nothing_left_under_usr() {
    list_usr >"$tmp/usr-after"
    # Lines only in the list taken after the purge.
    if LC_ALL=C comm -13 "$tmp/usr-before" "$tmp/usr-after" | grep .; then
        return 1
    fi
}

deb=""
check "scripts/package.sh builds the package" build_package
[ -n "$deb" ] || exit 1
echo "package: $deb, $(stat -c %s "$deb") bytes"
echo "Depends: $(dpkg-deb -f "$deb" Depends)"
lintian "$deb" >"$tmp/lintian.log" 2>"$tmp/lintian.err" || lintian_status=$?
# Its one remark on running as root is left out.
grep -v 'running with root privileges' "$tmp/lintian.err" | sed 's/^/lintian (stderr): /' || true
sed 's/^/lintian: /' "$tmp/lintian.log"
[ -s "$tmp/lintian.log" ] || echo "lintian: (nothing to report)"
check "lintian reports no error" no_lintian_error
check "desktop-file-validate and appstreamcli validate pass" unpacked_entries_validate
check "apt-get installs the package's dependencies" install_dependencies
list_usr >"$tmp/usr-before"
check "apt-get install ./…deb" install_package
check "the program, its data, desktop files, manual page and copyright are in place" \
    installed_files
check "two unprivileged users are created" create_users
check "the program's folder is read-only for the users" program_folder_is_read_only_for_users
check "an X display (Xvfb) starts" start_xvfb
check "the desktop entry's Exec starts the program as the user and its window maps" \
    start_from_entry "${users[0]}"
check "Settings saves into ~/.config/jolking-dorvel/" first_user_saves
check "the next start reads the user's settings back" next_start_reads_it_back
check "a second user's settings are separate" second_user_is_separate
check "a user's own ~/.config/jolking-dorvel/phrases_v6.txt is read" users_own_phrases_are_read
stop_as_user
check "--version prints, with no display" version_without_display
check "apt-get purge removes the package" purge_package
check "nothing is left under /usr" nothing_left_under_usr
echo "took $((SECONDS - began)) s"
((failures == 0)) || { echo "$failures check(s) failed"; exit 1; }
