# shellcheck shell=bash disable=SC2154 # $build, $pid and $main come from the sourcing script
# The check scripts' library: `. scripts/checks.sh`, with $tmp a scratch folder of the check's
# own, where logs go (xvfb.log, wm.log, program.log).
#
#   check NAME COMMAND...       runs the command; prints PASS, or FAIL and what it said.
#                               $failures counts the failures.
#   wait_for SECONDS COMMAND... retries the command, quietly, every 0.1 s until it succeeds.
#   started_pids                the Xvfb, bus and window manager processes started below;
#   stop_started                ends them, the last started first (for an EXIT trap).
#   stop_pid PID...             ends each process: SIGTERM, 5 s to go, SIGKILL; reaps a child.
#   start_xvfb [WxH [OPTION...]]  an Xvfb (default 1024x768) on a free display number, from a
#                               random one in :200-:599, or on XVFB_SERVERNUM; returns once it
#                               answers. Exports DISPLAY; sets xvfb_pid.
#   x_display_of PID            the X display whose lock file holds PID (an XWayland's).
#   start_session_bus           a private session bus; exports DBUS_SESSION_BUS_ADDRESS. Start
#                               it after the display, so the services it starts have DISPLAY.
#   start_wm NAME               openbox, xfwm4, marco or kwin_x11, once it manages the display;
#                               sets wm. wm_running: a window manager manages it.
#   begin_check PACKAGE...      the start of a check of the program in $build: the packages,
#                               the build, $build made absolute, $tmp made and removed at exit
#                               with what was started, private_places and silence_speech.
#   private_places              the program's kept place and one-copy lock in $tmp.
#   silence_speech              speech goes to ALSA's null device, and runs its course.
#   program_copy DIR MIN MAX    the program and its data from $build in DIR, with settings of
#                               MIN and MAX seconds between phrases.
#   start_program PROGRAM [VAR=VALUE...]  runs it from $tmp, output in $tmp/program.log; sets
#                               pid and main, its main window. stop_program ends it.
#   start_with_stand_in_tool DIR  (as root) runs DIR/JolkingDorvelv6 from DIR with
#                               DIR/stand-in-tool bound over espeak-ng; sets pid.
#   find_window TITLE SECONDS   a visible window of that title (of $pid, when set).
#   geometry WINDOW             "X Y WIDTH HEIGHT" of its content on the screen;
#                               frame_geometry WINDOW the same with the window manager's frame.
#   frame_of, stacking, above_main WINDOW (above $main), hex, closes_with_escape WINDOW.

failures=0
check() {
    local name="$1"
    shift
    if "$@" >"$tmp/said" 2>&1; then
        echo "PASS: $name"
    else
        echo "FAIL: $name"
        sed 's/^/    /' "$tmp/said"
        failures=$((failures + 1))
    fi
}

wait_for() {
    local tries=$(($1 * 10)) i
    shift
    for ((i = 0; i < tries; i++)); do
        "$@" >/dev/null 2>&1 && return 0
        sleep 0.1
    done
    return 1
}

# --- Processes ---------------------------------------------------------------------------------

started_pids=()
gone() { ! kill -0 "$1" 2>/dev/null; }
stop_pid() {
    local p s kept
    for p; do
        kept=()
        for s in "${started_pids[@]}"; do [ "$s" = "$p" ] || kept+=("$s"); done
        started_pids=("${kept[@]}")
        [[ "$p" =~ ^[0-9]+$ ]] && ((p > 1)) || continue # never a process group, nor init
        if kill "$p" 2>/dev/null && ! wait_for 5 gone "$p"; then
            kill -9 "$p" 2>/dev/null || true
        fi
        wait "$p" 2>/dev/null || true
    done
    return 0
}
stop_started() {
    while ((${#started_pids[@]})); do stop_pid "${started_pids[-1]}"; done
}

# --- Displays, buses, window managers ----------------------------------------------------------

x_display_of() {
    local lock
    for lock in $(ls /tmp/.X*-lock 2>/dev/null | sort -t X -k 2 -n); do
        if [ "$(tr -dc 0-9 <"$lock" 2>/dev/null)" = "$1" ]; then
            lock="${lock#/tmp/.X}"
            echo ":${lock%-lock}"
            return 0
        fi
    done
    return 1
}

# Ours once its lock file holds its process id, ready once a client gets an answer.
xvfb_answers() { [ "$(x_display_of "$xvfb_pid")" = ":$1" ] && DISPLAY=":$1" xdpyinfo; }
start_xvfb() {
    local size="${1:-1024x768}" first=$((200 + RANDOM % 400)) n i
    shift || true
    # Another check may take a number between the look and the start: then the next one.
    for n in ${XVFB_SERVERNUM:-$(seq "$first" $((first + 20)))}; do
        [ -e "/tmp/.X$n-lock" ] || [ -e "/tmp/.X11-unix/X$n" ] && continue
        Xvfb ":$n" -screen 0 "${size}x24" -nolisten tcp -noreset "$@" >"$tmp/xvfb.log" 2>&1 &
        xvfb_pid=$!
        started_pids+=("$xvfb_pid")
        for ((i = 0; i < 100; i++)); do
            if xvfb_answers "$n" >/dev/null 2>&1; then
                export DISPLAY=":$n"
                return 0
            fi
            gone "$xvfb_pid" && break
            sleep 0.1
        done
        stop_pid "$xvfb_pid"
    done
    echo "Xvfb did not start on a free display"
    cat "$tmp/xvfb.log"
    return 1
}

start_session_bus() {
    dbus-daemon --session --nofork --nopidfile --print-address=3 3>"$tmp/bus" >/dev/null 2>&1 &
    started_pids+=($!)
    wait_for 10 test -s "$tmp/bus" || { echo "no session bus"; return 1; }
    DBUS_SESSION_BUS_ADDRESS="$(head -n 1 "$tmp/bus")"
    export DBUS_SESSION_BUS_ADDRESS
}

# The window the window manager names on the root window is there (one that has ended leaves
# the name behind).
wm_running() {
    local id
    id="$(xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | awk '/window id/ { print $NF }')"
    [ -n "$id" ] && xwininfo -id "$id" >/dev/null 2>&1
}
start_wm() {
    local command
    case "$1" in
        openbox) command=(openbox --sm-disable) ;;
        xfwm4) command=(xfwm4 --compositor=off --sm-client-disable) ;;
        marco) command=(marco --no-composite --sm-disable) ;;
        kwin_x11) command=(env KWIN_COMPOSE=N kwin_x11) ;;
        *) echo "unknown window manager $1"; return 1 ;;
    esac
    "${command[@]}" >"$tmp/wm.log" 2>&1 &
    wm=$!
    started_pids+=("$wm")
    wait_for 30 wm_running || { echo "$1 did not start: $(tail -n 3 "$tmp/wm.log")"; return 1; }
}

