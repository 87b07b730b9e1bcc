#!/usr/bin/env bash
# Checks from outside that Dorvel never takes the keyboard when it speaks. For each window
# manager, on a virtual X display (Xvfb; mutter: headless, with XWayland) with a private
# session bus: an xterm is made active, Dorvel chats every 2 seconds through a stand-in speech
# tool (bound over the installed one in a mount namespace of its own: run as root), and for
# each phrase the active window (_NET_ACTIVE_WINDOW) and the X input focus are read before the
# phrase and just after it starts, with Dorvel's place in the stacking order
# (_NET_CLIENT_LIST_STACKING, counted from the top). The xterm is made active again before each
# phrase. At the end a click on Dorvel must give it the keyboard.
# Prints a table per window manager; exits non-zero when any phrase moved the focus or the
# active window, when Dorvel was not above the xterm after a phrase, or when the click did not
# give it the keyboard. A window manager that cannot start here is reported and skipped.
#
# Usage: scripts/check_focus.sh [build folder] [window manager...]
#   window managers: xfwm4 openbox marco kwin_x11 mutter (default: all of them)
#   PHRASES=5 sets the phrases per window manager.
# The X displays are free ones from :200 up; mutter picks its own.
set -euo pipefail
cd "$(dirname "$0")/.."
# shellcheck source=scripts/checks.sh
. scripts/checks.sh

# --------------------------------------------------------------------------------------------
# One window manager's session, with a private session bus:
#   check_focus.sh --session NAME PROGRAM_FOLDER WORK_FOLDER
if [ "${1:-}" = --session ]; then
    name="$2"
    program="$3"
    work="$4"
    tmp="$work"
    private_places
    unset WAYLAND_DISPLAY DISPLAY XAUTHORITY QT_QPA_PLATFORM XDG_SESSION_TYPE
    trap stop_started EXIT
    trap 'exit 1' INT TERM HUP
    note() { echo "  $name: $*"; }

    if [ "$name" = mutter ]; then
        export XDG_SESSION_TYPE=wayland
        start_session_bus >/dev/null || { note "no session bus"; exit 2; }
        mutter --headless --wayland --wayland-display=focus-mutter \
            --virtual-monitor 1024x768 >"$work/wm.log" 2>&1 &
        started_pids+=($!)
        wait_for 30 x_display_of "$!" || { note "no XWayland display"; exit 2; }
        DISPLAY="$(x_display_of "${started_pids[-1]}")"
        export DISPLAY WAYLAND_DISPLAY=focus-mutter
        auth="$(ls "$XDG_RUNTIME_DIR"/.mutter-Xwaylandauth.* 2>/dev/null | head -n 1)" || true
        [ -n "$auth" ] && export XAUTHORITY="$auth"
        wait_for 30 wm_running \
            || { note "did not start: $(tail -n 3 "$work/wm.log" | tr '\n' ' ')"; exit 2; }
    else
        export XDG_SESSION_TYPE=x11
        start_xvfb >/dev/null || { note "Xvfb did not start on a free display"; exit 2; }
        # After the display: services the window manager starts through the bus (kwin's
        # kglobalaccel) need it.
        start_session_bus >/dev/null || { note "no session bus"; exit 2; }
        start_wm "$name" >"$work/why" || { note "$(tr '\n' ' ' <"$work/why")"; exit 2; }
    fi
    sleep 1 # a window manager may still be settling in after it names itself

    xterm -title focus-xterm -geometry 80x24+0+0 >/dev/null 2>&1 &
    started_pids+=($!)
    xterm_window="$(find_window '^focus-xterm$' 20)" || { note "no xterm window"; exit 2; }

    said="$program/said.log"
    : >"$said"
    start_with_stand_in_tool "$program" >"$work/program.log" 2>&1
    started_pids+=("$pid")
    main="$(find_window '^Jolking Dorvel$' 30)" \
        || { note "no Dorvel window"; cat "$work/program.log"; exit 2; }

    named() {
        case "$(hex "$1")" in
            "$(hex "$xterm_window")") echo xterm ;;
            "$(hex "$main")") echo Dorvel ;;
            0x0) echo none ;;
            *) echo "$(hex "$1")" ;;
        esac
    }
    active() { named "$(xprop -root _NET_ACTIVE_WINDOW | awk '{ print $5 }' | tr -d ,)"; }
    focus() { named "$(xdotool getwindowfocus 2>/dev/null || echo 0)"; }
    # Dorvel's place counted from the top, over the number of windows, and whether it is above
    # the xterm.
    place() {
        stacking | tac | awk -v d="$(hex "$main")" -v x="$(hex "$xterm_window")" '
            { n++ } $1 == d { at = n } $1 == x { xt = n }
            END { printf "%s/%d %s", (at ? at : "?"), n, (at && xt && at < xt) ? "above" : "BELOW" }'
    }
    speeches() { grep -c ' said ' "$said" || true; }
    # more_than N: more phrases begun than N (looked at anew each time wait_for tries).
    more_than() { (($(speeches) > $1)); }
    activate_xterm() {
        timeout 5 xdotool windowactivate --sync "$xterm_window" >/dev/null 2>&1 \
            || xdotool windowfocus "$xterm_window" 2>/dev/null || true
        sleep 0.3
    }

    # The greeting first: then each timed phrase.
    wait_for 20 more_than 0 || { note "no greeting"; exit 2; }
    sleep 1.5
    stolen=0
    below=0
    phrases=0
    printf '  %-7s %-16s %-16s %-12s %s\n' phrase "before act/focus" "after act/focus" \
        "Dorvel place" verdict
    for _ in $(seq $((${PHRASES:-5} * 2))); do
        ((phrases < ${PHRASES:-5})) || break
        activate_xterm
        count="$(speeches)"
        before="$(active)/$(focus)"
        wait_for 15 more_than "$count" || { note "no phrase came"; exit 1; }
        # The phrase started while the xterm was being made active: its 'before' is not sure.
        [ "$before" = xterm/xterm ] || { echo "  (a phrase with $before before it: not counted)"; continue; }
        sleep 0.6 # the focus moved within 0.3 s of the speech where it was taken
        after="$(active)/$(focus)"
        where="$(place)"
        verdict=kept
        if [ "$after" != xterm/xterm ]; then
            verdict=STOLEN
            stolen=$((stolen + 1))
        fi
        [[ "$where" == *above ]] || below=$((below + 1))
        phrases=$((phrases + 1))
        printf '  %-7s %-16s %-16s %-12s %s\n' "$phrases" "$before" "$after" "$where" "$verdict"
        sleep 1 # the phrase ends
    done

    # A click on Dorvel gives it the keyboard.
    read -r x y w h < <(geometry "$main")
    xdotool mousemove $((x + w / 2)) $((y + h / 2)) click 1
    sleep 0.5
    clicked="$(active)/$(focus)"
    echo "  after a click on Dorvel: active/focus $clicked"
    echo "  $name: $phrases phrases, focus taken at $stolen, Dorvel below the xterm at $below"
    ((stolen == 0 && below == 0 && phrases > 0)) && [ "$clicked" = Dorvel/Dorvel ]
    exit $?
