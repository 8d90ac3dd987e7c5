// builder/model/tables.cc: items, definitions and references of a scanned
// tree, within the limits of the record links (limits.h).
#include "builder/model/tables.h"

#include <malloc.h>

#include <algorithm>
#include <string_view>
#include <unordered_map>

#include "builder/jobs.h"
#include "builder/model/includes.h"
#include "builder/model/limits.h"
#include "builder/model/sites.h"
#include "builder/model/unexpanded.h"
#include "platform/ascii_case.h"
#include "xref/call_marks.h"

namespace molkdb {

namespace {

constexpr size_t NO_NOTE = SIZE_MAX;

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
  // The outer_bodies (sites.h) of each file's body items.
  std::vector<std::vector<uint32_t>> outer_of_file;
  std::vector<uint32_t> items_of_file;  // counts
  std::vector<uint32_t> enclosing;      // per use: item or NONE
  uint32_t admitted = 0;                // files kept
  size_t cut_note = NO_NOTE;            // in out->left_out: the files cut
  macro_reach macros;                   // of the items, over the files kept
};

// With give_back, hands the pages that freed memory leaves whole back to
// the system: what the threads freed stays in their own arenas.
void give_back(const build_options& opt) {
  if (opt.give_back) {
    malloc_trim(0);
  }
}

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
  b.items.reserve(static_cast<size_t>(
      std::count_if(b.scan.tags.begin(), b.scan.tags.end(),
                    [](const tag_site& t) { return t.body; })));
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
  auto end_of = [&](uint32_t i) { return b.scan.tags[b.items[i].tag].end; };
  b.outer_of_file.assign(b.scan.files.size(), {});
  for (size_t f = 0; f < b.scan.files.size(); ++f) {
    b.outer_of_file[f] = outer_bodies(b.body_items_of_file[f], end_of);
  }
}

// The reach of the macros among the items over the uses of the files kept
// (unexpanded.h).
void find_macro_reach(builder& b, const file_uses_list* uses = nullptr) {
  std::vector<uint32_t> item_tags(b.items.size());
  for (size_t i = 0; i < b.items.size(); ++i) {
    item_tags[i] = b.items[i].tag;
  }
  b.macros = reach_of_macros(b.scan, item_tags, b.admitted, uses);
}

// The function (item) whose lines hold `u`, or NONE.
uint32_t enclosing_item(const builder& b, const name_use& u) {
  auto line_of = [&](uint32_t i) { return b.scan.tags[b.items[i].tag].line; };
  auto end_of = [&](uint32_t i) { return b.scan.tags[b.items[i].tag].end; };
  return enclosing_of(b.body_items_of_file[u.file], u.line, line_of, end_of,
                      &b.outer_of_file[u.file]);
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
  limit_cut fit = fit_files(b.scan, b.usable_tag, b.opt);
  b.admitted = fit.files;
  if (fit.table == nullptr) {
    return true;
  }
  std::string most = with_commas(b.opt.records_max);
  if (!b.opt.keep_first) {
    b.admitted = 0;
    *b.error = "the tree has more than " + most + " " + fit.table +
               ", the most a 5-digit record link can reach (use -k to leave "
               "such entries out and keep the rest, or --split to write the "
               "tree as a set of parts)";
    return false;
  }
  size_t cut = b.scan.files.size() - fit.files;
  b.out->left_out.push_back(plural(cut, "file", "files") + " left out, from " +
                            b.scan.files[fit.files].host_path +
                            " on: more than " + most + " " + fit.table);
  b.cut_note = b.out->left_out.size() - 1;
  return true;
}

struct resolved_use {
  uint32_t use;
  uint32_t target;  // item
};

// An item of a file, with the use places (a bit per place) that can name
// it.
struct local_item_entry {
  uint32_t name, item;
  uint8_t places;
};

// One file's tag sites by line and name, and its items by name, then in
// item order, kept apart per file so that a lookup stays in a few
// neighbouring bytes.
struct file_lookup {
  std::vector<site_count> sites;
  std::vector<local_item_entry> local;
};

