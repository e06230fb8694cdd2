#!/usr/bin/env bash
# Checks kq-alpha's includes against its layers (kq-alpha/LAYERS); sets up the machine, builds
# the sanitizer configuration and runs every test; builds the fuzz targets and runs each for a
# few seconds over its seeds and what earlier runs found; builds the
# 32-bit x86 tree, whose tests run under qemu; builds both Windows trees over the dependencies
# scripts/windows-deps.sh builds from Debian's sources (into a cache outside the clone), runs the
# tests of both under Wine and writes the two Windows packages.
#
# The sanitizer and 32-bit trees take precompiled common headers and compile their sources in
# batches of one folder (scripts/setup.sh --pch --unity), as do the Windows trees; the fuzz tree
# does neither, so that a source of the libraries it compiles that leans on a header it does not
# include (which the precompiled headers or an earlier file of its batch would hide) still fails
# here.
#
# The order is the one that keeps a cold machine's longest chain short. The Windows
# dependencies build from the start (most of their time is configure scripts on one core each).
# The trees build one at a time (two at once only share the cores and the memory): the sanitizer
# tree first, then each as soon as what it needs is there, the Windows trees first, at a lower
# priority than the tests beside them and on the jobs the memory leaves them. Each tree's tests
# start once it is built.
# Each stage's wall and processor time goes to build-stages.txt (scripts/build-cost.sh prints it); each
# background stage's output to its own log in build-logs/, printed when it fails.
# Arguments are passed to the unit tests' CTest run.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
stages=$root/build-stages.txt
: >"$stages"
started=$SECONDS
logs=$root/build-logs
rm -rf "$logs"
mkdir -p "$logs"

# stage NAME COMMAND...: runs the command and records its wall time under NAME, with the
# processor time it and everything it waited for took (what a machine with fewer cores pays).
stage() {
  local name=$1 begun=$SECONDS rc=0 cpu_file cpu
  shift
  cpu_file=$(mktemp)
  (
    status=0
    "$@" || status=$?
    # Not in a pipe: a pipe's side is a child of its own, with no children's time.
    times >"$cpu_file"
    exit "$status"
  ) || rc=$?
  # "1m2.500s 0m3.250s": user and system time of the children.
  cpu=$(tail -n 1 "$cpu_file" | awk '{ t = 0; for (i = 1; i <= 2; i++) { split($i, p, "m"); t += p[1] * 60 + p[2] } printf "%d", t }')
  rm -f "$cpu_file"
  echo "$name $((SECONDS - begun)) s, CPU ${cpu:-0} s$([ "$rc" -eq 0 ] || echo " (failed, exit $rc)")" >>"$stages"
  return "$rc"
}
# background NAME COMMAND...: a stage in the background, its output in build-logs/NAME.log and
# its exit status in build-logs/NAME.rc once it ends.
background() {
  local name=$1
  shift
  (
    rc=0
    stage "$name" "$@" || rc=$?
    # Whole or not at all: a reader must never see the file before its number.
    echo "$rc" >"$logs/$name.rc.new"
    mv "$logs/$name.rc.new" "$logs/$name.rc"
  ) >"$logs/$name.log" 2>&1 </dev/null &
}
ended() { [ -f "$logs/$1.rc" ]; }
# A stage nothing after it can go without: the times so far, and the command fails.
stop_failed() {
  echo "all $((SECONDS - started)) s (failed)" >>"$stages"
  cat "$stages"
  disk_left >&2
  exit 1
}
# What the disk has left: a full disk shows in a build's log only as a compiler's failed write.
disk_left() { echo "test: the disk now: $(df -h --output=avail,size "$root" | tail -n 1 | awk '{print $1 " free of " $2}')"; }
passed() { [ "$(cat "$logs/$1.rc" 2>/dev/null)" = 0 ]; }

# The machine's memory bounds what runs at once: a device test runs two programs of about
# 0.7 GiB each (the sanitizer build on the software GPU), and a compile job of a tree takes up to
# about 1 GiB. So the device tests run one at once for every 3 GiB of the machine's memory, and
# the trees that build beside them take as many jobs (8 of each on 24 GiB): with less memory
# than they ask the machine thrashes, and every test is slow.
# A tree built alone takes a job for every 1.5 GiB, and a test stage a process for every GiB: on a
# machine with more cores than that, all of them would run it out of memory.
mem_gib=$(awk '/^MemTotal:/ {print int($2 / 1048576)}' /proc/meminfo)
at_most_cores() { local n=$(( $1 > 0 ? $1 : 1 )); echo $(( n < $(nproc) ? n : $(nproc) )); }
shared_jobs=$(at_most_cores $(( mem_gib / 3 )))
alone_jobs=$(at_most_cores $(( mem_gib * 2 / 3 )))
test_jobs=$(at_most_cores "$mem_gib")
# KQ_JOBS, when set, is every tree's.
jobs_asked=${KQ_JOBS:-}

