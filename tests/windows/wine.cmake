# tests/windows/wine.cmake: the end-to-end suites once more against a
# Windows build of molk under wine, the tests of what only the Windows
# build does (windows_e2e_test.cc), and the unit tests of the platform's
# Windows files (src/platform/*_win_test.cc). Included by tests/CMakeLists.txt of the
# build for this machine when MOLK_WINDOWS_BUILD names the folder of a
# Windows build (cmake/mingw-w64.cmake) that has made molk.exe,
# molk_allocfail.exe, record_args.exe, hold_lock.exe and
# molk_platform_tests.exe:
#   cmake -S . -B build-win -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake
#   cmake --build build-win
#   cmake -S . -B build -DMOLK_WINDOWS_BUILD=$PWD/build-win
#   cmake --build build && ctest --test-dir build -R '^wine\.'
# The suites learn which binary to run from MOLK_E2E_BINARY and
# MOLK_E2E_LAUNCHER (tests/e2e_support.h, tests/e2e_runs.cmake).
set(MOLK_WINDOWS_BUILD "" CACHE PATH
    "A Windows build whose molk.exe the end-to-end tests also run, under wine")
if(NOT MOLK_WINDOWS_BUILD)
  return()
endif()
find_program(MOLK_WINE wine REQUIRED)

# The wine prefix lives in the Windows build, made by the fixture below.
set(MOLK_WINEPREFIX ${MOLK_WINDOWS_BUILD}/wineprefix)
set(molk_wine_launcher ${CMAKE_CURRENT_BINARY_DIR}/wine_launcher)
configure_file(${CMAKE_CURRENT_LIST_DIR}/wine_launcher.in ${molk_wine_launcher}
               @ONLY FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE
               GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
add_test(NAME wine.start COMMAND ${molk_wine_launcher} --start)
add_test(NAME wine.stop COMMAND ${molk_wine_launcher} --stop)
set_tests_properties(wine.start PROPERTIES FIXTURES_SETUP wine TIMEOUT 300)
set_tests_properties(wine.stop PROPERTIES FIXTURES_CLEANUP wine)

# The unit tests of the platform's Windows files, as one test.
add_test(NAME wine.platform_tests COMMAND ${molk_wine_launcher}
         ${MOLK_WINDOWS_BUILD}/molk_platform_tests.exe)
set_tests_properties(wine.platform_tests PROPERTIES FIXTURES_REQUIRED wine)

add_executable(molk_windows_e2e ${CMAKE_CURRENT_LIST_DIR}/windows_e2e_test.cc)
target_link_libraries(molk_windows_e2e PRIVATE molk_e2e_support
                      GTest::gtest_main)
target_compile_options(molk_windows_e2e PRIVATE -Wno-missing-field-initializers)

# Each test of both suites as wine.Suite.Test.
molk_e2e_run(PREFIX wine. SUITES molk_e2e molk_windows_e2e FIXTURE wine
             ENVIRONMENT "MOLK_E2E_BINARY=${MOLK_WINDOWS_BUILD}/molk.exe"
             "MOLK_E2E_LAUNCHER=${molk_wine_launcher}")
