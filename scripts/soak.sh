#!/usr/bin/env bash
# Runs the real program under Xvfb for N minutes (default 10) with no pause between phrases,
# phrases full of "...", and the speech tool as installed, sampling once a second its resident
# memory, threads, open descriptors and child processes. Passes when memory stays flat after
# the first minute (growth under 2 MB), threads and descriptors stay bounded, no child is left
# unreaped, and the window still maps at the end.
#
# With --hanging-tool the program speaks through a stand-in tool instead (bound over the
# installed one in a mount namespace of its own, so it needs root): every third call to speak
# hangs, as when the audio server stops answering, and every sixth also ignores the request to
# stop. The runs that measure the voice (--stdout) take turns: the real espeak-ng's sound, then
# endless zeros after its header, endless random bytes, the sound with the output never closed,
# the sound with a child left holding the output, and a failure. It then also passes only when
# every minute has speech. After the timed run it ends the program three more times while a tool
# hangs within its limit, by Ctrl+Q, by SIGTERM and by stopping the X server, starting it again
# each time, once by Ctrl+Q while a tool is being stopped (where one comes in time), and by
# Ctrl+Q and by SIGTERM while a measuring run holds its output open. After each end, once the
# tool's limit and its grace have passed, it counts the stray processes (tools, their children
# and the timeout that leads each run, all found by a marker in the environment they inherit
# from the program): there must be none.
#
# In both modes the program's temporary folder (TMPDIR) is one of the run's own; after each end
# it must be empty.
#
# Usage: scripts/soak.sh [--hanging-tool] [minutes] [build dir]; XVFB_SERVERNUM picks the display.
set -euo pipefail
cd "$(dirname "$0")/.."
hanging=0
if [ "${1:-}" = --hanging-tool ]; then
    hanging=1
    shift
fi
minutes="${1:-10}"
build="${2:-build}"
[ -x "$build/JolkingDorvelv6" ] || { scripts/setup.sh; scripts/build.sh "$build"; }

build="$(cd "$build" && pwd)"
tmp=$(mktemp -d)
work="$tmp"
# shellcheck source=scripts/checks.sh
. scripts/checks.sh
trap 'stop_program; stop_started; rm -rf "$work"' EXIT
private_places
program_copy "$work" 0 0
# A temporary folder of the run's own, as a desktop session gives one, beside the runtime folder
# above (without one Qt would make its runtime folder in the temporary one).
mkdir "$work/tmp"
# Files the program left in its temporary folder; there must be none.
temporary_files() { find "$work/tmp" -mindepth 1 | wc -l; }
cat >"$work/phrases_v6.txt" <<'PHRASES'
Hello... and welcome back.
One... two... three!
Wait for it... there.
A short one.
...a slow start
PHRASES
start_xvfb 800x600
# A desktop session's bus: without one Qt would start its own, which would outlive the program.
start_session_bus
if ((hanging)); then
    # It runs as /usr/bin/espeak-ng, so it is told where its notes go.
    cat >"$work/stand-in-tool" <<TOOL
#!/bin/sh
dir='$work'
TOOL
    cat >>"$work/stand-in-tool" <<'TOOL'
# A measuring run (--stdout first) takes its turn at misbehaving.
if [ "$1" = --stdout ]; then
    m=$(($(cat "$dir/measures" 2>/dev/null || echo 0) + 1))
    echo "$m" >"$dir/measures"
    echo "$$ $m $(date +%s)" >>"$dir/measure-calls"
    case $((m % 6)) in
    1) exec "$dir/real-espeak-ng" "$@" ;;
    2) "$dir/real-espeak-ng" "$@" | head -c 44; exec cat /dev/zero ;;
    3) exec cat /dev/urandom ;;
    4) "$dir/real-espeak-ng" "$@"; exec sleep 600 ;;
    5) "$dir/real-espeak-ng" "$@"; sleep 600 & exit 0 ;;
    *) exit 3 ;;
    esac
fi
# Notes each call to speak; every third hangs, and every sixth also ignores the request to stop.
n=$(($(cat "$dir/calls" 2>/dev/null || echo 0) + 1))
echo "$n" >"$dir/calls"
echo "$$ $n $(date +%s)" >>"$dir/tool-calls"
if [ $((n % 3)) -eq 0 ]; then
    if [ $((n % 6)) -eq 0 ]; then
        trap 'echo $$ >>"$dir/asked"' TERM
    else
        trap 'echo $$ >>"$dir/asked"; exit 143' TERM
    fi
    while :; do sleep 0.2; done
fi
TOOL
    chmod +x "$work/stand-in-tool"
    cp /usr/bin/espeak-ng "$work/real-espeak-ng"
    touch "$work/tool-calls" "$work/measure-calls" "$work/asked"
fi
start_soak() {
    if ((hanging)); then
        SOAK_RUN="$work" TMPDIR="$work/tmp" start_with_stand_in_tool "$work" \
            >>"$work/program.log" 2>&1
    else
        (cd "$work" && TMPDIR="$work/tmp" exec ./JolkingDorvelv6 >"$work/program.log" 2>&1) &
        pid=$!
    fi
    find_window "^Jolking Dorvel$" 30 >/dev/null
}
start_soak
start_time=$(date +%s)