# kq-alpha's includes against its layers (kq-alpha/LAYERS), first: it takes no build.
layers() { scripts/check-layers.sh --self-test && scripts/check-layers.sh; }
stage layers layers || stop_failed
stage packages scripts/setup.sh packages || stop_failed
# Each library's build takes the jobs the memory leaves beside the sanitizer build.
export KQ_DEPS_JOBS=${KQ_DEPS_JOBS:-$shared_jobs}
background win-deps-x64 scripts/windows-deps.sh x86_64-w64-mingw32 "$logs/x64.list"
background win-deps-x86 scripts/windows-deps.sh i686-w64-mingw32 "$logs/x86.list"

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$(pwd)/scripts/lsan.supp}
KQ_JOBS=${jobs_asked:-$alone_jobs} stage build-test scripts/setup.sh test --pch --unity || stop_failed

# The Windows tests under Wine (each executable's suites, as on Linux); scripts/wine-not-run lists
# the suites left out, each with its reason. One Wine server for each tree's stage, its system
# processes started here, away from CTest's pipes: with a server per test, a test now and then
# started while the last one's server was shutting down and failed at once with no output (the
# rarer such failures left, scripts/wine-run.sh starts again). Stopped once the tree's tests end.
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
  # fails both times, and the same tests run natively with no second try.
  ctest --test-dir "$tree" --output-on-failure -j "$test_jobs" -E "$left_out" --repeat until-pass:2 || rc=$?
  "$wine_dir/wineserver" -k 2>/dev/null || true
  return "$rc"
}
x86_tests() {
  ctest --test-dir build-x86 --output-on-failure -j "$test_jobs" \
    -L "^($(grep -v '^#' scripts/x86-tests | paste -sd'|'))\$"
}

# The other trees, one at a time, each as soon as what it needs is there, beside the tests at a
# lower priority and on the jobs the memory leaves them (every core once the sanitizer tree's
# tests are done); each tree's tests start once it is built.
(
  todo=(build-win64 build-win32 build-x86 build-fuzz)
  while ((${#todo[@]})); do
    next=
    for name in "${todo[@]}"; do
      case "$name" in
        build-win64) ended win-deps-x64 && next=$name ;;
        build-win32) ended win-deps-x86 && next=$name ;;
        *) next=$name ;;
      esac
      [ -n "$next" ] && break
    done
    # Nothing to build until a target's dependencies are in.
    [ -n "$next" ] || { sleep 5; continue; }
    left=()
    for name in "${todo[@]}"; do [ "$name" = "$next" ] || left+=("$name"); done
    todo=("${left[@]}")
    if [ -n "$jobs_asked" ]; then export KQ_JOBS=$jobs_asked
    elif [ -f "$logs/tests.done" ]; then export KQ_JOBS=$alone_jobs
    else export KQ_JOBS=$shared_jobs; fi
    case "$next" in
      build-win64)
        passed win-deps-x64 || { echo "the 64-bit Windows dependencies failed"; continue; }
        stage build-win64 nice -n 10 scripts/setup.sh win64 --pch --unity &&
          background win64-tests wine_tests build-win64 ;;
      build-win32)
        passed win-deps-x86 || { echo "the 32-bit Windows dependencies failed"; continue; }
        stage build-win32 nice -n 10 scripts/setup.sh win32 --pch --unity &&
          background win32-tests wine_tests build-win ;;
      build-x86)
        stage build-x86 nice -n 10 scripts/setup.sh x86 --pch --unity &&
          background x86-tests x86_tests ;;
      build-fuzz)
        stage build-fuzz nice -n 10 scripts/setup.sh fuzz &&
          background fuzz-run ctest --test-dir build-fuzz --output-on-failure -L fuzz -j "$test_jobs" ;;
    esac
  done
  wait
) >"$logs/builds.log" 2>&1 </dev/null &
builds=$!

tests_rc=0
# The device tests, then the unit tests, each a stage of its own.
stage device-tests ctest --test-dir build-test --output-on-failure -j "$shared_jobs" -L device || tests_rc=$?
stage unit-tests ctest --test-dir build-test --output-on-failure -j "$test_jobs" -LE device "$@" || tests_rc=$?
touch "$logs/tests.done"
wait "$builds" || true

# Every background stage must have ended well. On a failure the stages' times come first, then
# the end of each failed stage's log (where its error is; the whole logs stay in build-logs/).
rc=$tests_rc
failed=()
for name in win-deps-x64 win-deps-x86 win64-tests win32-tests x86-tests fuzz-run; do
  passed "$name" || { rc=1; failed+=("$name"); }
done
if [ "$rc" -ne 0 ]; then
  echo "all $((SECONDS - started)) s (failed)" >>"$stages"
  { echo "test: the stages:"; cat "$stages"; } >&2
  for name in "${failed[@]}"; do
    if [ -f "$logs/$name.log" ]; then
      echo "test: $name failed; the end of its log:" >&2
      tail -n 60 "$logs/$name.log" >&2
    else
      echo "test: $name did not run" >&2
    fi
  done
  echo "test: the end of the builds' log:" >&2
  tail -n 80 "$logs/builds.log" >&2
  disk_left >&2
  exit 1
fi
stage package-windows scripts/package-windows.sh
echo "all $((SECONDS - started)) s" >>"$stages"
cat "$stages"
