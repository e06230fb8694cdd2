#!/usr/bin/env bash
# Runs a Windows executable under Debian's Wine, as CTest and the build's test listing do:
# wine64's loader, which hands a 32-bit program to wine32's; a Wine prefix of the build tree's
# own (made once, so that tests find the same registry every run); the folder of the executable
# and, for a 64-bit one, the GPU library's on the DLL path; Wine's own messages off; and the
# program's exit status passed through.
# Usage: scripts/wine-run.sh PROGRAM.exe [ARGS...]
set -euo pipefail
exe=$1
shift
wine=${KQ_WINE:-/usr/lib/wine/wine64}
[ -x "$wine" ] || wine=$(command -v wine64 || command -v wine)
here=$(cd "$(dirname "$0")/.." && pwd)
exe_dir=$(cd "$(dirname "$exe")" && pwd)
# The build tree: the nearest folder above the executable that holds CMakeCache.txt.
tree=$exe_dir
while [ "$tree" != / ] && [ ! -f "$tree/CMakeCache.txt" ]; do tree=$(dirname "$tree"); done
[ "$tree" != / ] || tree=$exe_dir
export WINEPREFIX=${WINEPREFIX:-$tree/wine-prefix}
export WINEDEBUG=${WINEDEBUG:--all}
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=}
# A Unix path as Wine's drive Z: names it.
win_path() { local p=${1//\//\\}; echo "Z:$p"; }
dll_path="$(win_path "$exe_dir")"
# The machine a program is built for, from its PE header (0x8664 x86-64, 0x14c i386).
pe_offset=$(od -An -tu4 -j60 -N4 "$exe" | tr -d ' ')
machine=$(od -An -tx2 -j$((pe_offset + 4)) -N2 "$exe" | tr -d ' ')
[ "$machine" = 8664 ] && [ -d "$here/.deps/bun-webgpu-win32-x64" ] &&
  dll_path+=";$(win_path "$here/.deps/bun-webgpu-win32-x64")"
export WINEPATH="$dll_path${WINEPATH:+;$WINEPATH}"
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  # One prefix for many tests at once: the first makes it under a lock, the others wait.
  mkdir -p "$WINEPREFIX"
  (
    flock 9
    [ -f "$WINEPREFIX/system.reg" ] || "$wine" wineboot --init >/dev/null 2>&1 || true
    "$(dirname "$wine")/wineserver" -w 2>/dev/null || true
  ) 9>"$WINEPREFIX.lock"
fi
# Now and then (about one in 1,500 starts with many at once) Wine fails a program at once,
# before the program has written a thing: a test executable always writes its first line before
# it can fail, so a failure with no output at all is Wine's, not the program's, and the program
# is started once more. Its two outputs go through files of their own so that they can be told
# empty; each is then passed on to where it was going.
out=$(mktemp)
err=$(mktemp)
trap 'rm -f "$out" "$err"' EXIT
for attempt in 1 2; do
  status=0
  "$wine" "$exe" "$@" >"$out" 2>"$err" || status=$?
  cat "$out"
  cat "$err" >&2
  if [ "$status" -eq 0 ] || [ -s "$out" ] || [ -s "$err" ] || [ "$attempt" -eq 2 ]; then exit "$status"; fi
  echo "wine-run: $(basename "$exe") ended with status $status before writing anything; started again" >&2
done
