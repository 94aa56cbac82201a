# Run after a test program is linked: asks it for its tests and writes one
# CTest test per suite. The program forks a child for each test of the suite
# (tests/support/TestMain.cpp), so every test still runs in a process of its
# own while the program's libraries are loaded once per suite.
#   cmake -D PROGRAM=... -D OUTPUT=... -D SOURCE_DIR=... -P ListTestSuites.cmake
execute_process(COMMAND "${PROGRAM}" --gtest_list_tests
  OUTPUT_VARIABLE listing ERROR_VARIABLE errors RESULT_VARIABLE status TIMEOUT 120)
if(NOT status EQUAL 0)
  file(REMOVE "${OUTPUT}")
  message(FATAL_ERROR "${PROGRAM} --gtest_list_tests failed (${status}):\n${listing}${errors}")
endif()
string(REPLACE "\n" ";" lines "${listing}")
set(script "")
foreach(line IN LISTS lines)
  # Suite lines start in the first column and end in '.', perhaps followed
  # by "  # TypeParam = ..." for typed suites.
  if(line MATCHES "^([^ #][^ ]*)\\.( .*)?$")
    set(suite "${CMAKE_MATCH_1}")
    if(suite MATCHES "^DISABLED_")
      continue()
    endif()
    string(APPEND script
      "add_test([==[${suite}]==] [==[${PROGRAM}]==] [==[--gtest_filter=${suite}.*]==])\n"
      "set_tests_properties([==[${suite}]==] PROPERTIES TIMEOUT 3600 ENVIRONMENT [==[LENSCREST_SOURCE_DIR=${SOURCE_DIR}]==])\n")
  endif()
endforeach()
file(WRITE "${OUTPUT}" "${script}")
