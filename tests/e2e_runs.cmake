# tests/e2e_runs.cmake: one more run of end-to-end suites against another
# binary, each test registered again under a prefix with the environment
# that tells tests/e2e_support which binary to run and how
# (MOLK_E2E_BINARY, MOLK_E2E_LAUNCHER, MOLK_E2E_ENV):
#   molk_e2e_run(PREFIX p ENVIRONMENT NAME=VALUE... [FIXTURE f]
#                SUITES target...)
# gtest_discover_tests cannot hand two variables to its tests, so a script
# read after the discovered tests sets them, and the fixture, on each.
function(molk_e2e_run)
  cmake_parse_arguments(PARSE_ARGV 0 arg "" "PREFIX;FIXTURE"
                        "ENVIRONMENT;SUITES")
  string(MAKE_C_IDENTIFIER "${arg_PREFIX}" id)
  set(lists)
  foreach(suite IN LISTS arg_SUITES)
    gtest_discover_tests(${suite} TEST_PREFIX ${arg_PREFIX}
                         TEST_LIST ${suite}_${id}tests DISCOVERY_TIMEOUT 60)
    list(APPEND lists ${suite}_${id}tests)
  endforeach()
  set(properties "ENVIRONMENT \"${arg_ENVIRONMENT}\"")
  if(arg_FIXTURE)
    string(APPEND properties " FIXTURES_REQUIRED ${arg_FIXTURE}")
  endif()
  set(script ${CMAKE_CURRENT_BINARY_DIR}/e2e_run_${id}env.cmake)
  file(GENERATE OUTPUT ${script} CONTENT "
foreach(t IN LISTS ${lists})
  set_tests_properties(\"\${t}\" PROPERTIES ${properties})
endforeach()
")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${script})
endfunction()
