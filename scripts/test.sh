#!/usr/bin/env bash
# Sets up the machine, builds the sanitizer configuration and runs every test; builds the fuzz
# targets and runs each for a few seconds over its seeds and what earlier runs found; builds the
# 32-bit x86 tree, whose tests run under qemu; builds both Windows trees over the dependencies
# scripts/windows-deps.sh builds from Debian's sources (into a cache outside the clone), runs the
# tests of both under Wine and writes the two Windows packages.
#
# The sanitizer and 32-bit trees take precompiled common headers and compile their sources in
# batches of one folder (scripts/setup.sh --pch --unity), as do the Windows trees; the fuzz tree
# does neither, so that a source of the libraries it compiles that leans on a header it does not
# include (which the precompiled headers or an earlier file of its batch would hide) still fails
# here. The Windows dependencies build from the start, beside the sanitizer build (most of their
# time is configure scripts on one core each); the fuzz, 32-bit and Windows trees build in the
# background while the sanitizer tree's tests run, on the cores the tests leave idle, at a lower
# priority.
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
# The Windows dependencies of both targets at once (a cache outside the clone keeps them for the
# next run). While they build they hold a lock, which the Windows trees' builds below wait for;
# their exit status goes to a file beside it.
win_deps=$root/build-win-deps
mkdir -p "$win_deps"
rm -f "$win_deps/rc"
exec 9>"$win_deps/lock"
flock 9
(
  rc=0
  stage win-deps-x64 nice -n 10 scripts/windows-deps.sh x86_64-w64-mingw32 "$win_deps/x64.list" &
  x64=$!
  stage win-deps-x86 nice -n 10 scripts/windows-deps.sh i686-w64-mingw32 "$win_deps/x86.list" &
  x86=$!
  wait "$x64" || rc=1
  wait "$x86" || rc=1
  echo "$rc" >"$win_deps/rc"
) >"$win_deps/log" 2>&1 &
exec 9>&-
stage build-test scripts/setup.sh test --pch --unity

# The other trees, one after another beside the tests, at a lower priority: the tests' own
# processes come first, and once they end the builds have every core.
others_log=$root/build-others.log
(
  stage build-fuzz nice -n 10 scripts/setup.sh fuzz
  stage build-x86 nice -n 10 scripts/setup.sh x86 --pch --unity
  flock "$win_deps/lock" true
  [ "$(cat "$win_deps/rc" 2>/dev/null)" = 0 ] ||
    { echo "test: the Windows dependencies failed; their log:"; cat "$win_deps/log"; exit 1; }
  stage build-win64 nice -n 10 scripts/setup.sh win64 --pch --unity
  stage build-win32 nice -n 10 scripts/setup.sh win32 --pch --unity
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
# The Windows tests under Wine, the 64-bit tree's then the 32-bit one's (each executable's
# suites, as on Linux), then the packages, whose script starts the unzipped programs under Wine.
# scripts/wine-not-run lists the suites left out, each with its reason.
# One Wine server for each tree's stage, its system processes started here, away from CTest's
# pipes: with a server per test, a test now and then started while the last one's server was
# shutting down and failed at once with no output (the rarer such failures left, scripts/wine-run.sh
# starts again). Stopped once the tree's tests end.
wine_dir=$(dirname "$(readlink -f "${KQ_WINE:-/usr/lib/wine/wine64}")")
# (grep finds no line while none is left out.)
left_out="^($({ grep -v '^#' scripts/wine-not-run || true; } | awk '{print $1}' | paste -sd'|'))(/[0-9]+of[0-9]+)?\$"
wine_tests() {
  local tree=$1 rc=0
  export WINEPREFIX=$root/$tree/wine-prefix
  "$wine_dir/wineserver" -p 2>/dev/null || true
  scripts/wine-run.sh "$tree/kq-core/kq-core-tests.exe" --gtest_list_tests </dev/null >/dev/null 2>&1 || true
  # A test that fails under Wine is run once more, and fails the stage only when it fails again:
  # Wine now and then stalls a thread of a program for good (seen once in thousands of runs: a
  # loader thread that had not run its first line 60 s after it was started). A fault of ours
  # fails both times, and the same tests run natively above with no second try.
  ctest --test-dir "$tree" --output-on-failure -j "$(nproc)" -E "$left_out" --repeat until-pass:2 || rc=$?
  "$wine_dir/wineserver" -k 2>/dev/null || true
  unset WINEPREFIX
  return "$rc"
}
wine_rc=0
stage win64-tests wine_tests build-win64 || wine_rc=1
stage win32-tests wine_tests build-win || wine_rc=1
[ "$wine_rc" -eq 0 ]
stage package-windows scripts/package-windows.sh
echo "all $((SECONDS - started)) s" >>"$stages"
cat "$stages"
