#!/usr/bin/env bash
# Checks from outside that Dorvel keeps quiet while the user is busy, and shows its tray icon.
# On a virtual X display (Xvfb) with openbox, a private session bus and an X tray (trayer),
# it runs the program with short chatter intervals and a recording stand-in for
# the speech tool (bound over the installed one in a mount namespace of its own: run as root),
# next to a stand-in desktop (tests/support/desktop_stand_in.cpp): a screensaver service, a
# notification service and a window that goes fullscreen; GNOME's switch is a GSettings keyfile.
# The screen reader is the real accessibility bus launcher (at-spi-bus-launcher) on the private
# session bus, its ScreenReaderEnabled set as GNOME and KDE set it while Orca runs.
# For each source it turns the source on, then off, and prints the phrases said before, during
# and after; a check fails when no phrase comes before or after, or a timed phrase starts while
# the source is on. A phrase asked for (Jolk Now) while quiet must still be said. Under the
# fullscreen window Dorvel must lose its on-top state, and have it back after. It also reports
# the tray icon embedded in the tray.
#
# Ends by running scripts/check_placement.sh, when there is one, as
#   env -u DISPLAY scripts/check_placement.sh BUILD_FOLDER
# so that it starts an Xvfb display of its own (XVFB_SERVERNUM, when set, is passed on and picks
# its number, once this check's display has gone); its failure fails this check too.
#
# Usage: scripts/check_quiet.sh [build folder] [window manager]   (default build/, built first
# when out of date; openbox, or xfwm4, marco or kwin_x11)
#   XVFB_SERVERNUM=40 picks the display number (default: a free one from :200 up).
# Prints PASS or FAIL per check; exits non-zero when any fails. Takes about a minute.
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build}"

if [ -z "${DORVEL_CHECK_INNER:-}" ]; then
    began=$SECONDS
    scripts/setup.sh openbox trayer x11-utils xdotool dbus-daemon libglib2.0-bin at-spi2-core
    DORVEL_QUIET_BUILD=1 scripts/build.sh "$build"
    status=0
    DORVEL_CHECK_INNER=1 "$0" "$@" || status=$?
    echo "Checked quiet and the tray in $((SECONDS - began)) s (build included)."
    if [ -x scripts/check_placement.sh ]; then
        echo "--- scripts/check_placement.sh"
        env -u DISPLAY scripts/check_placement.sh "$build" || status=1
    fi
    exit "$status"
fi

build="$(cd "$build" && pwd)"
tmp="$(mktemp -d)"
# shellcheck source=scripts/checks.sh
. scripts/checks.sh
# shellcheck source=scripts/stand_in_desktop.sh
. scripts/stand_in_desktop.sh
trap 'stop_program; stop_started; rm -rf "$tmp"' EXIT
export QT_QPA_PLATFORM=xcb
private_places
start_xvfb 1280x800
start_session_bus
start_wm "${2:-openbox}"
trayer --edge top --align right --widthtype request --height 32 --SetDockType true \
    >"$tmp/trayer.log" 2>&1 &
started_pids+=($!)

# The stand-in desktop, switched through a pipe; GNOME's Do Not Disturb in a keyfile.
start_stand_in_desktop "$tmp" "$build/tests/desktop_stand_in"

# The program: short phrases, a one-second pause, a speech tool that notes when it was asked.
program_copy "$tmp/dorvel" 1 1
printf 'Short phrase one.\nShort phrase two.\nShort phrase three.\n' >"$tmp/dorvel/phrases_v6.txt"
said="$tmp/said.log"
: >"$said"
cat >"$tmp/dorvel/stand-in-tool" <<TOOL
#!/bin/sh
for text; do :; done
echo "\$(date +%s.%N) said \$text" >>'$said'
sleep 0.3
TOOL
chmod +x "$tmp/dorvel/stand-in-tool"
start_with_stand_in_tool "$tmp/dorvel" >"$tmp/program.log" 2>&1
main="$(find_window '^Jolking Dorvel$' 20)" || { cat "$tmp/program.log"; exit 1; }

mark() { echo "$(date +%s.%N) -- $*" >>"$said"; }
# phrases_between FROM TO: the phrases whose speech began between two times.
phrases_between() { awk -v a="$1" -v b="$2" '$2 == "said" && $1 >= a && $1 < b' "$said"; }
now() { date +%s.%N; }
show() { sed 's/^[0-9.]* said /      /' ; }

