set(DIR_SOURCES item_report.cc location.cc parts.cc source_list.cc xref_lists.cc)
set(DIR_TESTS location_test.cc)
