#!/usr/bin/env bash
# Sets up the machine, builds the sanitizer configuration and runs every test; builds the fuzz
# targets and runs each for a few seconds over its seeds and what earlier runs found; builds the
# 32-bit x86 tree, whose tests run under qemu; builds the Windows trees over their dependencies'
# cache (scripts/windows-deps.sh), runs the 64-bit tree's tests under Wine (the 32-bit tree is
# compiled and linked only: this machine's Wine runs 64-bit programs alone) and writes the
# Windows packages (scripts/package-windows.sh), checking the unzipped 64-bit program.
#
# The sanitizer and 32-bit trees take precompiled common headers (scripts/setup.sh --pch); the
# fuzz tree does not, so that a source of the libraries it compiles that leans on a header it
# does not include still fails here. The fuzz, 32-bit and Windows trees build in the background
# while the sanitizer tree's tests run, on the cores the tests leave idle, at a lower priority.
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
stage build-test scripts/setup.sh test --pch

# The other trees, one after another beside the tests, at a lower priority: the tests' own
# processes come first, and once they end the builds have every core.
others_log=$root/build-others.log
(
  stage build-fuzz nice -n 10 scripts/setup.sh fuzz
  stage build-x86 nice -n 10 scripts/setup.sh x86 --pch
  # A clean machine builds the Windows dependencies once (they are cached outside the clone).
  stage windows-deps-x64 nice -n 10 env KQ_DEPS_JOBS="$(nproc)" scripts/windows-deps.sh x86_64-w64-mingw32 /dev/null
  stage windows-deps-x86 nice -n 10 env KQ_DEPS_JOBS="$(nproc)" scripts/windows-deps.sh i686-w64-mingw32 /dev/null
  stage build-windows nice -n 10 scripts/setup.sh windows --pch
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
stage win64-tests ctest --test-dir build-win64 --output-on-failure -j "$(nproc)"
stage package-windows scripts/package-windows.sh
echo "all $((SECONDS - started)) s" >>"$stages"
cat "$stages"
