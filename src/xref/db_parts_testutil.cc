// xref/db_parts_testutil.cc: one database's rows cut into the parts of a
// set, with their foreign items, and the parts and the set file written
// out (see db_parts_testutil.h).
#include "xref/db_parts_testutil.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

namespace {

// Record numbers of `whole` to those of one part.
using renumbering = std::map<int64_t, int64_t>;

// Keeps references to the caller's rows and list, so both must outlive it. A record belongs to the
// part of the file it leads to: a definition through ID_SRC, an item through ID_D and then ID_SRC.
struct splitter {
  const db_rows& whole;
  const std::vector<size_t>& first_files;

  // The part (from 0) of FF record `id_src`.
  size_t part_of_file(int64_t id_src) const {
    size_t f = static_cast<size_t>(id_src - 1);
    size_t k = 0;
    // Needs first_files in ascending order. With {0, 9, 17}, record 9 has f = 8 and stays in part
    // 0, while record 10 has f = 9 and goes to part 1.
    while (k + 1 < first_files.size() && first_files[k + 1] <= f) {
      ++k;
    }
    return k;
  }
  size_t part_of_definition(int64_t id_d) const {
    // A link of 0 wraps to a huge index, so at() throws for it just as for a link past the end.
    return part_of_file(whole.fd.at(static_cast<size_t>(id_d - 1)).id_src);
  }
  size_t part_of_item(int64_t id_s) const {
    return part_of_definition(whole.fs.at(static_cast<size_t>(id_s - 1)).id_d);
  }

  db_rows part(size_t k) const;
};

// The order of the steps matters: each map takes a record number of `whole`, from 1, to the part's
// own, and must be filled before the rows that link through it are written. Files come first, then
// definitions, copies for foreign items, FS and last FE.
db_rows splitter::part(size_t k) const {
  db_rows out;
  renumbering ff, fd, fs;
  size_t end =
      k + 1 < first_files.size() ? first_files[k + 1] : whole.ff.size();
  for (size_t f = first_files[k]; f < end; ++f) {
    out.ff.push_back(whole.ff[f]);
    ff[static_cast<int64_t>(f + 1)] = static_cast<int64_t>(out.ff.size());
  }
  for (size_t d = 0; d < whole.fd.size(); ++d) {
    if (part_of_file(whole.fd[d].id_src) == k) {
      fd_row row = whole.fd[d];
      row.id_src = ff.at(row.id_src);
      out.fd.push_back(row);
      fd[static_cast<int64_t>(d + 1)] = static_cast<int64_t>(out.fd.size());
    }
  }
  // The items that the part's references name and another part defines,
  // with the number of those references.
  std::map<int64_t, int64_t> foreign;
  for (const fe_row& e : whole.fe) {
    // ID_D is the definition in which the reference lies and decides the part; ID_S is the item it
    // names.
    if (part_of_definition(e.id_d) == k && part_of_item(e.id_s) != k) {
      ++foreign[e.id_s];
    }
  }
  for (const auto& [s, refs] : foreign) {
    int64_t d = whole.fs[static_cast<size_t>(s - 1)].id_d;
    // The definition of a foreign item lies in another part, so a hit here is a copy made for an
    // earlier item of the same definition.
    if (fd.count(d) != 0) {
      continue;
    }
    const fd_row& def = whole.fd[static_cast<size_t>(d - 1)];
    if (ff.count(def.id_src) == 0) {
      ff_row copy = whole.ff[static_cast<size_t>(def.id_src - 1)];
      // Parts count from 0 here but from 1 in FLAG: a file held by the second part gets -2.
      copy.flag = -static_cast<int64_t>(part_of_file(def.id_src) + 1);
      out.ff.push_back(copy);
      ff[def.id_src] = static_cast<int64_t>(out.ff.size());
    }
    out.fd.push_back({ff.at(def.id_src), def.line, def.status});
    fd[d] = static_cast<int64_t>(out.fd.size());
  }
  // FS: by NAME, a foreign item before the part's own of its name.
  std::vector<std::pair<int64_t, bool>> items;  // FS record of whole, foreign
  for (size_t s = 0; s < whole.fs.size(); ++s) {
    int64_t n = static_cast<int64_t>(s + 1);
    if (part_of_item(n) == k || foreign.count(n) != 0) {
      items.push_back({n, part_of_item(n) != k});
    }
  }
  // The order is by the bytes of the name; the stable sort keeps items of one name that are both
  // foreign or both own in the order of `whole`.
  std::stable_sort(
      items.begin(), items.end(), [&](const auto& a, const auto& b) {
        const std::string& x = whole.fs[static_cast<size_t>(a.first - 1)].name;
        const std::string& y = whole.fs[static_cast<size_t>(b.first - 1)].name;
        return x != y ? x < y : a.second && !b.second;
      });
  for (const auto& [s, is_foreign] : items) {
    fs_row row = whole.fs[static_cast<size_t>(s - 1)];
    row.id_d = fd.at(row.id_d);
    if (is_foreign) {
      row.status = 0;
      // Replaces the count of `whole` by the number of references that lie in this part.
      row.mcnt = foreign.at(s);
    }
    out.fs.push_back(row);
    fs[s] = static_cast<int64_t>(out.fs.size());
    if (!whole.fn.empty()) {
      // Written in the same pass as the FS row, so that both get the same record number.
      out.fn.push_back(whole.fn[static_cast<size_t>(s - 1)]);
    }
  }
  for (const fe_row& e : whole.fe) {
    if (part_of_definition(e.id_d) == k) {
      // fs.at() finds the item, since one not defined in this part was counted as foreign above.
      out.fe.push_back({e.type, fd.at(e.id_d), fs.at(e.id_s), e.line, e.call});
    }
  }
  out.call_marks = whole.call_marks;
  return out;
}

}  // namespace

std::vector<db_rows> split_rows(const db_rows& whole,
                                const std::vector<size_t>& first_files) {
  splitter split{whole, first_files};
  std::vector<db_rows> parts;
  for (size_t k = 0; k < first_files.size(); ++k) {
    parts.push_back(split.part(k));
  }
  return parts;
}

std::vector<test_database> databases_of(const std::vector<db_rows>& parts) {
  std::vector<test_database> dbs;
  for (const db_rows& rows : parts) {
    dbs.push_back(make_database(rows));
  }
  return dbs;
}

std::string set_file_text(const std::vector<std::string>& bases) {
  std::string text = "MOLK SET 1\n";
  for (const std::string& base : bases) {
    text += "PART " + base + "\n";
  }
  return text + "END " + std::to_string(bases.size()) + "\n";
}

std::string part_folder(size_t n) {
  return "QAR.SET.1/" + std::to_string(n) + "/";
}

std::string part_base(const temp_dir& dir, size_t n) {
  return dir.at(part_folder(n) + "QAR");
}

std::string write_set(const temp_dir& dir,
                      const std::vector<test_database>& parts) {
  make_dir(dir.at("QAR.SET.1"));
  std::vector<std::string> folders;
  for (size_t n = 1; n <= parts.size(); ++n) {
    folders.push_back(part_folder(n));
    make_dir(dir.at(folders.back()));
    // The set file lists the folder alone, ending in a slash; "QAR" is the name that
    // table_file_name adds to such a base.
    write_database(dir, parts[n - 1], folders.back() + "QAR");
  }
  std::string path = dir.at("QAR.SET");
  if (!write_file(path, set_file_text(folders))) {
    // This failure does not leave the function, so the caller still gets the path.
    ADD_FAILURE() << "cannot write " << path;
  }
  return path;
}
