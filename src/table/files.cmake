set(DIR_SOURCES dbf.cc dbf_search.cc db_set.cc)
