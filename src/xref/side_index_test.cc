// xref/side_index_test.cc: the index file beside the tables against the
// tables themselves. Generated databases whose links run in and out of
// order, repeat, fall out of range or are no numbers at all: every search
// of a grouped field, for every value and from every record, ends as the
// search without the index does (result and current record), and FS's
// NAME order is claimed only where it holds; and the reference rows and
// the callers' names say of each reference what the tables say.
#include "xref/side_index.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "table/dbf_search.h"
#include "xref/database.h"
#include "xref/db_set.h"
#include "xref/db_testutil.h"
#include "xref/index_image.h"

namespace {

// A link's text as a table may hold it: mostly a small number, at times
// out of range, negative, blank or no number.
std::string link_text(std::mt19937& rng, int records) {
  static const char* const odd[] = {"", "-3", "60", "  7x", "+2", "0", "99999"};
  if (rng() % 8 == 0) {
    return odd[rng() % std::size(odd)];
  }
  return std::to_string(1 + rng() % static_cast<unsigned>(records));
}

test_database random_database(std::mt19937& rng, bool sorted_names) {
  int items = 1 + static_cast<int>(rng() % 40);
  int files = 1 + static_cast<int>(rng() % 6);
  db_rows rows;
  for (int i = 0; i < items; ++i) {
    std::string name = sorted_names ? "N" + std::to_string(100 + i)
                                    : "N" + std::to_string(rng() % 50);
    rows.fs.push_back({name, 1});
    rows.fd.push_back({1, i + 1});
  }
  for (int f = 0; f < files; ++f) {
    rows.ff.push_back({"F" + std::to_string(rng() % 4) + ".C"});
  }
  int refs = static_cast<int>(rng() % 200);
  for (int e = 0; e < refs; ++e) {
    rows.fe.push_back({"E", 1, 1, e + 1});
  }
  test_database db = make_database(rows);
  for (size_t i = 0; i < rows.fs.size(); ++i) {
    table_cell(db.fs, i, "ID_D") = link_text(rng, items);
    table_cell(db.fd, i, "ID_SRC") = link_text(rng, files);
  }
  // FE's links rise in some databases (the grouping needs no list then).
  bool rising = rng() % 3 == 0;
  for (size_t e = 0; e < rows.fe.size(); ++e) {
    table_cell(db.fe, e, "ID_S") =
        rising ? std::to_string(1 + e * static_cast<size_t>(items) / (refs + 1))
               : link_text(rng, items);
    table_cell(db.fe, e, "ID_D") = link_text(rng, items);
    if (rng() % 6 == 0) {
      table_cell(db.fe, e, "TYPE") = rng() % 2 == 0 ? "D" : "";
    }
  }
  return db;
}

// Every search of `field` in `t` for the values around its range, from
// record 1 and on from each match: the records found and where each
// search left the table.
std::vector<long> searches(dbf_table* t, const char* field) {
  std::vector<long> out;
  for (int32_t key = -4; key <= 45; ++key) {
    for (uint32_t first = 1; first <= dbf_record_count(t) + 1; first += 3) {
      bool found =
          first == 1 ? dbf_find_first(t, field, key_number(key), MATCH_EXACT)
                     : (dbf_read_record(t, first - 1),
                        dbf_find_next(t, field, key_number(key), MATCH_EXACT));
      out.push_back(found ? t->current_record : -long{t->current_record});
    }
  }
  return out;
}

struct grouped_field {
  dbf_table** table;
  const char* field;
};
const grouped_field GROUPED[] = {{&tbl_fs, "ID_D"},
                                 {&tbl_fd, "ID_SRC"},
                                 {&tbl_fe, "ID_S"},
                                 {&tbl_fe, "ID_D"},
                                 {&tbl_fs, "NAME"}};

// The searches of every grouped field, and of NAME for every name.
std::vector<std::vector<long>> all_searches() {
  std::vector<std::vector<long>> out;
  for (const grouped_field& g : GROUPED) {
    if (std::string(g.field) != "NAME") {
      out.push_back(searches(*g.table, g.field));
    }
  }
  std::vector<long> names;
  for (int n = 95; n < 145; ++n) {
    char key[8];
    snprintf(key, sizeof key, "N%d", n);
    names.push_back(dbf_find_first(tbl_fs, "NAME", key_text(key), MATCH_EXACT)
                        ? tbl_fs->current_record
                        : 0);
  }
  out.push_back(names);
  return out;
}

TEST(SideIndex, SearchesEndAsWithoutIt) {
  std::mt19937 rng(25);
  for (int round = 0; round < 60; ++round) {
    SCOPED_TRACE(round);
    temp_dir dir;
    bool sorted = round % 2 == 0;
    test_database db = random_database(rng, sorted);
    std::string base = write_database(dir, db);
    const time_t when = 1700000000;
    for (const char* t : {"QARFS.DBF", "QARFD.DBF", "QARFE.DBF", "QARFF.DBF"}) {
      ASSERT_TRUE(set_mtime(dir.at(t), when));
    }
    char b[300];
    snprintf(b, sizeof b, "%s", base.c_str());
    ASSERT_TRUE(db_open_all(b, true));
    EXPECT_EQ(tbl_ix, nullptr);
    std::vector<std::vector<long>> want = all_searches();
    db_close_all();
    ASSERT_TRUE(
        write_file(dir.at("QARIX.DAT"),
                   index_image(table_image(db.fs), table_image(db.fd),
                               table_image(db.fe), table_image(db.ff), when)));
    ASSERT_TRUE(db_open_all(b, true));
    ASSERT_NE(tbl_ix, nullptr);
    if (sorted) {
      EXPECT_NE(tbl_fs->sorted_field, nullptr);
    }
    EXPECT_EQ(all_searches(), want);
    db_close_all();
  }
}

int32_t number(dbf_table* t, uint32_t n, const char* field) {
  int32_t v = 0;
  EXPECT_TRUE(dbf_read_record(t, n));
  EXPECT_TRUE(dbf_get_field(t, field, &v, sizeof v));
  return v;
}

// What the rows should hold of FE record `e`, read from the tables.
ix_reference reference_in_tables(uint32_t e) {
  ix_reference r;
  r.fe = e;
  int32_t d = number(tbl_fe, e, "ID_D");
  r.line = number(tbl_fe, e, "LINE");
  char type[8] = "";
  dbf_get_field(tbl_fe, "TYPE", type, sizeof type);
  bool linked = d >= 1 && static_cast<uint32_t>(d) <= dbf_record_count(tbl_fd);
  for (uint32_t n = 1; linked && n <= dbf_record_count(tbl_fs); ++n) {
    if (number(tbl_fs, n, "ID_D") == d) {
      r.caller = n;
      break;
    }
  }
  int32_t src = linked ? number(tbl_fd, static_cast<uint32_t>(d), "ID_SRC") : 0;
  if (type[0] == 'E' && src >= 1 &&
      static_cast<uint32_t>(src) <= dbf_record_count(tbl_ff)) {
    r.ff = static_cast<uint32_t>(src);
  }
  return r;
}

TEST(SideIndex, RowsTellWhatTheTablesSay) {
  std::mt19937 rng(26);
  int without_rows = 0;
  for (int round = 0; round < 40; ++round) {
    SCOPED_TRACE(round);
    temp_dir dir;
    test_database db = random_database(rng, round % 2 == 0);
    std::string base = write_database(dir, db);
    const time_t when = 1700000000;
    for (const char* t : {"QARFS.DBF", "QARFD.DBF", "QARFE.DBF", "QARFF.DBF"}) {
      ASSERT_TRUE(set_mtime(dir.at(t), when));
    }
    ASSERT_TRUE(
        write_file(dir.at("QARIX.DAT"),
                   index_image(table_image(db.fs), table_image(db.fd),
                               table_image(db.fe), table_image(db.ff), when)));
    char b[300];
    snprintf(b, sizeof b, "%s", base.c_str());
    ASSERT_TRUE(db_open_all(b, true));
    ASSERT_NE(tbl_ix, nullptr);
    for (uint32_t s = 0; s <= 45; ++s) {
      SCOPED_TRACE(s);
      uint32_t first = 0, end = 0;
      if (!ix_references_to(tbl_ix, s, &first, &end)) {
        ++without_rows;  // FE.ID_S spread too wide for a grouping
        break;
      }
      std::vector<uint32_t> listed, want;
      for (uint32_t i = first; i < end; ++i) {
        ix_reference r = ix_reference_at(tbl_ix, i);
        ix_reference t = reference_in_tables(r.fe);
        EXPECT_EQ(r.caller, t.caller) << r.fe;
        EXPECT_EQ(r.ff, t.ff) << r.fe;
        EXPECT_EQ(r.line, t.line) << r.fe;
        const char* held = nullptr;
        size_t length = 0;
        if (r.caller != 0) {
          char name[100] = "";
          ASSERT_TRUE(ix_caller_name(tbl_ix, r.caller, &held, &length));
          EXPECT_TRUE(dbf_read_record(tbl_fs, r.caller));
          EXPECT_TRUE(dbf_get_field(tbl_fs, "NAME", name, sizeof name));
          EXPECT_EQ(std::string(held, length), name);
        }
        listed.push_back(r.fe);
      }
      for (uint32_t e = 1; e <= dbf_record_count(tbl_fe); ++e) {
        if (number(tbl_fe, e, "ID_S") == static_cast<int32_t>(s)) {
          want.push_back(e);
        }
      }
      EXPECT_EQ(listed, want);
    }
    db_close_all();
  }
  EXPECT_LT(without_rows, 30);
}

// The four images of `db`.
struct images4 {
  std::string t[4];
  explicit images4(const test_database& db)
      : t{table_image(db.fs), table_image(db.fd), table_image(db.fe),
          table_image(db.ff)} {}
  std::string index(int64_t mtime, const index_before* before = nullptr) {
    return index_image(t[0], t[1], t[2], t[3], mtime, before);
  }
};

// An index made with the one of earlier tables at hand is the index made
// without it, whatever changed between them and whether that index is
// theirs; of FF's names that did not change, it takes the earlier list.
TEST(SideIndex, MadeWithAnEarlierOneAsWithout) {
  std::mt19937 rng(7);
  enum { SAME, FE_LINKS, FD_LINKS, FS_NAME, FF_NAME, OTHER, CUT, FOREIGN, END };
  for (int round = 0; round < 8 * END; ++round) {
    int change = round % END;
    SCOPED_TRACE(std::to_string(round) + " change " + std::to_string(change));
    test_database was = random_database(rng, round % 2 == 0);
    test_database now = was;
    switch (change) {
      case FE_LINKS:
        for (size_t e = 0; e < now.fe.rows.size(); e += 3) {
          table_cell(now.fe, e, "ID_S") = link_text(rng, 40);
        }
        break;
      case FD_LINKS:
        table_cell(now.fd, 0, "ID_SRC") = link_text(rng, 6);
        break;
      case FS_NAME:
        table_cell(now.fs, 0, "NAME") = "ZZZ";
        break;
      case FF_NAME:
        table_cell(now.ff, 0, "FNAME") = rng() % 2 ? "X\\Y.C" : "LONGER_NAME.C";
        break;
      case OTHER:
        now = random_database(rng, round % 2 == 0);
        break;
    }
    images4 before_images(was), now_images(now);
    std::string earlier = before_images.index(1600000000);
    if (change == CUT) {
      earlier.resize(earlier.size() - 4);
    } else if (change == FOREIGN) {
      earlier = images4(random_database(rng, true)).index(1600000000);
    }
    index_before before;
    for (int t = 0; t < 4; ++t) {
      before.tables[t] = &before_images.t[t];
    }
    before.index = &earlier;
    const int64_t when = 1700000000;
    EXPECT_EQ(now_images.index(when, &before), now_images.index(when));
    size_t names = 0;  // where the files by name begin
    for (int i = 7; i >= 0; --i) {
      names = names << 8 | static_cast<uint8_t>(earlier[IX_OFF_NAMES + i]);
    }
    if (change == SAME && names < earlier.size()) {
      // The files by name are taken over.
      earlier[names] = static_cast<char>(earlier[names] ^ 1);
      std::string taken = now_images.index(when, &before);
      EXPECT_EQ(taken[names], earlier[names]);
    }
  }
}

}  // namespace