fi

# --------------------------------------------------------------------------------------------
build="${1:-build}"
shift || true
managers=("$@")
((${#managers[@]})) || managers=(xfwm4 openbox marco kwin_x11 mutter)
[ "$(id -u)" = 0 ] || { echo "Run as root: the speech tool is replaced in a mount namespace."; exit 1; }
scripts/setup.sh xfwm4 openbox marco mate-settings-daemon-common kwin-x11 mutter xwayland xterm \
    xdotool x11-utils dbus-daemon
[ -x "$build/JolkingDorvelv6" ] || scripts/build.sh "$build"
build="$(cd "$build" && pwd)"

started_at=$SECONDS
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
program="$tmp/program"
program_copy "$program" 2 2
printf 'Short phrase one.\nShort phrase two.\nShort phrase three.\n' >"$program/phrases_v6.txt"
# Notes each phrase it is asked to say and takes 0.8 s over it; the measuring runs (-w FILE)
# are the installed espeak-ng's, from a copy, so the voice's length is known.
cp /usr/bin/espeak-ng "$program/real-espeak-ng"
cat >"$program/stand-in-tool" <<TOOL
#!/bin/sh
[ "\$1" = -w ] && exec '$program/real-espeak-ng' "\$@"
for text; do :; done
echo "\$(date +%s.%N) said \$text" >>'$program/said.log'
sleep 0.8
TOOL
chmod +x "$program/stand-in-tool"

status=0
for name in "${managers[@]}"; do
    echo "== $name"
    work="$tmp/$name"
    mkdir -p "$work"
    session_status=0
    # Its own session: a private bus, and every process it starts ended with it.
    timeout 120 setsid "$0" --session "$name" "$program" "$work" \
        2>"$work/session.log" \
        || session_status=$?
    case "$session_status" in
        0) echo "PASS: $name" ;;
        2) echo "SKIPPED: $name could not be started here"; { tail -n 5 "$work/wm.log" 2>/dev/null || true; } | sed "s/^/    /" ;;
        *) echo "FAIL: $name"; status=1 ;;
    esac
done
echo "Checked in $((SECONDS - started_at)) s."
exit "$status"