# --- The program -------------------------------------------------------------------------------

# Neither another copy running on this machine nor a place kept earlier changes what is checked.
begin_check() {
    scripts/setup.sh "$@"
    DORVEL_QUIET_BUILD=1 scripts/build.sh "$build"
    build="$(cd "$build" && pwd)"
    tmp="$(mktemp -d)"
    trap 'stop_program; stop_started; rm -rf "$tmp"' EXIT
    private_places
    silence_speech
}

private_places() {
    export XDG_STATE_HOME="$tmp/state" XDG_RUNTIME_DIR="$tmp/runtime"
    install -d -m 700 "$XDG_RUNTIME_DIR"
}

silence_speech() {
    printf 'pcm.!default { type null }\nctl.!default { type null }\n' >"$tmp/asound.conf"
    export ALSA_CONFIG_PATH="$tmp/asound.conf"
}

program_copy() {
    mkdir -p "$1"
    cp -r "$build/JolkingDorvelv6" "$build/phrases_v6.txt" "$build/Dorvels" "$build/icons" "$1/"
    printf '{"min_interval": %s, "max_interval": %s}' "$2" "$3" >"$1/lumsettings.json"
}

pid=""
start_program() {
    local program="$1"
    shift
    stop_program
    (cd "$tmp" && exec env "$@" "$program") >"$tmp/program.log" 2>&1 &
    pid=$!
    main="$(find_window '^Jolking Dorvel$' 20)" \
        || { echo "no window"; cat "$tmp/program.log"; return 1; }
}
stop_program() {
    [ -z "$pid" ] || stop_pid "$pid"
    pid=""
}

# unshare runs the shell in place, and the shell the program: one process.
start_with_stand_in_tool() {
    unshare --mount --propagation private sh -c \
        'mount --bind "$0/stand-in-tool" /usr/bin/espeak-ng && cd "$0" && exec ./JolkingDorvelv6' \
        "$1" &
    pid=$!
}

# --- Windows -----------------------------------------------------------------------------------

find_window() {
    local found="" tries=$(($2 * 10)) of=()
    [ -z "$pid" ] || of=(--pid "$pid")
    # Polled: a window of a program that has just ended can vanish under a search, which then
    # fails with an X error.
    while [ -z "$found" ] && ((tries-- > 0)); do
        found="$(xdotool search --all --onlyvisible "${of[@]}" --name "$1" 2>/dev/null \
            | head -n 1)" || true
        [ -n "$found" ] || sleep 0.1
    done
    [ -n "$found" ] && echo "$found"
}

# From xwininfo: xdotool's own geometry counts openbox's frame twice.
geometry() {
    xwininfo -id "$1" | awk '/Absolute upper-left X/ { x = $4 } /Absolute upper-left Y/ { y = $4 }
        /Width:/ { w = $2 } /Height:/ { h = $2 } END { print x, y, w, h }'
}

# Bottom to top.
stacking() { xprop -root _NET_CLIENT_LIST_STACKING | sed 's/.*#//' | tr -d ' ' | tr ',' '\n'; }
hex() { printf '0x%x' "$1"; }

above_main() {
    local list at_main at_window
    list="$(stacking)"
    at_main="$(grep -n -x "$(hex "$main")" <<<"$list" | cut -d: -f1)"
    at_window="$(grep -n -x "$(hex "$1")" <<<"$list" | cut -d: -f1)"
    [ -n "$at_main" ] && [ -n "$at_window" ] && ((at_window > at_main)) \
        || { echo "stacking, bottom to top: $(tr '\n' ' ' <<<"$list")"; return 1; }
}

# The child of the root window that holds a window: under a window manager, its frame.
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
frame_geometry() { geometry "$(frame_of "$1")"; }

window_gone() { ! xwininfo -id "$1"; }
closes_with_escape() {
    xdotool windowactivate --sync "$1"
    xdotool key Escape
    wait_for 5 window_gone "$1" || { echo "still there"; return 1; }
}
