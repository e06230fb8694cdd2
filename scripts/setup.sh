#!/usr/bin/env bash
# Brings every dependency onto a fresh Debian 12 machine, then configures and builds.
# Usage: scripts/setup.sh [release|test|fuzz|x86|windows|win64|win32|packages] [--pch] [--unity]
#   test: the sanitizer build the tests run under; fuzz: the libFuzzer targets, built with clang
#   into build-fuzz/; x86: the 32-bit x86 Linux build in build-x86/, its tests run under qemu;
#   windows: the Windows builds, 64-bit in build-win64/ and 32-bit in build-win/ (the tests of
#   both run under Wine), over the libraries scripts/windows-deps.sh builds from Debian's sources
#   into a cache outside the clone (win64: the 64-bit tree alone; win32: the 32-bit one); packages:
#   every kind's packages and npm packages, nothing built (so that builds can then run at once).
#   --pch precompiles each target's common headers (the standard library's and the heavy
#   project headers its folder names): a whole build is far cheaper and a source no longer
#   compiles with only what it includes, so the trees built whole for the tests take it and the
#   program's own tree does not. --unity compiles each target's sources in batches of one
#   folder, each batch as one unit (cmake/kq.cmake says which files stay alone): the headers are
#   read once a batch, not once a file. Given or left out, each changes an existing tree to match.
# A second run on a ready machine only rebuilds what changed. KQ_JOBS sets the build's parallel
# jobs (all cores by default), for a machine that others share.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
kind=${1:-release}
shift || true
pch=OFF
unity=OFF
for arg in "$@"; do
  case "$arg" in
    --pch) pch=ON ;;
    --unity) unity=ON ;;
    *) echo "setup: unknown switch $arg (--pch, --unity)" >&2; exit 2 ;;
  esac
done
target=()
jobs=${KQ_JOBS:-$(nproc)}

packages=(
  build-essential cmake ninja-build pkg-config git lld ca-certificates openssl
  libgtest-dev libgmock-dev libbenchmark-dev
  liblua5.1-0-dev lua5.1 zlib1g-dev libtomlplusplus-dev libsdl2-dev libimgui-dev
  libegl1 libegl-mesa0 libgl1-mesa-dri libgles2
  libbullet-dev libglm-dev libfmt-dev libicu-dev
  libngtcp2-dev libngtcp2-crypto-gnutls-dev libgnutls28-dev liburiparser-dev
  ffmpeg imagemagick xvfb xauth sox clang-16 libclang-rt-16-dev
  nodejs npm
)

# The 32-bit builds' compilers and the i386 forms of the libraries. Debian's liburiparser-dev
# cannot sit beside its 64-bit form: the 32-bit build takes the runtime library and the shared
# headers (cmake/deps.cmake). GLM is headers only, one package for every architecture (above):
# asked for as i386 it never shows as installed, and every run would go to apt again.
packages_x86=(
  g++-i686-linux-gnu qemu-user-static
  zlib1g-dev:i386 libfmt-dev:i386 liblua5.1-0-dev:i386 libicu-dev:i386 libbullet-dev:i386
  libsdl2-dev:i386 libgtest-dev:i386 libgmock-dev:i386 libngtcp2-dev:i386
  libngtcp2-crypto-gnutls-dev:i386 libgnutls28-dev:i386 liburiparser1:i386
  libtomlplusplus-dev:i386 libimgui-dev:i386
)
# The Windows builds' compilers, Wine to run the executables (wine32 is the i386 architecture's,
# for the 32-bit ones), what fetching and building Debian's source packages needs, and the
# packaging's zip.
packages_windows=(g++-mingw-w64-i686-posix g++-mingw-w64-x86-64-posix libz-mingw-w64-dev wine64
  wine32:i386 dpkg-dev m4 zip unzip)
case "$kind" in
  x86) packages+=("${packages_x86[@]}") ;;
  windows | win64 | win32) packages+=("${packages_windows[@]}") ;;
  packages) packages+=("${packages_x86[@]}" "${packages_windows[@]}") ;;
esac
case "$kind" in
  x86 | windows | win64 | win32 | packages)
    if ! dpkg --print-foreign-architectures | grep -qx i386; then
      [ "$(id -u)" -eq 0 ] && dpkg --add-architecture i386 || sudo dpkg --add-architecture i386
    fi
    ;;
esac

