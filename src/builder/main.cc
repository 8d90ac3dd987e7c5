// builder/main.cc: the entry point of molkdb.
#include "builder/run.h"

int main(int argc, char** argv) { return molkdb::molkdb_main(argc, argv); }
