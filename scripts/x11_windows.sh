# shellcheck shell=bash disable=SC2154 # $pid and $main come from the script that sources this
# Sourced by the check scripts that drive Dorvel's windows from outside on X11 (xdotool,
# xwininfo, xprop, openbox). Needs $pid, the program's process, and for above_main $main, the
# main window's id.

# stop_program: ends the program the check started ($pid), if it still runs.
stop_program() {
    if [ -n "$pid" ]; then
        kill "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
        pid=""
    fi
}

# silence_speech: speech goes to ALSA's null device, so the voice runs its course silently.
# Needs $tmp, a scratch folder.
silence_speech() {
    printf 'pcm.!default { type null }\nctl.!default { type null }\n' >"$tmp/asound.conf"
    export ALSA_CONFIG_PATH="$tmp/asound.conf"
}

wm_running() { xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; }

# start_openbox: starts openbox (its process in $wm) and waits until it manages the display.
start_openbox() {
    openbox --sm-disable >"$tmp/openbox.log" 2>&1 &
    wm=$!
    for _ in $(seq 100); do
        wm_running && return 0
        sleep 0.1
    done
}

# find_window TITLE SECONDS: the id of the program's visible window of that title.
find_window() {
    local found="" tries=$(($2 * 10))
    # Polled: a window of a program that has just ended can vanish under a search, which then
    # fails with an X error.
    while [ -z "$found" ] && ((tries-- > 0)); do
        found="$(xdotool search --all --onlyvisible --pid "$pid" --name "$1" 2>/dev/null \
            | head -n 1)" || true
        [ -n "$found" ] || sleep 0.1
    done
    [ -n "$found" ] && echo "$found"
}

# Prints "X Y WIDTH HEIGHT" of a window's content on the screen. (xdotool's own geometry
# counts openbox's frame twice.)
geometry() {
    xwininfo -id "$1" | awk '/Absolute upper-left X/ { x = $4 } /Absolute upper-left Y/ { y = $4 }
        /Width:/ { w = $2 } /Height:/ { h = $2 } END { print x, y, w, h }'
}

stacking() { xprop -root _NET_CLIENT_LIST_STACKING | sed 's/.*#//' | tr -d ' ' | tr ',' '\n'; }
hex() { printf '0x%x' "$1"; }

# above_main WINDOW: later than the main window in the stacking list, bottom to top.
above_main() {
    local list
    list="$(stacking)"
    local at_main at_window
    at_main="$(grep -n -x "$(hex "$main")" <<<"$list" | cut -d: -f1)"
    at_window="$(grep -n -x "$(hex "$1")" <<<"$list" | cut -d: -f1)"
    [ -n "$at_main" ] && [ -n "$at_window" ] && ((at_window > at_main)) \
        || { echo "stacking, bottom to top: $(tr '\n' ' ' <<<"$list")"; return 1; }
}

# The child of the root window that holds a window: under openbox, the frame around it.
frame_of() {
    local window root parent
    window="$(hex "$1")"
    root="$(xwininfo -root | awk '/Window id:/ { print $4 }')"
    while parent="$(xwininfo -tree -id "$window" | awk '/Parent window id:/ { print $4 }')" \
        && [ -n "$parent" ] && [ "$parent" != "$root" ]; do
        window="$parent"
    done
    echo "$window"
}

# Prints "X Y WIDTH HEIGHT" of a window with the frame the window manager put around it.
frame_geometry() { geometry "$(frame_of "$1")"; }

closes_with_escape() {
    xdotool windowactivate --sync "$1"
    xdotool key Escape
    for _ in $(seq 50); do
        xwininfo -id "$1" >/dev/null 2>&1 || return 0
        sleep 0.1
    done
    echo "still there"
    return 1
}
