// builder/model/tables_testutil.h: the rows of the FS, FD and FE tables as one
// line of text each, "field field ...; " per record, for the tests to
// compare and print.
#ifndef MOLK_BUILDER_MODEL_TABLES_TESTUTIL_H_
#define MOLK_BUILDER_MODEL_TABLES_TESTUTIL_H_

#include <string>

#include "builder/model/tables.h"

namespace molkdb {

std::string fs_text(const xref_tables& t);  // NAME ID_D STATUS MCNT
std::string fd_text(const xref_tables& t);  // ID_SRC LINE STATUS
std::string fe_text(const xref_tables& t);  // ID_D ID_S LINE

}  // namespace molkdb

#endif  // MOLK_BUILDER_MODEL_TABLES_TESTUTIL_H_
