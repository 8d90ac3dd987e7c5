// builder/reading/tree_results.cc: the known names and the scan of the whole
// tree.
#include "builder/reading/tree_results.h"

#include <algorithm>
#include <cstddef>
#include <functional>
#include <unordered_set>

#include "builder/jobs.h"
#include "builder/reading/update.h"

namespace molkdb {

bool is_identifier(std::string_view s) {
  if (s.empty() || isdigit(static_cast<unsigned char>(s[0]))) {
    return false;
  }
  for (char c : s) {
    if (!isalnum(static_cast<unsigned char>(c)) && c != '_') {
      return false;
    }
  }
  return true;
}

namespace {

constexpr size_t SHARDS_MAX = 64;  // of the names, while their firsts are found

// Per tag of `results` (in file order, then tag order), 1 when it is the
// first of its name and group. The names are dealt to shards by their hash,
// each shard's tags walked on a thread of its own; `per_group` gets the
// count of names of each language group.
std::vector<char> first_tags(const std::vector<file_result>& results,
                             unsigned jobs, size_t tags,
                             std::vector<size_t>* per_group) {
  const size_t shards = std::clamp<size_t>(jobs, 1, SHARDS_MAX);
  constexpr size_t FILES_BLOCK = 256;
  std::vector<size_t> start(results.size() + 1, 0);  // per file: its tags
  for (size_t f = 0; f < results.size(); ++f) {
    start[f + 1] = start[f] + results[f].tags.size();
  }
  std::vector<uint8_t> shard_of(tags);
  size_t blocks = (results.size() + FILES_BLOCK - 1) / FILES_BLOCK;
  run_shared(
      jobs, blocks,
      [&](size_t b, unsigned) {
        size_t end = std::min(results.size(), (b + 1) * FILES_BLOCK);
        for (size_t f = b * FILES_BLOCK; f < end; ++f) {
          size_t n = start[f];
          for (const file_tag& t : results[f].tags) {
            size_t h = std::hash<std::string_view>{}(t.name) + t.group;
            shard_of[n++] = static_cast<uint8_t>((h >> 24) % shards);
          }
        }
      },
      [] {});
  std::vector<char> first(tags, 0);
  std::vector<std::vector<size_t>> counts(shards);  // per shard, per group
  run_shared(
      static_cast<unsigned>(shards), shards,
      [&](size_t s, unsigned) {
        std::vector<std::unordered_set<std::string_view>> seen;
        size_t n = 0;
        for (const file_result& r : results) {
          for (const file_tag& t : r.tags) {
            if (shard_of[n++] != s) {
              continue;
            }
            if (seen.size() <= t.group) {
              seen.resize(t.group + 1u);
              counts[s].resize(t.group + 1u, 0);
            }
            if (seen[t.group].insert(t.name).second) {
              first[n - 1] = 1;
              ++counts[s][t.group];
            }
          }
        }
      },
      [] {});
  for (const std::vector<size_t>& c : counts) {
    per_group->resize(std::max(per_group->size(), c.size()), 0);
    for (size_t g = 0; g < c.size(); ++g) {
      (*per_group)[g] += c[g];
    }
  }
  return first;
}

}  // namespace

known_names collect_names(const std::vector<file_result>& results,
                          unsigned jobs) {
  known_names k;
  size_t tags = 0;
  for (const file_result& r : results) {
    tags += r.tags.size();
  }
  std::vector<size_t> per_group;
  std::vector<char> first = first_tags(results, jobs, tags, &per_group);
  size_t names = 0;
  for (size_t n : per_group) {
    names += n;
  }
  // Room for every name at once: the index points into the strings, and
  // an index grown by rehashing took most of the time on a large tree.
  k.names.reserve(names);
  k.groups.reserve(names);
  k.index.exact.resize(per_group.size());
  k.index.upper.resize(per_group.size());
  for (size_t g = 0; g < per_group.size(); ++g) {
    k.index.exact[g].reserve(per_group[g]);
  }
  size_t n = 0;
  for (const file_result& r : results) {
    for (const file_tag& t : r.tags) {
      if (first[n++]) {
        uint32_t id = static_cast<uint32_t>(k.names.size());
        k.names.emplace_back(t.name);
        k.groups.push_back(t.group);
        use_names_add(&k.index, k.names.back(), t.group, id);
      }
    }
  }
  return k;
}

void start_scan(const std::vector<file_result>& results,
                std::vector<source_file>* files, known_names* known,
                tree_scan* scan, unsigned jobs) {
  scan->files = std::move(*files);
  // A vector moved whole keeps its strings where they are.
  scan->names = std::move(known->names);
  size_t tags = 0;
  for (const file_result& r : results) {
    tags += r.tags.size();
  }
  // Each file's tags on the jobs' threads (the index is only read), then
  // joined in file order.
  constexpr size_t FILES_BLOCK = 256;
  std::vector<std::vector<tag_site>> of_file(results.size());
  std::vector<size_t> bodies((results.size() + FILES_BLOCK - 1) / FILES_BLOCK);
  run_shared(
      jobs, bodies.size(),
      [&](size_t b, unsigned) {
        size_t end = std::min(results.size(), (b + 1) * FILES_BLOCK);
        for (size_t f = b * FILES_BLOCK; f < end; ++f) {
          std::vector<tag_site>& v = of_file[f];
          v.reserve(results[f].tags.size());
          for (const file_tag& t : results[f].tags) {
            uint32_t k = find_known_name(*known, t.group, t.name);
            if (k == NO_NAME) {
              continue;
            }
            v.push_back({t, static_cast<uint32_t>(f), k});
            bodies[b] += t.body ? 1 : 0;
          }
          std::stable_sort(v.begin(), v.end(),
                           [](const tag_site& x, const tag_site& y) {
                             return x.line < y.line;
                           });
        }
      },
      [] {});
  scan->tags.reserve(tags);
  for (std::vector<tag_site>& v : of_file) {
    scan->tags.insert(scan->tags.end(), v.begin(), v.end());
    v = std::vector<tag_site>();
  }
  for (size_t n : bodies) {
    scan->definitions += n;
  }
}

void leave_out_lost(tree_scan* scan, std::vector<source_file>* files,
                    known_names* known, std::vector<file_result>* results,
                    std::vector<char>* read, std::vector<std::string>* notes) {
  build_state was;  // the names that the uses index now
  was.names = std::move(scan->names);
  was.groups = std::move(known->groups);
  for (const tag_site& t : scan->tags) {
    (*results)[t.file].tags.push_back(
        {t, was.names[t.name], was.groups[t.name]});
  }
  *files = std::move(scan->files);
  *scan = {};
  size_t kept = 0;
  for (size_t i = 0; i < results->size(); ++i) {
    file_result& r = (*results)[i];
    if (r.lost != FILE_KEPT) {
      notes->push_back("left out " + r.path +
                       (r.lost == FILE_REMOVED
                            ? ": it was removed while molkdb ran"
                            : ": it changed while molkdb ran (run molkdb "
                              "again to read it)"));
      continue;
    }
    if (kept != i) {
      (*results)[kept] = std::move(r);
      (*files)[kept] = std::move((*files)[i]);
      (*read)[kept] = (*read)[i];
    }
    ++kept;
  }
  results->resize(kept);
  files->resize(kept);
  read->resize(kept);
  for (file_result& r : *results) {
    if (r.scanned && r.words.empty() && r.lang != nullptr && r.lang->any_case) {
      r.scanned = false;
      r.uses.clear();
    }
  }
  *known = collect_names(*results);
  refit_uses(was, *known, results);
}

namespace {

bool is_header(std::string_view path) { return path.ends_with(".h"); }

}  // namespace

bool held_to_c(const file_result& r, bool headers_c) {
  return r.lang != nullptr &&
         (r.lang->lex == syntax::C ||
          (headers_c && r.lang->lex == syntax::CPP && is_header(r.path)));
}

std::vector<std::pair<uint32_t, uint32_t>> macro_bodies(const tree_scan& scan,
                                                        size_t f) {
  std::vector<std::pair<uint32_t, uint32_t>> bodies;
  auto t = std::lower_bound(
      scan.tags.begin(), scan.tags.end(), f,
      [](const tag_site& x, size_t file) { return x.file < file; });
  for (; t != scan.tags.end() && t->file == f; ++t) {
    if (t->macro && t->body) {
      bodies.push_back({t->line, t->end});
    }
  }
  return bodies;
}

uint8_t held_place(const std::vector<std::pair<uint32_t, uint32_t>>& bodies,
                   size_t* next_body, const file_use& u) {
  if (u.place != PLACE_CODE) {
    return u.place;
  }
  while (*next_body < bodies.size() && bodies[*next_body].second < u.line) {
    ++*next_body;
  }
  if (*next_body == bodies.size() || bodies[*next_body].first > u.line ||
      u.call == USE_CALL) {  // what is called is no tag
    return PLACE_C_CODE;
  }
  return u.place;
}

bool headers_are_c(const std::vector<file_result>& results) {
  size_t c = 0, cpp = 0;
  for (const file_result& r : results) {
    if (r.lang != nullptr && r.lang->lex == syntax::C) {
      ++c;
    } else if (r.lang != nullptr && r.lang->lex == syntax::CPP &&
               !is_header(r.path)) {
      ++cpp;
    }
  }
  return c > cpp;
}

namespace {

// add_uses; with `take` (`results` itself), each file's uses and include
// operands are freed once they are in the scan.
void join_uses(const std::vector<file_result>& results, size_t from, size_t to,
               tree_scan* scan, const std::vector<char>* only,
               std::vector<file_result>* take) {
  auto wanted = [&](size_t f) { return only == nullptr || (*only)[f]; };
  size_t uses = scan->uses.size();
  for (size_t f = from; f < to; ++f) {
    uses += wanted(f) ? results[f].uses.size() : 0;
  }
  scan->uses.reserve(uses);
  bool headers_c = headers_are_c(results);
  for (size_t f = from; f < to; ++f) {
    scan->files[f].lines = results[f].lines;
    if (take != nullptr) {
      scan->files[f].includes = std::move((*take)[f].includes);
    } else {
      scan->files[f].includes = results[f].includes;
    }
    if (!wanted(f)) {
      continue;
    }
    bool c = held_to_c(results[f], headers_c);
    // A name in a macro's body may stand after "struct" once the macro is
    // expanded (an argument of another macro, say): the rule on tags holds
    // outside the bodies, and for the calls in them. The macros come by
    // line, the uses in text order.
    std::vector<std::pair<uint32_t, uint32_t>> bodies;
    if (c) {  // the tree's tags come in file order
      bodies = macro_bodies(*scan, f);
    }
    size_t next_body = 0;
    for (const file_use& u : results[f].uses) {
      name_use& n =
          scan->uses.emplace_back(name_use{u, static_cast<uint32_t>(f)});
      if (c) {
        n.place = held_place(bodies, &next_body, u);
      }
    }
    if (take != nullptr) {
      (*take)[f].uses = std::vector<file_use>();
    }
  }
}

}  // namespace

void add_uses(const std::vector<file_result>& results, size_t from, size_t to,
              tree_scan* scan, const std::vector<char>* only) {
  join_uses(results, from, to, scan, only, nullptr);
}

void move_uses(std::vector<file_result>* results, tree_scan* scan) {
  join_uses(*results, 0, results->size(), scan, nullptr, results);
}

}  // namespace molkdb
