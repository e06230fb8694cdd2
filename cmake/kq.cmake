# Shared flags and the helpers every library folder uses.
set(KQ_TEST_SUITES_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/kq_test_suites.cmake)
set(KQ_WARNINGS -Wall -Wextra -ffp-contract=off -fno-fast-math)
if(KQ_SANITIZE)
  # UBSan without its null and alignment checks: they sit on every dereference and their
  # records (each of which GCC's AddressSanitizer also pads and registers as a global) made up
  # most of every object and of each test process's start-up; a null dereference still stops
  # under AddressSanitizer, and x86 loads need no alignment. The checks of numbers (shifts,
  # overflow, division, bounds, enums) stay.
  set(KQ_SAN_FLAGS -fsanitize=address,undefined -fno-sanitize=null,alignment
                   -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
  add_compile_options(${KQ_SAN_FLAGS})
  add_link_options(${KQ_SAN_FLAGS})
  # Line tables only, whatever the build type: a sanitizer report still gives file and line for
  # every frame, and objects and test executables are far smaller and quicker to link.
  add_compile_options(-g1)
  # Compressed debug sections, in objects and executables: a third less on the disk.
  add_compile_options(-gz)
  add_link_options(-gz)
endif()
add_compile_options(${KQ_WARNINGS})
# A 32-bit Linux build takes the 64-bit file calls: without them a file over 2 GiB does not
# open and an offset past it wraps. (Windows has its own 64-bit calls.)
if(CMAKE_SIZEOF_VOID_P EQUAL 4 AND NOT WIN32)
  add_compile_definitions(_FILE_OFFSET_BITS=64)
endif()

# Thin static libraries: each names its objects where they lie instead of holding a second copy
# of them (a gigabyte in a sanitizer tree). Nothing installs them; only the linker reads them.
foreach(lang C CXX)
  set(CMAKE_${lang}_ARCHIVE_CREATE "<CMAKE_AR> qcT <TARGET> <LINK_FLAGS> <OBJECTS>")
  set(CMAKE_${lang}_ARCHIVE_APPEND "<CMAKE_AR> qT <TARGET> <LINK_FLAGS> <OBJECTS>")
endforeach()

# LLVM's linker where the toolchain takes it: a sanitizer build's test executable weighs over a
# gigabyte, which GNU ld takes minutes to write and lld seconds. The Windows cross-build keeps
# GNU ld (its drivers do not take lld's MinGW form).
if(NOT WIN32)
  include(CheckLinkerFlag)
  check_linker_flag(CXX -fuse-ld=lld KQ_HAS_LLD)
  if(KQ_HAS_LLD)
    add_link_options(-fuse-ld=lld)
  endif()
endif()

# A switch for the trees that are built whole and thrown away (the test and cross-build trees;
# scripts/setup.sh --pch sets it): most of a file's compile is reading and instantiating the
# same headers, so each target precompiles the standard library's common headers and the heavy
# project headers its folder names (KQ_PCH_PROJECT, set before the target is made) once, and
# every source of the target starts from them. The program's own tree leaves it off: there a
# source compiles with exactly the headers it includes, which keeps those lists honest.
option(KQ_PCH "Precompile the common headers of each target" OFF)
set(KQ_PCH_HEADERS <algorithm> <array> <cmath> <cstdint> <expected> <functional> <map> <memory>
    <optional> <set> <span> <string> <string_view> <unordered_map> <unordered_set> <utility>
    <variant> <vector>)

# _kq_pch(NAME): the target's precompiled headers. The first target of a folder (its library)
# makes them and the folder's other targets (its test builders, tests and benchmarks) start from
# that one copy: each copy of the game's weighs some 600 MB, and four of them in each of five
# trees filled the disk of a machine that had a few gigabytes left. The tests read GoogleTest's
# header, and the benchmarks Google Benchmark's, from their own includes.
function(_kq_pch name)
  if(NOT KQ_PCH)
    return()
  endif()
  get_directory_property(host KQ_PCH_HOST)
  if(host)
    target_precompile_headers(${name} REUSE_FROM ${host})
    return()
  endif()
  set(project_headers)
  foreach(header IN LISTS KQ_PCH_PROJECT)
    list(APPEND project_headers ${CMAKE_SOURCE_DIR}/${header})
  endforeach()
  target_precompile_headers(${name} PRIVATE ${KQ_PCH_HEADERS} ${project_headers})
  set_directory_properties(PROPERTIES KQ_PCH_HOST ${name})
endfunction()

# A second switch for those trees (scripts/setup.sh --unity): the sources of a target are
# compiled a few at a time, each batch as one unit, so the headers they share are read and
# instantiated once a batch instead of once a file. A batch holds files of one folder only. A
# file that cannot share a unit (it defines, in its own file, a name another file of its folder
# defines too, or it names a namespace that another file's headers make ambiguous) is listed in
# cmake/unity-alone.txt and compiles as itself.
option(KQ_UNITY "Compile each target's sources in batches of one folder" OFF)
set(KQ_UNITY_BATCH 8)
if(KQ_UNITY)
  file(STRINGS ${CMAKE_CURRENT_LIST_DIR}/unity-alone.txt _kq_unity_alone REGEX "^[^#]")
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
    ${CMAKE_CURRENT_LIST_DIR}/unity-alone.txt)
