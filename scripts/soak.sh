#!/usr/bin/env bash
# Runs the real program under Xvfb for N minutes (default 10) with no pause between phrases,
# phrases full of "...", and the speech tool as installed, sampling once a second its resident
# memory, threads, open descriptors and child processes. Passes when memory stays flat after
# the first minute (growth under 2 MB), threads and descriptors stay bounded, no child is left
# unreaped, and the window still maps at the end. Usage: scripts/soak.sh [minutes] [build dir]
set -euo pipefail
cd "$(dirname "$0")/.."
minutes="${1:-10}"
build="${2:-build}"
[ -x "$build/JolkingDorvelv6" ] || { scripts/setup.sh; scripts/build.sh "$build"; }

work=$(mktemp -d)
trap 'kill "$xvfb_pid" 2>/dev/null || true; rm -rf "$work"' EXIT
cp -r "$build/JolkingDorvelv6" "$build/Dorvels" "$work/"
cat >"$work/phrases_v6.txt" <<'PHRASES'
Hello... and welcome back.
One... two... three!
Wait for it... there.
A short one.
...a slow start
PHRASES
printf '{"min_interval": 0, "max_interval": 0}' >"$work/lumsettings.json"

display=":$((90 + RANDOM % 100))"
Xvfb "$display" -screen 0 800x600x24 >/dev/null 2>&1 &
xvfb_pid=$!
sleep 1
export DISPLAY="$display"
(cd "$work" && exec ./JolkingDorvelv6 >"$work/program.log" 2>&1) &
pid=$!
xdotool search --sync --onlyvisible --name "^Jolking Dorvel$" >/dev/null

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
kill "$pid"

awk -v mapped="$mapped" -F'\t' '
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
        if (ok) print "PASS"
        exit ok ? 0 : 1
    }' "$samples"
status=$?
cp "$samples" "${SOAK_SAMPLES:-/tmp/dorvel-soak.tsv}"
exit $status
