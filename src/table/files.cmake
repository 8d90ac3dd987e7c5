set(DIR_SOURCES dbf.cc dbf_search.cc db_set.cc)
set(DIR_TESTS dbf_test.cc dbf_search_test.cc db_set_test.cc)
set(DIR_TESTUTIL dbf_testutil.cc)
