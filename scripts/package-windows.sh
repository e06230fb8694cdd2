#!/usr/bin/env bash
# Writes the packages a Windows player unzips: dist/kq-alpha-windows-x64.zip (from build-win64/)
# and dist/kq-alpha-windows-x86.zip (from build-win/), each holding kq-alpha.exe, every DLL it
# needs that Windows does not bring, a default kq-alpha.toml and README.txt. Then checks that
# each unzipped program starts under Wine with only what its package holds.
# Usage: scripts/package-windows.sh (after scripts/setup.sh windows)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
dist=$root/dist
mkdir -p "$dist"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The DLLs every Windows has (or Wine brings): a package needs none of them.
system_dll() {
  case "${1,,}" in
    ntdll.dll | kernel32.dll | user32.dll | gdi32.dll | advapi32.dll | shell32.dll | ole32.dll | oleaut32.dll | \
      ws2_32.dll | iphlpapi.dll | urlmon.dll | xinput1_4.dll | winmm.dll | imm32.dll | version.dll | \
      setupapi.dll | dinput8.dll | msvcrt.dll | crypt32.dll | bcrypt.dll | ncrypt.dll | \
      secur32.dll | dbghelp.dll | d3d11.dll | d3d12.dll | dxgi.dll | d3dcompiler_47.dll | \
      vulkan-1.dll | opengl32.dll | comctl32.dll | comdlg32.dll | shlwapi.dll | uxtheme.dll | \
      dwmapi.dll | winhttp.dll | hid.dll | cfgmgr32.dll | powrprof.dll | psapi.dll | \
      vcruntime140.dll | vcruntime140_1.dll | msvcp140.dll | ucrtbase.dll | api-ms-win-*.dll) return 0 ;;
  esac
  return 1
}

# imports FILE: the DLL names a Windows executable or DLL imports.
imports() { objdump -p "$1" | sed -n 's/^\s*DLL Name: //p'; }

# pack ARCH TREE [DLL...]: one package from a build tree.
pack() {
  local arch=$1 tree=$2
  shift 2
  local exe=$root/$tree/kq-alpha/kq-alpha.exe
  [ -f "$exe" ] || { echo "package-windows: $exe not built (scripts/setup.sh windows)" >&2; exit 1; }
  local dir=$work/kq-alpha-windows-$arch
  rm -rf "$dir"
  mkdir -p "$dir"
  cp "$exe" "$dir/"
  local dll
  for dll in "$@"; do cp "$dll" "$dir/"; done
  cp "$work/kq-alpha.toml" "$dir/"
  readme "$arch" | sed 's/$/\r/' >"$dir/README.txt"
  # Every DLL the program and its DLLs import is either Windows' own or in the package.
  local file name
  for file in "$dir"/*.exe "$dir"/*.dll; do
    [ -f "$file" ] || continue
    while read -r name; do
      system_dll "$name" || [ -f "$dir/$name" ] ||
        { echo "package-windows: $(basename "$file") needs $name, which the package lacks" >&2; exit 1; }
    done < <(imports "$file")
  done
  rm -f "$dist/kq-alpha-windows-$arch.zip"
  (cd "$work" && zip -q -r -9 "$dist/kq-alpha-windows-$arch.zip" "kq-alpha-windows-$arch")
  echo "package-windows: wrote dist/kq-alpha-windows-$arch.zip"
}

readme() {
  cat <<EOF
kq-alpha for Windows ($1)

kq-alpha plays the game from your own install of it. Unzip this folder anywhere and start
kq-alpha.exe from a command prompt:

  kq-alpha.exe                       the whole game
  kq-alpha.exe --install "D:\\Games\\the game's folder"
                                     the same, from an install it does not find itself
  kq-alpha.exe --help                every option

Without --install it looks for the game where its installer put it (the registry, then the
Program Files folders). kq-alpha.toml beside the program holds the settings; it starts as the
defaults (kq-alpha.exe --write-config prints the settings as they stand).
EOF
  if [ "$1" = x64 ]; then
    cat <<EOF

webgpu_wrapper.dll is the graphics library (Dawn). It needs Microsoft's Visual C++
runtime (vcruntime140.dll, msvcp140.dll), which most Windows machines have; if it reports
one missing, install Microsoft's "Visual C++ Redistributable" for x64.
EOF
  else
    cat <<EOF

This 32-bit program cannot draw yet: there is no WebGPU library for 32-bit Windows, so a
start stops at "device error: no GPU instance: this build has no GPU library". Use the
64-bit package on a 64-bit Windows.
EOF
  fi
}

wine_run=$root/scripts/wine-run.sh
x64_exe=$root/build-win64/kq-alpha/kq-alpha.exe
[ -f "$x64_exe" ] || { echo "package-windows: $x64_exe not built (scripts/setup.sh windows)" >&2; exit 1; }
# The default settings, as the program itself writes them.
(cd "$work" && "$wine_run" "$x64_exe" --write-config | tr -d '\r' | sed 's/$/\r/' >kq-alpha.toml)
[ -s "$work/kq-alpha.toml" ] || { echo "package-windows: --write-config wrote nothing" >&2; exit 1; }

dawn=$root/.deps/bun-webgpu-win32-x64
pack x64 build-win64 "$dawn/webgpu_wrapper.dll"
cp "$dawn/LICENSE" "$work/kq-alpha-windows-x64/webgpu_wrapper-LICENSE.txt"
(cd "$work" && zip -q "$dist/kq-alpha-windows-x64.zip" kq-alpha-windows-x64/webgpu_wrapper-LICENSE.txt)
pack x86 build-win

# Each unzipped program, with only its own folder on the DLL path, answers --help and writes
# the settings its package holds; in its tree's Wine prefix (wine64 hands the 32-bit one to
# wine32's loader).
export WINEDEBUG=-all
wine=/usr/lib/wine/wine64
[ -x "$wine" ] || wine=$(command -v wine64 || command -v wine)
check() {
  local arch=$1 tree=$2 help settings
  local check=$work/check-$arch
  mkdir -p "$check"
  (cd "$check" && unzip -q "$dist/kq-alpha-windows-$arch.zip")
  cd "$check/kq-alpha-windows-$arch"
  export WINEPREFIX=$root/$tree/wine-prefix
  help=$(WINEPATH= "$wine" kq-alpha.exe --help 2>&1) ||
    { echo "package-windows: the unzipped $arch program failed --help:" >&2; echo "$help" >&2; exit 1; }
  grep -q "plays the game from your own install" <<<"$help" ||
    { echo "package-windows: the unzipped $arch program's --help is not its usage:" >&2; echo "$help" >&2; exit 1; }
  settings=$(WINEPATH= "$wine" kq-alpha.exe --write-config 2>&1 | tr -d '\r') ||
    { echo "package-windows: the unzipped $arch program failed --write-config" >&2; exit 1; }
  [ "$settings" = "$(tr -d '\r' <kq-alpha.toml)" ] ||
    { echo "package-windows: the unzipped $arch program's settings differ from its kq-alpha.toml" >&2; exit 1; }
  cd "$root"
  echo "package-windows: the unzipped $arch program starts under Wine"
}
check x64 build-win64
check x86 build-win
