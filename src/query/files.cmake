set(DIR_SOURCES call_lists.cc item_kind.cc item_records.cc item_report.cc json_hits.cc location.cc marked_calls.cc
    own_case.cc parts.cc reference_rows.cc source_list.cc source_text.cc xref_lists.cc)
set(DIR_TESTS location_test.cc)
