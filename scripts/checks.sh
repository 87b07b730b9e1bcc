# Sourced by the check scripts: `check NAME COMMAND...` runs the command, prints PASS or FAIL,
# and on failure what it said; `failures` counts the failures. Needs $tmp, a scratch folder.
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
