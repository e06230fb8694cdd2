#!/usr/bin/env bash
# Checks kq-alpha's includes against its layers (kq-alpha/LAYERS): every `#include "kq-alpha/X/..."`
# in a file of kq-alpha/F/ must name F itself or a folder listed before F. Prints each include
# that runs up as "file:line: F includes X, which sits above it (the include)" and exits 1; a
# folder of kq-alpha that the file does not list (or a listed one that is not there) fails too.
# Usage: scripts/check-layers.sh [ROOT]   (ROOT: the repository, this one by default)
#        scripts/check-layers.sh --self-test
set -euo pipefail

# The folders that stand above every layer: they may include anything.
outside="tests bench fuzz tools"

check() {
  local root=$1 layers=$1/kq-alpha/LAYERS
  [ -f "$layers" ] || { echo "check-layers: no $layers" >&2; return 1; }
  # "folder position" lines, in the file's order.
  local order
  order=$(awk '/^[a-z][a-z0-9_-]*:/ { sub(/^[^:]*:/, ""); for (i = 1; i <= NF; i++) print $i, ++n }' "$layers")
  local rc=0 dir name twice
  twice=$(awk '{ print $1 }' <<<"$order" | sort | uniq -d)
  for name in $twice; do
    echo "check-layers: kq-alpha/LAYERS lists $name twice" >&2
    rc=1
  done
  for dir in "$root"/kq-alpha/*/; do
    name=$(basename "$dir")
    case " $outside " in *" $name "*) continue ;; esac
    if ! grep -q "^$name " <<<"$order"; then
      echo "check-layers: kq-alpha/$name is in no layer of kq-alpha/LAYERS" >&2
      rc=1
    fi
  done
  while read -r name _; do
    [ -d "$root/kq-alpha/$name" ] || { echo "check-layers: kq-alpha/LAYERS names $name, which is not a folder" >&2; rc=1; }
  done <<<"$order"
  # Every include of a kq-alpha header from a layered folder, checked by awk against the order.
  local found
  local sources=(--include='*.cpp' --include='*.hpp' --include='*.h' --include='*.inl' --include='*.ipp')
  found=$(cd "$root" && grep -rnE '^[[:space:]]*#[[:space:]]*include[[:space:]]*["<]kq-alpha/[^/">]+/' \
    "${sources[@]}" kq-alpha || true)
  # Includes start at the repository root: one relative to the file would hide its folder.
  local relative
  relative=$(cd "$root" && grep -rnE '^[[:space:]]*#[[:space:]]*include[[:space:]]*["<]\.\.?/' \
    "${sources[@]}" kq-alpha || true)
  if [ -n "$relative" ]; then
    sed 's/$/: an include relative to the file; kq-alpha names its headers from the repository root/' <<<"$relative" >&2
    rc=1
  fi
  local bad
  bad=$(awk -v outside="$outside" -v order="$order" '
    BEGIN {
      n = split(order, lines, "\n")
      for (i = 1; i <= n; i++) { split(lines[i], f, " "); pos[f[1]] = f[2] }
      split(outside, o, " "); for (i in o) skip[o[i]] = 1
    }
    {
      # kq-alpha/F/.../file:LINE:#include "kq-alpha/X/..."
      split($0, parts, ":")
      file = parts[1]; line = parts[2]
      split(file, p, "/"); from = p[2]
      if (p[3] == "" || (from in skip) || !(from in pos)) next
      text = substr($0, length(file) + length(line) + 3)
      match(text, /["<]kq-alpha\/[^\/">]+\//)
      to = substr(text, RSTART + 10, RLENGTH - 11)
      if (to == from) next
      gsub(/^[[:space:]]+/, "", text)
      if (to in skip) {
        printf "%s:%s: %s includes %s, which only the tests may (%s)\n", file, line, from, to, text
        next
      }
      if (!(to in pos)) next
      if (pos[to] > pos[from]) {
        printf "%s:%s: %s includes %s, which sits above it (%s)\n", file, line, from, to, text
      }
    }' <<<"$found")
  if [ -n "$bad" ]; then
    echo "$bad" >&2
    echo "check-layers: $(wc -l <<<"$bad") includes run up a layer; kq-alpha/LAYERS gives the order" >&2
    rc=1
  fi
  return "$rc"
}

self_test() {
  local tmp
  tmp=$(mktemp -d)
  trap 'rm -rf "$tmp"' RETURN
  mkdir -p "$tmp/kq-alpha/low" "$tmp/kq-alpha/high" "$tmp/kq-alpha/tests"
  printf 'a: low\n  why\nb: high\n  why\n' >"$tmp/kq-alpha/LAYERS"
  printf '#include "kq-alpha/low/a.hpp"\n' >"$tmp/kq-alpha/high/b.cpp"
  printf '#include "kq-alpha/high/b.hpp"\n' >"$tmp/kq-alpha/tests/t.cpp"
  check "$tmp" || { echo "check-layers self-test: a downward include was refused" >&2; return 1; }
  printf '// a word\n#include "kq-alpha/high/b.hpp"\n' >"$tmp/kq-alpha/low/a.hpp"
  local out
  if out=$(check "$tmp" 2>&1); then
    echo "check-layers self-test: an include running up passed" >&2
    return 1
  fi
  grep -q '^kq-alpha/low/a.hpp:2: low includes high, which sits above it' <<<"$out" ||
    { echo "check-layers self-test: the report does not name the file, line and folders: $out" >&2; return 1; }
  rm "$tmp/kq-alpha/low/a.hpp"
  # Each of these fails the check on its own.
  local name text
  while IFS='|' read -r name text; do
    printf '%b' "$text" >"$tmp/kq-alpha/low/$name"
    if check "$tmp" 2>/dev/null; then
      echo "check-layers self-test: passed $name: $text" >&2
      return 1
    fi
    rm "$tmp/kq-alpha/low/$name"
  done <<'CASES'
angle.hpp|#include <kq-alpha/high/b.hpp>\n
spaced.h|  #  include\t"kq-alpha/high/b.hpp"\n
inline.inl|#include "kq-alpha/high/b.hpp"\n
guarded.cpp|#ifdef X\n#include "kq-alpha/high/b.hpp"\n#endif\n
relative.cpp|#include "../high/b.hpp"\n
tests.cpp|#include "kq-alpha/tests/t.hpp"\n
CASES
  cp "$tmp/kq-alpha/LAYERS" "$tmp/layers"
  printf 'c: low\n  why\n' >>"$tmp/kq-alpha/LAYERS"
  if check "$tmp" 2>/dev/null; then
    echo "check-layers self-test: a folder listed twice passed" >&2
    return 1
  fi
  cp "$tmp/layers" "$tmp/kq-alpha/LAYERS"
  mkdir "$tmp/kq-alpha/stray"
  if check "$tmp" 2>/dev/null; then
    echo "check-layers self-test: a folder in no layer passed" >&2
    return 1
  fi
}

if [ "${1:-}" = --self-test ]; then
  self_test
else
  check "${1:-$(cd "$(dirname "$0")/.." && pwd)}"
fi
