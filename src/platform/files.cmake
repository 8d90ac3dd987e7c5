# The system's own files carry its suffix: *_posix.cc, or *_win.cc in a
# Windows build (cmake/mingw-w64.cmake). The rest is text work for both.
if(WIN32)
  set(MOLK_SYSTEM win)
else()
  set(MOLK_SYSTEM posix)
endif()
set(DIR_SOURCES civil_time.cc cmd_word.cc drive_map.cc shell_word.cc)
foreach(part big_block command command_word file file_lock file_view
        host_folder host_path keys small_file time)
  list(APPEND DIR_SOURCES ${part}_${MOLK_SYSTEM}.cc)
endforeach()
if(WIN32)
  list(APPEND DIR_SOURCES file_id_win.cc)
  # Run under wine by the build for this machine (tests/windows).
  set(DIR_TESTS file_lock_win_test.cc host_folder_win_test.cc)
  set(DIR_TESTUTIL file_contents_testutil.cc platform_testutil_win.cc)
else()
  set(DIR_TESTS ascii_case_test.cc big_block_test.cc civil_time_test.cc cmd_word_test.cc
      file_lock_test.cc file_test.cc file_view_test.cc host_folder_test.cc
      host_path_test.cc keys_test.cc shell_word_test.cc)
  set(DIR_TESTUTIL file_contents_testutil.cc platform_testutil.cc)
endif()