endif()

# _kq_unity(NAME SOURCE ...): the target's batches, at most KQ_UNITY_BATCH files of one folder
# each, in the order given.
function(_kq_unity name)
  if(NOT KQ_UNITY)
    return()
  endif()
  set_target_properties(${name} PROPERTIES UNITY_BUILD ON UNITY_BUILD_MODE GROUP)
  # A batch is named by its folder and its place there, so a file added to or left out of one
  # folder changes no other folder's batches.
  set(folder "")
  set(count 0)
  set(batch 0)
  foreach(src IN LISTS ARGN)
    file(RELATIVE_PATH rel ${CMAKE_SOURCE_DIR} ${src})
    if(rel IN_LIST _kq_unity_alone)
      set_source_files_properties(${src} TARGET_DIRECTORY ${name}
        PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
      continue()
    endif()
    get_filename_component(dir ${rel} DIRECTORY)
    if(NOT dir STREQUAL folder)
      set(folder ${dir})
      set(count 0)
      set(batch 0)
    elseif(count EQUAL KQ_UNITY_BATCH)
      set(count 0)
      math(EXPR batch "${batch} + 1")
    endif()
    math(EXPR count "${count} + 1")
    string(MAKE_C_IDENTIFIER "${dir}" key)
    set_source_files_properties(${src} TARGET_DIRECTORY ${name}
      PROPERTIES UNITY_GROUP "${key}_${batch}")
  endforeach()
endfunction()

# A static library of the given sources, included from the repository root.
function(_kq_static_library name srcs deps)
  add_library(${name} STATIC ${srcs})
  target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${deps})
  _kq_pch(${name})
  _kq_unity(${name} ${srcs})
endfunction()

# kq_library(NAME [DEPS ...]): a static library from every source below the folder, except
# tests/, bench/, fuzz/ and testing/ (the shared test builders get their own target).
function(kq_library name)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  # Matched below the folder only: the folders above it may have any name.
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS RELATIVE ${CMAKE_CURRENT_SOURCE_DIR}
    ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  list(FILTER srcs EXCLUDE REGEX "(^|/)(tests|bench|fuzz|testing|tools)/")
  list(FILTER srcs EXCLUDE REGEX "^main\\.cpp$")
  list(TRANSFORM srcs PREPEND ${CMAKE_CURRENT_SOURCE_DIR}/)
  if(srcs)
    _kq_static_library(${name} "${srcs}" "${ARG_DEPS}")
  endif()
endfunction()

