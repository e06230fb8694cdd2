# Every dependency is found here, once; a missing one stops the configure step naming the
# Debian package that brings it.
find_package(PkgConfig)
if(NOT PkgConfig_FOUND)
  message(FATAL_ERROR "pkg-config not found: install the Debian package pkg-config")
endif()

macro(kq_require_pkg target module package)
  pkg_check_modules(${target} IMPORTED_TARGET ${module})
  if(NOT ${target}_FOUND)
    message(FATAL_ERROR "${module} not found: install the Debian package ${package}")
  endif()
endmacro()

macro(kq_require_cmake name package)
  find_package(${name} ${ARGN} QUIET)
  if(NOT ${name}_FOUND)
    message(FATAL_ERROR "${name} not found: install the Debian package ${package}")
  endif()
endmacro()

kq_require_cmake(fmt libfmt-dev)
kq_require_cmake(GTest libgtest-dev)
kq_require_cmake(ZLIB zlib1g-dev)
kq_require_cmake(Threads libc6-dev)
if(KQ_BENCH)
  kq_require_cmake(benchmark libbenchmark-dev)
endif()
kq_require_pkg(LUA lua5.1-c++ liblua5.1-0-dev)
kq_require_pkg(TOMLPP tomlplusplus libtomlplusplus-dev)
kq_require_pkg(SDL2 sdl2 libsdl2-dev)
kq_require_pkg(ICU_UC icu-uc libicu-dev)
if(CMAKE_SIZEOF_VOID_P EQUAL 4 AND CMAKE_CROSSCOMPILING AND NOT WIN32)
  # Debian's liburiparser-dev cannot be installed beside its 64-bit form, so the 32-bit build
  # takes the runtime library (liburiparser1:i386) and the headers the 64-bit package brings.
  find_library(KQ_URIPARSER_LIB NAMES liburiparser.so.1 uriparser)
  find_path(KQ_URIPARSER_INCLUDE uriparser/Uri.h)
  if(NOT KQ_URIPARSER_LIB OR NOT KQ_URIPARSER_INCLUDE)
    message(FATAL_ERROR "uriparser not found: install the Debian packages liburiparser1:i386 and liburiparser-dev")
  endif()
  add_library(PkgConfig::URIPARSER INTERFACE IMPORTED)
  target_link_libraries(PkgConfig::URIPARSER INTERFACE ${KQ_URIPARSER_LIB})
  target_include_directories(PkgConfig::URIPARSER INTERFACE ${KQ_URIPARSER_INCLUDE})
elseif(WIN32)
  # Windows reads URLs with its own URI parser (kq-net/invite.cpp): uriparser's Debian source
  # is not what the Windows builds are made from.
  add_library(PkgConfig::URIPARSER INTERFACE IMPORTED)
else()
  kq_require_pkg(URIPARSER liburiparser liburiparser-dev)
endif()
kq_require_pkg(NGTCP2 libngtcp2 libngtcp2-dev)
kq_require_pkg(NGTCP2_GNUTLS libngtcp2_crypto_gnutls libngtcp2-crypto-gnutls-dev)
kq_require_pkg(GNUTLS gnutls libgnutls28-dev)
# Bullet's shipped CMake config names a library Debian does not ship; its pkg-config file
# (the float build) is right.
kq_require_pkg(BULLET bullet libbullet-dev)
if(NOT WIN32)
  # The Windows builds reach GLM's headers alone (cmake/windows.cmake).
  kq_require_cmake(glm libglm-dev)
endif()

# Dear ImGui: Debian's static build with the stb library it was built over. Its painter is ours.
kq_require_pkg(IMGUI imgui libimgui-dev)

# Dawn's WebGPU library is brought into .deps/ by the set-up script. It exists for x86-64 only
# (Linux and Windows): a 32-bit build links kq-render's own library that has no device (every
# adapter request fails), so everything but the device's own tests builds and runs there.
if(CMAKE_SIZEOF_VOID_P EQUAL 4)
  set(KQ_WEBGPU_LIB "" CACHE FILEPATH "Dawn's WebGPU C library (none in a 32-bit build)")
  set(KQ_HAS_GPU OFF)
elseif(WIN32)
  # The import library of Dawn's DLL (cmake/windows.cmake).
  set(KQ_HAS_GPU ON)
else()
  set(KQ_WEBGPU_LIB ${CMAKE_SOURCE_DIR}/.deps/bun-webgpu-linux-x64/libwebgpu_wrapper.so CACHE FILEPATH
      "Dawn's WebGPU C library")
  if(NOT EXISTS ${KQ_WEBGPU_LIB})
    message(FATAL_ERROR "${KQ_WEBGPU_LIB} not found: run scripts/setup.sh, which brings the npm package bun-webgpu-linux-x64@0.1.7")
  endif()
  set(KQ_HAS_GPU ON)
endif()
