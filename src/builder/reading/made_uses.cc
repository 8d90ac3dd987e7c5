// builder/reading/made_uses.cc: scans files again for the names that
// invocations define, and joins the uses found to the scan's.
#include "builder/reading/made_uses.h"

#include <algorithm>
#include <utility>

#include "builder/reading/tree_results.h"

namespace molkdb {

namespace {

// Files read again at a time: what their scan holds is kept within bounds.
constexpr size_t FILES_AT_A_TIME = 1024;

// A use of an earlier name found again by the second scan: the same as the
// first found, whose place add_uses may have moved to C's code.
bool same_use(const file_use& again, const file_use& first) {
  return again.line == first.line && again.name == first.name &&
         again.call == first.call &&
         (again.place == first.place ||
          (again.place == PLACE_CODE && first.place == PLACE_C_CODE));
}

// A use to be put before the scan's use `before`.
struct insertion {
  size_t before;
  name_use use;
  uint8_t found_place;  // its place as the scan found it (results keep it)
};

}  // namespace

bool add_made_uses(const known_names& known, uint32_t first, unsigned jobs,
                   bool uses_kept, std::vector<file_result>* results,
                   tree_scan* scan, std::string* error) {
  if (first >= scan->names.size()) {
    return true;
  }
  std::vector<char> group_has(256, 0);
  std::vector<uint32_t> hashes[2];  // as spelled, in capitals
  for (uint32_t id = first; id < scan->names.size(); ++id) {
    group_has[known.groups[id]] = 1;
    hashes[0].push_back(word_hash(scan->names[id], false));
    hashes[1].push_back(word_hash(scan->names[id], true));
  }
  for (std::vector<uint32_t>& h : hashes) {
    std::sort(h.begin(), h.end());
  }
  std::vector<size_t> which;
  for (size_t f = 0; f < results->size(); ++f) {
    const file_result& r = (*results)[f];
    if (r.lang != nullptr && group_has[r.lang->group] &&
        has_word(r, hashes[r.lang->any_case ? 1 : 0])) {
      which.push_back(f);
    }
  }
  if (which.empty()) {
    return true;
  }
  // Where each file's uses start in the scan (they come in file order).
  std::vector<size_t> start(results->size() + 1, 0);
  for (const name_use& u : scan->uses) {
    ++start[u.file + 1];
  }
  for (size_t f = 0; f < results->size(); ++f) {
    start[f + 1] += start[f];
  }
  bool headers_c = headers_are_c(*results);
  std::vector<insertion> added;
  std::vector<file_result> again;
  for (size_t a = 0; a < which.size(); a += FILES_AT_A_TIME) {
    size_t z = std::min(which.size(), a + FILES_AT_A_TIME);
    again.assign(z - a, file_result());
    std::vector<size_t> all(z - a);
    for (size_t k = a; k < z; ++k) {
      const file_result& r = (*results)[which[k]];
      file_result& g = again[k - a];
      g.path = r.path;
      g.stamp = r.stamp;
      g.inode = r.inode;
      g.lang = r.lang;
      all[k - a] = k - a;
    }
    if (!scan_files(
            known, jobs, all, &again, [](size_t, size_t) {}, error,
            WORDS_NONE)) {
      return false;
    }
    for (size_t k = a; k < z; ++k) {
      const file_result& g = again[k - a];
      if (g.lost != FILE_KEPT) {
        continue;
      }
      size_t f = which[k];
      bool c = held_to_c((*results)[f], headers_c);
      std::vector<std::pair<uint32_t, uint32_t>> bodies;
      if (c) {
        bodies = macro_bodies(*scan, f);
      }
      size_t next_body = 0;
      size_t at = start[f];
      size_t before = added.size();
      for (const file_use& u : g.uses) {
        if (u.name >= first) {
          name_use n{u, static_cast<uint32_t>(f)};
          if (c) {
            n.place = held_place(bodies, &next_body, u);
          }
          added.push_back({at, n, u.place});
        } else if (at < start[f + 1] && same_use(u, scan->uses[at])) {
          ++at;
        }  // else a use the first scan dropped (a local of that name)
      }
      if (uses_kept && added.size() > before) {
        std::vector<file_use>& uses = (*results)[f].uses;
        std::vector<file_use> joined;
        joined.reserve(uses.size() + added.size() - before);
        size_t i = 0;
        for (size_t e = before; e < added.size(); ++e) {
          for (; start[f] + i < added[e].before; ++i) {
            joined.push_back(uses[i]);
          }
          file_use found = added[e].use;
          found.place = added[e].found_place;
          joined.push_back(found);
        }
        joined.insert(joined.end(), uses.begin() + static_cast<long>(i),
                      uses.end());
        uses = std::move(joined);
      }
    }
  }
  if (added.empty()) {
    return true;
  }
  std::vector<name_use> joined;
  joined.reserve(scan->uses.size() + added.size());
  size_t i = 0;
  for (const insertion& e : added) {
    for (; i < e.before; ++i) {
      joined.push_back(scan->uses[i]);
    }
    joined.push_back(e.use);
  }
  joined.insert(joined.end(), scan->uses.begin() + static_cast<long>(i),
                scan->uses.end());
  scan->uses = std::move(joined);
  return true;
}

}  // namespace molkdb
