#!/usr/bin/env bash
# Builds the libraries the Windows program links, for one MinGW-w64 target, from Debian's source
# packages at the versions the Linux build uses (those of the installed Linux -dev packages).
# Usage: scripts/windows-deps.sh TARGET LIST
#   TARGET: x86_64-w64-mingw32 or i686-w64-mingw32 (the posix-thread compilers).
#   LIST: the file to write the install prefixes to, one a line, in link order.
# Each library installs into a cache outside the clone keyed by target and source version,
# ${XDG_CACHE_HOME:-$HOME/.cache}/kq-alpha/mingw/TARGET/PACKAGE-VERSION, and a second run
# takes what is there. Everything is a static library, without documents, tests or tools beyond
# what the build itself needs; each build's time goes to build-time.txt in its prefix.
set -euo pipefail
target=${1:?usage: windows-deps.sh TARGET LIST}
list=${2:?usage: windows-deps.sh TARGET LIST}
case "$target" in
  x86_64-w64-mingw32 | i686-w64-mingw32) ;;
  *) echo "windows-deps: unknown target $target" >&2; exit 2 ;;
esac
jobs=${KQ_DEPS_JOBS:-$(nproc)}
cache=${XDG_CACHE_HOME:-$HOME/.cache}/kq-alpha/mingw
work=$cache/work-$target
cc=$target-gcc-posix
cxx=$target-g++-posix
sudo_cmd=()
[ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)

# Debian's source entries, beside the machine's binary ones (the same URIs and suites).
deb_src_ready() {
  grep -rqsE '^(Types:.*deb-src|deb-src )' /etc/apt/sources.list /etc/apt/sources.list.d/
}
mkdir -p "$cache"
exec 8>"$cache/apt.lock"
flock 8  # two targets' runs at once add the entries and update the lists once
if ! deb_src_ready; then
  echo "windows-deps: adding Debian's source entries"
  if [ -f /etc/apt/sources.list.d/debian.sources ]; then
    sed 's/^Types: deb$/Types: deb-src/' /etc/apt/sources.list.d/debian.sources |
      "${sudo_cmd[@]}" tee /etc/apt/sources.list.d/kq-deb-src.sources >/dev/null
  else
    sed -n 's/^deb /deb-src /p' /etc/apt/sources.list |
      "${sudo_cmd[@]}" tee /etc/apt/sources.list.d/kq-deb-src.list >/dev/null
  fi
  "${sudo_cmd[@]}" apt-get update
fi
exec 8>&-

# version BINARY: the source package and version of an installed Linux package.
version_of() {
  local got
  got=$(dpkg-query -W -f '${source:Package} ${source:Version}\n' "$1:amd64" 2>/dev/null ||
        dpkg-query -W -f '${source:Package} ${source:Version}\n' "$1" 2>/dev/null || true)
  if [ -z "$got" ]; then
    echo "windows-deps: $1 is not installed: scripts/setup.sh installs the Linux packages first" >&2
    exit 1
  fi
  echo "$got"
}

