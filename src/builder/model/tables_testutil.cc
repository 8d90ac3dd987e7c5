// builder/model/tables_testutil.cc: the rows of the tables as text (see
// tables_testutil.h).
#include "builder/model/tables_testutil.h"

namespace molkdb {

// Rows keep their table order, so a comparison also checks the sort; each ends in "; ", the last
// included, and an empty table gives "".
std::string fs_text(const xref_tables& t) {
  std::string s;
  for (const fs_row& r : t.fs) {
    s += r.name + " " + std::to_string(r.id_d) + " " +
         std::to_string(r.status) + " " + std::to_string(r.mcnt) + "; ";
  }
  return s;
}
std::string fd_text(const xref_tables& t) {
  std::string s;
  for (const fd_row& r : t.fd) {
    s += std::to_string(r.id_src) + " " + std::to_string(r.line) + " " +
         std::to_string(r.status) + "; ";
  }
  return s;
}
std::string fe_text(const xref_tables& t) {
  std::string s;
  for (const fe_row& r : t.fe) {
    s += std::to_string(r.id_d) + " " + std::to_string(r.id_s) + " " +
         std::to_string(r.line) + "; ";
  }
  return s;
}

}  // namespace molkdb
