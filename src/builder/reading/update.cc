// builder/reading/update.cc: matches the recorded results to the files of the
// run and fits their uses to the names of the new tree.
#include "builder/reading/update.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#include "builder/jobs.h"

namespace molkdb {

namespace {

// Results recorded by the last build are carried into a new run in steps whose order matters.
// take_over pairs them with the run's files by path and empties the record's file list, leaving
// its names and groups, which refit_uses needs later. Once the new names are known, refit_uses
// maps old name numbers to new ones and sends back to the scanner the files holding a word that
// may now mean something else. settle_pending finishes the uses that were held over for names not
// yet found. The two defines_the_same compare a file's old tags with its new ones, using the same
// filter and order on both sides.
constexpr size_t NAMES_BLOCK = 16384;  // names per piece of work

// Per language group, the hashes of the words that may name another name
// than in the last build: as spelled, and in capitals.
struct fresh_words {
  std::vector<std::vector<uint32_t>> exact, upper;
  void add(uint8_t group, uint32_t exact_hash, uint32_t upper_hash) {
    // Both lists grow together, so the size of exact also bounds upper in of().
    if (exact.size() <= group) {
      exact.resize(group + 1u);
      upper.resize(group + 1u);
    }
    exact[group].push_back(exact_hash);
    upper[group].push_back(upper_hash);
  }
  // Null when the group has nothing fresh, which lets the caller skip looking through the file's
  // words.
  const std::vector<uint32_t>* of(const language& lang) const {
    if (lang.group >= exact.size()) {
      return nullptr;
    }
    const std::vector<uint32_t>& v =
        lang.any_case ? upper[lang.group] : exact[lang.group];
    return v.empty() ? nullptr : &v;
  }
};

// Names go in by their recorded order, since the first name of some capitals is the one those
// capitals stand for.
known_names names_of(const build_state& last) {
  known_names k;
  k.names.reserve(last.names.size());
  for (size_t i = 0; i < last.names.size(); ++i) {
    add_known_name(&k, last.groups[i], last.names[i]);
  }
  return k;
}

// True when the first name in `was` of group `g` with capitals `caps` is
// spelled `now`.
bool same_first(const known_names& was, size_t g, const std::string& caps,
                const std::string& now) {
  // A group the last build lacked had no capitals at all, so all of its capitals count as changed.
  if (g >= was.index.upper.size()) {
    return false;
  }
  auto w = was.index.upper[g].find(caps);
  // Spellings are compared, not numbers, because a name's number can shift between builds.
  return w != was.index.upper[g].end() && was.names[w->second] == now;
}

// The names that are new, and the capitals that name another name now
// (the first name of those capitals, in name order, is not the same).
fresh_words fresh_since(const known_names& was, const known_names& known,
                        unsigned jobs) {
  fresh_words fresh;
  // One char per name, not vector<bool>: threads write neighbouring entries, and packed bits would
  // share a byte.
  std::vector<char> is_new(known.names.size());
  // Rounded up, so 16385 names make two blocks and no names make none.
  size_t blocks = (known.names.size() + NAMES_BLOCK - 1) / NAMES_BLOCK;
  run_shared(
      jobs, blocks,
      [&](size_t b, unsigned) {
        for (size_t i = b * NAMES_BLOCK;
             i < known.names.size() && i < (b + 1) * NAMES_BLOCK; ++i) {
          is_new[i] =
              find_known_name(was, known.groups[i], known.names[i]) == NO_NAME;
        }
      },
      [] {});
  for (uint32_t i = 0; i < known.names.size(); ++i) {
    if (is_new[i]) {
      fresh.add(known.groups[i], word_hash(known.names[i]),
                word_hash(known.names[i], true));
    }
  }
  // A capital form can change its meaning without any new name: if Foo came before FOO and is now
  // gone, FOO in a language of any letter case names the other one, though FOO itself is old.
  for (size_t g = 0; g < known.index.upper.size(); ++g) {
    for (const auto& [caps, name] : known.index.upper[g]) {
      if (!same_first(was, g, caps, known.names[name])) {
        uint32_t h = word_hash(caps);
        fresh.add(static_cast<uint8_t>(g), h, h);
      }
    }
  }
  for (auto* lists : {&fresh.exact, &fresh.upper}) {
    for (std::vector<uint32_t>& v : *lists) {
      std::sort(v.begin(), v.end());
    }
  }
  return fresh;
}

}  // namespace

size_t take_over(build_state* last, std::vector<file_result>* results,
                 left_over* rest) {
  size_t taken = 0, matched = 0;
  if (rest != nullptr) {
    rest->replaced.assign(results->size(), {});
  }
  auto old = last->files.begin();
  // A merge of two lists in path order, so last->files must be sorted by path. Only indexes are
  // ordered here; the results keep their places.
  for (size_t i : in_path_order(*results)) {
    file_result& r = (*results)[i];
    while (old != last->files.end() && old->path < r.path) {
      ++old;
    }
    if (old == last->files.end()) {
      // The paths still to come are larger and have no record either; their entries in
      // rest->replaced stay empty.
      break;
    }
    if (old->path != r.path) {
      continue;
    }
    ++matched;
    if (old->stamp == r.stamp && old->lang == r.lang && old->tagged) {
      uint64_t inode = r.inode;  // of this run's walk, which the record lacks
      r = std::move(*old);
      r.inode = inode;
      ++taken;
    } else if (rest != nullptr) {
      rest->replaced[i] = std::move(*old);
    }
  }
  if (rest != nullptr) {
    // Both counts are needed: a run of a and b against a record of a, b and c matches 2 of 2 files
    // but only 2 of 3 records.
    rest->same_files =
        matched == results->size() && matched == last->files.size();
  }
  last->files.clear();
  return taken;
}

namespace {

// The tags of `r` of known names by line, ctags' order kept for one line,
// as the scan takes them (tree_results.h).
std::vector<const file_tag*> known_by_line(const file_result& r,
                                           const known_names& known) {
  // The pointers lead into r.tags, so r must outlive the list and stay unchanged.
  std::vector<const file_tag*> v;
  for (const file_tag& t : r.tags) {
    if (find_known_name(known, t.group, t.name) != NO_NAME) {
      v.push_back(&t);
    }
  }
  std::stable_sort(
      v.begin(), v.end(),
      [](const file_tag* x, const file_tag* y) { return x->line < y->line; });
  return v;
}

// Line numbers are left out, so a definition that only moved still counts as the same. The kinds
// are C strings, compared by their text and not by address.
bool same_facts(const tag_facts& x, const tag_facts& y) {
  return x.body == y.body && x.file_local == y.file_local &&
         x.member == y.member && x.macro == y.macro &&
         x.type_tag == y.type_tag && strcmp(x.kind, y.kind) == 0 &&
         x.role == y.role;
}

}  // namespace

bool defines_the_same(const file_result& was, const tree_scan& scan,
                      uint32_t file, const known_names& known) {
  if (file >= scan.files.size() || was.path != scan.files[file].host_path ||
      was.lang != scan.files[file].lang) {
    return false;
  }
  // The search needs scan.tags grouped by ascending file; of the probe only the file number
  // counts.
  auto of_file = std::equal_range(
      scan.tags.begin(), scan.tags.end(), tag_site{{}, file, 0},
      [](const tag_site& x, const tag_site& y) { return x.file < y.file; });
  std::vector<const tag_site*> b;
  for (auto t = of_file.first; t != of_file.second; ++t) {
    b.push_back(&*t);
  }
  std::stable_sort(
      b.begin(), b.end(),
      [](const tag_site* x, const tag_site* y) { return x->line < y->line; });
  std::vector<const file_tag*> a = known_by_line(was, known);
  if (a.size() != b.size()) {
    return false;
  }
  for (size_t i = 0; i < a.size(); ++i) {
    const file_tag& x = *a[i];
    const tag_site& y = *b[i];
    // The spelling comes from scan.names, as start_scan moves the names out of the known names,
    // while the groups are still read from known. Each index is checked before it is used.
    if (y.name >= scan.names.size() || x.name != scan.names[y.name] ||
        y.name >= known.groups.size() || x.group != known.groups[y.name] ||
        !same_facts(x, y)) {
      return false;
    }
  }
  return true;
}

bool defines_the_same(const file_result& was, const file_result& now,
                      const known_names& known) {
  if (was.path != now.path || was.lang != now.lang) {
    return false;
  }
  std::vector<const file_tag*> a = known_by_line(was, known),
                               b = known_by_line(now, known);
  if (a.size() != b.size()) {
    return false;
  }
  for (size_t i = 0; i < a.size(); ++i) {
    const file_tag &x = *a[i], &y = *b[i];
    if (x.name != y.name || x.group != y.group || !same_facts(x, y)) {
      return false;
    }
  }
  return true;
}

size_t refit_uses(const build_state& last, const known_names& known,
                  std::vector<file_result>* results, bool* same_names,
                  pending_names* pending, unsigned jobs) {
  // The order counts here: the same names in another order still need renumbering.
  if (known.names == last.names && known.groups == last.groups) {
    if (same_names != nullptr) {
      *same_names = true;
    }
    return 0;  // every word names what it named, every use stays
  }
  // Indexed by old number. If the names were a, b, c and are now a, c, it holds 0, NO_NAME, 1, and
  // a use of c goes from 2 to 1.
  std::vector<uint32_t> renumber(last.names.size());
  size_t blocks = (last.names.size() + NAMES_BLOCK - 1) / NAMES_BLOCK;
  // Starts as the comparison of counts and can only turn false, so the order in which the threads
  // store to it does not matter.
  std::atomic<bool> all_found = known.names.size() == last.names.size();
  run_shared(
      jobs, blocks,
      [&](size_t b, unsigned) {
        bool found = true;
        for (size_t i = b * NAMES_BLOCK;
             i < last.names.size() && i < (b + 1) * NAMES_BLOCK; ++i) {
          renumber[i] = find_known_name(known, last.groups[i], last.names[i]);
          found = found && renumber[i] != NO_NAME;
        }
        if (!found) {
          all_found = false;
        }
      },
      [] {});
  // Runs between filling the table and rewriting the uses. The third name held over gets
  // PENDING_USE | 2, which the loop below then treats like a found name.
  for (size_t i = 0; i < last.names.size() && pending != nullptr; ++i) {
    if (renumber[i] == NO_NAME) {
      renumber[i] = PENDING_USE | static_cast<uint32_t>(pending->names.size());
      pending->names.push_back(last.names[i]);
      pending->groups.push_back(last.groups[i]);
    }
  }
  if (same_names != nullptr) {
    // Each name is known once in its group: as many names, all found, are
    // the same names.
    *same_names = all_found;
  }
  known_names was = names_of(last);
  fresh_words fresh = fresh_since(was, known, jobs);
  std::atomic<size_t> marked = 0;
  run_shared(
      jobs, results->size(),
      [&](size_t k, unsigned) {
        file_result& r = (*results)[k];
        if (!r.scanned) {
          return;
        }
        const std::vector<uint32_t>* words = fresh.of(*r.lang);
        // The list holds hashes, so a chance match may cost a needless scan but loses no use.
        if (words != nullptr && has_word(r, *words)) {
          r.scanned = false;
          r.uses.clear();
          r.words.clear();
          ++marked;
          return;
        }
        size_t kept = 0;
        // Compacts in place: kept never passes the entry being read, and the size changes only
        // after the loop.
        for (const file_use& u : r.uses) {
          if (renumber[u.name] != NO_NAME) {
            r.uses[kept++] = {u.line, renumber[u.name], u.place, u.call};
          }
        }
        r.uses.resize(kept);
      },
      [] {});
  return marked;
}

bool settle_pending(const pending_names& pending, const known_names& known,
                    std::vector<file_result>* results) {
  if (pending.names.empty()) {
    return true;
  }
  std::vector<uint32_t> now(pending.names.size());
  bool all = true;
  for (size_t i = 0; i < now.size(); ++i) {
    now[i] = find_known_name(known, pending.groups[i], pending.names[i]);
    all = all && now[i] != NO_NAME;
  }
  for (file_result& r : *results) {
    size_t kept = 0;
    for (const file_use& u : r.uses) {
      // Without the PENDING_USE bit the number is already one of known's and stays; with it, the
      // remaining bits are the place in pending.
      uint32_t name =
          u.name & PENDING_USE ? now[u.name & ~PENDING_USE] : u.name;
      if (name != NO_NAME) {
        r.uses[kept++] = {u.line, name, u.place, u.call};
      }
    }
    r.uses.resize(kept);
  }
  // Tells of the names, not the uses: one missing name gives false even when no remaining use
  // refers to it.
  return all;
}

}  // namespace molkdb
