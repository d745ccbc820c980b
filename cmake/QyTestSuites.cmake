# One ctest entry per GoogleTest suite instead of one per test: a test
# process starts far more slowly than most tests run, so starting one per
# test made start-up the bulk of a test run. The entry runs
# `exe --gtest_filter=Suite.*`; GoogleTest's output names every failing test
# inside it. Suites with many tests are split into shards of about
# QY_SUITE_SHARD_TESTS tests (GoogleTest's own sharding) so that ctest -j
# still has pieces to spread over the cores.
#
# At configure time qy_register_test_suites(target ...) adds an include file
# that ctest reads before it runs; that file lists the suites of the
# executable again whenever the executable is newer than the last listing.

set(QY_SUITE_SCRIPT "${CMAKE_CURRENT_LIST_FILE}")
# Tests reach only servers of their own on 127.0.0.1: no proxy in between.
set(QY_TEST_NO_PROXY "http_proxy=unset:;https_proxy=unset:;no_proxy=unset:;HTTP_PROXY=unset:;HTTPS_PROXY=unset:;ALL_PROXY=unset:;all_proxy=unset:;NO_PROXY=unset:;ftp_proxy=unset:;FTP_PROXY=unset:")

function(qy_register_test_suites target)
  cmake_parse_arguments(arg "" "WORKING_DIRECTORY;DISCOVERY_TIMEOUT;SHARD_TESTS" "ENVIRONMENT" ${ARGN})
  set(ctest_file "${CMAKE_CURRENT_BINARY_DIR}/${target}_suites.cmake")
  set(include_file "${CMAKE_CURRENT_BINARY_DIR}/${target}_suites_include.cmake")
  file(GENERATE OUTPUT "${include_file}" CONTENT
"set(exe [==[$<TARGET_FILE:${target}>]==])
set(listing [==[${ctest_file}]==])
if(NOT EXISTS \"\${exe}\")
  add_test([==[${target}_NOT_BUILT]==] [==[${target}_NOT_BUILT]==])
else()
  if(NOT EXISTS \"\${listing}\" OR \"\${exe}\" IS_NEWER_THAN \"\${listing}\"
     OR [==[${QY_SUITE_SCRIPT}]==] IS_NEWER_THAN \"\${listing}\")
    include([==[${QY_SUITE_SCRIPT}]==])
    qy_write_suite_tests(EXE \"\${exe}\" OUT \"\${listing}\" LABEL [==[${target}]==]
      WORKING_DIRECTORY [==[${arg_WORKING_DIRECTORY}]==]
      DISCOVERY_TIMEOUT [==[${arg_DISCOVERY_TIMEOUT}]==]
      SHARD_TESTS [==[${arg_SHARD_TESTS}]==]
      ENVIRONMENT [==[${arg_ENVIRONMENT}]==])
  endif()
  include(\"\${listing}\")
endif()
")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${include_file}")
endfunction()

# Runs at ctest time: lists the executable's suites and writes the ctest file.
function(qy_write_suite_tests)
  cmake_parse_arguments(arg "" "EXE;OUT;LABEL;WORKING_DIRECTORY;DISCOVERY_TIMEOUT;SHARD_TESTS" "ENVIRONMENT" ${ARGN})
  execute_process(
    COMMAND "${arg_EXE}" --gtest_list_tests
    WORKING_DIRECTORY "${arg_WORKING_DIRECTORY}"
    TIMEOUT ${arg_DISCOVERY_TIMEOUT}
    OUTPUT_VARIABLE output
    RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "Listing the tests of ${arg_EXE} failed (${result}):\n${output}")
  endif()
  # Comments after names (type and value parameters) may hold any character;
  # only the names are needed.
  string(REGEX REPLACE " *#[^\n]*" "" output "${output}")
  string(REPLACE "\n" ";" lines "${output}")
  set(suites)
  foreach(line IN LISTS lines)
    if(line MATCHES "^([^ ].*)\\.$")
      set(suite "${CMAKE_MATCH_1}")
      list(APPEND suites "${suite}")
      set(count_${suite} 0)
    elseif(line MATCHES "^  [^ ]" AND DEFINED suite)
      math(EXPR count_${suite} "${count_${suite}} + 1")
    endif()
  endforeach()

  # Skipped only when every test of the entry skipped and none failed: the
  # summary then ends with the list of skipped tests.
  set(all_skipped "\\[  PASSED  \\] 0 tests\\.\n\\[  SKIPPED \\] [0-9]+ tests?, listed below:\n(\\[  SKIPPED \\] [^\n]*\n)*$")
  set(script "")
  foreach(suite IN LISTS suites)
    if(suite MATCHES "^DISABLED_" OR suite MATCHES "/DISABLED_")
      continue()
    endif()
    set(shards 1)
    if(arg_SHARD_TESTS GREATER 0)
      math(EXPR shards "(${count_${suite}} + ${arg_SHARD_TESTS} - 1) / ${arg_SHARD_TESTS}")
    endif()
    if(shards LESS_EQUAL 1)
      set(names "${suite}")
    else()
      set(names)
      math(EXPR last "${shards} - 1")
      foreach(i RANGE ${last})
        list(APPEND names "${suite}#${i}")
      endforeach()
    endif()
    set(i 0)
    foreach(name IN LISTS names)
      set(env ${arg_ENVIRONMENT})
      if(shards GREATER 1)
        list(APPEND env "GTEST_TOTAL_SHARDS=${shards}" "GTEST_SHARD_INDEX=${i}")
      endif()
      string(APPEND script
        "add_test([==[${name}]==] [==[${arg_EXE}]==] [==[--gtest_filter=${suite}.*]==])\n"
        "set_tests_properties([==[${name}]==] PROPERTIES"
        " WORKING_DIRECTORY [==[${arg_WORKING_DIRECTORY}]==]"
        " ENVIRONMENT [==[${env}]==]"
        " ENVIRONMENT_MODIFICATION [==[${QY_TEST_NO_PROXY}]==]"
        " LABELS [==[${arg_LABEL}]==]"
        " SKIP_REGULAR_EXPRESSION [==[${all_skipped}]==])\n")
      math(EXPR i "${i} + 1")
    endforeach()
  endforeach()
  file(WRITE "${arg_OUT}" "${script}")
endfunction()
