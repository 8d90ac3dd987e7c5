set(DIR_SOURCES json_line.cc out_channel.cc)
set(DIR_TESTS json_line_test.cc out_channel_test.cc)
set(DIR_TESTUTIL out_channel_testutil.cc)
