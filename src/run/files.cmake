set(DIR_SOURCES run_state.cc)
