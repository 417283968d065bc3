# The kinds of target that the project is made of.

enable_testing()
include(GoogleTest)

# korvane_layer(<name> SOURCES <file>... [USES <target>...] [TESTS <file>...] [TESTS_USE <target>...])
#
# One layer: a static library, and a test program <name>_test for the tests beside its sources.
function(korvane_layer name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "SOURCES;USES;TESTS;TESTS_USE")
  add_library(${name} STATIC ${arg_SOURCES})
  target_link_libraries(${name} PUBLIC ${arg_USES})
  if(arg_TESTS)
    korvane_test(${name}_test SOURCES ${arg_TESTS} USES ${name} ${arg_TESTS_USE})
  endif()
endfunction()

# korvane_test(<name> SOURCES <file>... USES <target>...)
#
# A test program. CTest runs each of its cases in a process of its own.
function(korvane_test name)
  if(KORVANE_FUZZ)
    return()
  endif()
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "SOURCES;USES")
  add_executable(${name} ${arg_SOURCES})
  target_link_libraries(${name} PRIVATE ${arg_USES} testing GTest::gmock_main)
  # Full debug information and optimisation would double the time that tests take to compile.
  target_compile_options(${name} PRIVATE -O1 -g1)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/test)
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60 NO_PRETTY_VALUES
                       PROPERTIES TIMEOUT 120 LABELS ${name})
endfunction()

# korvane_fuzzer(<name> USES <target>...)
#
# A libFuzzer program <name>_fuzzer. Its test starts from the inputs in corpus/<name> and runs briefly.
function(korvane_fuzzer name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "USES")
  add_executable(${name}_fuzzer ${name}_fuzzer.cc)
  target_link_libraries(${name}_fuzzer PRIVATE ${arg_USES})
  target_link_options(${name}_fuzzer PRIVATE -fsanitize=fuzzer)
  set(found ${CMAKE_CURRENT_BINARY_DIR}/corpus/${name})
  file(MAKE_DIRECTORY ${found})
  add_test(NAME ${name}_fuzzer COMMAND ${name}_fuzzer -max_total_time=10 -timeout=20
           -close_fd_mask=1 ${found} ${CMAKE_CURRENT_SOURCE_DIR}/corpus/${name})
endfunction()
