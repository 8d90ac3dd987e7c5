// builder/model/unexpanded.cc: which macros the code of a tree expands,
// from the uses of their names outside macro bodies, followed through the
// bodies of the macros so expanded.
#include "builder/model/unexpanded.h"

#include <algorithm>
#include <utility>

#include "builder/model/sites.h"

namespace molkdb {

namespace {

// The macro items with a body of each file, by line. Two #defines never
// overlap, so a use lies in at most one of them.
std::vector<std::vector<uint32_t>> macros_of_files(
    const tree_scan& scan, const std::vector<uint32_t>& item_tags,
    uint32_t files) {
  std::vector<std::vector<uint32_t>> of_file(files);
  for (uint32_t i = 0; i < item_tags.size(); ++i) {
    const tag_site& t = scan.tags[item_tags[i]];
    if (t.macro && t.body && t.file < files) {
      of_file[t.file].push_back(i);
    }
  }
  return of_file;
}

// Where the uses of `file` lie in its text: in the body of a macro of
// `name`, or outside every macro body (NONE), handed to `on_use(use,
// name, site)`; `site` is set for the first use of a macro's name at the
// line of its #define, the definition itself.
template <typename Use, typename OnUse>
void walk_file(const tree_scan& scan, const std::vector<uint32_t>& item_tags,
               const std::vector<uint32_t>& macros, const Use* begin,
               const Use* end, OnUse on_use) {
  size_t next = 0;          // the first macro that may hold a use
  bool site_found = false;  // of macros[next]
  for (const Use* u = begin; u != end; ++u) {
    while (next < macros.size() &&
           scan.tags[item_tags[macros[next]]].end < u->line) {
      ++next;
      site_found = false;
    }
    uint32_t body = NONE;
    bool site = false;
    if (next < macros.size()) {
      const tag_site& t = scan.tags[item_tags[macros[next]]];
      if (t.line <= u->line) {
        body = t.name;
        site = !site_found && u->line == t.line && u->name == t.name;
        site_found = site_found || site;
      }
    }
    on_use(*u, body, site);
  }
}

}  // namespace

macro_reach reach_of_macros(const tree_scan& scan,
                            const std::vector<uint32_t>& item_tags,
                            uint32_t files, const file_uses_list* uses) {
  size_t names = scan.names.size();
  std::vector<std::vector<uint32_t>> macros =
      macros_of_files(scan, item_tags, files);
  std::vector<char> macro_name(names, 0);
  for (const std::vector<uint32_t>& of_file : macros) {
    for (uint32_t i : of_file) {
      macro_name[scan.tags[item_tags[i]].name] = 1;
    }
  }
  macro_reach out;
  out.watched.assign(names, 0);
  std::vector<char> expanded(names, 0);
  std::vector<std::pair<uint32_t, uint32_t>> named_in;  // (body's, used)
  auto on_use = [&](const file_use& u, uint32_t body, bool site) {
    if (site) {
      return;
    }
    if (body != NONE) {
      out.watched[body] = 1;
    }
    if (u.place == PLACE_MEMBER || u.name >= names || !macro_name[u.name] ||
        body == u.name) {
      return;
    }
    if (body == NONE) {
      expanded[u.name] = 1;
    } else {
      named_in.push_back({body, u.name});
    }
  };
  if (uses != nullptr) {
    for (uint32_t f = 0; f < files && f < uses->size(); ++f) {
      if (const std::vector<file_use>* v = (*uses)[f]) {
        walk_file(scan, item_tags, macros[f], v->data(), v->data() + v->size(),
                  on_use);
      }
    }
  } else {
    const std::vector<name_use>& all = scan.uses;
    size_t from = 0;
    while (from < all.size() && all[from].file < files) {
      size_t to = from;
      while (to < all.size() && all[to].file == all[from].file) {
        ++to;
      }
      walk_file(scan, item_tags, macros[all[from].file], all.data() + from,
                all.data() + to, on_use);
      from = to;
    }
  }
  // Expanded too: what the bodies of expanded macros name, and so on.
  std::sort(named_in.begin(), named_in.end());
  std::vector<uint32_t> todo;
  for (uint32_t n = 0; n < names; ++n) {
    if (expanded[n]) {
      todo.push_back(n);
    }
  }
  while (!todo.empty()) {
    uint32_t n = todo.back();
    todo.pop_back();
    auto it = std::lower_bound(named_in.begin(), named_in.end(),
                               std::pair<uint32_t, uint32_t>{n, 0});
    for (; it != named_in.end() && it->first == n; ++it) {
      if (!expanded[it->second]) {
        expanded[it->second] = 1;
        todo.push_back(it->second);
      }
    }
  }
  out.unexpanded.assign(item_tags.size(), 0);
  out.file_unexpanded.assign(files, 0);
  for (uint32_t f = 0; f < files; ++f) {
    for (uint32_t i : macros[f]) {
      uint32_t name = scan.tags[item_tags[i]].name;
      if (!expanded[name] && out.watched[name]) {
        out.unexpanded[i] = 1;
        out.file_unexpanded[f] = 1;
      }
    }
  }
  return out;
}

}  // namespace molkdb
