set(DIR_SOURCES out_channel.cc)
set(DIR_TESTS out_channel_test.cc)
set(DIR_TESTUTIL out_channel_testutil.cc)
