# The fuzz build (KQ_FUZZ=ON, clang with libFuzzer): every library is compiled with coverage
# counters and both sanitizers, and each library that reads outside input adds its fuzz/ folder
# through kq_fuzzers. Only the target kq-fuzzers (the fuzz executables and their seeds) is built
# there; its tests carry the label "fuzz".
option(KQ_FUZZ "Build the libFuzzer targets (clang only)" OFF)
set(KQ_FUZZ_SECONDS 5 CACHE STRING "Seconds each fuzz target runs under CTest")
set(KQ_FUZZ_TIMEOUT 30 CACHE STRING "Seconds one input may run before it counts as a hang")
set(KQ_FUZZ_RSS_MB 2048 CACHE STRING "Resident memory above which a fuzz run counts as a finding")
set(KQ_FUZZ_MALLOC_MB 256 CACHE STRING "Single allocation above which a fuzz run counts as a finding")

if(KQ_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "KQ_FUZZ needs clang (libFuzzer): configure with -DCMAKE_CXX_COMPILER=clang++-16")
  endif()
  if(KQ_SANITIZE)
    message(FATAL_ERROR "KQ_FUZZ brings its own sanitizers: configure it with KQ_SANITIZE=OFF")
  endif()
  set(KQ_FUZZ_SAN -fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
  add_compile_options(-fsanitize=fuzzer-no-link ${KQ_FUZZ_SAN} -O1 -gline-tables-only)
  add_link_options(${KQ_FUZZ_SAN})
  # GCC 12's <expected> is guarded by a concepts level that clang 16 supports but does not
  # announce.
  add_compile_options(-D__cpp_concepts=202002L -Wno-macro-redefined)
  add_custom_target(kq-fuzzers)
  # The sanitizers name the frames of a finding through this program; they do not find it
  # through Debian's link by themselves.
  find_program(KQ_FUZZ_SYMBOLIZER NAMES llvm-symbolizer-16 llvm-symbolizer llvm-symbolizer-14)
  set(KQ_FUZZ_ENV "")
  if(KQ_FUZZ_SYMBOLIZER)
    file(REAL_PATH ${KQ_FUZZ_SYMBOLIZER} symbolizer)
    set(KQ_FUZZ_ENV ASAN_SYMBOLIZER_PATH=${symbolizer})
  endif()
endif()

# kq_fuzzers(LIB [DEPS ...]): each fuzz/<format>.cpp of this folder (with LLVMFuzzerTestOneInput)
# becomes the executable fuzz-<format>; fuzz/seeds.cpp becomes <LIB>-fuzz-seeds, whose main writes
# one folder of small valid inputs per format (fuzz-seeds/<format>/) at build time, from the test
# builders. A fuzz/<format>.dict beside a target is its dictionary. Each target is a CTest test
# (label "fuzz") that runs KQ_FUZZ_SECONDS over the seeds, growing fuzz-corpus/<format>/;
# an input that fails is kept in fuzz-findings/<format>/.
function(kq_fuzzers lib)
  if(NOT KQ_FUZZ)
    return()
  endif()
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  set(dir ${CMAKE_CURRENT_SOURCE_DIR}/fuzz)
  file(GLOB srcs CONFIGURE_DEPENDS ${dir}/*.cpp)
  list(FILTER srcs EXCLUDE REGEX "/seeds\\.cpp$")
  set(seeds_dir ${CMAKE_BINARY_DIR}/fuzz-seeds)
  set(stamp ${CMAKE_CURRENT_BINARY_DIR}/${lib}-fuzz-seeds.stamp)
  if(EXISTS ${dir}/seeds.cpp)
    add_executable(${lib}-fuzz-seeds ${dir}/seeds.cpp)
    target_link_libraries(${lib}-fuzz-seeds PRIVATE ${ARG_DEPS})
    add_custom_command(OUTPUT ${stamp}
      COMMAND ${lib}-fuzz-seeds ${seeds_dir}
      COMMAND ${CMAKE_COMMAND} -E touch ${stamp}
      DEPENDS ${lib}-fuzz-seeds
      COMMENT "Writing the fuzz seeds of ${lib}")
    add_custom_target(${lib}-fuzz-seeds-written DEPENDS ${stamp})
    add_dependencies(kq-fuzzers ${lib}-fuzz-seeds-written)
  endif()
  foreach(src IN LISTS srcs)
    get_filename_component(format ${src} NAME_WE)
    set(target fuzz-${format})
    add_executable(${target} ${src})
    target_link_libraries(${target} PRIVATE ${ARG_DEPS})
    target_link_options(${target} PRIVATE -fsanitize=fuzzer)
    add_dependencies(kq-fuzzers ${target})
    set(corpus ${CMAKE_BINARY_DIR}/fuzz-corpus/${format})
    set(findings ${CMAKE_BINARY_DIR}/fuzz-findings/${format})
    file(MAKE_DIRECTORY ${corpus} ${seeds_dir}/${format} ${findings})
    # A hang (an input that runs KQ_FUZZ_TIMEOUT seconds, loose enough for a busy machine) and a
    # runaway allocation count as findings.
    set(args -max_total_time=${KQ_FUZZ_SECONDS} -timeout=${KQ_FUZZ_TIMEOUT}
      -rss_limit_mb=${KQ_FUZZ_RSS_MB} -malloc_limit_mb=${KQ_FUZZ_MALLOC_MB} -print_final_stats=1
      -artifact_prefix=${findings}/)
    if(EXISTS ${dir}/${format}.dict)
      list(APPEND args -dict=${dir}/${format}.dict)
    endif()
    add_test(NAME fuzz-${format} COMMAND ${target} ${args} ${corpus} ${seeds_dir}/${format})
    set_tests_properties(fuzz-${format} PROPERTIES LABELS fuzz TIMEOUT 120
      ENVIRONMENT "${KQ_FUZZ_ENV}")
  endforeach()
endfunction()
