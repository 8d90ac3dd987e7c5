// builder/model/includes.cc: the files that the #include lines of a tree
// name, and the translation units that reach each file.
#include "builder/model/includes.h"

#include <algorithm>
#include <unordered_map>

#include "builder/jobs.h"
#include "builder/reading/tokens.h"
#include "builder/sources/languages.h"

namespace molkdb {

namespace {

constexpr size_t FILES_BLOCK = 256;  // files per piece of work

std::string_view folder_of(std::string_view path) {
  size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? std::string_view()
                                         : path.substr(0, slash);
}

std::string_view name_of(std::string_view path) {
  size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// How many leading folders two normal paths have in common.
size_t folders_in_common(std::string_view a, std::string_view b) {
  a = folder_of(a);
  b = folder_of(b);
  size_t n = 0, i = 0;
  for (; i < a.size() && i < b.size() && a[i] == b[i]; ++i) {
    n += a[i] == '/' ? 1 : 0;
  }
  bool whole = (i == a.size() || a[i] == '/') && (i == b.size() || b[i] == '/');
  return n + (whole && i > 0 ? 1 : 0);
}

bool translation_unit(const source_file& f) {
  return f.lang != nullptr &&
         (f.lang->lex == syntax::C || f.lang->lex == syntax::CPP) &&
         !is_header(f.host_path);
}

// Where the files of a tree are, by normal path and by name.
struct file_index {
  std::vector<std::string> paths;  // normal, per file
  std::vector<size_t> depths;      // per file: the slashes in its path
  std::unordered_map<std::string_view, uint32_t> by_path;
  std::unordered_map<std::string_view, std::vector<uint32_t>> by_name;
};

file_index index_files(const std::vector<source_file>& files, uint32_t count,
                       unsigned jobs) {
  file_index x;
  x.paths.resize(count);
  x.depths.resize(count);
  x.by_path.reserve(count);
  run_shared(
      jobs, (count + FILES_BLOCK - 1) / FILES_BLOCK,
      [&](size_t k, unsigned) {
        size_t end = std::min<size_t>(count, (k + 1) * FILES_BLOCK);
        for (size_t f = k * FILES_BLOCK; f < end; ++f) {
          x.paths[f] = normal_path(files[f].host_path);
          x.depths[f] = static_cast<size_t>(
              std::count(x.paths[f].begin(), x.paths[f].end(), '/'));
        }
      },
      [] {});
  for (uint32_t f = 0; f < count; ++f) {
    x.by_path.emplace(x.paths[f], f);
    x.by_name[name_of(x.paths[f])].push_back(f);
  }
  return x;
}

// The files that operand `op` of an include in file `f` names, added to
// `out`.
void resolve_operand(const file_index& x, uint32_t f, std::string_view op,
                     std::vector<uint32_t>* out) {
  if (op.size() < 3) {
    return;
  }
  std::string_view path = op.substr(1, op.size() - 2);
  if (op[0] == '"') {
    std::string_view folder = folder_of(x.paths[f]);
    std::string beside =
        path[0] == '/' || folder.empty()
            ? normal_path(path)
            : normal_path(std::string(folder) + "/" + std::string(path));
    auto it = x.by_path.find(beside);
    if (it != x.by_path.end()) {
      out->push_back(it->second);
      return;
    }
  }
  std::string tail = normal_path(path);
  size_t from = 0;  // a path out of the tree's folders: the rest of it
  while (tail.compare(from, 3, "../") == 0) {
    from += 3;
  }
  from += tail.compare(from, 1, "/") == 0 ? 1 : 0;
  std::string_view end = std::string_view(tail).substr(from);
  auto named = x.by_name.find(name_of(end));
  if (end.empty() || named == x.by_name.end()) {
    return;
  }
  // The nearest, then the least deep: the one the tree most likely means
  // (a folder's own header, else a generic one).
  size_t kept = out->size();
  std::pair<size_t, size_t> best;  // folders in common, -depth
  for (uint32_t g : named->second) {
    std::string_view p = x.paths[g];
    if (p.size() < end.size() || !p.ends_with(end) ||
        (p.size() > end.size() && p[p.size() - end.size() - 1] != '/')) {
      continue;
    }
    std::pair<size_t, size_t> rank = {folders_in_common(x.paths[f], p),
                                      SIZE_MAX - x.depths[g]};
    if (out->size() == kept || rank > best) {
      out->resize(kept);
      best = rank;
    }
    if (rank == best) {
      out->push_back(g);
    }
  }
}

// The files that translation unit `t` reaches, itself first; `mark` holds
// `t` + 1 for each file reached so far.
void reach_from(const std::vector<std::vector<uint32_t>>& targets, uint32_t t,
                std::vector<uint32_t>* mark, std::vector<uint32_t>* out) {
  out->clear();
  out->push_back(t);
  (*mark)[t] = t + 1;
  for (size_t i = 0; i < out->size(); ++i) {
    for (uint32_t g : targets[(*out)[i]]) {
      if ((*mark)[g] != t + 1) {
        (*mark)[g] = t + 1;
        out->push_back(g);
      }
    }
  }
}

}  // namespace

bool is_header(std::string_view path) {
  static constexpr std::string_view HEADERS[] = {
      "h",   "H",   "hh",  "hp",  "hpp", "hxx", "h++",
      "inl", "ipp", "tcc", "tpp", "txx", "inc"};
  std::string_view name = name_of(path);
  size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) {
    return true;  // <vector>, <string>
  }
  std::string_view ext = name.substr(dot + 1);
  return std::find(std::begin(HEADERS), std::end(HEADERS), ext) !=
         std::end(HEADERS);
}

std::string normal_path(std::string_view path) {
  std::vector<std::string_view> parts;
  bool root = !path.empty() && path[0] == '/';
  size_t ups = 0;  // leading ".." kept
  while (!path.empty()) {
    size_t slash = path.find('/');
    std::string_view part = path.substr(0, slash);
    path.remove_prefix(slash == std::string_view::npos ? path.size()
                                                       : slash + 1);
    if (part.empty() || part == ".") {
      continue;
    }
    if (part != "..") {
      parts.push_back(part);
    } else if (parts.size() > ups) {
      parts.pop_back();
    } else if (!root) {
      parts.push_back(part);
      ++ups;
    }
  }
  std::string out = root ? "/" : "";
  for (size_t i = 0; i < parts.size(); ++i) {
    out += i > 0 ? "/" : "";
    out += parts[i];
  }
  return out;
}

std::vector<std::vector<uint32_t>> include_targets(
    const std::vector<source_file>& files, uint32_t count, unsigned jobs) {
  std::vector<std::vector<uint32_t>> targets(count);
  bool includes = false, units = false;
  for (uint32_t f = 0; f < count && !(includes && units); ++f) {
    includes = includes || !files[f].includes.empty();
    units = units || translation_unit(files[f]);
  }
  if (!includes || !units) {
    return targets;  // no file sees more than itself
  }
  file_index x = index_files(files, count, jobs);
  run_shared(
      jobs, (count + FILES_BLOCK - 1) / FILES_BLOCK,
      [&](size_t k, unsigned) {
        size_t end = std::min<size_t>(count, (k + 1) * FILES_BLOCK);
        // What an operand names depends on the including file's folder
        // alone: the files of one folder (side by side in path order)
        // resolve each operand once.
        std::string_view folder;
        std::unordered_map<std::string_view, std::vector<uint32_t>> named;
        for (size_t f = k * FILES_BLOCK; f < end; ++f) {
          std::vector<uint32_t>& v = targets[f];
          if (f == k * FILES_BLOCK || folder_of(x.paths[f]) != folder) {
            folder = folder_of(x.paths[f]);
            named.clear();
          }
          for (const std::string& op : files[f].includes) {
            auto [it, fresh] = named.try_emplace(op);
            if (fresh) {
              resolve_operand(x, static_cast<uint32_t>(f), op, &it->second);
            }
            v.insert(v.end(), it->second.begin(), it->second.end());
          }
          std::sort(v.begin(), v.end());
          v.erase(std::unique(v.begin(), v.end()), v.end());
          v.erase(std::remove(v.begin(), v.end(), f), v.end());
        }
      },
      [] {});
  return targets;
}

namespace {

// The translation units of the first `count` files that reach a file that
// `about` marks, in file order.
std::vector<uint32_t> units_about(
    const std::vector<source_file>& files, uint32_t count,
    const std::vector<std::vector<uint32_t>>& targets,
    const std::vector<char>& about) {
  std::vector<std::vector<uint32_t>> included_by(count);
  for (uint32_t f = 0; f < count; ++f) {
    for (uint32_t g : targets[f]) {
      included_by[g].push_back(f);
    }
  }
  std::vector<char> seen(count, 0);
  std::vector<uint32_t> todo;
  for (uint32_t f = 0; f < count && f < about.size(); ++f) {
    if (about[f]) {
      seen[f] = 1;
      todo.push_back(f);
    }
  }
  while (!todo.empty()) {
    uint32_t f = todo.back();
    todo.pop_back();
    for (uint32_t g : included_by[f]) {
      if (!seen[g]) {
        seen[g] = 1;
        todo.push_back(g);
      }
    }
  }
  std::vector<uint32_t> units;
  for (uint32_t f = 0; f < count; ++f) {
    if (seen[f] && translation_unit(files[f])) {
      units.push_back(f);
    }
  }
  return units;
}

}  // namespace

include_reach reach_of(const std::vector<source_file>& files, uint32_t count,
                       const std::vector<std::vector<uint32_t>>& targets,
                       unsigned jobs, const std::vector<char>* about) {
  include_reach r;
  for (uint32_t f = 0; f < count && !r.any; ++f) {
    r.any = !targets[f].empty();
  }
  if (!r.any) {
    return r;
  }
  std::vector<uint32_t> units;
  if (about != nullptr) {
    units = units_about(files, count, targets, *about);
  } else {
    for (uint32_t f = 0; f < count; ++f) {
      if (translation_unit(files[f])) {
        units.push_back(f);
      }
    }
  }
  // The units in pieces, on threads: each piece finds what its units
  // reach and counts it per file. The counts give each piece its places in
  // the list of every file, which the pieces then fill at once, finding
  // what their units reach again (it costs less than keeping it: on Linux
  // 87 M entries), so that the list of a file holds its units in file
  // order.
  unsigned threads = std::max(1u, jobs);
  size_t pieces = std::min<size_t>(units.size(), size_t{threads} * 2);
  struct piece {
    std::vector<uint32_t> at;  // per file: a count, then a place
  };
  std::vector<piece> of(pieces);
  auto units_of = [&](size_t k) {
    return std::pair<size_t, size_t>{units.size() * k / pieces,
                                     units.size() * (k + 1) / pieces};
  };
  run_shared(
      threads, pieces,
      [&](size_t k, unsigned) {
        piece& p = of[k];
        std::vector<uint32_t> mark(count, 0), found;
        p.at.assign(count, 0);
        auto [from, to] = units_of(k);
        for (size_t i = from; i < to; ++i) {
          reach_from(targets, units[i], &mark, &found);
          for (uint32_t g : found) {
            ++p.at[g];
          }
        }
      },
      [] {});
  r.first.assign(count + 1, 0);
  for (uint32_t f = 0; f < count; ++f) {
    uint32_t place = r.first[f];
    for (piece& p : of) {
      uint32_t n = p.at[f];
      p.at[f] = place;
      place += n;
    }
    r.first[f + 1] = place;
  }
  r.tus.resize(r.first[count]);
  run_shared(
      threads, pieces,
      [&](size_t k, unsigned) {
        piece& p = of[k];
        std::vector<uint32_t> mark(count, 0), found;
        auto [from, to] = units_of(k);
        for (size_t i = from; i < to; ++i) {
          reach_from(targets, units[i], &mark, &found);
          for (uint32_t g : found) {
            r.tus[p.at[g]++] = units[i];
          }
        }
        p = {};
      },
      [] {});
  return r;
}

bool sees(const include_reach& r, uint32_t u, uint32_t d) {
  const uint32_t* a = r.tus.data() + r.first[u];
  const uint32_t* a_end = r.tus.data() + r.first[u + 1];
  const uint32_t* b = r.tus.data() + r.first[d];
  const uint32_t* b_end = r.tus.data() + r.first[d + 1];
  if (a_end - a > b_end - b) {
    std::swap(a, b);
    std::swap(a_end, b_end);
  }
  constexpr std::ptrdiff_t SEARCH_BELOW = 16;  // times fewer: search each
  if ((a_end - a) * SEARCH_BELOW < b_end - b) {
    for (; a != a_end; ++a) {
      if (std::binary_search(b, b_end, *a)) {
        return true;
      }
    }
    return false;
  }
  while (a != a_end && b != b_end) {
    if (*a == *b) {
      return true;
    }
    if (*a < *b) {
      ++a;
    } else {
      ++b;
    }
  }
  return false;
}

}  // namespace molkdb
