// builder/model/tables.cc: items, definitions and references of a scanned tree,
// and the limits of the record links.
#include "builder/model/tables.h"

#include <algorithm>
#include <string_view>

#include "builder/jobs.h"
#include "builder/reading/tokens.h"

namespace molkdb {

namespace {

constexpr uint32_t NONE = UINT32_MAX;
constexpr size_t NO_NOTE = SIZE_MAX;

constexpr size_t PLACES = 3;  // PLACE_CODE, PLACE_MEMBER, PLACE_MACRO

// True when a use in `place` can name the item that `t` defines.
bool can_name(const tag_site& t, size_t place) {
  return place == PLACE_MEMBER  ? t.member
         : place == PLACE_MACRO ? t.macro
                                : true;
}

// The place of a use as an index below PLACES.
size_t place_of(const name_use& u) {
  return u.place < PLACES ? u.place : size_t{PLACE_CODE};
}

struct item {
  uint32_t tag;       // the defining tag
  uint32_t fd = 0;    // FD record number
  uint32_t fs = 0;    // FS record number
  uint32_t refs = 0;  // FE records that name it
};

// Work state of one build.
struct builder {
  const tree_scan& scan;
  const build_options& opt;
  xref_tables* out;
  std::string* error;
  std::vector<item> items;
  std::vector<bool> usable_tag;
  std::vector<std::vector<uint32_t>> body_items_of_file;  // by line
  std::vector<uint32_t> items_of_file;                    // counts
  std::vector<uint32_t> enclosing;  // per use: item or NONE
  uint32_t admitted = 0;            // files kept
  size_t cut_note = NO_NOTE;        // in out->left_out: the files cut
};

std::string plural(size_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

// A limit was passed `count` times: an error, or with keep_first a note.
bool over_limit(builder& b, size_t count, const std::string& what,
                const std::string& first) {
  if (count == 0) {
    return true;
  }
  if (!b.opt.keep_first) {
    *b.error = first + " (use -k to leave such entries out and keep the rest)";
    return false;
  }
  b.out->left_out.push_back(what);
  return true;
}

std::string tag_place(const builder& b, const tag_site& t) {
  return b.scan.names[t.name] + " in " + b.scan.files[t.file].host_path + ":" +
         std::to_string(t.line);
}

bool check_tags(builder& b) {
  size_t long_names = 0, high_lines = 0;
  std::string first_long, first_high;
  b.usable_tag.assign(b.scan.tags.size(), false);
  for (size_t i = 0; i < b.scan.tags.size(); ++i) {
    const tag_site& t = b.scan.tags[i];
    if (b.scan.names[t.name].size() > ITEM_NAME_MAX) {
      if (long_names++ == 0) {
        first_long = tag_place(b, t);
      }
    } else if (t.line > LINE_MAX_STORED) {
      if (high_lines++ == 0) {
        first_high = tag_place(b, t);
      }
    } else {
      b.usable_tag[i] = true;
    }
  }
  return over_limit(b, long_names,
                    plural(long_names, "definition", "definitions") +
                        " left out: names longer than 80 characters",
                    "the name of " + first_long +
                        " is longer than 80 characters, the most an item name "
                        "can have") &&
         over_limit(
             b, high_lines,
             plural(high_lines, "definition", "definitions") +
                 " left out: lines above 99,999",
             first_high +
                 " lies beyond line 99,999, the highest line a table holds");
}

// One item per usable definition with a body in the files kept; with
// `prototypes`, one more for each name that has only prototypes there, at
// its first one.
void make_items(builder& b) {
  std::vector<bool> has_body(b.scan.names.size(), false);
  for (size_t i = 0; i < b.scan.tags.size(); ++i) {
    const tag_site& t = b.scan.tags[i];
    if (b.usable_tag[i] && t.body && t.file < b.admitted) {
      has_body[t.name] = true;
      b.items.push_back({static_cast<uint32_t>(i)});
    }
  }
  if (b.opt.prototypes) {
    std::vector<bool> declared(b.scan.names.size(), false);
    for (size_t i = 0; i < b.scan.tags.size(); ++i) {
      const tag_site& t = b.scan.tags[i];
      if (b.usable_tag[i] && !t.body && t.file < b.admitted &&
          !has_body[t.name] && !declared[t.name]) {
        declared[t.name] = true;
        b.items.push_back({static_cast<uint32_t>(i)});
      }
    }
  }
  auto by_place = [&](const item& x, const item& y) {
    const tag_site& a = b.scan.tags[x.tag];
    const tag_site& c = b.scan.tags[y.tag];
    return a.file != c.file ? a.file < c.file : a.line < c.line;
  };
  // The tags come in file and line order; only items for prototypes (-p),
  // added after them, need the sort.
  if (!std::is_sorted(b.items.begin(), b.items.end(), by_place)) {
    std::stable_sort(b.items.begin(), b.items.end(), by_place);
  }
  b.body_items_of_file.assign(b.scan.files.size(), {});
  b.items_of_file.assign(b.scan.files.size(), 0);
  for (uint32_t i = 0; i < b.items.size(); ++i) {
    const tag_site& t = b.scan.tags[b.items[i].tag];
    ++b.items_of_file[t.file];
    if (t.body) {
      b.body_items_of_file[t.file].push_back(i);
    }
  }
}

// The last of `bodies` (tags with a body, by line) whose lines hold
// `line`, or NONE.
template <typename Line, typename End>
uint32_t enclosing_of(const std::vector<uint32_t>& bodies, uint32_t line,
                      Line line_of, End end_of) {
  auto it =
      std::upper_bound(bodies.begin(), bodies.end(), line,
                       [&](uint32_t l, uint32_t x) { return l < line_of(x); });
  while (it != bodies.begin()) {
    --it;
    if (end_of(*it) >= line) {
      return *it;
    }
  }
  return NONE;
}

// The function (item) whose lines hold `u`, or NONE.
uint32_t enclosing_item(const builder& b, const name_use& u) {
  auto line_of = [&](uint32_t i) { return b.scan.tags[b.items[i].tag].line; };
  auto end_of = [&](uint32_t i) { return b.scan.tags[b.items[i].tag].end; };
  return enclosing_of(b.body_items_of_file[u.file], u.line, line_of, end_of);
}

// The function (item) whose lines hold each use of the files kept.
void find_enclosing(builder& b) {
  constexpr size_t USES_BLOCK = 1 << 16;  // uses per piece of work
  b.enclosing.assign(b.scan.uses.size(), NONE);
  size_t blocks = (b.scan.uses.size() + USES_BLOCK - 1) / USES_BLOCK;
  run_shared(
      b.opt.jobs, blocks,
      [&](size_t k, unsigned) {
        size_t end = std::min(b.scan.uses.size(), (k + 1) * USES_BLOCK);
        for (size_t i = k * USES_BLOCK; i < end; ++i) {
          const name_use& u = b.scan.uses[i];
          if (u.file < b.admitted) {
            b.enclosing[i] = enclosing_item(b, u);
          }
        }
      },
      [] {});
}

// A tag site of a file: how many tags of `name` it has at `line`. The
// first that many uses of the name on that line are the sites themselves,
// no references.
struct site_count {
  uint32_t line, name, count;
};

// Sorts one file's sites by line and name, those of one line and name
// made one.
void count_sites(std::vector<site_count>* sites) {
  std::sort(sites->begin(), sites->end(),
            [](const site_count& x, const site_count& y) {
              return x.line != y.line ? x.line < y.line : x.name < y.name;
            });
  size_t kept = 0;
  for (const site_count& c : *sites) {
    if (kept > 0 && (*sites)[kept - 1].line == c.line &&
        (*sites)[kept - 1].name == c.name) {
      ++(*sites)[kept - 1].count;
    } else {
      (*sites)[kept++] = c;
    }
  }
  sites->resize(kept);
}

// The site of `u` among one file's counted sites, or null.
site_count* find_site(std::vector<site_count>* sites, const name_use& u) {
  auto it = std::lower_bound(sites->begin(), sites->end(), u,
                             [](const site_count& c, const name_use& x) {
                               return c.line != x.line ? c.line < x.line
                                                       : c.name < x.name;
                             });
  return it != sites->end() && it->line == u.line && it->name == u.name
             ? &*it
             : nullptr;
}

// --- the limit check ----------------------------------------------------
//
// The files are kept in order while the records that the tables would
// hold with the files so far stay within the limit: one FF record per
// file, one FS and one FD record per item, and one FD record more (the
// pseudo definition) per file with a reference outside its functions.
// The records of the files so far are counted exactly as the tables of
// those files alone would have them, so a cut never depends on the files
// after it. A file's outside use is a reference when it is no definition
// or prototype site, its line can be stored, and it names an item: one of
// its own file, or one that every file sees. The last can come with a
// later file, and with -p go again: a prototype is an item only while no
// file so far defines its name with a body.

// What the check knows of a name with the files so far.
struct name_state {
  bool has_body = false;          // a usable definition with a body
  uint32_t proto = NONE;          // its first prototype, while an item (-p)
  bool seen_by_all[PLACES] = {};  // per use place: a body item every file
                                  // sees that a use there can name
  bool reachable[PLACES] = {};    // per use place: an item every file sees
                                  // that a use there can name
  uint32_t stamp = NONE;          // the file that last changed it
};

// An outside use that names no item of its own file: it is a reference
// while its name can be reached from its place.
struct waiting_use {
  uint32_t key;  // name * PLACES + place
  uint32_t file;
};

struct limit_check {
  explicit limit_check(builder& owner) : b(owner) {}
  builder& b;
  std::vector<name_state> names;
  std::vector<waiting_use> waiting;   // in file order
  std::vector<uint32_t> key_last;     // per key: its last waiting use
  std::vector<uint32_t> key_before;   // per waiting use: the one before it
                                      // of its key (NONE: the first)
  std::vector<uint32_t> references;   // per file: waiting uses reached
  std::vector<char> local_reference;  // per file: a use of its own item
  std::vector<char> pseudo;           // per file: has a pseudo FD
  std::vector<uint32_t> first_tag, first_use;  // per file, into the scan
  uint64_t items = 0, pseudos = 0;
};

bool reachable_now(const limit_check& c, const name_state& n, size_t p) {
  return n.seen_by_all[p] ||
         (n.proto != NONE && can_name(c.b.scan.tags[n.proto], p));
}

void set_pseudo(limit_check& c, uint32_t f) {
  bool now = c.local_reference[f] || c.references[f] > 0;
  if (now != static_cast<bool>(c.pseudo[f])) {
    c.pseudo[f] = now;
    c.pseudos += now ? 1 : 0;
    c.pseudos -= now ? 0 : 1;
  }
}

// Ranges of the tags and uses of each file (both come in file order).
void index_files(limit_check& c) {
  const tree_scan& s = c.b.scan;
  size_t n = s.files.size();
  c.first_tag.assign(n + 1, static_cast<uint32_t>(s.tags.size()));
  c.first_use.assign(n + 1, static_cast<uint32_t>(s.uses.size()));
  for (size_t i = s.tags.size(); i > 0; --i) {
    c.first_tag[s.tags[i - 1].file] = static_cast<uint32_t>(i - 1);
  }
  for (size_t i = s.uses.size(); i > 0; --i) {
    c.first_use[s.uses[i - 1].file] = static_cast<uint32_t>(i - 1);
  }
  for (size_t f = n; f > 0; --f) {
    c.first_tag[f - 1] = std::min(c.first_tag[f - 1], c.first_tag[f]);
    c.first_use[f - 1] = std::min(c.first_use[f - 1], c.first_use[f]);
  }
}

// The outside uses of file `f` that may be references: those of its own
// items mark the file, the others wait for their names. (The sites and
// uses of one line are all inside a function or all outside: those inside
// are passed over before their sites are counted.)
void find_outside_uses(limit_check& c, uint32_t f) {
  const tree_scan& s = c.b.scan;
  std::vector<uint32_t> bodies;  // usable tags with a body, by line
  for (uint32_t i = c.first_tag[f]; i < c.first_tag[f + 1]; ++i) {
    if (c.b.usable_tag[i] && s.tags[i].body) {
      bodies.push_back(i);
    }
  }
  std::stable_sort(bodies.begin(), bodies.end(), [&](uint32_t x, uint32_t y) {
    return s.tags[x].line < s.tags[y].line;
  });
  auto line_of = [&](uint32_t i) { return s.tags[i].line; };
  auto end_of = [&](uint32_t i) { return s.tags[i].end; };
  std::vector<site_count> sites;
  std::vector<std::pair<uint32_t, uint8_t>> own;  // name, places it names
  bool counted = false;
  for (uint32_t i = c.first_use[f]; i < c.first_use[f + 1]; ++i) {
    const name_use& u = s.uses[i];
    if (enclosing_of(bodies, u.line, line_of, end_of) != NONE) {
      continue;
    }
    if (!counted) {
      counted = true;
      for (uint32_t k = c.first_tag[f]; k < c.first_tag[f + 1]; ++k) {
        sites.push_back({s.tags[k].line, s.tags[k].name, 1});
      }
      count_sites(&sites);
      for (uint32_t k : bodies) {
        uint8_t mask = 0;
        for (size_t p = 0; p < PLACES; ++p) {
          mask = static_cast<uint8_t>(mask |
                                      (can_name(s.tags[k], p) ? 1u << p : 0u));
        }
        own.push_back({s.tags[k].name, mask});
      }
      std::sort(own.begin(), own.end());
    }
    site_count* site = find_site(&sites, u);
    if (site != nullptr && site->count > 0) {
      --site->count;
      continue;
    }
    if (u.line > LINE_MAX_STORED) {
      continue;
    }
    size_t p = place_of(u);
    bool local = false;
    for (auto o = std::lower_bound(own.begin(), own.end(),
                                   std::pair<uint32_t, uint8_t>{u.name, 0});
         o != own.end() && o->first == u.name; ++o) {
      local = local || (o->second & (1u << p)) != 0;
    }
    if (local) {
      c.local_reference[f] = true;
    } else {
      c.waiting.push_back({static_cast<uint32_t>(u.name * PLACES + p), f});
    }
  }
}

// Adds waiting use `i` to the list of its key.
void link_waiting(limit_check& c, uint32_t i) {
  uint32_t key = c.waiting[i].key;
  c.key_before.push_back(c.key_last[key]);
  c.key_last[key] = i;
}

// The items of the usable tags of file `f`, and the names they change.
void add_tags(limit_check& c, uint32_t f, std::vector<uint32_t>* changed) {
  for (uint32_t i = c.first_tag[f]; i < c.first_tag[f + 1]; ++i) {
    const tag_site& t = c.b.scan.tags[i];
    name_state& n = c.names[t.name];
    if (!c.b.usable_tag[i]) {
      continue;
    }
    bool change = false;
    if (t.body) {
      ++c.items;
      if (!n.has_body && n.proto != NONE) {
        --c.items;  // the prototype is no item now
        n.proto = NONE;
        change = true;
      }
      n.has_body = true;
      for (size_t p = 0; p < PLACES && !t.file_local; ++p) {
        if (can_name(t, p) && !n.seen_by_all[p]) {
          n.seen_by_all[p] = true;
          change = true;
        }
      }
    } else if (c.b.opt.prototypes && !n.has_body && n.proto == NONE) {
      // The first prototype (a body would have made has_body for good).
      n.proto = i;
      ++c.items;
      change = true;
    }
    if (change && n.stamp != f) {
      n.stamp = f;
      changed->push_back(t.name);
    }
  }
}

// Counts the waiting uses of the files before the one added now again
// where the names in `changed` have come within reach or gone out of it.
void reach_again(limit_check& c, const std::vector<uint32_t>& changed) {
  for (uint32_t name : changed) {
    name_state& n = c.names[name];
    for (size_t p = 0; p < PLACES; ++p) {
      bool now = reachable_now(c, n, p);
      if (now == n.reachable[p]) {
        continue;
      }
      n.reachable[p] = now;
      size_t key = name * PLACES + p;
      for (uint32_t k = c.key_last[key]; k != NONE; k = c.key_before[k]) {
        uint32_t file = c.waiting[k].file;  // one before f
        c.references[file] += now ? 1 : 0;
        c.references[file] -= now ? 0 : 1;
        set_pseudo(c, file);
      }
    }
  }
}

// Adds file `f`: its items, the names they bring within reach or take out
// of it, and its own outside references. Its uses are looked at only now,
// so that the check of a cut reads no file past it.
void add_file(limit_check& c, uint32_t f) {
  std::vector<uint32_t> changed;
  add_tags(c, f, &changed);
  reach_again(c, changed);
  uint32_t first = static_cast<uint32_t>(c.waiting.size());
  find_outside_uses(c, f);
  for (uint32_t i = first; i < c.waiting.size(); ++i) {
    uint32_t key = c.waiting[i].key;
    c.references[f] += c.names[key / PLACES].reachable[key % PLACES] ? 1 : 0;
    link_waiting(c, i);
  }
  set_pseudo(c, f);
}

// The table that the files so far overfill, or null.
const char* overfilled(const limit_check& c, uint32_t files) {
  uint64_t most = c.b.opt.records_max;
  return files > most     ? "files (FF records)"
         : c.items > most ? "items (FS records)"
         : c.items + c.pseudos > most
             ? "definitions (FD records, one per function and one per file "
               "with references outside functions)"
             : nullptr;
}

// `n` with a comma before each group of three digits.
std::string with_commas(uint64_t n) {
  std::string digits = std::to_string(n), out;
  for (size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) {
      out += ',';
    }
    out += digits[i];
  }
  return out;
}

// Keeps the files in order while the FS, FD and FF records stay within the
// limit; without keep_first, the whole tree must fit.
bool admit_files(builder& b) {
  if (b.opt.records_max == UINT32_MAX) {  // no record limit: every file
    b.admitted = static_cast<uint32_t>(b.scan.files.size());
    return true;
  }
  limit_check c(b);
  c.names.resize(b.scan.names.size());
  size_t n = b.scan.files.size();
  c.references.assign(n, 0);
  c.local_reference.assign(n, 0);
  c.pseudo.assign(n, 0);
  index_files(c);
  c.key_last.assign(b.scan.names.size() * PLACES, NONE);
  const char* table = nullptr;
  uint32_t f = 0;
  for (; f < n; ++f) {
    add_file(c, f);
    table = overfilled(c, f + 1);
    if (table != nullptr && b.opt.keep_first) {
      break;
    }
    b.admitted = f + 1;
  }
  if (table == nullptr) {
    return true;
  }
  std::string most = with_commas(b.opt.records_max);
  if (!b.opt.keep_first) {
    b.admitted = 0;
    *b.error = "the tree has more than " + most + " " + table +
               ", the most a 5-digit record link can reach (use -k to leave "
               "such entries out and keep the rest, or --split to write the "
               "tree as a set of parts)";
    return false;
  }
  size_t cut = n - f;
  b.out->left_out.push_back(plural(cut, "file", "files") + " left out, from " +
                            b.scan.files[f].host_path + " on: more than " +
                            most + " " + table);
  b.cut_note = b.out->left_out.size() - 1;
  return true;
}

struct resolved_use {
  uint32_t use;
  uint32_t target;  // item
};

// A tag site of a file: how many tags of `name` it has at `line`.
// One file's tag sites by line and name, and per use place its items by
// name (the first of each name that a use there can name), kept apart per
// file so that a lookup stays in a few neighbouring bytes.
struct file_lookup {
  std::vector<site_count> sites;
  std::vector<std::pair<uint32_t, uint32_t>> local[PLACES];  // name, item
};

std::vector<file_lookup> file_lookups(const builder& b) {
  std::vector<file_lookup> files(b.admitted);
  for (const tag_site& t : b.scan.tags) {
    if (t.file < b.admitted) {
      files[t.file].sites.push_back({t.line, t.name, 1});
    }
  }
  for (uint32_t i = 0; i < b.items.size(); ++i) {
    const tag_site& t = b.scan.tags[b.items[i].tag];
    for (size_t p = 0; p < PLACES && t.file < b.admitted; ++p) {
      if (can_name(t, p)) {
        files[t.file].local[p].push_back({t.name, i});
      }
    }
  }
  constexpr size_t FILES_BLOCK = 256;  // files per piece of work
  run_shared(
      b.opt.jobs, (files.size() + FILES_BLOCK - 1) / FILES_BLOCK,
      [&](size_t k, unsigned) {
        size_t end = std::min(files.size(), (k + 1) * FILES_BLOCK);
        for (size_t i = k * FILES_BLOCK; i < end; ++i) {
          file_lookup& f = files[i];
          count_sites(&f.sites);
          for (auto& local : f.local) {
            std::sort(local.begin(), local.end());  // the first item first
            local.erase(std::unique(local.begin(), local.end(),
                                    [](const auto& x, const auto& y) {
                                      return x.first == y.first;
                                    }),
                        local.end());
          }
        }
      },
      [] {});
  return files;
}

// The site of `u` in its file, or null.
site_count* site_of(std::vector<file_lookup>& files, const name_use& u) {
  return find_site(&files[u.file].sites, u);
}

// The item of `name` defined in `file` that a use in `place` can name, or
// NONE.
uint32_t local_item(const std::vector<file_lookup>& files, uint32_t file,
                    size_t place, uint32_t name) {
  const auto& v = files[file].local[place];
  auto it = std::lower_bound(v.begin(), v.end(), name,
                             [](const std::pair<uint32_t, uint32_t>& p,
                                uint32_t n) { return p.first < n; });
  return it != v.end() && it->first == name ? it->second : NONE;
}

// The item that each use names: one defined in the same file, else the
// first that every file sees, of those that its place can name, handed to
// `on_reference(use, item)` in the order of the uses. Definition and
// prototype sites are no uses.
template <typename OnReference>
bool resolve_uses(builder& b, OnReference on_reference) {
  std::vector<file_lookup> files = file_lookups(b);
  std::vector<uint32_t> global[PLACES];
  for (std::vector<uint32_t>& g : global) {
    g.assign(b.scan.names.size(), NONE);
  }
  for (uint32_t i = 0; i < b.items.size(); ++i) {
    const tag_site& t = b.scan.tags[b.items[i].tag];
    for (size_t p = 0; p < PLACES && t.file < b.admitted; ++p) {
      if (can_name(t, p) && (!t.file_local || !t.body) &&
          global[p][t.name] == NONE) {
        global[p][t.name] = i;
      }
    }
  }
  // The item of each use, on threads, in pieces of whole files: the sites
  // of a file are counted down by its uses in text order.
  const std::vector<name_use>& uses = b.scan.uses;
  size_t end = 0;
  while (end < uses.size() && uses[end].file < b.admitted) {
    ++end;
  }
  constexpr size_t USES_BLOCK = 1 << 16;
  std::vector<size_t> bound = {0};
  while (bound.back() < end) {
    size_t next = std::min(end, bound.back() + USES_BLOCK);
    while (next < end && uses[next].file == uses[next - 1].file) {
      ++next;
    }
    bound.push_back(next);
  }
  std::vector<uint32_t> targets(end, NONE);
  run_shared(
      b.opt.jobs, bound.size() - 1,
      [&](size_t k, unsigned) {
        for (size_t i = bound[k]; i < bound[k + 1]; ++i) {
          const name_use& u = uses[i];
          site_count* site = site_of(files, u);
          if (site != nullptr && site->count > 0) {
            --site->count;
            continue;
          }
          size_t p = u.place < PLACES ? u.place : size_t{PLACE_CODE};
          uint32_t target = local_item(files, u.file, p, u.name);
          targets[i] = target != NONE ? target : global[p][u.name];
        }
      },
      [] {});
  size_t high_lines = 0;
  std::string first_high;
  for (uint32_t i = 0; i < end; ++i) {
    const name_use& u = uses[i];
    uint32_t target = targets[i];
    if (target == NONE) {
      continue;
    }
    if (u.line > LINE_MAX_STORED) {
      if (high_lines++ == 0) {
        first_high =
            b.scan.files[u.file].host_path + ":" + std::to_string(u.line);
      }
      continue;
    }
    on_reference(i, target);
  }
  return over_limit(
      b, high_lines,
      plural(high_lines, "reference", "references") +
          " left out: lines above 99,999",
      "a reference at " + first_high +
          " lies beyond line 99,999, the highest line a table holds");
}

std::string upper(const std::string& s) {
  std::string u = s;
  for (char& c : u) {
    if (c >= 'a' && c <= 'z') {
      c = static_cast<char>(c - 'a' + 'A');
    }
  }
  return u;
}

uint32_t capped(uint32_t n) { return n > LINK_MAX ? LINK_MAX : n; }

// The records that the tables of the whole scan would hold with no record
// limit (definitions with their pseudo ones), counted without the rows:
// on a large tree they would take much memory for a number.
struct record_counts {
  uint64_t items = 0, definitions = 0, references = 0;
};

record_counts count_whole(const tree_scan& scan, const build_options& opt) {
  build_options whole = opt;
  whole.keep_first = true;  // what else is left out is left out here too
  whole.records_max = UINT32_MAX;
  xref_tables notes;
  std::string error;
  builder b{scan, whole, &notes, &error, {}, {}, {}, {}, {}, 0};
  check_tags(b);
  b.admitted = static_cast<uint32_t>(scan.files.size());
  make_items(b);
  record_counts c;
  std::vector<bool> pseudo(scan.files.size(), false);
  resolve_uses(b, [&](uint32_t use, uint32_t) {
    ++c.references;
    const name_use& u = scan.uses[use];
    if (!pseudo[u.file] && enclosing_item(b, u) == NONE) {
      pseudo[u.file] = true;
      ++c.definitions;
    }
  });
  c.items = b.items.size();
  c.definitions += c.items;
  return c;
}

// "12 more items" (or "1 fewer item"): `whole` against `kept`.
std::string more_or_fewer(uint64_t whole, uint64_t kept, const char* one,
                          const char* many) {
  uint64_t d = whole >= kept ? whole - kept : kept - whole;
  return with_commas(d) + (whole >= kept ? " more " : " fewer ") +
         (d == 1 ? one : many);
}

// What the tables `t` of the files kept lack against those of the whole
// scan, to end the note on the files cut.
std::string lost_with_the_cut(const tree_scan& scan, const build_options& opt,
                              const xref_tables& t) {
  record_counts whole = count_whole(scan, opt);
  return "; without the limit the tables would hold " +
         more_or_fewer(whole.items, t.fs.size(), "item", "items") + ", " +
         more_or_fewer(whole.definitions, t.fd.size(), "definition",
                       "definitions") +
         " and " +
         more_or_fewer(whole.references, t.fe.size(), "reference",
                       "references");
}

// Calls prepare(v) for each v of `values` and sorts them by `less`, both
// in `jobs` pieces on threads of their own; the sorted pieces are merged
// in pairs. Equal values end in no particular order.
template <typename Prepare, typename Less>
void sort_on_threads(unsigned jobs, std::vector<uint32_t>* values,
                     Prepare prepare, Less less) {
  constexpr size_t PIECE_LEAST = 1 << 15;
  size_t n = values->size();
  size_t pieces = std::max<size_t>(1, std::min<size_t>(jobs, n / PIECE_LEAST));
  std::vector<size_t> bound(pieces + 1);
  for (size_t p = 0; p <= pieces; ++p) {
    bound[p] = n * p / pieces;
  }
  auto at = [&](size_t i) {
    return values->begin() + static_cast<std::ptrdiff_t>(i);
  };
  run_shared(
      static_cast<unsigned>(pieces), pieces,
      [&](size_t p, unsigned) {
        for (size_t i = bound[p]; i < bound[p + 1]; ++i) {
          prepare((*values)[i]);
        }
        std::sort(at(bound[p]), at(bound[p + 1]), less);
      },
      [] {});
  for (size_t width = 1; width < pieces; width *= 2) {
    std::vector<size_t> merges;
    for (size_t p = 0; p + width < pieces; p += 2 * width) {
      merges.push_back(p);
    }
    run_shared(
        static_cast<unsigned>(merges.size()), merges.size(),
        [&](size_t m, unsigned) {
          size_t p = merges[m];
          std::inplace_merge(at(bound[p]), at(bound[p + width]),
                             at(bound[std::min(pieces, p + 2 * width)]), less);
        },
        [] {});
  }
}

void make_rows(builder& b, const std::vector<resolved_use>& refs) {
  std::vector<bool> pseudo_used(b.admitted, false);
  for (const resolved_use& r : refs) {
    if (b.enclosing[r.use] == NONE) {
      pseudo_used[b.scan.uses[r.use].file] = true;
    }
  }
  // FD and FF: per file its definitions by line, then its pseudo entry.
  std::vector<uint32_t> pseudo_fd(b.admitted, 0);
  size_t next_item = 0;
  for (uint32_t f = 0; f < b.admitted; ++f) {
    for (; next_item < b.items.size() &&
           b.scan.tags[b.items[next_item].tag].file == f;
         ++next_item) {
      const tag_site& t = b.scan.tags[b.items[next_item].tag];
      b.out->fd.push_back(
          {f + 1, t.line, t.body ? STATUS_BODY : STATUS_DECLARED});
      b.items[next_item].fd = static_cast<uint32_t>(b.out->fd.size());
    }
    if (pseudo_used[f]) {
      b.out->fd.push_back({f + 1, 0, 0});
      pseudo_fd[f] = static_cast<uint32_t>(b.out->fd.size());
    }
    const source_file& file = b.scan.files[f];
    ff_row& row = b.out->ff.emplace_back();
    row.host_path = file.host_path;
    row.fname = file.dos.fname;
    row.path = file.dos.path;
    row.drive = file.dos.drive;
    row.ftime = file.ftime;
    row.size = file.size;
    row.lines = capped(file.lines);
    row.cnt = capped(b.items_of_file[f]);
  }
  // FS: the items by NAME, then by definition. The names that items bear
  // are put in order once, in capitals (two spellings can have one NAME);
  // the items then go by the place of their name, in definition order.
  std::vector<uint32_t> used;  // names of items, each once
  std::vector<uint32_t> rank(b.scan.names.size(), NONE);
  for (uint32_t i = 0; i < next_item; ++i) {
    uint32_t name = b.scan.tags[b.items[i].tag].name;
    if (rank[name] == NONE) {
      rank[name] = 0;
      used.push_back(name);
    }
  }
  std::vector<std::string> key(b.scan.names.size());
  auto by_key = [&](uint32_t x, uint32_t y) { return key[x] < key[y]; };
  sort_on_threads(
      b.opt.jobs, &used,
      [&](uint32_t name) { key[name] = upper(b.scan.names[name]); }, by_key);
  uint32_t ranks = 0;
  for (size_t k = 0; k < used.size(); ++k) {
    if (k > 0 && key[used[k]] != key[used[k - 1]]) {
      ++ranks;
    }
    rank[used[k]] = ranks;
  }
  std::vector<uint32_t> start(used.empty() ? 1 : ranks + 2, 0);
  for (uint32_t i = 0; i < next_item; ++i) {
    ++start[rank[b.scan.tags[b.items[i].tag].name] + 1];
  }
  for (size_t k = 1; k < start.size(); ++k) {
    start[k] += start[k - 1];
  }
  std::vector<uint32_t> order(next_item);
  for (uint32_t i = 0; i < next_item; ++i) {  // definition order kept
    order[start[rank[b.scan.tags[b.items[i].tag].name]]++] = i;
  }
  // Most names have one item: the last item of a name takes its key.
  std::vector<uint32_t> left(b.scan.names.size(), 0);
  for (uint32_t i = 0; i < next_item; ++i) {
    ++left[b.scan.tags[b.items[i].tag].name];
  }
  b.out->fs.reserve(next_item);
  for (uint32_t i : order) {
    b.items[i].fs = static_cast<uint32_t>(b.out->fs.size() + 1);
    const tag_site& t = b.scan.tags[b.items[i].tag];
    uint32_t status = t.body ? STATUS_BODY : STATUS_DECLARED;
    if (--left[t.name] == 0) {
      b.out->fs.push_back({std::move(key[t.name]), b.items[i].fd, status, 0});
    } else {
      b.out->fs.push_back({key[t.name], b.items[i].fd, status, 0});
    }
  }
  // FE: the references in file and text order.
  for (const resolved_use& r : refs) {
    const name_use& u = b.scan.uses[r.use];
    uint32_t enc = b.enclosing[r.use];
    uint32_t id_d = enc == NONE ? pseudo_fd[u.file] : b.items[enc].fd;
    item& target = b.items[r.target];
    b.out->fe.push_back({id_d, target.fs, u.line});
    ++target.refs;
    ++b.out->ff[u.file].mcnt;
  }
  for (const item& it : b.items) {
    if (it.fs != 0) {
      b.out->fs[it.fs - 1].mcnt = capped(it.refs);
    }
  }
  for (ff_row& r : b.out->ff) {
    r.mcnt = capped(r.mcnt);
  }
}

}  // namespace

bool build_xref(const tree_scan& scan, const build_options& opt,
                xref_tables* out, std::string* error) {
  size_t cut_note = NO_NOTE;
  {
    builder b{scan, opt, out, error, {}, {}, {}, {}, {}, 0};
    std::vector<resolved_use> refs;
    if (!check_tags(b) || !admit_files(b)) {
      return false;
    }
    make_items(b);
    find_enclosing(b);
    if (!resolve_uses(b, [&](uint32_t use, uint32_t target) {
          refs.push_back({use, target});
        })) {
      return false;
    }
    make_rows(b, refs);
    cut_note = b.cut_note;
  }
  if (cut_note != NO_NOTE) {
    out->left_out[cut_note] += lost_with_the_cut(scan, opt, *out);
  }
  return true;
}

uint32_t kept_files(const tree_scan& scan, const build_options& opt) {
  build_options keep = opt;
  keep.keep_first = true;
  xref_tables notes;
  std::string error;
  builder b{scan, keep, &notes, &error, {}, {}, {}, {}, {}, 0};
  check_tags(b);
  admit_files(b);
  return b.admitted;
}

}  // namespace molkdb
