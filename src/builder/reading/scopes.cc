// builder/reading/scopes.cc: the scope kinds of C and C++, and the uses
// that a file's parameters, locals and declarations take away.
#include "builder/reading/scopes.h"

#include <algorithm>
#include <tuple>

namespace molkdb {

namespace {

constexpr uint32_t NOT_A_NAME = UINT32_MAX;  // NO_NAME of the uses

// clang-format off
constexpr scope_kind C_SCOPES[] = {
    {"function", SCOPE_BODY},    {"prototype", SCOPE_BODY},
    {"macro", SCOPE_BODY},       {"parameter", SCOPE_LOCAL},
    {"local", SCOPE_LOCAL},      {"macroparam", SCOPE_LOCAL},
    {"member", SCOPE_SITE},      {"variable", SCOPE_SITE},
    {"enumerator", SCOPE_SITE}};
// clang-format on

// A name shadowed over lines, or declared at one.
struct shadow {
  // Both `line` and `end` belong to the range.
  uint32_t name, line, end;
};

// `count` is how many declarations of the name on that line have not yet taken their use.
struct site {
  uint32_t line, name, count;
};

// The last line of the innermost of `bodies` (sorted by line) whose lines
// hold `line`, or `line` when none does.
uint32_t body_end(const std::vector<const scope_tag*>& bodies, uint32_t line) {
  uint32_t end = line, from = 0;
  for (const scope_tag* b : bodies) {
    if (b->line > line) {
      break;
    }
    if (b->end >= line && b->line >= from) {
      from = b->line;
      end = b->end;
    }
  }
  return end;
}

}  // namespace

std::span<const scope_kind> scope_kinds(syntax lex) {
  if (lex == syntax::C || lex == syntax::CPP) {
    return C_SCOPES;
  }
  return {};
}

scope_role scope_role_of(syntax lex, std::string_view kind) {
  for (const scope_kind& k : scope_kinds(lex)) {
    if (kind == k.name) {
      return k.role;
    }
  }
  return SCOPE_NONE;
}

void drop_scoped_uses(const std::vector<scope_tag>& tags,
                      const std::function<uint32_t(std::string_view)>& name_of,
                      std::vector<file_use>* uses) {
  std::vector<const scope_tag*> bodies;
  for (const scope_tag& t : tags) {
    if (t.role == SCOPE_BODY) {
      bodies.push_back(&t);
    }
  }
  std::sort(
      bodies.begin(), bodies.end(),
      [](const scope_tag* a, const scope_tag* b) { return a->line < b->line; });
  std::vector<shadow> shadows;
  std::vector<site> sites;
  for (const scope_tag& t : tags) {
    if (t.role != SCOPE_LOCAL && t.role != SCOPE_SITE) {
      continue;
    }
    uint32_t name = name_of(t.name);
    if (name == NOT_A_NAME) {
      continue;  // no use names it
    }
    if (t.role == SCOPE_LOCAL) {
      shadows.push_back({name, t.line, body_end(bodies, t.line)});
    } else {
      sites.push_back({t.line, name, 1});
    }
  }
  if (shadows.empty() && sites.empty()) {
    return;
  }
  // By name first, so that the shadows of one name lie together, and then by line, so that the
  // search below can stop at the first that starts after the use.
  std::sort(shadows.begin(), shadows.end(),
            [](const shadow& a, const shadow& b) {
              return std::tie(a.name, a.line) < std::tie(b.name, b.line);
            });
  std::sort(sites.begin(), sites.end(), [](const site& a, const site& b) {
    return std::tie(a.line, a.name) < std::tie(b.line, b.name);
  });
  size_t kept = 0;
  for (const site& s : sites) {
    if (kept > 0 && sites[kept - 1].line == s.line &&
        sites[kept - 1].name == s.name) {
      ++sites[kept - 1].count;
    } else {
      sites[kept++] = s;
    }
  }
  sites.resize(kept);
  // Each call may use up a site's count, so it has to run just once for each use, in text order;
  // otherwise the wrong use on a line would be taken for the declaration.
  auto dropped = [&](const file_use& u) {
    if (u.place != PLACE_CODE) {
      return false;
    }
    auto st = std::lower_bound(
        sites.begin(), sites.end(), u, [](const site& s, const file_use& x) {
          return std::tie(s.line, s.name) < std::tie(x.line, x.name);
        });
    // Sites come before shadows, so a use that both would take still spends the count. Changing
    // the count does not disturb the order of `sites`, which is by line and name.
    if (st != sites.end() && st->line == u.line && st->name == u.name &&
        st->count > 0) {
      --st->count;
      return true;
    }
    auto sh = std::lower_bound(
        shadows.begin(), shadows.end(), u.name,
        [](const shadow& s, uint32_t n) { return s.name < n; });
    for (; sh != shadows.end() && sh->name == u.name && sh->line <= u.line;
         ++sh) {
      if (u.line <= sh->end) {
        return true;
      }
    }
    return false;
  };
  kept = 0;
  // Moves the uses that stay to the front, keeping their text order.
  for (const file_use& u : *uses) {
    if (!dropped(u)) {
      (*uses)[kept++] = u;
    }
  }
  uses->resize(kept);
}

}  // namespace molkdb
