# Writes the CTest file of one GoogleTest executable: one CTest test per test suite, each a run
# of the executable over that suite alone (--gtest_filter=Suite.*), a long suite in shards.
# Starting a sanitizer build of a large executable costs far more than most of its tests, so a
# process per suite rather than per test; a failure's output still names the failed test, as
# GoogleTest prints it.
#
# Run as a script after the executable links:
#   cmake -D EXE=... -D NAME=... -D CTEST_FILE=... -D WORKDIR=... -D TIMEOUT=... -D SHARD=...
#         [-D GPU=ON] [-D EMULATOR=...] [-D COSTS=...] -P kq_test_suites.cmake
# EMULATOR (a cross build's, e.g. qemu-i386-static) runs the executable, both here and in CTest.
cmake_minimum_required(VERSION 3.25)

set(run "")
if(EMULATOR)
  set(run "\"${EMULATOR}\" ")
endif()
execute_process(
  COMMAND ${EMULATOR} "${EXE}" --gtest_list_tests
  WORKING_DIRECTORY "${WORKDIR}"
  TIMEOUT 120
  OUTPUT_VARIABLE listing
  RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "listing the tests of ${EXE} failed (${result}):\n${listing}")
endif()

# The listing: a suite line "Suite." (perhaps with a "# TypeParam" comment), then its tests
# indented by two spaces.
string(REPLACE ";" "\\;" listing "${listing}")
string(REPLACE "\n" ";" lines "${listing}")
set(suites)
set(suite "")
foreach(line IN LISTS lines)
  if(line MATCHES "^([^ #][^ ]*)\\.( *#.*)?$")
    set(suite "${CMAKE_MATCH_1}")
    list(APPEND suites "${suite}")
    set(count_${suite} 0)
  elseif(line MATCHES "^  [^ ]" AND NOT suite STREQUAL "")
    string(STRIP "${line}" test)
    string(REGEX REPLACE " +#.*" "" test "${test}")
    # A disabled test is not run by the suite's filter, as GoogleTest leaves it out.
    if(NOT test MATCHES "^DISABLED_")
      math(EXPR count_${suite} "${count_${suite}} + 1")
    endif()
  endif()
endforeach()

# A suite counts as skipped only when every test in it was: a skip beside a failure must not
# hide the failure.
set(skipped [==["\\[  PASSED  \\] 0 tests\\.[\r\n]+\\[  SKIPPED \\] [0-9]+ tests?, listed below:([\r\n]+\\[  SKIPPED \\] [^\r\n]*)*[\r\n]*$"]==])

# COSTS, when given, names long suites with their seconds (a line "Executable:Suite[/shard]
# seconds"); CTest starts the costliest first when it has no times of its own.
if(COSTS AND EXISTS "${COSTS}")
  file(STRINGS "${COSTS}" cost_lines REGEX "^[^#]")
  foreach(line IN LISTS cost_lines)
    if(line MATCHES "^([^ ]+) +([0-9]+)$")
      string(MAKE_C_IDENTIFIER "${CMAKE_MATCH_1}" key)
      set(cost_${key} ${CMAKE_MATCH_2})
    endif()
  endforeach()
endif()

set(script "")
foreach(suite IN LISTS suites)
  set(name "${NAME}:${suite}")
  if(suite MATCHES "^DISABLED_" OR count_${suite} EQUAL 0)
    string(APPEND script "add_test([==[${name}]==] ${run}\"${EXE}\" [==[--gtest_filter=${suite}.*]==]"
                         " --gtest_also_run_disabled_tests)\n"
                         "set_tests_properties([==[${name}]==] PROPERTIES DISABLED TRUE)\n")
    continue()
  endif()
  # A long suite runs in shards of at most SHARD tests (GoogleTest's own sharding deals them
  # out in turn), so that one suite of slow tests does not hold up the whole run.
  math(EXPR shards "(${count_${suite}} + ${SHARD} - 1) / ${SHARD}")
  math(EXPR last "${shards} - 1")
  # Each test keeps the time it had when it ran alone.
  math(EXPR timeout "${TIMEOUT} * ((${count_${suite}} + ${shards} - 1) / ${shards})")
  foreach(shard RANGE ${last})
    set(test "${name}")
    set(env "")
    if(shards GREATER 1)
      math(EXPR number "${shard} + 1")
      set(test "${name}/${number}of${shards}")
      set(env " ENVIRONMENT [==[GTEST_TOTAL_SHARDS=${shards};GTEST_SHARD_INDEX=${shard}]==]")
    endif()
    string(APPEND script "add_test([==[${test}]==] ${run}\"${EXE}\" [==[--gtest_filter=${suite}.*]==])\n"
                         "set_tests_properties([==[${test}]==] PROPERTIES"
                         " WORKING_DIRECTORY \"${WORKDIR}\" TIMEOUT ${timeout} LABELS \"${NAME}\""
                         " SKIP_REGULAR_EXPRESSION ${skipped}${env}")
    if(GPU)
      # See kq_tests: the leak check stays off for executables that drive the device.
      # A device suite runs the program, for minutes at a time: with no times on record (a
      # clean clone), CTest starts the costliest first, so these do not start last and hold up
      # the end of the run, and the suites COSTS names as the longest before the others.
      set(cost 1000)
      string(MAKE_C_IDENTIFIER "${test}" key)
      if(DEFINED cost_${key})
        math(EXPR cost "1000 + ${cost_${key}}")
      endif()
      string(APPEND script
             " ENVIRONMENT_MODIFICATION \"ASAN_OPTIONS=string_append::detect_leaks=0\" COST ${cost}")
    endif()
    string(APPEND script ")\n")
  endforeach()
endforeach()
file(WRITE "${CTEST_FILE}" "${script}")
