#!/usr/bin/env bash
# The build's own cost, for a review to see a change that makes it dearer:
#   - the preprocessed lines of the ten heaviest translation units of the sanitizer tree
#     (build-test/, configured by scripts/setup.sh test), each source counted as what it
#     includes (a precompiled header is not counted), and the median of kq-alpha's units;
#   - with --full, the wall and CPU seconds of a whole sanitizer build in a fresh tree, with the
#     switches the test command uses (the tree is removed afterwards);
#   - the wall time of each stage of the last scripts/test.sh run (build-stages.txt).
# Usage: scripts/build-cost.sh [--full]
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

if [ ! -f build-test/compile_commands.json ]; then
  echo "build-cost: no build-test/ tree; run scripts/setup.sh test --pch first" >&2
  exit 2
fi
echo "== the heaviest translation units (preprocessed lines), and the medians"
python3 scripts/tu-lines.py build-test kq-alpha/ --top 10

if [ "${1:-}" = --full ]; then
  tree=$(mktemp -d "$root/build-cost.XXXXXX")
  trap 'rm -rf "$tree"' EXIT
  cmake -S . -B "$tree" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DKQ_SANITIZE=ON -DKQ_BENCH=ON -DKQ_PCH=ON -DKQ_UNITY=ON >/dev/null
  echo "== a whole sanitizer build ($(nproc) cores)"
  TIMEFORMAT="wall %R s, CPU %U s user + %S s system"
  time cmake --build "$tree" -j "$(nproc)" >/dev/null
fi

if [ -f build-stages.txt ]; then
  echo "== the stages of the last test run (build-stages.txt)"
  cat build-stages.txt
fi