samples="$work/samples.tsv"
echo -e "second\trss_kb\tthreads\tfds\tchildren\tzombies" >"$samples"
end=$((SECONDS + minutes * 60))
second=0
while ((SECONDS < end)); do
    if ! kill -0 "$pid" 2>/dev/null; then
        wait "$pid" && status=0 || status=$?
        echo "FAIL: the program ended early, after $second s, with status $status"
        tail -n 5 "$work/program.log"
        exit 1
    fi
    rss=$(awk '/^VmRSS/ {print $2}' "/proc/$pid/status")
    threads=$(awk '/^Threads/ {print $2}' "/proc/$pid/status")
    fds=$(ls "/proc/$pid/fd" | wc -l)
    children=$(pgrep -P "$pid" | wc -l || true)
    zombies=$(ps -o stat= --ppid "$pid" | grep -c '^Z' || true)
    echo -e "$second\t$rss\t$threads\t$fds\t$children\t$zombies" >>"$samples"
    second=$((second + 1))
    sleep 1
done
mapped=$(xdotool search --onlyvisible --name "^Jolking Dorvel$" | head -n 1 || true)
tool_failed=0
if ((hanging)); then
    # The program starts with a marker in its environment that names this run's folder; the
    # tools, their children and timeout inherit it, and nothing else has it. (Process ids
    # and groups are no marker: on a busy machine an old tool's id soon names another's job.)
    # One grep over every environment, so that the count "at the end" is taken at once (a
    # loop over the processes took 12 s on a busy machine, longer than a measuring run's limit).
    stray_processes() {
        grep -lszxF "SOAK_RUN=$work" /proc/[0-9]*/environ | sed 's|^/proc/||; s|/environ$||' \
            || true
    }
    # A stand-in hanging now, within its limit and not asked to stop: its pid.
    hanging_tool() {
        local now
        now=$(date +%s)
        while read -r tool_pid n started; do
            ((n % 3 == 0 && now - started < 12)) || continue
            grep -qx "$tool_pid" "$work/asked" && continue
            kill -0 "$tool_pid" 2>/dev/null && echo "$tool_pid $started" && return
        done <"$work/tool-calls"
    }
    # Waits for the program to end (10 s at most); end_status is its status, or "did not end".
    wait_for_end() {
        for _ in $(seq 100); do
            if ! kill -0 "$pid" 2>/dev/null; then
                wait "$pid" && end_status=0 || end_status=$?
                return
            fi
            sleep 0.1
        done
        kill -9 "$pid"
        wait "$pid" || true
        end_status="did not end"
    }
    # After an end: the strays at once (tools within their limit may finish), then once the
    # last tool's limit (20 s for these short pieces) and its grace (2 s) have passed, and a
    # second more for the whole seconds of the start times, when there must be none. Those this
    # run left are killed by pid.
    stray_total=0
    temporary_total=0
    count_after_end() {
        local how=$1 status=$2 last_start at_end left files
        last_start=$(cat "$work/tool-calls" "$work/measure-calls" | awk '$3 > m { m = $3 } END { print m + 0 }')
        at_end=$(stray_processes | wc -l)
        while (($(date +%s) < last_start + 23)); do sleep 0.5; done
        left=$(stray_processes)
        files=$(temporary_files)
        echo "end by $how: program exit $status; processes of tools: $at_end at the end, $(echo -n "$left" | grep -c . || true) after the tools' limit; files left in the temporary folder: $files"
        stray_total=$((stray_total + $(echo -n "$left" | grep -c . || true)))
        temporary_total=$((temporary_total + files))
        [ -z "$left" ] || ps -o pid=,ppid=,pgid=,stat=,etimes=,args= -p "$(echo $left | tr ' ' ,)" | sed 's/^/    left: /' || true
        [ "$status" != "did not end" ] || { echo "FAIL: the program did not end by $how"; tool_failed=1; }
        for stray in $left; do kill -9 "$stray" 2>/dev/null || true; done
    }
    # End and start again while a tool hangs within its limit, three ways.
    for how in Ctrl+Q SIGTERM "a lost X server"; do
        hung=""
        for _ in $(seq 450); do
            hung=$(hanging_tool)
            [ -n "$hung" ] && break
            sleep 0.2
        done
        [ -n "$hung" ] || { echo "FAIL: no tool hung within 90 s"; tool_failed=1; break; }
        case $how in
        Ctrl+Q) xdotool windowfocus "$(xdotool search --onlyvisible --name "^Jolking Dorvel$" | head -n 1)" key ctrl+q || true ;;
        SIGTERM) kill -TERM "$pid" ;;
        *) stop_pid "$xvfb_pid" ;;
        esac
        wait_for_end
        count_after_end "$how (tool ${hung% *} hanging)" "$end_status"
        gone "$xvfb_pid" && start_xvfb 800x600
        start_soak
    done
    # Quit as a user would, at a moment when a tool that ignores the request to stop is in its
    # grace (asked, still alive), if one comes within 90 s.
    being_stopped=""
    for _ in $(seq 450); do
        for asked in $(cat "$work/asked" 2>/dev/null); do
            kill -0 "$asked" 2>/dev/null && being_stopped=$asked
        done
        [ -n "$being_stopped" ] && break
        sleep 0.2
    done
    window=$(xdotool search --onlyvisible --name "^Jolking Dorvel$" | head -n 1 || true)
    [ -n "$window" ] && xdotool windowfocus "$window" key ctrl+q || true
    wait_for_end
    count_after_end "Ctrl+Q (tool ${being_stopped:-none} being stopped)" "$end_status"
    # End by Ctrl+Q and by SIGTERM while a measuring run writes nothing more and keeps its
    # output open, within its 5 s (the window is given the focus beforehand, so the key is quick).
    for how in Ctrl+Q SIGTERM; do
        gone "$xvfb_pid" && start_xvfb 800x600
        start_soak
        window=$(xdotool search --onlyvisible --name "^Jolking Dorvel$" | head -n 1 || true)
        [ -n "$window" ] && xdotool windowfocus --sync "$window" || true
        measuring=""
        for _ in $(seq 450); do
            now=$(date +%s)
            while read -r tool_pid m started; do
                ((m % 6 == 4 && now - started < 3)) && kill -0 "$tool_pid" 2>/dev/null && measuring=$tool_pid
            done <"$work/measure-calls"
            [ -n "$measuring" ] && break
            sleep 0.1
        done
        [ -n "$measuring" ] || { echo "FAIL: no measuring run held its output within 45 s"; tool_failed=1; }
        case $how in
        Ctrl+Q) xdotool key ctrl+q || true ;;
        *) kill -TERM "$pid" ;;
        esac
        wait_for_end
        count_after_end "$how (measuring run ${measuring:-none} under way)" "$end_status"
    done
    echo "stand-in tool: $(wc -l <"$work/tool-calls") calls to speak, $(grep -v '^Cannot measure' "$work/error.log" | grep -c 'stopped' || true) stopped by the watchdog, $(grep -v '^Cannot measure' "$work/error.log" | grep -c 'killed' || true) of them killed"
    echo "measuring runs: $(wc -l <"$work/measure-calls"), $(grep -c '^Cannot measure' "$work/error.log" || true) lines in error.log for those that failed"
    awk -v start="$start_time" -v minutes="$minutes" '
        { m = int(($3 - start) / 60); if (m < minutes) calls[m]++ }
        END {
            low = -1; total = 0
            for (m = 0; m < minutes; m++) { c = calls[m] + 0; total += c; if (low < 0 || c < low) low = c }
            printf "speech tool calls per minute: mean %.1f, lowest %d\n", total / minutes, low
            exit low > 0 ? 0 : 1
        }' "$work/tool-calls" || { echo "FAIL: a minute without speech"; tool_failed=1; }
    echo "stray processes after the tools' limits, over 6 ends: $stray_total"
    ((stray_total == 0)) || { echo "FAIL: a tool outlived the tools' limit"; tool_failed=1; }
    echo "files left in the temporary folder, over 6 ends: $temporary_total"
    ((temporary_total == 0)) || { echo "FAIL: files left in the temporary folder"; tool_failed=1; }
    cp "$work/error.log" "${SOAK_ERROR_LOG:-/tmp/dorvel-soak-error.log}" 2>/dev/null || true
