#!/usr/bin/env bash
# Sets up a fresh Debian machine, then builds and runs the tests under the address and
# undefined-behaviour checkers, the threaded suites under the thread checker, and every fuzz
# target for a bounded time ($FUZZ_SECONDS each, 60 by default). Any report fails the run.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh clang libclang-rt-14-dev

export ASAN_OPTIONS="detect_leaks=1:strict_string_checks=1:detect_stack_use_after_return=1"
export LSAN_OPTIONS="suppressions=$PWD/tests/sanitizers/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
# Qt's frames that the thread checker cannot see into are named, with why, in tsan.supp. A
# QProcess with a child modifier forks from a threaded test; the child only sets its group and
# runs exec, so the checker's refusal of threads after such a fork does not apply.
export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:die_after_fork=0:suppressions=$PWD/tests/sanitizers/tsan.supp"

echo "== address and undefined-behaviour checkers: every test"
scripts/build.sh build-asan -DDORVEL_SANITIZE=address,undefined -DDORVEL_WERROR=ON
# test_tray_x11 is left out here: inside Qt's X11 platform, libxkbcommon-x11 reads past a
# buffer of its own (a report from the library, before any of our code runs).
ctest --test-dir build-asan --output-on-failure -j2 -E test_tray_x11

echo "== thread checker: the suites where threads meet"
# Only those suites are built: each test is the program of the same name.
cmake -S . -B build-tsan -G "Unix Makefiles" -DDORVEL_SANITIZE=thread -DDORVEL_WERROR=ON >/dev/null
mapfile -t threaded < <(ctest --test-dir build-tsan -N -L threads | sed -n 's/^ *Test *#[0-9]*: //p')
[ "${#threaded[@]}" -gt 0 ] || { echo "sanitize.sh: no suite is labelled threads" >&2; exit 1; }
scripts/build.sh $(printf -- '--target %s ' "${threaded[@]}") build-tsan \
    -DDORVEL_SANITIZE=thread -DDORVEL_WERROR=ON
ctest --test-dir build-tsan --output-on-failure -j2 -L threads

echo "== fuzz targets"
fuzz/run.sh "${FUZZ_SECONDS:-60}"
