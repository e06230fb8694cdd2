# The Windows cross-build (32-bit MinGW-w64): what compiles and links for Windows with Debian's
# packages alone. kq-core whole; kq-assets' readers, less the ActionScript text conversions that
# need ICU; the Windows side of the shell's platform layer (registry, clipboard, pads), the
# install search and the program's file writing, linked into test executables with GoogleTest
# built from Debian's sources. Nothing here runs: this machine cannot execute Windows programs.
# ICU, SDL2, Bullet, Lua, Dawn and ngtcp2 have no Windows build in Debian; what needs them is
# left out (see the README).
set(KQ_WIN_INCLUDE ${CMAKE_BINARY_DIR}/header-only)
# The header-only libraries, reached without putting the host's /usr/include (glibc's headers)
# on the path.
file(MAKE_DIRECTORY ${KQ_WIN_INCLUDE})
foreach(dir fmt glm toml++)
  if(NOT EXISTS /usr/include/${dir})
    message(FATAL_ERROR "/usr/include/${dir} not found: install the Debian package of ${dir}")
  endif()
  file(CREATE_LINK /usr/include/${dir} ${KQ_WIN_INCLUDE}/${dir} SYMBOLIC)
endforeach()

find_package(ZLIB)
if(NOT ZLIB_FOUND)
  message(FATAL_ERROR "zlib for Windows not found: install the Debian package libz-mingw-w64-dev")
endif()
find_package(Threads REQUIRED)

set(KQ_WIN_FLAGS ${KQ_WARNINGS} -DFMT_HEADER_ONLY -DUNICODE -D_UNICODE)
# Static runtime: the executables need none of MinGW's DLLs beside them.
set(KQ_WIN_LINK -static -static-libgcc -static-libstdc++)

function(kq_win_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR} ${KQ_WIN_INCLUDE})
  target_compile_options(${name} PUBLIC ${KQ_WIN_FLAGS})
  target_link_libraries(${name} PUBLIC ${ARG_DEPS})
endfunction()

function(kq_win_sources out dir)
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${dir}/*.cpp)
  list(FILTER srcs EXCLUDE REGEX "/(tests|bench|fuzz|testing)/")
  set(${out} ${srcs} PARENT_SCOPE)
endfunction()

kq_win_sources(core_srcs kq-core)
kq_win_library(kq-core SOURCES ${core_srcs} DEPS Threads::Threads)

kq_win_sources(asset_srcs kq-assets)
list(FILTER asset_srcs EXCLUDE REGEX "/flash/avm1/(convert|globals/string)\\.cpp$")
kq_win_library(kq-assets SOURCES ${asset_srcs} DEPS kq-core ZLIB::ZLIB)

kq_win_library(kq-platform
  SOURCES ${CMAKE_SOURCE_DIR}/kq-alpha/platform/win32_calls.cpp
          ${CMAKE_SOURCE_DIR}/kq-alpha/platform/wide_text.cpp
          ${CMAKE_SOURCE_DIR}/kq-alpha/platform/pad_reading.cpp
          ${CMAKE_SOURCE_DIR}/kq-alpha/platform/system_platform.cpp
          ${CMAKE_SOURCE_DIR}/kq-engine/asset/install.cpp
          ${CMAKE_SOURCE_DIR}/kq-alpha/app/files.cpp
  DEPS kq-core)

# GoogleTest from the sources Debian ships with libgtest-dev.
if(NOT EXISTS /usr/src/googletest/CMakeLists.txt)
  message(FATAL_ERROR "/usr/src/googletest not found: install the Debian package googletest")
endif()
set(gtest_disable_pthreads OFF CACHE BOOL "" FORCE)
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)

function(kq_win_tests name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} GTest::gmock GTest::gtest_main)
  target_link_options(${name} PRIVATE ${KQ_WIN_LINK})
endfunction()

file(GLOB_RECURSE core_tests CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/kq-core/tests/*.cpp)
kq_win_tests(kq-core-tests SOURCES ${core_tests} DEPS kq-core)
file(GLOB_RECURSE platform_tests CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/kq-alpha/tests/platform/*.cpp)
kq_win_tests(kq-platform-tests SOURCES ${platform_tests} DEPS kq-platform)
target_link_libraries(kq-platform-tests PRIVATE xinput)
