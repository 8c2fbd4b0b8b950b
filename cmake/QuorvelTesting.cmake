# quorvel_gtest(NAME SOURCES src... LIBS lib...)
# One GoogleTest program. Natively its cases are discovered one by one; in the
# Windows build the program is one CTest test run under the emulator (Wine).
include(GoogleTest)

# Test names of the ThreadSanitizer build begin with "tsan.": scripts/test
# runs it beside the native build, whose tests have the same names.
set(QUORVEL_TEST_PREFIX "")
if(QUORVEL_TSAN)
  set(QUORVEL_TEST_PREFIX "tsan.")
endif()

function(quorvel_gtest name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} quorvel_warnings GTest::gtest GTest::gmock GTest::gtest_main)
  if(CMAKE_CROSSCOMPILING)
    add_test(NAME ${name} COMMAND ${name})
  else()
    gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST TEST_PREFIX "${QUORVEL_TEST_PREFIX}${name}." DISCOVERY_TIMEOUT 60)
  endif()
endfunction()
