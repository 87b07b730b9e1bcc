#!/usr/bin/env bash
# Runs a test on a private X display (Xvfb) and a private session bus of its own, both ended
# with it.
set -euo pipefail
tmp="$(mktemp -d)"
# shellcheck source=scripts/checks.sh
. "$(dirname "$0")/../scripts/checks.sh"
trap 'stop_started; rm -rf "$tmp"' EXIT
start_xvfb 640x480
start_session_bus
"$@"