# check_source NAME ON OFF: phrases before, while the source is on, and after.
check_source() {
    local name="$1" on="$2" off="$3" t0 t1 t2 t3 before during after
    t0="$(now)"
    sleep 4
    t1="$(now)"
    eval "$on"
    mark "$name on"
    sleep 6
    t2="$(now)"
    eval "$off"
    mark "$name off"
    sleep 5
    t3="$(now)"
    # Half a second's grace after the switch: a phrase already begun may start its tool then.
    before="$(phrases_between "$t0" "$t1")"
    during="$(phrases_between "$(awk -v t="$t1" 'BEGIN { printf "%.3f", t + 0.5 }')" "$t2")"
    after="$(phrases_between "$t2" "$t3")"
    echo "$name:"
    echo "  before ($(grep -c . <<<"$before" || true)):"; show <<<"$before"
    echo "  while on ($(grep -c . <<<"$during" || true)):"; show <<<"$during"
    echo "  after ($(grep -c . <<<"$after" || true)):"; show <<<"$after"
    check "$name: phrases before" test -n "$before"
    check "$name: no timed phrase while on" test -z "$during"
    check "$name: phrases after" test -n "$after"
}

desktop() { echo "$*" >&3; }

sleep 2 # the greeting
check_source "screen locked" "desktop lock on" "desktop lock off"
check_source "KDE Do Not Disturb" "desktop dnd on" "desktop dnd off"
check_source "GNOME Do Not Disturb" \
    "gsettings set org.gnome.desktop.notifications show-banners false" \
    "gsettings set org.gnome.desktop.notifications show-banners true"
check_source "fullscreen window" "desktop fullscreen on" "desktop fullscreen off"
# Stepping back: the window manager drops Dorvel's _NET_WM_STATE_ABOVE while the other
# program's window is fullscreen in front (once a bubble on show has gone), and gives it back.
above() { xprop -id "$main" _NET_WM_STATE | grep -q _NET_WM_STATE_ABOVE; }
below() { ! above; }
was_above=no stepped=no back=no
above && was_above=yes
desktop fullscreen on
wait_for 10 below && stepped=yes
desktop fullscreen off
wait_for 10 above && back=yes
echo "Stepping back: on top before: $was_above; dropped under the fullscreen window: $stepped; on top after: $back"
check "on top, stepped back under a fullscreen window, on top again" \
    test "$was_above $stepped $back" = "yes yes yes"
# Started after the program, as a desktop may: followed from when it joins the bus.
/usr/libexec/at-spi-bus-launcher >"$tmp/launcher.log" 2>&1 &
started_pids+=($!)
screen_reader() {
    gdbus call --session --dest org.a11y.Bus --object-path /org/a11y/bus \
        --method org.freedesktop.DBus.Properties.Set org.a11y.Status ScreenReaderEnabled "<$1>" \
        >/dev/null
}
wait_for 10 screen_reader false || echo "the accessibility bus launcher never answered"
check_source "screen reader" "screen_reader true" "screen_reader false"

# Asked for while quiet: Jolk Now from the Special menu is said all the same.
desktop lock on
sleep 1.5
asked_from="$(now)"
xdotool windowactivate --sync "$main" key --clearmodifiers alt+s Return 2>/dev/null || true
sleep 2
asked="$(phrases_between "$asked_from" "$(now)")"
desktop lock off
echo "Jolk Now while the screen is locked:"
show <<<"$asked"
check "asked for while quiet: said" test -n "$asked"

# The tray: one of the program's windows sits inside trayer's panel.
embedded=""
for window in $(xwininfo -root -tree | awk '/\("JolkingDorvelv6" / { print $1 }'); do
    parent="$window"
    for _ in 1 2 3; do
        parent="$(xwininfo -tree -id "$parent" | awk '/Parent window id:/ { print $4 }')"
        xprop -id "$parent" WM_CLASS 2>/dev/null | grep -q '"trayer"' && embedded="$window"
    done
done
if [ -n "$embedded" ]; then
    size="$(geometry "$embedded" | awk '{ print $3 "x" $4 }')"
    echo "Tray icon: window $embedded, $size, in trayer's panel"
fi
check "tray icon embedded in the X tray" test -n "$embedded"
check "standard error: nothing but a line per source not followed" \
    bash -c "! grep -v 'not following' '$tmp/program.log' | grep -q . || { cat '$tmp/program.log'; false; }"
echo "Standard error of the program:"
sed 's/^/  /' "$tmp/program.log"
exit $((failures > 0))
