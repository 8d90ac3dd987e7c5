// builder/update.cc: matches the recorded results to the files of the run
// and fits their uses to the names of the new tree.
#include "builder/update.h"

#include <algorithm>
#include <unordered_set>

namespace molkdb {

namespace {
// Saves work in an update by reusing what the last build recorded. take_over moves recorded
// results into the entries of files whose stamps are unchanged; refit_uses then renumbers their
// uses, or marks a result for a new scan when it may mention a new name.
constexpr uint32_t GONE = UINT32_MAX;
}  // namespace

size_t take_over(build_state* last, std::vector<file_result>* results) {
  size_t taken = 0;
  auto old = last->files.begin();
  for (file_result& r : *results) {
    // `old` never goes back, so both lists must be sorted by path; one pass then serves them all.
    while (old != last->files.end() && old->path < r.path) {
      ++old;
    }
    if (old == last->files.end()) {
      break;
    }
    if (old->path == r.path && old->stamp == r.stamp && old->tagged) {
      r = std::move(*old);
      ++taken;
    }
  }
  last->files.clear();
  return taken;
}

size_t refit_uses(const std::vector<std::string>& last_names,
                  const known_names& known, std::vector<file_result>* results) {
  std::vector<uint32_t> renumber(last_names.size(), GONE);
  std::unordered_set<std::string_view> was_known;
  for (size_t i = 0; i < last_names.size(); ++i) {
    auto k = known.index.find(last_names[i]);
    if (k != known.index.end()) {
      renumber[i] = k->second;
    }
    was_known.insert(last_names[i]);
  }
  std::vector<uint32_t> fresh;  // hashes of the names that are new
  for (const std::string& n : known.names) {
    if (was_known.count(n) == 0) {
      fresh.push_back(word_hash(n));
    }
  }
  std::sort(fresh.begin(), fresh.end());
  size_t marked = 0;
  for (file_result& r : *results) {
    if (!r.scanned) {
      continue;
    }
    // The old scan could not record uses of a name not known then, so renumbering is not enough
    // here.
    if (!fresh.empty() && has_word(r, fresh)) {
      r.scanned = false;
      r.uses.clear();
      r.words.clear();
      ++marked;
      continue;
    }
    // Compacts in place: `kept` never passes the use being read, so no unread use is overwritten.
    size_t kept = 0;
    for (const file_use& u : r.uses) {
      if (renumber[u.name] != GONE) {
        r.uses[kept++] = {u.line, renumber[u.name]};
      }
    }
    r.uses.resize(kept);
  }
  return marked;
}

}  // namespace molkdb