else
    stop_program
    echo "files left in the temporary folder: $(temporary_files)"
    (($(temporary_files) == 0)) || { echo "FAIL: files left in the temporary folder"; tool_failed=1; }
fi

awk -v mapped="$mapped" -v tool_failed="$tool_failed" -F'\t' '
    NR == 1 { next }
    { n++; rss[n] = $2; if ($3 > threads) threads = $3; if ($4 > fds) fds = $4
      if ($5 > children) children = $5; zombie_sum += $6; if ($6 > zombies) zombies = $6 }
    $1 == 60 { base = $2 }
    END {
        last = rss[n]; peak = 0; for (i = 1; i <= n; i++) if (rss[i] > peak) peak = rss[i]
        if (base == "") base = rss[1]
        growth = last - base
        printf "samples %d s; resident memory at 60 s %d kB, at the end %d kB (growth %d kB), peak %d kB\n", n, base, last, growth, peak
        printf "threads at most %d; descriptors at most %d; children at most %d; zombies at most %d\n", threads, fds, children, zombies
        ok = 1
        if (growth >= 2048) { print "FAIL: memory grew by 2 MB or more after the first minute"; ok = 0 }
        if (threads > 8) { print "FAIL: more than 8 threads"; ok = 0 }
        if (fds > 64) { print "FAIL: more than 64 descriptors"; ok = 0 }
        if (zombies > 1) { print "FAIL: children left unreaped"; ok = 0 }
        if (mapped == "") { print "FAIL: the window no longer maps"; ok = 0 }
        if (ok && !tool_failed) print "PASS"
        exit ok && !tool_failed ? 0 : 1
    }' "$samples" && status=0 || status=$?
cp "$samples" "${SOAK_SAMPLES:-/tmp/dorvel-soak.tsv}"
exit $status
