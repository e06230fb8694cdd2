#!/usr/bin/env bash
# Sets up the machine, builds the sanitizer configuration and runs every test; builds the fuzz
# targets and runs each for a few seconds over its seeds and what earlier runs found; builds the
# 32-bit x86 tree, whose tests run under qemu. The Windows trees (scripts/setup.sh windows, over
# the dependencies scripts/windows-deps.sh builds from Debian's sources) are not built here yet:
# their test executables and their 32-bit tree have not been built whole, and their dependencies
# take most of an hour on a clean machine.
#
# The sanitizer and 32-bit trees take precompiled common headers and compile their sources in
# batches of one folder (scripts/setup.sh --pch --unity); the fuzz tree does neither, so that a
# source of the libraries it compiles that leans on a header it does not include (which the
# precompiled headers or an earlier file of its batch would hide) still fails here. The fuzz and
# 32-bit trees build in the background while the sanitizer tree's tests run, on the cores the
# tests leave idle, at a lower priority.
# Each stage's wall time goes to build-stages.txt (scripts/build-cost.sh prints it).
# Arguments are passed to the unit tests' CTest run.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
stages=$root/build-stages.txt
: >"$stages"
started=$SECONDS

# stage NAME COMMAND...: runs the command and records its wall time under NAME.
stage() {
  local name=$1 begun=$SECONDS rc=0
  shift
  "$@" || rc=$?
  echo "$name $((SECONDS - begun)) s$([ "$rc" -eq 0 ] || echo " (failed, exit $rc)")" >>"$stages"
  return "$rc"
}

stage packages scripts/setup.sh packages
stage build-test scripts/setup.sh test --pch --unity

# The other trees, one after another beside the tests, at a lower priority: the tests' own
# processes come first, and once they end the builds have every core.
others_log=$root/build-others.log
(
  stage build-fuzz nice -n 10 scripts/setup.sh fuzz
  stage build-x86 nice -n 10 scripts/setup.sh x86 --pch --unity
) >"$others_log" 2>&1 &
others=$!

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$(pwd)/scripts/lsan.supp}
tests_rc=0
# The device tests, then the unit tests, each a stage of its own.
stage device-tests ctest --test-dir build-test --output-on-failure -j "$(nproc)" -L device || tests_rc=$?
stage unit-tests ctest --test-dir build-test --output-on-failure -j "$(nproc)" -LE device "$@" || tests_rc=$?

others_rc=0
wait "$others" || others_rc=$?
if [ "$others_rc" -ne 0 ]; then
  echo "test: a background build failed; its log:" >&2
  cat "$others_log" >&2
fi
[ "$tests_rc" -eq 0 ] && [ "$others_rc" -eq 0 ] || {
  echo "all $((SECONDS - started)) s (failed)" >>"$stages"
  cat "$stages"
  exit 1
}

stage fuzz-run ctest --test-dir build-fuzz --output-on-failure -L fuzz -j "$(nproc)"
stage x86-tests ctest --test-dir build-x86 --output-on-failure -j "$(nproc)" \
  -L "^($(grep -v '^#' scripts/x86-tests | paste -sd'|'))\$"
echo "all $((SECONDS - started)) s" >>"$stages"
cat "$stages"
