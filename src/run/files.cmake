set(DIR_SOURCES caches.cc run_state.cc)
