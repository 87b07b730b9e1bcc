#!/usr/bin/env bash
# Checks from outside that the voice the user chooses on the character's own menu is the voice
# Dorvel speaks with, and keeps. On a virtual X display (Xvfb) with openbox, it runs the program
# in a German locale with a one-second pause between phrases and a recording stand-in for
# espeak-ng (bound over the installed one in a mount namespace of its own: run as root), which
# lists the languages and measures with the real espeak-ng and notes each speaking run. With
# xdotool it right-clicks the character and picks, by the keyboard, Voice > Language > its first
# entry (German: the locale's language comes first), then Voice > Volume > Loud. The check
# fails unless the next run after each choice has it (-v de+robosoft, then -a 160), voice.json
# holds it, and the first run after a new start, the greeting, has both.
#
# Usage: scripts/check_voice.sh [build folder]   (default build/, built first when out of date)
# Prints PASS or FAIL per check; exits non-zero when any fails. Takes about half a minute.
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build}"
# shellcheck source=scripts/checks.sh
. scripts/checks.sh
begin_check openbox xdotool x11-utils
export QT_QPA_PLATFORM=xcb XDG_CONFIG_HOME="$tmp/config" LANG=de_DE.UTF-8
start_xvfb 1024x768
start_wm openbox

program_copy "$tmp/dorvel" 1 1
printf 'Short phrase one.\nShort phrase two.\n' >"$tmp/dorvel/phrases_v6.txt"
cp /usr/bin/espeak-ng "$tmp/real-espeak-ng"
runs="$tmp/runs.log"
: >"$runs"
cat >"$tmp/dorvel/stand-in-tool" <<TOOL
#!/bin/sh
case "\$1" in --voices | --stdout) exec '$tmp/real-espeak-ng' "\$@" ;; esac
echo "\$(date +%s.%N) \$*" >>'$runs'
sleep 0.3
TOOL
chmod +x "$tmp/dorvel/stand-in-tool"

start() {
    start_with_stand_in_tool "$tmp/dorvel" >"$tmp/program.log" 2>&1
    main="$(find_window '^Jolking Dorvel$' 20)" || { cat "$tmp/program.log"; exit 1; }
}
now() { date +%s.%N; }
# The first speaking run that began after a time: its options, without the text. A segment
# takes its voice as it starts, so a run half a second after a choice has begun since.
first_run_after() { awk -v t="$1" '$1 > t { sub(/ -- .*/, ""); $1 = ""; print; exit }' "$runs"; }
# Voice's entries from the bottom of the character's menu, then those of a submenu: KEYS...
choose() {
    xdotool mousemove --window "$main" 125 120 click 3
    sleep 0.5
    xdotool key --delay 250 Up Right "$@" Return
}
has() { grep -q -- "$2" <<<"$1" || { echo "the run was: ${1:-none}"; false; }; }

start
sleep 2 # the greeting
choose Down Right # Language, its first entry
chose_language="$(now)"
sleep 3
language_run="$(first_run_after "$(awk -v t="$chose_language" 'BEGIN { printf "%.3f", t + 0.5 }')")"
choose Down Down Right Down Down # Volume, Loud
chose_volume="$(now)"
sleep 3
volume_run="$(first_run_after "$(awk -v t="$chose_volume" 'BEGIN { printf "%.3f", t + 0.5 }')")"
stop_program
kept="$(cat "$tmp/config/jolking-dorvel/voice.json" 2>/dev/null || echo none)"
restarted="$(now)"
start
sleep 2
first_run="$(first_run_after "$restarted")"
stop_program

echo "After Voice > Language > first entry: ${language_run:-no run}"
echo "After Voice > Volume > Loud:          ${volume_run:-no run}"
echo "voice.json: $(tr -d '\n ' <<<"$kept")"
echo "First run after a new start:          ${first_run:-no run}"
check "the next run after Language has it" has "$language_run" "-v de+robosoft "
check "the next run after Volume has it" has "$volume_run" "-v de+robosoft .*-a 160"
check "voice.json keeps it" has "$kept" '"language": "de"'
check "the first run after a new start has both" has "$first_run" "-v de+robosoft .*-a 160"
check "standard error: nothing" test ! -s "$tmp/program.log"
exit $((failures > 0))
