set(DIR_SOURCES command_posix.cc drive_map.cc file_lock_posix.cc
    host_folder_posix.cc host_path_posix.cc keys_posix.cc shell_word.cc
    time_posix.cc)
set(DIR_TESTS file_lock_test.cc host_folder_test.cc host_path_test.cc
    keys_test.cc shell_word_test.cc)
set(DIR_TESTUTIL platform_testutil.cc)