# A static prefix's pkg-config files name their private libraries as their own: CMake's
# pkg-config targets read only Libs, and nothing here is shared.
flatten_pc() {
  local pc
  for pc in "$1"/lib/pkgconfig/*.pc; do
    [ -f "$pc" ] || continue
    awk '
      /^Libs:/ { libs = $0; next }
      /^Libs.private:/ { sub(/^Libs.private:/, ""); priv = priv " " $0; next }
      /^Requires:/ { req = $0; next }
      /^Requires.private:/ { sub(/^Requires.private:/, ""); rpriv = rpriv " " $0; next }
      { print }
      END {
        if (libs != "" || priv != "") print (libs == "" ? "Libs:" : libs) priv
        if (req != "" || rpriv != "") {
          if (req != "" && rpriv != "" && req !~ /: *$/) rpriv = "," rpriv
          print (req == "" ? "Requires:" : req) rpriv
        }
      }' "$pc" >"$pc.new"
    mv "$pc.new" "$pc"
  done
}

prefixes=()
pkg_config_path() {
  local p out=""
  for p in "${prefixes[@]}"; do out+="${out:+:}$p/lib/pkgconfig"; done
  echo "$out"
}

# fetch SOURCE VERSION: Debian's source tree, patched, in the work folder; prints its path.
fetch() {
  local src=$1 ver=$2
  rm -rf "$work/$src"
  mkdir -p "$work/$src"
  (cd "$work/$src" && apt-get source -q --only-source "$src=$ver" >/dev/null) || return 1
  find "$work/$src" -mindepth 1 -maxdepth 1 -type d | head -1
}

cmake_build() {
  local dir=$1 prefix=$2 roots
  shift 2
  roots=$(IFS=';'; echo "${prefixes[*]}")
  cmake -S "$dir" -B "$dir/kq-build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_SYSTEM_NAME=Windows -DCMAKE_C_COMPILER="$cc" -DCMAKE_CXX_COMPILER="$cxx" \
    -DCMAKE_RC_COMPILER="$target-windres" -DCMAKE_INSTALL_PREFIX="$prefix" \
    -DCMAKE_INSTALL_LIBDIR=lib -DCMAKE_FIND_ROOT_PATH="/usr/$target;$roots" \
    -DCMAKE_PREFIX_PATH="$roots" \
    -DCMAKE_FIND_ROOT_PATH_MODE_PROGRAM=NEVER -DCMAKE_FIND_ROOT_PATH_MODE_LIBRARY=ONLY \
    -DCMAKE_FIND_ROOT_PATH_MODE_INCLUDE=ONLY -DCMAKE_FIND_ROOT_PATH_MODE_PACKAGE=ONLY \
    -DBUILD_SHARED_LIBS=OFF "$@" >"$dir/kq-cmake.log" || { tail -40 "$dir/kq-cmake.log" >&2; exit 1; }
  # A caller that names its targets (cmake_targets) builds only those and installs them itself.
  if [ -n "${cmake_targets:-}" ]; then
    cmake --build "$dir/kq-build" -j "$jobs" --target $cmake_targets >/dev/null
    return
  fi
  cmake --build "$dir/kq-build" -j "$jobs" >/dev/null
  cmake --install "$dir/kq-build" >/dev/null
}

configure_build() {
  local dir=$1 prefix=$2
  shift 2
  # Debian's patches leave the autotools' inputs newer than what they generate: the generated
  # files are taken as they are, so that make does not call for autoconf.
  (cd "$dir" && for f in aclocal.m4 configure config.h.in stamp-h.in; do [ ! -e "$f" ] || touch "$f"; done &&
    find . -name Makefile.in -exec touch {} +)
  (cd "$dir" &&
    PKG_CONFIG_LIBDIR="$(pkg_config_path)" PKG_CONFIG_PATH="" \
    CC="$cc" CXX="$cxx" CFLAGS="${KQ_CFLAGS:--O2}" CXXFLAGS="${KQ_CFLAGS:--O2}" \
    ./configure --host="$target" --prefix="$prefix" --libdir="$prefix/lib" \
      --enable-static --disable-shared "$@" >kq-configure.log 2>&1 ||
      { tail -40 kq-configure.log >&2; exit 1; }
    make -j "$jobs" >kq-make.log 2>&1 || { tail -40 kq-make.log >&2; exit 1; }
    make install >kq-install.log 2>&1 || { tail -20 kq-install.log >&2; exit 1; })
}

build_lua5.1() {
  local dir=$1 prefix=$2
  # Debian's C++ form (lua5.1-c++): a script's error unwinds the C++ frames it crosses.
  mkdir -p "$dir/kq-build" "$prefix/lib/pkgconfig" "$prefix/include/lua5.1"
  local objs=() f
  for f in "$dir"/src/*.c; do
    case "$(basename "$f")" in lua.c | luac.c | print.c) continue ;; esac
    objs+=("$dir/kq-build/$(basename "$f" .c).o")
    echo "$dir/kq-build/$(basename "$f" .c).o: $f"
    printf '\t%s -x c++ -O2 -c $< -o $@\n' "$cxx"
  done >"$dir/kq-build/Makefile"
  echo "all: ${objs[*]}" >>"$dir/kq-build/Makefile"
  make -s -j "$jobs" -C "$dir/kq-build" -f Makefile all
  rm -f "$prefix/lib/liblua5.1-c++.a"
  "$target-ar" rcs "$prefix/lib/liblua5.1-c++.a" "${objs[@]}"
  cp "$dir"/src/{lua.h,luaconf.h,lualib.h,lauxlib.h} "$dir"/etc/lua.hpp "$prefix/include/lua5.1/"
  cat >"$prefix/lib/pkgconfig/lua5.1-c++.pc" <<EOF
prefix=$prefix
Name: Lua
Description: Lua language engine
Version: ${3%%-*}
Libs: -L\${prefix}/lib -llua5.1-c++
Cflags: -I\${prefix}/include/lua5.1 -I\${prefix}/include
EOF
}

build_imgui() {
  local dir=$1 prefix=$2
  # Dear ImGui with the stb parts it carries (Debian's own build links its stb package).
  mkdir -p "$dir/kq-build" "$prefix/lib/pkgconfig" "$prefix/include/imgui"
  local objs=() f
  for f in "$dir"/imgui.cpp "$dir"/imgui_draw.cpp "$dir"/imgui_tables.cpp "$dir"/imgui_widgets.cpp \
    "$dir"/imgui_demo.cpp "$dir"/misc/cpp/imgui_stdlib.cpp; do
    objs+=("$dir/kq-build/$(basename "$f" .cpp).o")
    echo "$dir/kq-build/$(basename "$f" .cpp).o: $f"
    printf '\t%s -O2 -I%s -c $< -o $@\n' "$cxx" "$dir"
  done >"$dir/kq-build/Makefile"
  echo "all: ${objs[*]}" >>"$dir/kq-build/Makefile"
  make -s -j "$jobs" -C "$dir/kq-build" -f Makefile all
  rm -f "$prefix/lib/libimgui.a"
  "$target-ar" rcs "$prefix/lib/libimgui.a" "${objs[@]}"
  cp "$dir"/*.h "$dir"/misc/cpp/imgui_stdlib.h "$prefix/include/imgui/"
  cat >"$prefix/lib/pkgconfig/imgui.pc" <<EOF
prefix=$prefix
Name: imgui
Description: Bloat-free Immediate Mode Graphical User interface for C++
Version: ${3%%+*}
Libs: -L\${prefix}/lib -limgui
Cflags: -I\${prefix}/include/imgui
EOF
}

build_fmtlib() {
  cmake_build "$1" "$2" -DFMT_DOC=OFF -DFMT_TEST=OFF -DFMT_INSTALL=ON
}

build_googletest() {
  cmake_build "$1" "$2" -DBUILD_GMOCK=ON -DINSTALL_GTEST=ON -Dgtest_disable_pthreads=OFF
}

build_bullet() {
  # The float build, and of it only the three libraries the program links (no soft bodies, no
  # inverse dynamics), installed by hand: Bullet's own install wants every library built.
  local cmake_targets="LinearMath BulletCollision BulletDynamics" lib
  cmake_build "$1" "$2" -DBUILD_DEMOS=OFF -DBUILD_EXTRAS=OFF -DBUILD_UNIT_TESTS=OFF \
    -DBUILD_CPU_DEMOS=OFF -DBUILD_OPENGL3_DEMOS=OFF -DBUILD_BULLET2_DEMOS=OFF \
    -DBUILD_PYBULLET=OFF -DBUILD_ENET=OFF -DBUILD_CLSOCKET=OFF -DBUILD_BULLET3=OFF \
    -DUSE_DOUBLE_PRECISION=OFF -DINSTALL_LIBS=ON -DINSTALL_CMAKE_FILES=OFF \
    -DUSE_GLUT=OFF -DUSE_GRAPHICAL_BENCHMARK=OFF -DCMAKE_DISABLE_FIND_PACKAGE_OpenGL=ON
  mkdir -p "$2/lib/pkgconfig" "$2/include/bullet"
  for lib in $cmake_targets; do
    find "$1/kq-build" -name "lib$lib.a" -exec cp {} "$2/lib/" \;
    [ -f "$2/lib/lib$lib.a" ] || { echo "windows-deps: Bullet's $lib was not built" >&2; exit 1; }
  done
  (cd "$1/src" && find . -name '*.h' -exec cp --parents {} "$2/include/bullet/" \;)
  cat >"$2/lib/pkgconfig/bullet.pc" <<EOF
prefix=$2
Name: bullet
Description: Bullet Continuous Collision Detection and Physics Library
Version: ${3%%+*}
Libs: -L\${prefix}/lib -lBulletDynamics -lBulletCollision -lLinearMath
Cflags: -I\${prefix}/include/bullet -I\${prefix}/include
EOF
}

build_libsdl2() {
  # Without the parts the program never opens: SDL's own 2D renderers, power, locale and the
  # URL opener.
  cmake_build "$1" "$2" -DSDL_SHARED=OFF -DSDL_STATIC=ON -DSDL_TEST=OFF -DSDL_TESTS=OFF \
    -DSDL_STATIC_PIC=OFF -DSDL_RENDER=OFF -DSDL_POWER=OFF -DSDL_LOCALE=OFF -DSDL_MISC=OFF
  # The program is a console executable with its own main: no SDL_main, no GUI subsystem.
  sed -i -e 's/ -Dmain=SDL_main//g' -e 's/ -mwindows//g' -e 's/ -lSDL2main//g' "$2/lib/pkgconfig/sdl2.pc"
}

build_icu() {
  local dir=$1 prefix=$2 ver=$3
  # ICU's cross build runs its own tools, built for this machine first (shared by both targets).
  # The two targets may build at once: the first makes the tools under a lock, the other waits.
  local host=$cache/host/icu-$ver
  mkdir -p "$cache/host"
  (
    flock 9
    if [ ! -f "$host/.built" ]; then
      rm -rf "$host"
      mkdir -p "$host"
      (cd "$host" && CFLAGS=-O1 CXXFLAGS=-O1 "$dir/source/configure" --disable-tests \
        --disable-samples --disable-extras --disable-layoutex >kq-configure.log 2>&1 &&
        make -j "$jobs" >kq-make.log 2>&1) || { tail -40 "$host"/kq-*.log >&2; exit 1; }
      touch "$host/.built"
    fi
  ) 9>"$host.lock" || exit 1
  mkdir -p "$dir/kq-build"
  (cd "$dir/kq-build" &&
    CC="$cc" CXX="$cxx" CFLAGS=-O2 CXXFLAGS="-O2 -std=c++17" CPPFLAGS=-DU_STATIC_IMPLEMENTATION \
    "$dir/source/configure" --host="$target" --prefix="$prefix" --libdir="$prefix/lib" \
      --with-cross-build="$host" --enable-static --disable-shared --disable-tests \
      --disable-samples --disable-extras --disable-layoutex --disable-tools \
      --with-data-packaging=static >kq-configure.log 2>&1 ||
      { tail -40 kq-configure.log >&2; exit 1; }
    # The common library and the data alone: the program reads ICU's character properties and
    # case rules, none of its formatting (i18n) or streams.
    mkdir -p lib bin
    { make -j "$jobs" -C common && make -j "$jobs" -C data && make config/icu-uc.pc; } >kq-make.log 2>&1 ||
      { tail -40 kq-make.log >&2; exit 1; }
    mkdir -p "$prefix/bin" "$prefix/lib/pkgconfig"
    { make -C common install && make -C data install; } >kq-install.log 2>&1 ||
      { tail -20 kq-install.log >&2; exit 1; }
    # The data's install leaves out its static library, which the build wrote to lib/: named
    # libsicudt.a for i686, sicudt.a (ICU's 64-bit MinGW rules drop the prefix) for x86-64.
    if [ ! -f "$prefix/lib/libsicudt.a" ]; then
      data=
      for f in lib/libsicudt.a lib/sicudt.a; do [ -f "$f" ] && { data=$f; break; }; done
      [ -n "$data" ] && cp "$data" "$prefix/lib/libsicudt.a" ||
        { echo "windows-deps: ICU's data library was not built" >&2; exit 1; }
    fi
    cp config/icu-uc.pc "$prefix/lib/pkgconfig/")
  # A static ICU's users declare it so, or its functions are looked for in DLLs; its libraries
  # carry an "s" (libsicuuc.a) that its pkg-config files leave out.
  sed -i -e 's/^Cflags:\(.*\)$/Cflags:\1 -DU_STATIC_IMPLEMENTATION/' -e 's/-licu/-lsicu/g' \
    "$prefix"/lib/pkgconfig/icu-*.pc
}

build_gmp() {
  # Debian drops the manual and patches its build files out of configure.ac and Makefile.am,
  # then regenerates; the same cut here in the generated files, with no autotools needed.
  sed -i 's| doc/Makefile||' "$1/configure"
  sed -i 's|^\(SUBDIRS = .*\) doc$|\1|' "$1/Makefile.in"
  configure_build "$1" "$2" --disable-cxx
}

build_nettle() {
  local gmp=${prefixes[-1]}
  configure_build "$1" "$2" --disable-documentation --disable-openssl --disable-fat \
    CPPFLAGS="-I$gmp/include" LDFLAGS="-L$gmp/lib"
  # GMP has no pkg-config file: its folder goes beside its name.
  sed -i "s| -lgmp| -L$gmp/lib -lgmp|g" "$2/lib/pkgconfig/hogweed.pc"
}

build_libtasn1-6() {
  configure_build "$1" "$2" --disable-doc --disable-valgrind-tests
}

build_gnutls28() {
  local p cppflags="" ldflags=""
  for p in "${prefixes[@]}"; do cppflags+=" -I$p/include"; ldflags+=" -L$p/lib"; done
  configure_build "$1" "$2" --without-p11-kit --without-idn --disable-doc --disable-manpages \
    --disable-tests --disable-tools --disable-cxx --disable-nls --disable-guile \
    --disable-libdane --without-tpm --without-tpm2 --without-zstd --without-brotli \
    --without-zlib --with-included-unistring \
    --disable-full-test-suite --disable-valgrind-tests \
    CPPFLAGS="$cppflags" LDFLAGS="$ldflags"
  # Debian's patch adds gnulib's linked hash list to gl/Makefile.am, which Debian regenerates;
  # the generated Makefile.in here lacks it, so its two sources join the library by hand.
  local f objs=()
  for f in gl_linkedhash_list gl_list; do
    [ -f "$1/gl/$f.c" ] || continue
    "$cc" -O2 -DHAVE_CONFIG_H -I"$1" -I"$1/gl" -c "$1/gl/$f.c" -o "$1/gl/kq-$f.o"
    objs+=("$1/gl/kq-$f.o")
  done
  ((${#objs[@]} == 0)) || "$target-ar" rs "$2/lib/libgnutls.a" "${objs[@]}"
  local gmp
  gmp=$(printf '%s\n' "${prefixes[@]}" | grep '/gmp-')
  sed -i "s| -lgmp| -L$gmp/lib -lgmp|g" "$2/lib/pkgconfig/gnutls.pc"
  # Its header takes every user on Windows for a user of its DLL: this build is static.
  sed -i 's/^#if !defined(GNUTLS_INTERNAL_BUILD) && defined(_WIN32)$/#if 0 \/* a static build *\//' \
    "$2/include/gnutls/gnutls.h"
}

build_ngtcp2() {
  cmake_build "$1" "$2" -DENABLE_GNUTLS=ON -DENABLE_OPENSSL=OFF -DENABLE_BORINGSSL=OFF \
    -DENABLE_PICOTLS=OFF -DENABLE_WOLFSSL=OFF -DENABLE_STATIC_LIB=ON -DENABLE_SHARED_LIB=OFF \
    -DENABLE_LIB_ONLY=ON
  sed -i 's/^Cflags:\(.*\)$/Cflags:\1 -DNGTCP2_STATICLIB/' "$2"/lib/pkgconfig/libngtcp2*.pc
  # Its static libraries are named apart from the shared ones it did not build; the crypto
  # library links after the library it extends.
  local lib
  for lib in "$2"/lib/*_static.a; do mv "$lib" "${lib%_static.a}.a"; done
  sed -i 's/-lngtcp2_crypto_gnutls/-lngtcp2_crypto_gnutls -lngtcp2/' "$2/lib/pkgconfig/libngtcp2_crypto_gnutls.pc"
}

# Each library by its Linux package, with the libraries its build needs (in link order). Not
# uriparser: Windows reads URLs with its own parser.
packages=(
  lua5.1:liblua5.1-0-dev: fmtlib:libfmt-dev: imgui:libimgui-dev: googletest:libgtest-dev:
  libsdl2:libsdl2-dev: bullet:libbullet-dev: icu:libicu-dev:
  gmp:libgmp-dev: nettle:nettle-dev:gmp libtasn1-6:libtasn1-6-dev:
  gnutls28:libgnutls28-dev:gmp,nettle,libtasn1-6 ngtcp2:libngtcp2-dev:gmp,nettle,libtasn1-6,gnutls28
)
declare -A prefix_of needs_of
order=()
for entry in "${packages[@]}"; do
  IFS=: read -r src binary needs <<<"$entry"
  read -r got ver < <(version_of "$binary")
  [ "$got" = "$src" ] || { echo "windows-deps: $binary comes from $got, not $src" >&2; exit 1; }
  prefix_of[$src]=$cache/$target/$src-${ver//:/_}
  needs_of[$src]=${needs//,/ }
  order+=("$src:$ver")
done

# build_one SOURCE VERSION: builds one library into its prefix unless it is there, over the
# prefixes of the libraries it needs (built before it is started).
only=${KQ_DEPS_ONLY:-}
build_one() {
  local src=$1 ver=$2 prefix=${prefix_of[$1]} need dir begun
  [ ! -f "$prefix/.built" ] || return 0
  [ -z "$only" ] || [[ " $only " == *" $src "* ]] || return 0
  prefixes=()
  for need in ${needs_of[$src]}; do prefixes+=("${prefix_of[$need]}"); done
  echo "windows-deps: building $src $ver for $target"
  begun=$SECONDS
  dir=$(fetch "$src" "$ver") && [ -n "$dir" ] ||
    { echo "windows-deps: apt-get source $src=$ver failed" >&2; exit 1; }
  rm -rf "$prefix"
  mkdir -p "$prefix"
  PKG_CONFIG_LIBDIR="$(pkg_config_path)" PKG_CONFIG_PATH="" "build_$src" "$dir" "$prefix" "$ver"
  flatten_pc "$prefix"
  rm -rf "$prefix/share/doc" "$prefix/share/man" "$prefix/share/info" "$prefix/bin"
  rm -rf "$work/$src"
  echo "$src $ver $target $((SECONDS - begun)) s" >"$prefix/build-time.txt"
  touch "$prefix/.built"
  cat "$prefix/build-time.txt"
}

# The libraries build at once, each line below one after another: most of a build's time is a
# configure script or a link on one core, so one at a time left the cores idle. A line waits for
# nothing of another but what its own order gives (GnuTLS needs GMP, Nettle and libtasn1).
ver_of() { local e; for e in "${order[@]}"; do [ "${e%%:*}" = "$1" ] && { echo "${e#*:}"; return; }; done; }
lines=(
  "bullet" "icu" "libsdl2" "lua5.1 fmtlib imgui googletest"
  "gmp nettle tasn1-wait gnutls28 ngtcp2"
)
pids=()
for line in "${lines[@]}"; do
  (
    tasn1=
    for src in $line; do
      if [ "$src" = gmp ]; then
        # libtasn1 builds beside GMP and Nettle; GnuTLS waits for it.
        ( build_one libtasn1-6 "$(ver_of libtasn1-6)" ) &
        tasn1=$!
      fi
      if [ "$src" = tasn1-wait ]; then wait "$tasn1" || exit 1; continue; fi
      # Not tested with || or if: inside such a test bash ignores set -e, and a build that
      # failed would go on to mark itself built.
      ( build_one "$src" "$(ver_of "$src")" )
    done
  ) &
  pids+=($!)
done
rc=0
for pid in "${pids[@]}"; do wait "$pid" || rc=1; done
[ "$rc" -eq 0 ] || { echo "windows-deps: a library failed to build for $target" >&2; exit 1; }
rmdir "$work" 2>/dev/null || true
built=()
for entry in "${order[@]}"; do
  src=${entry%%:*}
  [ -f "${prefix_of[$src]}/.built" ] && built+=("${prefix_of[$src]}")
done
printf '%s\n' "${built[@]}" >"$list"
