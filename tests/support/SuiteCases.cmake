# Read by CTest before the tests run (qz_test writes the file that includes it): the CTest cases of a GoogleTest
# program, one per test suite and one per instance of a parameterised test (the slices of a long test run side by
# side), each named PREFIX<suite> or PREFIX<suite>.<test>/<n>. The program's list of tests is read again once the
# program or the including file is newer than the cases written from it.
#   QZ_PROGRAM    the test program
#   QZ_LAUNCHER   the command that runs it, empty to run it as it is
#   QZ_PREFIX     the prefix of the case names
#   QZ_PROPERTIES the properties of each case, as set_tests_properties takes them
#   QZ_INCLUDER   the including file
#   QZ_CASES      the file the cases are written to
if(NOT EXISTS "${QZ_PROGRAM}")
  add_test("${QZ_PREFIX}NOT_BUILT" "${QZ_PROGRAM}_NOT_BUILT")
  return()
endif()
if(NOT EXISTS "${QZ_CASES}" OR NOT "${QZ_CASES}" IS_NEWER_THAN "${QZ_PROGRAM}"
   OR NOT "${QZ_CASES}" IS_NEWER_THAN "${QZ_INCLUDER}")
  execute_process(COMMAND ${QZ_LAUNCHER} "${QZ_PROGRAM}" --gtest_list_tests
                  OUTPUT_VARIABLE listing ERROR_VARIABLE errors RESULT_VARIABLE result TIMEOUT 60)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "${QZ_PROGRAM} --gtest_list_tests: ${result}\n${listing}${errors}")
  endif()
  string(REPLACE "\n" ";" lines "${listing}")
  set(cases "")
  set(suite "")
  set(suite_written FALSE)
  # A case: its name and the filter that selects its tests.
  macro(qz_case name filter)
    string(APPEND cases "add_test([==[${QZ_PREFIX}${name}]==] ${QZ_LAUNCHER} [==[${QZ_PROGRAM}]==] [==[--gtest_filter=${filter}]==])\n"
                        "set_tests_properties([==[${QZ_PREFIX}${name}]==] PROPERTIES ${QZ_PROPERTIES})\n")
  endmacro()
  foreach(line IN LISTS lines)
    if(line MATCHES "^([^ ]+)\\.( .*)?$")
      set(suite "${CMAKE_MATCH_1}")
      set(suite_written FALSE)
    elseif(NOT suite STREQUAL "" AND line MATCHES "^  ([^ ]+)")
      set(test "${CMAKE_MATCH_1}")
      if(test MATCHES "/[0-9]+$")
        qz_case("${suite}.${test}" "${suite}.${test}")
      elseif(NOT suite_written)
        qz_case("${suite}" "${suite}.*")
        set(suite_written TRUE)
      endif()
    endif()
  endforeach()
  file(WRITE "${QZ_CASES}" "${cases}")
endif()
include("${QZ_CASES}")
