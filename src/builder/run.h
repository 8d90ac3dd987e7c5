// builder/run.h: one run of molkdb, from the command line to the four
// table files. Exit status 0 when the database was written, 1 when the run
// stopped (the message is on standard error), 2 for a bad command line.
#ifndef MOLK_BUILDER_RUN_H_
#define MOLK_BUILDER_RUN_H_

namespace molkdb {

int molkdb_main(int argc, char** argv);

}  // namespace molkdb

#endif  // MOLK_BUILDER_RUN_H_