# kq_testing(NAME [DEPS ...]): the library of test builders in testing/, shared by the tests of
# this library and of the libraries above it.
function(kq_testing name)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/testing/*.cpp)
  if(srcs)
    _kq_static_library(${name} "${srcs}" "${ARG_DEPS}")
  endif()
endfunction()

# kq_tests(NAME [DRIVES_GPU] [DIR folder] [EXCLUDE folder ...] [DEPS ...]): one GoogleTest
# executable from every source in DIR (tests/ by default), leaving out its EXCLUDE subfolders
# (another executable's). DRIVES_GPU turns the exit-time leak check off for that executable:
# LeakSanitizer's stop-the-world tracer crashes now and then on the software GL driver's
# (llvmpipe) worker threads, failing tests that passed. AddressSanitizer and UBSan still run, and
# the tests that need no device go in an executable of their own that keeps the leak check.
function(kq_tests name)
  cmake_parse_arguments(ARG "DRIVES_GPU" "DIR" "EXCLUDE;DEPS" ${ARGN})
  if(NOT ARG_DIR)
    set(ARG_DIR tests)
  endif()
  # A build with no GPU library (32-bit x86) has no device to drive; the device tests' launches
  # (an X server, the program's window) are Linux's.
  if(ARG_DRIVES_GPU AND (NOT KQ_HAS_GPU OR WIN32))
    return()
  endif()
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${ARG_DIR}/*.cpp)
  foreach(sub IN LISTS ARG_EXCLUDE)
    list(FILTER srcs EXCLUDE REGEX "^${CMAKE_CURRENT_SOURCE_DIR}/${ARG_DIR}/${sub}/")
  endforeach()
  # The tests that drive POSIX processes, descriptors or an X server have no Windows form
  # (cmake/windows.cmake lists them).
  foreach(file IN LISTS KQ_POSIX_ONLY_TESTS)
    list(REMOVE_ITEM srcs ${CMAKE_SOURCE_DIR}/${file})
  endforeach()
  if(NOT srcs)
    return()
  endif()
  add_executable(${name} ${srcs})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} GTest::gmock GTest::gtest_main)
  _kq_pch(${name})
  _kq_unity(${name} ${srcs})
  # A test executable starts once per suite. Linked at a fixed address, it maps the sanitizers'
  # data (tens of megabytes of pointers) as the file holds it, where a position-independent one
  # relocates all of it at every start; and it loads only the shared libraries its tests call.
  if(NOT WIN32)
    target_link_options(${name} PRIVATE -no-pie -Wl,--as-needed)
  endif()
  # A cross build with nothing to run its executables on only links them.
  if(CMAKE_CROSSCOMPILING AND NOT CMAKE_CROSSCOMPILING_EMULATOR)
    return()
  endif()
  # One CTest test per test suite, listed once the executable links (see kq_test_suites.cmake).
  set(suites_file ${CMAKE_CURRENT_BINARY_DIR}/${name}_suites.cmake)
  set(gpu OFF)
  # The limit only ends a test that hangs. A device test runs the whole program, often two
  # copies at once, on the software driver, and the window tests among the others run it under
  # Xvfb: on a loaded machine one such test can take many minutes without anything being wrong
  # (the faction reporter's two launches took over 1,800 s beside a load of 25 to 125, the
  # co-op window test over 300 s beside a full build).
  set(timeout 3600)
  if(ARG_DRIVES_GPU)
    set(gpu ON)
  endif()
  add_custom_command(TARGET ${name} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -D EXE=$<TARGET_FILE:${name}> -D NAME=${name}
            -D CTEST_FILE=${suites_file} -D WORKDIR=${CMAKE_CURRENT_BINARY_DIR} -D TIMEOUT=${timeout} -D SHARD=4
            -D GPU=${gpu} "-D EMULATOR=${CMAKE_CROSSCOMPILING_EMULATOR}"
            -D COSTS=${CMAKE_SOURCE_DIR}/scripts/device-costs.txt -P ${KQ_TEST_SUITES_SCRIPT}
    BYPRODUCTS ${suites_file}
    VERBATIM)
  set(include_file ${CMAKE_CURRENT_BINARY_DIR}/${name}_include.cmake)
  file(WRITE ${include_file}
    "if(EXISTS \"${suites_file}\")\n"
    "  include(\"${suites_file}\")\n"
    "else()\n"
    "  add_test(${name}_NOT_BUILT ${name}_NOT_BUILT)\n"
    "endif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${include_file})
endfunction()

# kq_benches(NAME [DEPS ...]): one Google Benchmark executable from every source in bench/.
function(kq_benches name)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  if(NOT KQ_BENCH)
    return()
  endif()
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/bench/*.cpp)
  if(NOT srcs)
    return()
  endif()
  add_executable(${name} ${srcs})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} benchmark::benchmark_main)
  _kq_pch(${name})
  _kq_unity(${name} ${srcs})
endfunction()