// With `only`, the lookups of the files it marks alone (the others are
// left empty).
std::vector<file_lookup> file_lookups(const builder& b,
                                      const std::vector<char>* only) {
  std::vector<file_lookup> files(b.admitted);
  auto wanted = [&](uint32_t f) {
    return f < b.admitted && (only == nullptr || (*only)[f]);
  };
  std::vector<uint32_t> tags_of(b.admitted, 0);
  for (const tag_site& t : b.scan.tags) {
    if (wanted(t.file)) {
      ++tags_of[t.file];
    }
  }
  for (uint32_t f = 0; f < b.admitted; ++f) {  // each at its size
    if (wanted(f)) {
      files[f].sites.reserve(tags_of[f]);
      files[f].local.reserve(b.items_of_file[f]);
    }
  }
  for (const tag_site& t : b.scan.tags) {
    if (wanted(t.file)) {
      files[t.file].sites.push_back({t.line, t.name, 1, t.type_tag ? 1u : 0u});
    }
  }
  for (uint32_t i = 0; i < b.items.size(); ++i) {
    const tag_site& t = b.scan.tags[b.items[i].tag];
    uint8_t places = 0;
    for (size_t p = 0; p < PLACES; ++p) {
      places = static_cast<uint8_t>(places | (can_name(t, p) ? 1u << p : 0u));
    }
    if (wanted(t.file) && places != 0) {
      files[t.file].local.push_back({t.name, i, places});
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
          std::sort(f.local.begin(), f.local.end(),
                    [](const local_item_entry& x, const local_item_entry& y) {
                      return x.name != y.name ? x.name < y.name
                                              : x.item < y.item;
                    });
        }
      },
      [] {});
  return files;
}

// The site of `u` in its file, or null.
site_count* site_of(std::vector<file_lookup>& files, const name_use& u) {
  return find_site(&files[u.file].sites, u);
}

// The item of `name` defined in `file` that a use in `place` can name (the
// first of them), or NONE.
uint32_t local_item(const std::vector<file_lookup>& files, uint32_t file,
                    size_t place, uint32_t name) {
  const std::vector<local_item_entry>& v = files[file].local;
  auto it = std::lower_bound(
      v.begin(), v.end(), name,
      [](const local_item_entry& e, uint32_t n) { return e.name < n; });
  for (; it != v.end() && it->name == name; ++it) {
    if ((it->places & (1u << place)) != 0) {
      return it->item;
    }
  }
  return NONE;
}

// Per use place, the items of each name in the order of FF: those of
// name n are items[first[n]] up to items[first[n + 1]].
struct name_items {
  std::vector<uint32_t> first;
  std::vector<uint32_t> items;
};

// The reach of the first `count` files of the scan (includes.h), with
// `about` for the files it marks alone.
include_reach reach_of_files(const tree_scan& scan, uint32_t count,
                             unsigned jobs,
                             const std::vector<char>* about = nullptr) {
  return reach_of(scan.files, count, include_targets(scan.files, count, jobs),
                  jobs, about);
}

// What the includes of the tree decide: a use that names no item of its
// own file names the first item of its name in a file that one of its
// translation units reaches, else the first that every file sees.
struct include_view {
  const include_reach& reach;  // of the files kept
  name_items of_name[PLACES];
};

include_view view_through_includes(const builder& b,
                                   const include_reach& reach) {
  include_view v{reach, {}};
  if (!reach.any) {
    return v;
  }
  for (size_t p = 0; p < PLACES; ++p) {
    name_items& n = v.of_name[p];
    n.first.assign(b.scan.names.size() + 1, 0);
    for (const item& it : b.items) {
      const tag_site& t = b.scan.tags[it.tag];
      n.first[t.name + 1] += can_name(t, p) ? 1 : 0;
    }
    for (size_t k = 1; k < n.first.size(); ++k) {
      n.first[k] += n.first[k - 1];
    }
    n.items.resize(n.first.back());
    std::vector<uint32_t> next(n.first.begin(), n.first.end() - 1);
    for (uint32_t i = 0; i < b.items.size(); ++i) {  // in FF order
      const tag_site& t = b.scan.tags[b.items[i].tag];
      if (can_name(t, p)) {
        n.items[next[t.name]++] = i;
      }
    }
  }
  return v;
}

