#!/usr/bin/env bash
# The README's by-hand apt-get line is the one scripts/setup.sh prints from its package list.
set -euo pipefail
cd "$(dirname "$0")/.."
line="$(scripts/setup.sh --print)"
grep -qxF -- "$line" README.md || { echo "README.md lacks the line: $line"; exit 1; }
