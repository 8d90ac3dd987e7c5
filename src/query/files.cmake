set(DIR_SOURCES location.cc item_report.cc xref_lists.cc)
set(DIR_TESTS location_test.cc)
