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

# wait_for SECONDS COMMAND...: polls the command every 0.1 s until it succeeds.
wait_for() {
    local tries=$(($1 * 10))
    shift
    for _ in $(seq "$tries"); do
        "$@" >/dev/null 2>&1 && return 0
        sleep 0.1
    done
    return 1
}

# x_display_of PID: the X display whose lock file holds that process id (a compositor's own).
x_display_of() {
    local lock
    for lock in /tmp/.X*-lock; do
        if [ "$(tr -dc 0-9 <"$lock" 2>/dev/null)" = "$1" ]; then
            lock="${lock#/tmp/.X}"
            echo ":${lock%-lock}"
            return 0
        fi
    done
    return 1
}

# start_desktop NAME WORK: a display with the window manager NAME on it (xfwm4 openbox marco
# kwin_x11 muffin mutter-x11 on Xvfb, on the first free display from :110 to :129; mutter
# headless, its clients through XWayland), for a session inside dbus-run-session. Exports DISPLAY, appends
# the processes it started to the array `started`, logs to WORK/wm.log. Returns 2, saying why
# on standard output, when it cannot start here.
start_desktop() {
    local name="$1" work="$2" number="" n auth
    unset WAYLAND_DISPLAY DISPLAY XAUTHORITY QT_QPA_PLATFORM XDG_SESSION_TYPE
    if [ "$name" = mutter ]; then
        export XDG_SESSION_TYPE=wayland
        mutter --headless --wayland --wayland-display="mutter-$$" \
            --virtual-monitor 1024x768 >"$work/wm.log" 2>&1 &
        started+=($!)
        wait_for 30 x_display_of "$!" || { echo "no XWayland display"; return 2; }
        DISPLAY="$(x_display_of "${started[-1]}")"
        export DISPLAY WAYLAND_DISPLAY="mutter-$$"
        auth="$(ls "$XDG_RUNTIME_DIR"/.mutter-Xwaylandauth.* 2>/dev/null | head -n 1)" || true
        [ -z "$auth" ] || export XAUTHORITY="$auth"
    else
        export XDG_SESSION_TYPE=x11
        for n in $(seq 110 129); do
            [ -e "/tmp/.X$n-lock" ] || { number=$n; break; }
        done
        [ -n "$number" ] || { echo "displays :110 to :129 are all taken"; return 2; }
        Xvfb ":$number" -screen 0 1024x768x24 -nolisten tcp -noreset >"$work/xvfb.log" 2>&1 &
        started+=($!)
        export DISPLAY=":$number"
        wait_for 10 xdpyinfo || { echo "Xvfb did not start"; return 2; }
        # Services the window manager starts through the bus (kwin's kglobalaccel) need it.
        dbus-send --session --dest=org.freedesktop.DBus --type=method_call /org/freedesktop/DBus \
            org.freedesktop.DBus.UpdateActivationEnvironment dict:string:string:DISPLAY,"$DISPLAY"
        case "$name" in
            xfwm4) xfwm4 --compositor=off --sm-client-disable >"$work/wm.log" 2>&1 & ;;
            openbox) openbox --sm-disable >"$work/wm.log" 2>&1 & ;;
            marco) marco --no-composite --sm-disable >"$work/wm.log" 2>&1 & ;;
            kwin_x11) KWIN_COMPOSE=N kwin_x11 >"$work/wm.log" 2>&1 & ;;
            muffin) muffin --x11 --sm-disable >"$work/wm.log" 2>&1 & ;;
            mutter-x11) mutter --x11 --sm-disable >"$work/wm.log" 2>&1 & ;;
            *) echo "unknown window manager"; return 2 ;;
        esac
        started+=($!)
    fi
    wait_for 30 wm_running || { echo "did not start: $(tail -n 3 "$work/wm.log" | tr '\n' ' ')"; return 2; }
    sleep 1 # a window manager may still be settling in after it names itself
}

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
