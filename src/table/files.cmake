set(DIR_SOURCES dbf.cc dbf_block.cc dbf_block_scan.cc dbf_index.cc dbf_search.cc
    db_set.cc db_parts.cc db_find.cc ftime.cc)
set(DIR_TESTS dbf_test.cc dbf_search_test.cc db_set_test.cc dbf_fast_test.cc
    dbf_number_test.cc ftime_test.cc db_parts_test.cc)
set(DIR_TESTUTIL dbf_testutil.cc db_parts_testutil.cc)
