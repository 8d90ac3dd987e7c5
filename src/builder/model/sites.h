// builder/model/sites.h: what the model and its limit check both ask of
// the tags and uses of a file: the place of a use and the items a use
// there can name, the function whose lines hold a use, and the tag sites
// of a file, whose uses are no references.
#ifndef MOLK_BUILDER_MODEL_SITES_H_
#define MOLK_BUILDER_MODEL_SITES_H_

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "builder/model/tree.h"
#include "builder/reading/tokens.h"

namespace molkdb {

constexpr uint32_t NONE = UINT32_MAX;  // no item, no tag

// PLACE_CODE, PLACE_MEMBER, PLACE_MACRO, PLACE_TAG, PLACE_C_CODE
constexpr size_t PLACES = 5;

// True when a use in `place` can name the item that `t` defines.
inline bool can_name(const tag_site& t, size_t place) {
  return place == PLACE_MEMBER   ? t.member
         : place == PLACE_MACRO  ? t.macro
         : place == PLACE_TAG    ? t.type_tag || t.macro
         : place == PLACE_C_CODE ? !t.type_tag
                                 : true;
}

// The place of a use as an index below PLACES.
inline size_t place_of(const name_use& u) {
  return u.place < PLACES ? u.place : size_t{PLACE_CODE};
}

// Per body of `bodies` (tags with a body, by line), the place in `bodies`
// of the nearest one before it that ends after it, or NONE. The bodies
// between the two end no later than it, so a line past its end lies past
// theirs too.
template <typename End>
std::vector<uint32_t> outer_bodies(const std::vector<uint32_t>& bodies,
                                   End end_of) {
  std::vector<uint32_t> outer(bodies.size(), NONE), open;
  for (uint32_t j = 0; j < bodies.size(); ++j) {
    while (!open.empty() && end_of(bodies[open.back()]) <= end_of(bodies[j])) {
      open.pop_back();
    }
    outer[j] = open.empty() ? NONE : open.back();
    open.push_back(j);
  }
  return outer;
}

// The last of `bodies` (tags with a body, by line) whose lines hold
// `line`, or NONE. With `outer` (outer_bodies of `bodies`) the bodies
// that end before `line` are passed over in leaps: a file of many macros
// and uses outside them costs no walk over all of them per use.
template <typename Line, typename End>
uint32_t enclosing_of(const std::vector<uint32_t>& bodies, uint32_t line,
                      Line line_of, End end_of,
                      const std::vector<uint32_t>* outer = nullptr) {
  auto it =
      std::upper_bound(bodies.begin(), bodies.end(), line,
                       [&](uint32_t l, uint32_t x) { return l < line_of(x); });
  if (outer != nullptr) {
    uint32_t j = static_cast<uint32_t>(it - bodies.begin()) - 1;
    for (; j != NONE; j = (*outer)[j]) {
      if (end_of(bodies[j]) >= line) {
        return bodies[j];
      }
    }
    return NONE;
  }
  while (it != bodies.begin()) {
    --it;
    if (end_of(*it) >= line) {
      return *it;
    }
  }
  return NONE;
}

// A tag site of a file: how many tags of `name` it has at `line`, and how
// many of them are struct, union or enum tags (type_tag). The first that
// many uses of the name on that line are the sites themselves, no
// references (take_site).
struct site_count {
  uint32_t line, name, count;
  uint32_t tags = 0;
};

// Sorts one file's sites by line and name, those of one line and name
// made one.
inline void count_sites(std::vector<site_count>* sites) {
  std::sort(sites->begin(), sites->end(),
            [](const site_count& x, const site_count& y) {
              return x.line != y.line ? x.line < y.line : x.name < y.name;
            });
  size_t kept = 0;
  for (const site_count& c : *sites) {
    if (kept > 0 && (*sites)[kept - 1].line == c.line &&
        (*sites)[kept - 1].name == c.name) {
      ++(*sites)[kept - 1].count;
      (*sites)[kept - 1].tags += c.tags;
    } else {
      (*sites)[kept++] = c;
    }
  }
  sites->resize(kept);
}

// Takes for a use in `place` one of the sites left in `s` (null: none):
// after struct, union or enum that of a tag, else one of another kind
// first, or a tag's (C++'s "class X"). False when no site is left for it:
// the use is a reference. So in "struct s *s(void);" the prototype takes
// the second s, and the first names the struct.
inline bool take_site(site_count* s, size_t place) {
  if (s == nullptr || s->count == 0 || (place == PLACE_TAG && s->tags == 0)) {
    return false;
  }
  if (place == PLACE_TAG || s->count == s->tags) {
    --s->tags;
  }
  --s->count;
  return true;
}

// The site of `u` among one file's counted sites, or null.
inline site_count* find_site(std::vector<site_count>* sites,
                             const name_use& u) {
  auto it = std::lower_bound(sites->begin(), sites->end(), u,
                             [](const site_count& c, const name_use& x) {
                               return c.line != x.line ? c.line < x.line
                                                       : c.name < x.name;
                             });
  return it != sites->end() && it->line == u.line && it->name == u.name
             ? &*it
             : nullptr;
}

}  // namespace molkdb

#endif  // MOLK_BUILDER_MODEL_SITES_H_
