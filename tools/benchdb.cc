// tools/benchdb.cc: writes a synthetic cross-reference database for the
// benchmarks, the same bytes for the same seed: items named by module
// prefixes, files of a few hundred definitions among many small ones, and
// items referenced 1 to 200 times. Also writes bench.keys, the names that
// the benchmark queries ask for, as shell assignments.
//
//   molk-benchdb DIR limit|mid [SEED]
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "table/dbf_writer.h"
#include "xref/db_set.h"

namespace {

// Both sets must keep references between items and items times MAX_REFERENCES, or the adjusting
// loop in make_reference_counts cannot reach its total. The limit set averages about 20 references
// per item, the mid set exactly 10.
struct sizes {
  uint32_t items;  // FS and FD records, one definition per item
  uint32_t references;
  uint32_t files;
  // A big file takes 500 to 899 definitions, so big_files times 899 has to stay below items. For
  // limit that is at most 5394 of 99999.
  uint32_t big_files;  // files holding 500 or more definitions
};

constexpr sizes LIMIT_SIZES = {99999, 2000000, 5000, 6};
constexpr sizes MID_SIZES = {20000, 200000, 1000, 3};
constexpr uint32_t MAX_REFERENCES = 200;
constexpr uint32_t XREF_REFERENCES = 40;  // the item that -R asks for
constexpr const char* PSEUDO_NAME = "<possible error - check source>";

// splitmix64: small, fast and the same everywhere.
struct rng {
  uint64_t state;
  uint64_t next() {
    uint64_t z = (state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  // The result lies in 0 to n - 1; n must not be zero.
  uint32_t below(uint32_t n) { return static_cast<uint32_t>(next() % n); }
  // The top 53 bits over 2^53 give a fraction a double holds exactly, at least 0 and below 1, so a
  // size times unit() truncates to a valid index.
  double unit() {
    return static_cast<double>(next() >> 11) / 9007199254740992.0;
  }
};

const char* const TOPS[] = {"NET",  "MEM",   "STR",   "FILE",  "IO",
                            "PROC", "SCHED", "LOCK",  "TIME",  "HASH",
                            "LIST", "TREE",  "PARSE", "LEX",   "SYM",
                            "GFX",  "SND",   "DB",    "CRYPT", "UI"};
const char* const SUBS[] = {"DEV",  "SOCK", "BUF",   "POOL",  "CACHE", "QUEUE",
                            "MAP",  "NODE", "CTX",   "STATE", "CONF",  "UTIL",
                            "CORE", "PRIV", "TABLE", "ENTRY"};
const char* const VERBS[] = {"GET",    "SET",    "INIT",  "FREE",  "ALLOC",
                             "READ",   "WRITE",  "OPEN",  "CLOSE", "FIND",
                             "ADD",    "DEL",    "COPY",  "MOVE",  "CHECK",
                             "DUMP",   "PRINT",  "PUSH",  "POP",   "SCAN",
                             "LOOKUP", "UPDATE", "RESET", "FLUSH", "LOAD"};
const char* const NOUNS[] = {
    "ITEM", "NAME", "SIZE", "FLAGS", "MODE",  "LEN",   "COUNT", "HEAD",  "TAIL",
    "NEXT", "PREV", "KEY",  "VALUE", "DATA",  "INFO",  "LIMIT", "ERROR", "LINK",
    "ROOT", "PAGE", "SLOT", "BLOCK", "RANGE", "INDEX", "OWNER"};
const char* const RARE_NOUN = "REHASH";  // the substring lookup's key

template <typename T, size_t N>
const char* pick(rng& r, T (&list)[N]) {
  return list[r.below(N)];
}

// Parallel vectors: index f is a file, and index i is both a definition and the item it defines.
// def_file holds file numbers from 1, so subtract 1 before indexing the file vectors.
struct database {
  std::vector<uint32_t> file_module;  // per file, 0-based
  std::vector<std::string> file_dir, file_name;
  std::vector<uint32_t> def_file;  // per definition, 1-based file
  std::vector<uint32_t> def_line;
  std::vector<std::string> item_name;
  std::vector<uint32_t> item_status;
  std::vector<uint32_t> ref_count;   // per item
  std::vector<std::string> modules;  // TOP_SUB
};

// m runs through all SUBS for one TOP before moving to the next. For m = 37, 37 / 16 = 2 and 37 %
// 16 = 5 give STR_QUEUE.
std::string module_name(uint32_t m) {
  constexpr size_t SUB_COUNT = sizeof SUBS / sizeof SUBS[0];
  return std::string(TOPS[m / SUB_COUNT]) + "_" + SUBS[m % SUB_COUNT];
}

void make_files(database& db, const sizes& s, rng& r) {
  constexpr uint32_t MODULES =
      (sizeof TOPS / sizeof TOPS[0]) * (sizeof SUBS / sizeof SUBS[0]);
  for (uint32_t m = 0; m < MODULES; ++m) {
    db.modules.push_back(module_name(m));
  }
  std::set<std::string> taken;
  for (uint32_t f = 0; f < s.files; ++f) {
    // Skewed: a few modules hold many files.
    uint32_t m = static_cast<uint32_t>(MODULES * r.unit() * r.unit());
    // The product of two fractions averages 1/4, so m averages about 80 of 320 and low-numbered
    // modules get the most files.
    db.file_module.push_back(m);
    std::string top = TOPS[m / (sizeof SUBS / sizeof SUBS[0])];
    std::string sub = SUBS[m % (sizeof SUBS / sizeof SUBS[0])];
    db.file_dir.push_back("\\SRC\\" + top + "\\" + sub + "\\");
    std::string name;
    // The full path must be unique, not the bare name: DEV7.C may stand under both NET and MEM. A
    // directory has 1000 possible names, so many more files per module would make this loop
    // endless.
    do {
      name = sub + std::to_string(r.below(1000)) + ".C";
    } while (!taken.insert(db.file_dir.back() + name).second);
    db.file_name.push_back(name);
  }
}

// Definitions in file order, as the analyser meets them: a few big files,
// the rest spread at random.
void make_definitions(database& db, const sizes& s, rng& r) {
  std::vector<uint32_t> per_file(s.files, 0);
  uint32_t left = s.items;
  for (uint32_t k = 0; k < s.big_files; ++k) {
    // File index 0 is never picked here. The same file can be picked twice, and then its counts
    // add up.
    uint32_t f = 1 + r.below(s.files - 1);
    uint32_t n = 500 + r.below(400);
    per_file[f] += n;
    left -= n;
  }
  for (; left > 0; --left) {
    ++per_file[r.below(s.files)];
  }
  for (uint32_t f = 0; f < s.files; ++f) {
    // Lines restart in each file and grow by 3 to 62, so the definitions of a file have distinct,
    // rising line numbers.
    uint32_t line = 1;
    for (uint32_t k = 0; k < per_file[f]; ++k) {
      line += 3 + r.below(60);
      db.def_file.push_back(f + 1);
      db.def_line.push_back(line);
    }
  }
}

void make_items(database& db, const sizes& s, rng& r) {
  std::set<std::string> taken;
  // This index differs from items / 2, so the middle item that write_keys publishes has an
  // ordinary name.
  uint32_t pseudo = s.items / 7;  // one record holds the analyser's marker
  for (uint32_t i = 0; i < s.items; ++i) {
    std::string name;
    if (i == pseudo) {
      name = PSEUDO_NAME;
    } else {
      // The name takes the module of the file that holds definition i, so make_files and
      // make_definitions must have run.
      const std::string& module =
          db.modules[db.file_module[db.def_file[i] - 1]];
      // About one item in 400 gets the rare noun, some 250 in the limit set and 50 in the mid set.
      const char* noun = r.below(400) == 0 ? RARE_NOUN : pick(r, NOUNS);
      name = module + "_" + pick(r, VERBS) + "_" + noun;
      // On a clash the noun stays while the verb is drawn again and a growing number is added, so
      // NET_DEV_GET_SIZE may become NET_DEV_PUSH_SIZE2. The growing number guarantees an end.
      for (uint32_t k = 2; !taken.insert(name).second; ++k) {
        name = module + "_" + pick(r, VERBS) + "_" + noun + std::to_string(k);
      }
    }
    db.item_name.push_back(name);
    uint32_t roll = r.below(100);
    // Rolls 0 to 91 give status 1, 92 to 94 give 3, 95 and 96 give 2, and 97 to 99 give 0.
    db.item_status.push_back(roll < 92 ? 1 : roll < 95 ? 3 : roll < 97 ? 2 : 0);
  }
}

// 1 to 200 references per item, skewed to few, summing to the total; the
// item in the middle of FS has exactly 40.
void make_reference_counts(database& db, const sizes& s, rng& r) {
  uint64_t sum = 0;
  for (uint32_t i = 0; i < s.items; ++i) {
    double u = r.unit();
    double skew = u * u * u * u * u * u * u * u * u;  // mean about 1/10
    // A draw of 0.5 gives 1 reference, while 0.9 gives 199 * 0.387 = 77, plus 1 makes 78.
    uint32_t n = 1 + static_cast<uint32_t>((MAX_REFERENCES - 1) * skew);
    db.ref_count.push_back(n);
    sum += n;
  }
  // write_keys uses the same index for XREF_NAME; change both together.
  uint32_t fixed = s.items / 2;
  sum = sum - db.ref_count[fixed] + XREF_REFERENCES;
  db.ref_count[fixed] = XREF_REFERENCES;
  // Random single steps bring the sum to the exact total, which write_tables relies on for its row
  // count and array indexes. The fixed item is skipped so that it keeps its 40.
  while (sum != s.references) {
    uint32_t i = r.below(s.items);
    if (i == fixed) {
      continue;
    }
    if (sum < s.references && db.ref_count[i] < MAX_REFERENCES) {
      ++db.ref_count[i];
      ++sum;
    } else if (sum > s.references && db.ref_count[i] > 1) {
      --db.ref_count[i];
      --sum;
    }
  }
}

bool write(const std::string& path, const std::string& bytes) {
  if (!dbf_write_file(path, bytes)) {
    fprintf(stderr, "molk-benchdb: cannot write %s\n", path.c_str());
    return false;
  }
  return true;
}

bool write_tables(const std::string& dir, const database& db, const sizes& s,
                  rng& r) {
  std::string out;
  std::vector<dbf_column> cols = dbf_columns_of(FF_LAYOUT);
  // Each table is built whole in memory: the row count is given first, as many rows follow, then
  // the table is ended and written.
  dbf_begin(out, cols, s.files);
  for (uint32_t f = 0; f < s.files; ++f) {
    // Braced lists are evaluated left to right, so the draws reach the columns in a fixed order.
    // Moving them into plain function arguments would lose that guarantee.
    dbf_append_row(out, cols,
                   {{db.file_name[f], db.file_dir[f], "C",
                     dbf_num(1600000000 + r.below(50000000)),
                     dbf_num(1000 + r.below(500000)), dbf_num(r.below(9000)),
                     dbf_num(100 + r.below(5000)), dbf_num(r.below(900)),
                     dbf_num(r.below(900)), "0"}});
  }
  dbf_end(out);
  if (!write(dir + "/QARFF.DBF", out)) {
    return false;
  }
  out.clear();
  cols = dbf_columns_of(FD_LAYOUT);
  dbf_begin(out, cols, s.items);
  for (uint32_t d = 0; d < s.items; ++d) {
    dbf_append_row(out, cols,
                   {{dbf_num(db.def_file[d]), dbf_num(db.def_line[d]), "1"}});
  }
  dbf_end(out);
  if (!write(dir + "/QARFD.DBF", out)) {
    return false;
  }
  out.clear();
  cols = dbf_columns_of(FS_LAYOUT);
  dbf_begin(out, cols, s.items);
  for (uint32_t i = 0; i < s.items; ++i) {
    dbf_append_row(out, cols,
                   {{db.item_name[i], dbf_num(i + 1),
                     dbf_num(db.item_status[i]), dbf_num(db.ref_count[i])}});
  }
  dbf_end(out);
  if (!write(dir + "/QARFS.DBF", out)) {
    return false;
  }
  // References in the order of the definitions they stand in; which item
  // each names is shuffled.
  std::vector<uint32_t> named;
  named.reserve(s.references);
  for (uint32_t i = 0; i < s.items; ++i) {
    // Item number i + 1 is repeated once per reference, so the shuffle below changes the order but
    // keeps each count in step with QARFS.
    named.insert(named.end(), db.ref_count[i], i + 1);
  }
  // Each place from the end swaps with a random place at or before it, possibly itself.
  for (uint32_t k = s.references - 1; k > 0; --k) {
    std::swap(named[k], named[r.below(k + 1)]);
  }
  out.clear();
  out.reserve(size_t{s.references} * 17 + 200);
  cols = dbf_columns_of(FE_LAYOUT);
  dbf_begin(out, cols, s.references);
  for (uint32_t k = 0; k < s.references; ++k) {
    // Spreads the references evenly over the definitions in rising order: in the mid set, k = 25
    // gives 25 * 20000 / 200000 = 2. The product passes 32 bits in both sets, hence the 64-bit
    // type.
    uint32_t d = static_cast<uint32_t>(uint64_t{k} * s.items / s.references);
    uint32_t roll = r.below(100);
    const char* type = roll < 95 ? "E" : roll < 98 ? "D" : "";
    dbf_append_row(out, cols,
                   {{type, dbf_num(d + 1), dbf_num(named[k]),
                     dbf_num(db.def_line[d] + 1 + r.below(40))}});
  }
  dbf_end(out);
  return write(dir + "/QARFE.DBF", out);
}

// The module prefix whose item count lies closest to `want`.
std::string prefix_with(const database& db, uint32_t want) {
  std::map<std::string, uint32_t> count;
  for (const std::string& name : db.item_name) {
    // Finds the second underscore, so NET_DEV_GET_ITEM counts under NET_DEV_. The marker name has
    // no underscore: npos + 1 wraps to 0, the second search fails too, and the name is left out.
    size_t cut = name.find('_', name.find('_') + 1);
    if (cut != std::string::npos) {
      ++count[name.substr(0, cut + 1)];
    }
  }
  std::string best;
  uint32_t best_gap = UINT32_MAX;
  for (const auto& [prefix, n] : count) {
    uint32_t gap = n > want ? n - want : want - n;
    // On a tie the alphabetically first prefix stays, since the map is sorted.
    if (gap < best_gap) {
      best = prefix;
      best_gap = gap;
    }
  }
  return best;
}

bool write_keys(const std::string& dir, const database& db, const sizes& s) {
  std::vector<uint32_t> defs(s.files, 0);
  for (uint32_t f : db.def_file) {
    ++defs[f - 1];
  }
  uint32_t biggest = 0;
  for (uint32_t f = 1; f < s.files; ++f) {
    // The lowest-numbered file wins a tie.
    if (defs[f] > defs[biggest]) {
      biggest = f;
    }
  }
  FILE* out = fopen((dir + "/bench.keys").c_str(), "w");
  if (out == nullptr) {
    fprintf(stderr, "molk-benchdb: cannot write %s/bench.keys\n", dir.c_str());
    return false;
  }
  fprintf(out, "MIDDLE_NAME='%s'\n", db.item_name[s.items / 2].c_str());
  // No generated name can match, since no module starts with NO.
  fprintf(out, "MISSING_NAME='NO_SUCH_ITEM_ANYWHERE'\n");
  fprintf(out, "PREFIX='%s'\n", prefix_with(db, 60).c_str());
  fprintf(out, "SUBSTRING='%s'\n", RARE_NOUN);
  fprintf(out, "XREF_NAME='%s'\n", db.item_name[s.items / 2].c_str());
  // The directory already begins and ends with a backslash, and the single quotes keep the shell
  // from interpreting them.
  fprintf(out, "BIG_FILE='C:%s%s'\n", db.file_dir[biggest].c_str(),
          db.file_name[biggest].c_str());
  fprintf(out, "BIG_FILE_DEFINITIONS=%u\n", defs[biggest]);
  fprintf(out, "BATCH_PREFIX='%s'\n", prefix_with(db, 2000).c_str());
  // Buffered text may reach the file only at closing, so a failed close counts as a failed write.
  return fclose(out) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3 ||
      (std::string(argv[2]) != "limit" && std::string(argv[2]) != "mid")) {
    fprintf(stderr, "usage: molk-benchdb DIR limit|mid [SEED]\n");
    return 2;
  }
  std::string dir = argv[1];
  const sizes& s = std::string(argv[2]) == "limit" ? LIMIT_SIZES : MID_SIZES;
  // The seed is read as decimal; text without leading digits gives 0, and a missing argument gives
  // 1.
  rng r{argc > 3 ? strtoull(argv[3], nullptr, 10) : 1};
  database db;
  // The order is fixed: each step reads what earlier ones stored, and all draw from the same
  // generator, so an added or moved draw changes all later data.
  make_files(db, s, r);
  make_definitions(db, s, r);
  make_items(db, s, r);
  make_reference_counts(db, s, r);
  if (!write_tables(dir, db, s, r) || !write_keys(dir, db, s)) {
    return 1;
  }
  return 0;
}
