# tests/allocfail.cmake: molk_allocfail, a test-only build of molk whose heap
# can be made to run out after a number of blocks (MOLK_ALLOC_FAIL_AFTER);
# the shipped molk has no such hook. Used by tests/ and tests/windows/.
list(TRANSFORM MOLK_SOURCES PREPEND ${PROJECT_SOURCE_DIR}/
     OUTPUT_VARIABLE molk_allocfail_sources)
add_executable(molk_allocfail ${PROJECT_SOURCE_DIR}/src/driver/main.cc
               ${molk_allocfail_sources})
target_include_directories(molk_allocfail PRIVATE ${PROJECT_SOURCE_DIR}/src)
target_compile_definitions(molk_allocfail PRIVATE MOLK_ALLOC_FAIL_HOOK)
target_link_libraries(molk_allocfail PRIVATE nlohmann_json::nlohmann_json)
