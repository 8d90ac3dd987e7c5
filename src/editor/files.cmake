set(DIR_SOURCES freshness.cc location_cmd.cc)
set(DIR_TESTS freshness_test.cc location_cmd_test.cc)
