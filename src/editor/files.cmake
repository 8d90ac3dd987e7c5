set(DIR_SOURCES drive_hint.cc freshness.cc location_cmd.cc)
set(DIR_TESTS freshness_test.cc location_cmd_test.cc)
