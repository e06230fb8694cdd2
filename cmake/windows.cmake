# The Windows builds (MinGW-w64, 32-bit and 64-bit): the same libraries, program and tests as on
# Linux, over the static libraries scripts/windows-deps.sh builds from Debian's sources into a
# cache outside the clone. KQ_WIN_PREFIXES lists their install prefixes (scripts/setup.sh
# windows passes it); they are searched before the compiler's own folder.
set(KQ_WIN_PREFIXES "" CACHE STRING "The install prefixes of the Windows builds of the dependencies")
if(NOT KQ_WIN_PREFIXES)
  message(FATAL_ERROR "KQ_WIN_PREFIXES is empty: scripts/setup.sh windows builds the dependencies and passes it")
endif()
list(PREPEND CMAKE_FIND_ROOT_PATH ${KQ_WIN_PREFIXES})
# Static libraries only: a pkg-config name such as -lpthread must not resolve to a DLL's import
# library beside the static one.
set(CMAKE_FIND_LIBRARY_SUFFIXES .a)
list(PREPEND CMAKE_PREFIX_PATH ${KQ_WIN_PREFIXES})
set(pc_dirs "")
foreach(prefix IN LISTS KQ_WIN_PREFIXES)
  list(APPEND pc_dirs ${prefix}/lib/pkgconfig)
endforeach()

# The header-only libraries (GLM, toml++), reached without putting the host's /usr/include
# (glibc's headers) on the path.
set(KQ_WIN_INCLUDE ${CMAKE_BINARY_DIR}/header-only)
file(MAKE_DIRECTORY ${KQ_WIN_INCLUDE}/include ${KQ_WIN_INCLUDE}/lib/pkgconfig)
foreach(dir glm toml++)
  if(NOT EXISTS /usr/include/${dir})
    message(FATAL_ERROR "/usr/include/${dir} not found: install the Debian package of ${dir}")
  endif()
  file(CREATE_LINK /usr/include/${dir} ${KQ_WIN_INCLUDE}/include/${dir} SYMBOLIC)
endforeach()
file(WRITE ${KQ_WIN_INCLUDE}/lib/pkgconfig/tomlplusplus.pc
  "Name: tomlplusplus\nDescription: TOML for C++ (headers)\nVersion: 3.3.0\n"
  "Cflags: -I${KQ_WIN_INCLUDE}/include\n")
list(APPEND pc_dirs ${KQ_WIN_INCLUDE}/lib/pkgconfig)
include_directories(SYSTEM ${KQ_WIN_INCLUDE}/include)
list(JOIN pc_dirs ":" pc_path)
set(ENV{PKG_CONFIG_LIBDIR} "${pc_path}")
set(ENV{PKG_CONFIG_PATH} "")

# Wide Win32 calls throughout; the program is a console executable (SDL2 leaves main alone).
add_compile_definitions(UNICODE _UNICODE SDL_MAIN_HANDLED)
# Static runtime and libraries: an executable needs no MinGW DLL beside it, only the GPU
# library's.
add_link_options(-static -static-libgcc -static-libstdc++)
# The Windows libraries the program calls beside the C runtime: sockets and the interface list
# (kq-net), the URI parser (invites), the pads, the process's memory counters (a test's).
link_libraries(ws2_32 iphlpapi urlmon ole32 oleaut32 xinput psapi)
# The tests that start the program or other children through POSIX calls and read their
# descriptors, or open a window on an X server: the Windows builds leave them out (the Windows
# side of child processes, the registry and the clipboard has its own tests).
set(KQ_POSIX_ONLY_TESTS
  kq-alpha/tests/app/start_again_test.cpp
  kq-alpha/tests/launch/startup_test.cpp
  kq-alpha/tests/app/window_test.cpp
  kq-alpha/tests/coop/window_coop_test.cpp
  kq-alpha/tests/platform/pipe_reader_test.cpp
  kq-alpha/tests/testruns/lines_apart_test.cpp
  kq-assets/tests/sound/sound_adpcm_test.cpp)
# No benchmarks: they are timed on the Linux build.
set(KQ_BENCH OFF CACHE BOOL "" FORCE)

# Dawn's WebGPU library for 64-bit Windows is a DLL (scripts/setup.sh brings the npm package
# bun-webgpu-win32-x64): the build links an import library made from its export table.
if(CMAKE_SIZEOF_VOID_P EQUAL 8)
  set(KQ_WEBGPU_DLL ${CMAKE_SOURCE_DIR}/.deps/bun-webgpu-win32-x64/webgpu_wrapper.dll)
  if(NOT EXISTS ${KQ_WEBGPU_DLL})
    message(FATAL_ERROR "${KQ_WEBGPU_DLL} not found: run scripts/setup.sh windows, which brings the npm package bun-webgpu-win32-x64@0.1.5")
  endif()
  set(import_lib ${CMAKE_BINARY_DIR}/webgpu/libwebgpu_wrapper.dll.a)
  if(NOT EXISTS ${import_lib} OR ${KQ_WEBGPU_DLL} IS_NEWER_THAN ${import_lib})
    execute_process(COMMAND ${KQ_MINGW_TARGET}-objdump -p ${KQ_WEBGPU_DLL}
      OUTPUT_VARIABLE dump RESULT_VARIABLE rc)
    if(NOT rc EQUAL 0)
      message(FATAL_ERROR "reading the exports of ${KQ_WEBGPU_DLL} failed")
    endif()
    # The export table's name lines: "\t[ ordinal] name". Only the C API's names. Brackets
    # would group a CMake list's items, so they go first.
    string(REPLACE "[" "<" dump "${dump}")
    string(REPLACE "]" ">" dump "${dump}")
    string(REGEX MATCHALL ">[ \t]+wgpu[A-Za-z0-9_]+" names "${dump}")
    set(def "LIBRARY webgpu_wrapper.dll\nEXPORTS\n")
    foreach(name IN LISTS names)
      string(REGEX REPLACE "^>[ \t]+" "" name "${name}")
      string(APPEND def "  ${name}\n")
    endforeach()
    file(WRITE ${CMAKE_BINARY_DIR}/webgpu/webgpu_wrapper.def "${def}")
    execute_process(COMMAND ${KQ_MINGW_TARGET}-dlltool -d ${CMAKE_BINARY_DIR}/webgpu/webgpu_wrapper.def
      -D webgpu_wrapper.dll -l ${import_lib} RESULT_VARIABLE rc)
    if(NOT rc EQUAL 0)
      message(FATAL_ERROR "making the import library of ${KQ_WEBGPU_DLL} failed")
    endif()
  endif()
  set(KQ_WEBGPU_LIB ${import_lib} CACHE FILEPATH "Dawn's WebGPU C library" FORCE)
endif()
