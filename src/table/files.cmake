set(DIR_SOURCES dbf.cc dbf_block.cc dbf_block_scan.cc dbf_index.cc dbf_postings.cc dbf_search.cc
    dbf_layout.cc)
set(DIR_TESTS dbf_test.cc dbf_search_test.cc dbf_fast_test.cc
    dbf_number_test.cc)
set(DIR_TESTUTIL dbf_testutil.cc)