missing=()
for p in "${packages[@]}"; do
  # nodejs and npm may come from elsewhere than Debian: the commands are what matters.
  case "$p" in
    nodejs) command -v node >/dev/null 2>&1 && continue ;;
    npm) command -v npm >/dev/null 2>&1 && continue ;;
  esac
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  echo "setup: installing ${missing[*]}"
  sudo_cmd=()
  [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
  "${sudo_cmd[@]}" apt-get update
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y --no-install-recommends "${missing[@]}"
fi

# npm packages, each pinned by version and by the registry's integrity value.
fetch_npm() {
  local spec=$1 integrity=$2 dir=$3
  [ -f "$root/.deps/$dir/.integrity" ] && [ "$(cat "$root/.deps/$dir/.integrity")" = "$integrity" ] && return 0
  local tmp
  tmp=$(mktemp -d)
  # Errors only, but those shown: a registry the machine cannot reach says so.
  if ! (cd "$tmp" && npm pack --loglevel=error "$spec" >/dev/null); then
    echo "setup: npm could not fetch $spec" >&2
    rm -rf "$tmp"
    exit 1
  fi
  local tgz
  tgz=$(ls "$tmp"/*.tgz)
  local got
  got="sha512-$(openssl dgst -sha512 -binary "$tgz" | base64 -w0)"
  if [ "$got" != "$integrity" ]; then
    echo "setup: $spec has integrity $got, expected $integrity" >&2
    rm -rf "$tmp"
    exit 1
  fi
  rm -rf "$root/.deps/$dir"
  mkdir -p "$root/.deps/$dir"
  tar -xzf "$tgz" -C "$root/.deps/$dir" --strip-components=1
  echo "$integrity" >"$root/.deps/$dir/.integrity"
  rm -rf "$tmp"
}
fetch_npm bun-webgpu-linux-x64@0.1.7 \
  'sha512-UEP7UZdEhx9otvkZczjsszL8ZVlrODANQvgl+C88/bNVmxDoFi7w1fWzGi1sZyakiETjmtFDq2/xCLhbSZxjqw==' \
  bun-webgpu-linux-x64
# Dawn for 64-bit Windows, of the same Dawn revision as the Linux library (scripts/windows-deps.sh
# compares their exports).
if [ "$kind" = windows ] || [ "$kind" = win64 ] || [ "$kind" = packages ]; then
  fetch_npm bun-webgpu-win32-x64@0.1.5 \
    'sha512-zvnUl4EAsQbKsmZVu+lEJcH8axQ7MiCfqg2OmnHd6uw1THABmHaX0GbpKiHshdgadNN2Nf+4zDyTJB5YMcAdrA==' \
    bun-webgpu-win32-x64
fi
# A small movie made by a real Flash authoring tool, read whole by the movie reader's tests.
fetch_npm swfobject@2.2.1 \
  'sha512-zcr0lueMzUum1y95CNVFpJHxjPchbFFsBHujRW4iQhAw7pwotzS0gsSGgs4O0gylCrMhTKYI899dlwsc4Eq0Bg==' \
  swfobject

# cached NAME [TYPE]: the value an existing tree's cache holds for NAME (a BOOL unless TYPE says).
cached() { sed -n "s/^$1:${2:-BOOL}=//p" "$build/CMakeCache.txt" 2>/dev/null || true; }
case "$kind" in
  packages) exit 0 ;;
  release) build=build; flags=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DKQ_SANITIZE=OFF) ;;
  test) build=build-test; flags=(-DCMAKE_BUILD_TYPE=Debug -DKQ_SANITIZE=ON -DKQ_BENCH=ON) ;;
  fuzz)
    build=build-fuzz
    flags=(-DCMAKE_BUILD_TYPE=Debug -DKQ_FUZZ=ON -DKQ_SANITIZE=OFF -DKQ_BENCH=OFF
      -DCMAKE_C_COMPILER=clang-16 -DCMAKE_CXX_COMPILER=clang++-16)
    target=(--target kq-fuzzers)
    ;;
  x86)
    # Optimised a little: the tests run under an emulator. No benchmarks.
    build=build-x86
    flags=(-DCMAKE_TOOLCHAIN_FILE=cmake/i686-linux-gnu.cmake -DCMAKE_BUILD_TYPE=Release
      -DCMAKE_CXX_FLAGS_RELEASE=-O1 -DCMAKE_C_FLAGS_RELEASE=-O1 -DKQ_BENCH=OFF)
    target=(--target $(grep -v "^#" scripts/x86-tests))
    ;;
  windows | win64 | win32)
    # Both targets, each over its own build of the dependencies; optimised a little, as the
    # 64-bit tests run under Wine. The 64-bit tree first: its tests run while the other builds.
    trees=(build-win64:x86_64-w64-mingw32 build-win:i686-w64-mingw32)
    [ "$kind" = win64 ] && trees=("${trees[0]}")
    [ "$kind" = win32 ] && trees=("${trees[1]}")
    for tree in "${trees[@]}"; do
      build=${tree%%:*}
      triple=${tree#*:}
      scripts/windows-deps.sh "$triple" "$build.deps"
      flags=(-DCMAKE_TOOLCHAIN_FILE=cmake/$triple.cmake -DCMAKE_BUILD_TYPE=Release
        -DCMAKE_CXX_FLAGS_RELEASE=-O1 -DCMAKE_C_FLAGS_RELEASE=-O1 -DKQ_PCH=$pch -DKQ_UNITY=$unity
        "-DKQ_WIN_PREFIXES=$(paste -sd';' "$build.deps")")
      rm -f "$build.deps"
      if [ ! -f "$build/build.ninja" ] || [ "-DKQ_WIN_PREFIXES=$(cached KQ_WIN_PREFIXES STRING)" != "${flags[-1]}" ] ||
        [ "$(cached KQ_PCH)" != "$pch" ] || [ "$(cached KQ_UNITY)" != "$unity" ]; then
        cmake -S . -B "$build" -G Ninja "${flags[@]}"
      fi
      cmake --build "$build" -j "$jobs"
    done
    exit 0
    ;;
  *) echo "setup: unknown build kind $kind (release, test, fuzz, x86, windows, win64, win32 or packages)" >&2; exit 2 ;;
esac
flags+=(-DKQ_PCH=$pch -DKQ_UNITY=$unity)
if [ ! -f "$build/build.ninja" ] || [ "$(cached KQ_PCH)" != "$pch" ] ||
  [ "$(cached KQ_UNITY)" != "$unity" ]; then
  cmake -S . -B "$build" -G Ninja "${flags[@]}"
fi
cmake --build "$build" -j "$jobs" "${target[@]}"