// The item that use `u` in `place` names when its own file has none of
// its name: the first of those its file sees through includes, else
// `global`, the first that every file sees. Reach is looked at only where
// it decides, and once per file and name (`seen`, of this file).
uint32_t seen_item(const builder& b, const include_view& v, const name_use& u,
                   size_t place, uint32_t global,
                   std::unordered_map<uint32_t, uint32_t>* seen) {
  const name_items& n = v.of_name[place];
  uint32_t from = n.first[u.name], to = n.first[u.name + 1];
  if (to - from == 0 || (to - from == 1 && global != NONE) ||
      unreached(v.reach, u.file)) {
    return global;
  }
  auto [it, fresh] = seen->try_emplace(
      u.name * static_cast<uint32_t>(PLACES) + static_cast<uint32_t>(place),
      global);
  if (fresh) {
    for (uint32_t k = from; k < to; ++k) {
      uint32_t d = b.scan.tags[b.items[n.items[k]].tag].file;
      if (sees(v.reach, u.file, d)) {
        it->second = n.items[k];
        break;
      }
    }
  }
  return it->second;
}

// The uses of the files kept: one range of scan.uses.
std::vector<std::pair<size_t, size_t>> uses_kept(const builder& b) {
  const std::vector<name_use>& uses = b.scan.uses;
  size_t end = 0;
  while (end < uses.size() && uses[end].file < b.admitted) {
    ++end;
  }
  return {{0, end}};
}

