set(DIR_SOURCES driver.cc options.cc pattern.cc usage.cc)
set(DIR_TESTS pattern_test.cc options_test.cc)
