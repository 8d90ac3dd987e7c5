set(DIR_SOURCES db_set.cc db_parts.cc database.cc db_find.cc drive_record.cc
    ftime.cc set_file.cc spellings.cc side_index.cc call_marks.cc call_tables.cc)
set(DIR_TESTS db_set_test.cc db_parts_test.cc drive_record_test.cc set_file_test.cc
    ftime_test.cc side_index_test.cc)
set(DIR_TESTUTIL db_testutil.cc db_parts_testutil.cc)