// The item that each use of `ranges` (ranges of scan.uses, in order, each
// of whole files) names: one defined in the same file, else the
// first in a file that one of its translation units reaches (`reach`, of
// the files kept), else the first that every file sees, of those that its
// place can name, handed to `on_reference(use, item)` in the order of the
// uses, after `on_count(n)` with how many there are at most. Definition and
// prototype sites are no uses.
template <typename OnCount, typename OnReference>
bool resolve_uses(builder& b, const include_reach& reach,
                  const std::vector<std::pair<size_t, size_t>>& ranges,
                  OnCount on_count, OnReference on_reference) {
  std::vector<char> only;  // the files of the ranges, when not all
  if (ranges.size() != 1 || ranges[0].first != 0) {
    only.assign(b.admitted, 0);
    for (auto [from, to] : ranges) {
      if (from < to) {
        only[b.scan.uses[from].file] = 1;
      }
    }
  }
  std::vector<file_lookup> files =
      file_lookups(b, only.empty() ? nullptr : &only);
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
  include_view view = view_through_includes(b, reach);
  // The item of each use, on threads, in pieces of whole files: the sites
  // of a file are counted down by its uses in text order.
  const std::vector<name_use>& uses = b.scan.uses;
  constexpr size_t USES_BLOCK = 1 << 16;
  std::vector<std::pair<size_t, size_t>> bound;  // pieces of whole files
  for (auto [from, end] : ranges) {
    while (from < end) {
      size_t next = std::min(end, from + USES_BLOCK);
      while (next < end && uses[next].file == uses[next - 1].file) {
        ++next;
      }
      bound.push_back({from, next});
      from = next;
    }
  }
  size_t end = ranges.empty() ? 0 : ranges.back().second;
  std::vector<uint32_t> targets(end, NONE);
  run_shared(
      b.opt.jobs, bound.size(),
      [&](size_t k, unsigned) {
        std::unordered_map<uint32_t, uint32_t> seen;  // of one file
        for (size_t i = bound[k].first; i < bound[k].second; ++i) {
          const name_use& u = uses[i];
          if (i > bound[k].first && u.file != uses[i - 1].file) {
            seen.clear();
          }
          size_t p = u.place < PLACES ? u.place : size_t{PLACE_CODE};
          if (take_site(site_of(files, u), p)) {
            continue;
          }
          if (b.macros.file_unexpanded[u.file]) {
            uint32_t body = enclosing_item(b, u);
            if (body != NONE && b.macros.unexpanded[body]) {
              continue;  // in a macro that no code expands
            }
          }
          uint32_t target = local_item(files, u.file, p, u.name);
          if (target == NONE) {
            target = view.reach.any
                         ? seen_item(b, view, u, p, global[p][u.name], &seen)
                         : global[p][u.name];
          }
          targets[i] = target;
        }
      },
      [] {});
  // The lookups are done with: their memory goes before the references
  // take theirs.
  files = std::vector<file_lookup>();
  for (size_t p = 0; p < PLACES; ++p) {
    global[p] = std::vector<uint32_t>();
    view.of_name[p] = name_items();
  }
  on_count(static_cast<size_t>(std::count_if(
      targets.begin(), targets.end(), [](uint32_t t) { return t != NONE; })));
  size_t high_lines = 0;
  std::string first_high;
  for (auto [from, to] : ranges) {
    for (uint32_t i = static_cast<uint32_t>(from); i < to; ++i) {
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
  }
  return over_limit(
      b, high_lines,
      plural(high_lines, "reference", "references") +
          " left out: lines above 99,999",
      "a reference at " + first_high +
          " lies beyond line 99,999, the highest line a table holds");
}

std::string upper(const std::string& s) { return ascii_upper(s); }

uint32_t capped(uint32_t n) { return n > LINK_MAX ? LINK_MAX : n; }

// FC.CALL of a use's use_call.
char call_letter(uint8_t call) {
  return call == USE_CALL      ? CALL_MARK
         : call == USE_THROUGH ? CALL_THROUGH
                               : ' ';
}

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
  builder b{scan, whole, &notes, &error, {},      {}, {},
            {},   {},    {},     0,      NO_NOTE, {}};
  check_tags(b);
  b.admitted = static_cast<uint32_t>(scan.files.size());
  make_items(b);
  find_macro_reach(b);
  record_counts c;
  std::vector<bool> pseudo(scan.files.size(), false);
  include_reach reach = reach_of_files(scan, b.admitted, opt.jobs);
  resolve_uses(
      b, reach, uses_kept(b), [](size_t) {},
      [&](uint32_t use, uint32_t) {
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

// The FS records in `order` (items), with their text: NAME (`key` of
// their name, in capitals), spelling, kind and role.
void fs_rows_with_text(builder& b, const std::vector<uint32_t>& order,
                       std::vector<std::string>* key) {
  // Most names have one item: the last item of a name takes its key.
  std::vector<uint32_t> left(b.scan.names.size(), 0);
  for (uint32_t i : order) {
    ++left[b.scan.tags[b.items[i].tag].name];
  }
  b.out->spelled.reserve(order.size());
  b.out->kinds.reserve(order.size());
  b.out->roles.reserve(order.size());
  for (uint32_t i : order) {
    b.items[i].fs = static_cast<uint32_t>(b.out->fs.size() + 1);
    const tag_site& t = b.scan.tags[b.items[i].tag];
    uint32_t status = t.body ? STATUS_BODY : STATUS_DECLARED;
    b.out->spelled.push_back(b.scan.names[t.name]);
    b.out->kinds.emplace_back(t.kind);
    b.out->roles.push_back(t.role);
    if (--left[t.name] == 0) {
      b.out->fs.push_back(
          {std::move((*key)[t.name]), b.items[i].fd, status, 0});
    } else {
      b.out->fs.push_back({(*key)[t.name], b.items[i].fd, status, 0});
    }
  }
}

void make_rows(builder& b, const std::vector<resolved_use>& refs,
               std::vector<uint32_t>* fs_tags) {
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
  b.out->fs.reserve(next_item);
  if (fs_tags != nullptr) {  // the text is left to the parts
    key = std::vector<std::string>();
    fs_tags->clear();
    fs_tags->reserve(next_item);
    for (uint32_t i : order) {
      b.items[i].fs = static_cast<uint32_t>(b.out->fs.size() + 1);
      const tag_site& t = b.scan.tags[b.items[i].tag];
      uint32_t status = t.body ? STATUS_BODY : STATUS_DECLARED;
      b.out->fs.push_back({std::string(), b.items[i].fd, status, 0});
      fs_tags->push_back(b.items[i].tag);
    }
  } else {
    fs_rows_with_text(b, order, &key);
  }
  // FE: the references in file and text order, and their call marks.
  b.out->fe.reserve(refs.size());
  b.out->calls.reserve(refs.size());
  for (const resolved_use& r : refs) {
    const name_use& u = b.scan.uses[r.use];
    uint32_t enc = b.enclosing[r.use];
    uint32_t id_d = enc == NONE ? pseudo_fd[u.file] : b.items[enc].fd;
    item& target = b.items[r.target];
    b.out->fe.push_back({id_d, target.fs, u.line});
    b.out->calls.push_back(call_letter(u.call));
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
                xref_tables* out, std::string* error,
                std::vector<uint32_t>* fs_tags) {
  size_t cut_note = NO_NOTE;
  {
    builder b{scan, opt, out, error, {}, {}, {}, {}, {}, {}, 0, NO_NOTE, {}};
    std::vector<resolved_use> refs;
    // What the files see through includes is worked out beside the checks
    // and the items, for every file, and again for the files kept when a
    // limit cuts the list.
    uint32_t all = static_cast<uint32_t>(scan.files.size());
    include_reach reach;
    side_job reaching([&] { reach = reach_of_files(scan, all, opt.jobs); });
    if (!check_tags(b) || !admit_files(b)) {
      return false;
    }
    make_items(b);
    find_enclosing(b);
    find_macro_reach(b);
    reaching.wait();
    give_back(opt);  // the reach was worked out in pieces on the threads
    if (b.admitted < all) {
      reach = reach_of_files(scan, b.admitted, opt.jobs);
    }
    if (!resolve_uses(
            b, reach, uses_kept(b), [&](size_t n) { refs.reserve(n); },
            [&](uint32_t use, uint32_t target) {
              refs.push_back({use, target});
            })) {
      return false;
    }
    reach = include_reach();  // its memory goes before the rows take theirs
    give_back(opt);
    make_rows(b, refs, fs_tags);
    cut_note = b.cut_note;
  }
  if (cut_note != NO_NOTE) {
    out->left_out[cut_note] += lost_with_the_cut(scan, opt, *out);
  }
  return true;
}

namespace {

// The uses of `files` (ascending): one range of scan.uses each.
std::vector<std::pair<size_t, size_t>> uses_of_files(
    const tree_scan& scan, const std::vector<uint32_t>& files) {
  std::vector<std::pair<size_t, size_t>> ranges;
  auto by_file = [](const name_use& u, uint32_t f) { return u.file < f; };
  for (uint32_t f : files) {
    auto from =
        std::lower_bound(scan.uses.begin(), scan.uses.end(), f, by_file);
    auto to = std::lower_bound(from, scan.uses.end(), f + 1, by_file);
    ranges.push_back({static_cast<size_t>(from - scan.uses.begin()),
                      static_cast<size_t>(to - scan.uses.begin())});
  }
  return ranges;
}

// The items of the names whose expansion changes references.
void watch_macros(const builder& b, const std::vector<char>& about,
                  files_resolved* resolved) {
  resolved->watched.clear();
  resolved->watch_unsure = false;
  for (uint32_t i = 0; i < b.items.size(); ++i) {
    const tag_site& t = b.scan.tags[b.items[i].tag];
    if (b.macros.watched[t.name]) {
      resolved->watched.resize(b.items.size());
      resolved->watched[i] = {t.name + 1, t.member, t.macro};
      resolved->watch_unsure |= !t.macro && about[t.file] != 0;
    }
  }
}

// The rows of file `f` but its references, as make_rows makes them.
files_resolved::file rows_of_file(const builder& b, uint32_t f,
                                  uint32_t first_item) {
  files_resolved::file out;
  out.index = f;
  out.first_item = first_item;
  for (uint32_t i = first_item;
       i < b.items.size() && b.scan.tags[b.items[i].tag].file == f; ++i) {
    const tag_site& t = b.scan.tags[b.items[i].tag];
    out.fd.push_back({f + 1, t.line, t.body ? STATUS_BODY : STATUS_DECLARED});
  }
  const source_file& file = b.scan.files[f];
  out.ff.host_path = file.host_path;
  out.ff.fname = file.dos.fname;
  out.ff.path = file.dos.path;
  out.ff.drive = file.dos.drive;
  out.ff.ftime = file.ftime;
  out.ff.size = file.size;
  out.ff.lines = capped(file.lines);
  out.ff.cnt = capped(b.items_of_file[f]);
  return out;
}

}  // namespace

bool resolve_files(const tree_scan& scan, const build_options& opt,
                   const std::vector<uint32_t>& files, xref_tables* out,
                   files_resolved* resolved, const file_uses_list* uses) {
  static_assert(OUTSIDE_ITEMS == NONE, "enclosing_item's answer is kept");
  for (const source_file& f : scan.files) {
    if (f.lines > LINE_MAX_STORED) {
      return false;  // its references would make a note of the whole tree
    }
  }
  std::string error;
  builder b{scan, opt, out, &error, {}, {}, {}, {}, {}, {}, 0, NO_NOTE, {}};
  uint32_t all = static_cast<uint32_t>(scan.files.size());
  include_reach reach;  // for the uses of `files` alone
  std::vector<char> about(all, 0);
  for (uint32_t f : files) {
    about[f] = 1;
  }
  side_job reaching(
      [&] { reach = reach_of_files(scan, all, opt.jobs, &about); });
  // Every file is kept: patch_tables finds the tables of the last build
  // to hold them all, and those of this one hold as many records, within
  // the limits then (fit_files need not count them again).
  if (!check_tags(b)) {
    return false;
  }
  b.admitted = all;
  make_items(b);
  find_macro_reach(b, uses);
  watch_macros(b, about, resolved);
  resolved->items = static_cast<uint32_t>(b.items.size());
  resolved->all_files = all;
  resolved->files.clear();
  // The first item of each file: the items go in file order.
  uint32_t item = 0;
  for (uint32_t f : files) {
    while (item < b.items.size() && b.scan.tags[b.items[item].tag].file < f) {
      ++item;
    }
    resolved->files.push_back(rows_of_file(b, f, item));
  }
  reaching.wait();
  size_t k = 0;  // the file of the use, in resolved->files
  bool ok = resolve_uses(
      b, reach, uses_of_files(scan, files), [](size_t) {},
      [&](uint32_t use, uint32_t target) {
        const name_use& u = scan.uses[use];
        while (resolved->files[k].index != u.file) {
          ++k;
        }
        resolved->files[k].refs.push_back(
            {u.line, target, enclosing_item(b, u), call_letter(u.call)});
      });
  for (files_resolved::file& f : resolved->files) {
    f.ff.mcnt = capped(static_cast<uint32_t>(f.refs.size()));
  }
  return ok;
}

uint32_t kept_files(const tree_scan& scan, const build_options& opt) {
  build_options keep = opt;
  keep.keep_first = true;
  xref_tables notes;
  std::string error;
  builder b{scan, keep, &notes, &error, {}, {}, {}, {}, {}, {}, 0, NO_NOTE, {}};
  check_tags(b);
  admit_files(b);
  return b.admitted;
}

}  // namespace molkdb
