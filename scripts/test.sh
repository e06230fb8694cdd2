#!/usr/bin/env bash
# Sets up the machine, builds the sanitizer configuration and runs every test, then builds the
# fuzz targets and runs each for a few seconds over its seeds and what earlier runs found, then
# the 32-bit x86 build, whose tests run under qemu, and the Windows cross-build (compiled and
# linked: nothing here runs Windows programs).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh test
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$(pwd)/scripts/lsan.supp}
ctest --test-dir build-test --output-on-failure -j "$(nproc)" "$@"
scripts/setup.sh fuzz
ctest --test-dir build-fuzz --output-on-failure -L fuzz -j "$(nproc)"
scripts/setup.sh x86
ctest --test-dir build-x86 --output-on-failure -j "$(nproc)" -L "^($(grep -v '^#' scripts/x86-tests | paste -sd'|'))\$"
scripts/setup.sh windows
