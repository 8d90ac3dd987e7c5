// builder/model/limits.cc: the limit check of the record links.
#include "builder/model/limits.h"

#include <algorithm>
#include <utility>

#include "builder/model/sites.h"

namespace molkdb {

namespace {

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
  limit_check(const tree_scan& s, const std::vector<bool>& usable,
              const build_options& o)
      : scan(s), usable_tag(usable), opt(o) {}
  const tree_scan& scan;
  const std::vector<bool>& usable_tag;
  const build_options& opt;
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
  // Some file has an #include line: a static item can be seen through it,
  // and counts here as seen by all.
  bool includes = false;
};

bool reachable_now(const limit_check& c, const name_state& n, size_t p) {
  return n.seen_by_all[p] ||
         (n.proto != NONE && can_name(c.scan.tags[n.proto], p));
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
  const tree_scan& s = c.scan;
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
  const tree_scan& s = c.scan;
  std::vector<uint32_t> bodies;  // usable tags with a body, by line
  for (uint32_t i = c.first_tag[f]; i < c.first_tag[f + 1]; ++i) {
    if (c.usable_tag[i] && s.tags[i].body) {
      bodies.push_back(i);
    }
  }
  std::stable_sort(bodies.begin(), bodies.end(), [&](uint32_t x, uint32_t y) {
    return s.tags[x].line < s.tags[y].line;
  });
  auto line_of = [&](uint32_t i) { return s.tags[i].line; };
  auto end_of = [&](uint32_t i) { return s.tags[i].end; };
  std::vector<uint32_t> outer = outer_bodies(bodies, end_of);
  std::vector<site_count> sites;
  std::vector<std::pair<uint32_t, uint8_t>> own;  // name, places it names
  bool counted = false;
  for (uint32_t i = c.first_use[f]; i < c.first_use[f + 1]; ++i) {
    const name_use& u = s.uses[i];
    if (enclosing_of(bodies, u.line, line_of, end_of, &outer) != NONE) {
      continue;
    }
    if (!counted) {
      counted = true;
      for (uint32_t k = c.first_tag[f]; k < c.first_tag[f + 1]; ++k) {
        sites.push_back(
            {s.tags[k].line, s.tags[k].name, 1, s.tags[k].type_tag ? 1u : 0u});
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
    if (take_site(find_site(&sites, u), place_of(u))) {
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
    const tag_site& t = c.scan.tags[i];
    name_state& n = c.names[t.name];
    if (!c.usable_tag[i]) {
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
      for (size_t p = 0; p < PLACES && (!t.file_local || c.includes); ++p) {
        if (can_name(t, p) && !n.seen_by_all[p]) {
          n.seen_by_all[p] = true;
          change = true;
        }
      }
    } else if (c.opt.prototypes && !n.has_body && n.proto == NONE) {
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
  uint64_t most = c.opt.records_max;
  return files > most     ? "files (FF records)"
         : c.items > most ? "items (FS records)"
         : c.items + c.pseudos > most
             ? "definitions (FD records, one per function and one per file "
               "with references outside functions)"
             : nullptr;
}

}  // namespace

limit_cut fit_files(const tree_scan& scan, const std::vector<bool>& usable_tag,
                    const build_options& opt) {
  if (opt.records_max == UINT32_MAX) {  // no record limit: every file
    return {static_cast<uint32_t>(scan.files.size()), nullptr};
  }
  limit_check c(scan, usable_tag, opt);
  c.names.resize(scan.names.size());
  size_t n = scan.files.size();
  c.references.assign(n, 0);
  c.local_reference.assign(n, 0);
  c.pseudo.assign(n, 0);
  index_files(c);
  c.includes =
      std::any_of(scan.files.begin(), scan.files.end(),
                  [](const source_file& s) { return !s.includes.empty(); });
  c.key_last.assign(scan.names.size() * PLACES, NONE);
  limit_cut fit;
  uint32_t f = 0;
  for (; f < n; ++f) {
    add_file(c, f);
    fit.table = overfilled(c, f + 1);
    if (fit.table != nullptr && opt.keep_first) {
      break;
    }
    fit.files = f + 1;
  }
  return fit;
}

}  // namespace molkdb
