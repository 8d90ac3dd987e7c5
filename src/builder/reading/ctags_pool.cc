// builder/reading/ctags_pool.cc: shares the files among the ctags children and
// files their tags under the right result.
#include "builder/reading/ctags_pool.h"

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <queue>
#include <string_view>
#include <unordered_map>

#include "builder/jobs.h"
#include "builder/reading/misread_headers.h"
#include "builder/reading/tree_results.h"

namespace molkdb {

namespace {

// What one child has done so far; written by its thread, read for progress.
struct share_state {
  std::atomic<size_t> files_done{0};
  bool ok = true;
  std::string error;
};

// Shares per job, and the fewest shares (for a progress report on one job).
constexpr size_t SHARES_PER_JOB = 4;
constexpr size_t SHARES_MIN = 8;
// The fewest files a share holds when there are few: each child costs a
// start of ctags, which an update of a few files would pay many times.
constexpr size_t FILES_PER_SHARE_MIN = 8;

// The tag that `t` gives, when it is of a kind that becomes an item (or a
// prototype) in a language molkdb reads and its name is an identifier.
bool take_tag(const ctags_tag& t, const language* lang,
              const kind_selection& kinds, file_tag* out) {
  std::string_view name = unqualified(t.name);
  if (lang == nullptr || !kind_wanted(kinds, *lang, t.kind) ||
      !is_identifier(name)) {
    return false;
  }
  *out = {tag_facts_of(t, *lang), std::string(name), lang->group};
  return true;
}

// The scope tag that `t` gives (builder/reading/scopes.h): a body of
// whatever kind, a local, or a declaration of a kind that is no item.
bool take_scope(const ctags_tag& t, const language* lang,
                const kind_selection& kinds, scope_tag* out) {
  if (lang == nullptr) {
    return false;
  }
  scope_role role = scope_role_of(lang->lex, t.kind);
  if (role == SCOPE_NONE ||
      (role == SCOPE_SITE && kind_wanted(kinds, *lang, t.kind))) {
    return false;  // an item's tag is a site of its own
  }
  *out = {role == SCOPE_BODY ? std::string() : std::string(unqualified(t.name)),
          t.line, t.end, role};
  return true;
}

// The text of the file at `path`, or empty.
std::string text_of(const std::string& path) {
  std::string text;
  if (FILE* in = fopen(path.c_str(), "rb")) {
    char buf[1 << 16];
    for (size_t n; (n = fread(buf, 1, sizeof buf, in)) > 0;) {
      text.append(buf, n);
    }
    fclose(in);
  }
  return text;
}

// The C function tags of `found` (`suspects`, by place in it) that ctags
// named after a macro invocation before them take the name and line of
// their real header (builder/reading/misread_headers.h); each file is
// read once.
void mend_headers(const std::vector<file_result>& results,
                  std::vector<std::pair<size_t, file_tag>>* found,
                  std::vector<size_t>* suspects) {
  std::stable_sort(suspects->begin(), suspects->end(), [&](size_t a, size_t b) {
    return (*found)[a].first < (*found)[b].first;
  });
  std::string text;
  size_t file = SIZE_MAX;
  for (size_t i : *suspects) {
    file_tag& t = (*found)[i].second;
    if ((*found)[i].first != file) {
      file = (*found)[i].first;
      text = text_of(results[file].path);
    }
    std::string name;
    uint32_t line = 0;
    if (real_header(text, t.line, t.end, t.name, &name, &line) &&
        line <= t.end) {
      t.name = std::move(name);
      t.line = line;
    }
  }
}

// The ends of one file's tags (by line) that ctags did not give, as
// close_open_ends finds them.
void close_ends(std::vector<file_tag>* tags) {
  std::vector<tag_site> sites;
  for (const file_tag& t : *tags) {
    sites.push_back({t, 0, 0});
  }
  close_open_ends(&sites);
  for (size_t i = 0; i < sites.size(); ++i) {
    (*tags)[i].end = sites[i].end;
  }
}

}  // namespace

size_t share_count(size_t files, unsigned jobs) {
  size_t few = std::max<size_t>(1, files / FILES_PER_SHARE_MIN);
  return std::min({files, few, std::max(SHARES_PER_JOB * jobs, SHARES_MIN)});
}

std::vector<std::vector<size_t>> share_files(
    const std::vector<file_result>& results, size_t shares) {
  std::vector<size_t> todo;
  for (size_t i = 0; i < results.size(); ++i) {
    if (!results[i].tagged) {
      todo.push_back(i);
    }
  }
  size_t n = std::min<size_t>(shares < 1 ? 1 : shares, todo.size());
  std::vector<std::vector<size_t>> out(n);
  if (n == 0) {
    return out;
  }
  std::stable_sort(todo.begin(), todo.end(), [&](size_t a, size_t b) {
    return results[a].stamp.size > results[b].stamp.size;
  });
  using load = std::pair<uint64_t, size_t>;  // bytes so far, share
  std::priority_queue<load, std::vector<load>, std::greater<load>> lightest;
  for (size_t s = 0; s < n; ++s) {
    lightest.push({0, s});
  }
  for (size_t i : todo) {
    load l = lightest.top();
    lightest.pop();
    out[l.second].push_back(i);
    // A file costs ctags a start as well as its bytes.
    lightest.push({l.first + results[i].stamp.size + 1, l.second});
  }
  for (std::vector<size_t>& s : out) {
    std::sort(s.begin(), s.end());
  }
  return out;
}

bool tag_files(const ctags_runner& run, const kind_selection& kinds,
               unsigned jobs, std::vector<file_result>* results,
               const std::function<void(size_t, size_t)>& on_progress,
               std::string* error) {
  size_t todo = 0;
  for (const file_result& r : *results) {
    todo += r.tagged ? 0 : 1;
  }
  std::vector<std::vector<size_t>> shares =
      share_files(*results, share_count(todo, jobs));
  // Where each file stands in its share, for the progress count.
  std::unordered_map<std::string_view, std::pair<size_t, size_t>> where;
  for (size_t s = 0; s < shares.size(); ++s) {
    for (size_t k = 0; k < shares[s].size(); ++k) {
      where[(*results)[shares[s][k]].path] = {shares[s][k], k};
    }
  }
  std::vector<share_state> state(shares.size());
  std::atomic<size_t> bodies{0};
  auto work = [&](size_t s, unsigned) {
    std::vector<std::string> paths;
    for (size_t i : shares[s]) {
      paths.push_back((*results)[i].path);
    }
    // Gathered for the share first, then handed to the files at their
    // exact size: vectors grown tag by tag on many threads would leave
    // much of their memory behind.
    std::vector<std::pair<size_t, file_tag>> found;
    std::vector<size_t> suspects;  // in found: headers ctags may misread
    std::vector<std::pair<size_t, scope_tag>> scopes;
    std::string unplaced;  // the first path of a tag of no file of the share
    // ctags gives a file's tags together: the file and the language of a
    // tag are looked up only when they are not those of the tag before.
    std::string last_path, last_language;
    bool first = true;
    auto w = where.end();
    const language* lang = nullptr;
    auto on_tag = [&](const ctags_tag& t) {
      if (first || t.path != last_path) {
        last_path = t.path;
        w = where.find(t.path);
      }
      if (first || t.language != last_language) {
        last_language = t.language;
        lang = find_language(t.language);
      }
      first = false;
      if (w == where.end() || shares[s][w->second.second] != w->second.first) {
        if (unplaced.empty()) {
          unplaced = t.path.empty() ? "''" : t.path;
        }
        return;
      }
      if (scope_tag st; take_scope(t, lang, kinds, &st)) {
        scopes.push_back({w->second.first, std::move(st)});
      }
      file_tag tag;
      if (!take_tag(t, lang, kinds, &tag)) {
        return;
      }
      state[s].files_done.store(w->second.second, std::memory_order_relaxed);
      bodies.fetch_add(tag.body ? 1 : 0, std::memory_order_relaxed);
      if (t.bare_params && tag.body && t.kind == "function" &&
          (t.language == "C" || t.language == "C++")) {
        suspects.push_back(found.size());
      }
      found.push_back({w->second.first, std::move(tag)});
    };
    state[s].ok = run(paths, on_tag, &state[s].error);
    if (state[s].ok && !unplaced.empty()) {
      state[s].ok = false;
      state[s].error = "cannot place the tags that ctags gave for " + unplaced +
                       ": it was handed no file of that name";
    }
    mend_headers(*results, &found, &suspects);
    std::unordered_map<size_t, size_t> count;
    for (const auto& f : found) {
      ++count[f.first];
    }
    for (const auto& [file, n] : count) {
      (*results)[file].tags.reserve((*results)[file].tags.size() + n);
    }
    for (auto& f : found) {
      (*results)[f.first].tags.push_back(std::move(f.second));
    }
    // A file's scope tags come together, as ctags reads one file at a time.
    for (size_t i = 0, j; i < scopes.size(); i = j) {
      std::vector<scope_tag>& to = (*results)[scopes[i].first].scopes;
      for (j = i; j < scopes.size() && scopes[j].first == scopes[i].first;) {
        ++j;
      }
      to.reserve(to.size() + (j - i));
      for (size_t k = i; k < j; ++k) {
        to.push_back(std::move(scopes[k].second));
      }
    }
    for (const auto& [file, n] : count) {
      std::vector<file_tag>& tags = (*results)[file].tags;
      std::stable_sort(
          tags.begin(), tags.end(),
          [](const file_tag& a, const file_tag& b) { return a.line < b.line; });
      close_ends(&tags);
    }
    state[s].files_done.store(shares[s].size(), std::memory_order_relaxed);
  };
  auto tick = [&] {
    size_t done = 0;
    for (const share_state& st : state) {
      done += st.files_done.load(std::memory_order_relaxed);
    }
    on_progress(done, bodies.load(std::memory_order_relaxed));
  };
  // Ignored while the children run: a child that ends early must not stop
  // the run through a write to its closed input. Every thread's own
  // save-and-restore in run_ctags then finds and leaves it ignored.
  struct sigaction ignore = {}, old_pipe = {};
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGPIPE, &ignore, &old_pipe);
  run_shared(jobs, shares.size(), work, tick);
  sigaction(SIGPIPE, &old_pipe, nullptr);
  for (size_t s = 0; s < shares.size(); ++s) {
    if (!state[s].ok) {
      *error = state[s].error;
      return false;
    }
  }
  for (const std::vector<size_t>& s : shares) {
    for (size_t i : s) {
      (*results)[i].tagged = true;
    }
  }
  return true;
}

}  // namespace molkdb
