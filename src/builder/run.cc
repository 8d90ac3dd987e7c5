// builder/run.cc: the steps of a run: options, the languages' file
// mapping, the list of sources, their names and status, ctags, the
// identifier scan, the tables, the files.
#include "builder/run.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <map>
#include <sstream>
#include <unordered_map>

#include "builder/ctags.h"
#include "builder/db_write.h"
#include "builder/dos_names.h"
#include "builder/languages.h"
#include "builder/options.h"
#include "builder/progress.h"
#include "builder/scan.h"
#include "builder/tables.h"
#include "builder/tokens.h"
#include "table/ftime.h"

namespace molkdb {

namespace {

constexpr int EXIT_BUILT = 0;
constexpr int EXIT_STOPPED = 1;
constexpr int EXIT_USAGE = 2;

int stop(const std::string& message) {
  fprintf(stderr, "molkdb: %s\n", message.c_str());
  return EXIT_STOPPED;
}

// Names, sizes and times of the sources; files that cannot be stored stop
// the run, or with -k are left out and counted by reason.
bool describe_files(const molkdb_options& opt,
                    const std::vector<std::string>& paths,
                    std::vector<source_file>* files,
                    std::vector<std::string>* left_out, std::string* error) {
  std::map<std::string, std::pair<size_t, std::string>>
      cut;                                             // reason: count, first
  std::unordered_map<std::string, std::string> taken;  // DOS name: host file
  for (const std::string& p : paths) {
    source_file f;
    f.host_path = p;
    struct stat st;
    std::string why;
    if (stat(p.c_str(), &st) != 0) {
      why = "it cannot be read";
    } else if (host_to_dos(p, opt.drives, !opt.keep_case, &f.dos, &why)) {
      auto [other, fresh] = taken.try_emplace(dos_full_name(f.dos), p);
      if (static_cast<uintmax_t>(st.st_size) > SIZE_MAX_STORED) {
        why = "it is larger than 9,999,999 bytes, the most FF.SIZE holds";
      } else if (!fresh) {
        why = "its DOS name " + other->first + " is that of " + other->second +
              " already (--keep-case keeps them apart)";
      }
    }
    if (why.empty()) {
      f.size = static_cast<uint32_t>(st.st_size);
      // A stamp without a date (beyond any year) leaves FTIME 0; the
      // freshness check counts such a file as changed whatever FTIME says.
      f.ftime = 0;
      stamp_to_seconds(st.st_mtime, &f.ftime);
      files->push_back(std::move(f));
      continue;
    }
    if (!opt.build.keep_first) {
      *error = "cannot store " + p + ": " + why +
               " (use -k to leave such files out)";
      return false;
    }
    auto& c = cut[why];
    if (c.first++ == 0) {
      c.second = p;
    }
  }
  for (const auto& [why, c] : cut) {
    left_out->push_back(std::to_string(c.first) +
                        (c.first == 1 ? " file" : " files") +
                        " left out (first " + c.second + "): " + why);
  }
  return true;
}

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

// The language of each file: ctags's mapping, or for a file named on the
// command line that no language takes, the first of --languages.
void assign_languages(language_map* map, std::vector<source_file>* files) {
  for (source_file& f : *files) {
    f.lang = language_of(*map, f.host_path);
    if (f.lang == nullptr) {
      f.lang = map_to_fallback(map, f.host_path);
    }
  }
}

// Reads the languages of the files, then their tags; `groups` gets the
// language group of each name (names of one spelling in two groups are two
// names).
bool read_tags(const molkdb_options& opt, language_map* map, tree_scan* scan,
               std::vector<uint8_t>* groups, progress* prog,
               std::string* error) {
  assign_languages(map, &scan->files);
  std::unordered_map<std::string, uint32_t> file_index, name_index;
  std::vector<std::string> paths;
  for (uint32_t i = 0; i < scan->files.size(); ++i) {
    file_index[scan->files[i].host_path] = i;
    paths.push_back(scan->files[i].host_path);
  }
  size_t bodies = 0;  // definitions with a body, for the progress line
  auto on_tag = [&](const ctags_tag& t) {
    auto f = file_index.find(t.path);
    const language* lang = find_language(t.language);
    std::string_view name = unqualified(t.name);
    if (f == file_index.end() || lang == nullptr ||
        !kind_wanted(opt.kinds, *lang, t.kind) || !is_identifier(name)) {
      return;
    }
    auto [n, fresh] = name_index.try_emplace(
        std::string(1, static_cast<char>(lang->group)) + std::string(name),
        static_cast<uint32_t>(scan->names.size()));
    if (fresh) {
      scan->names.emplace_back(name);
      groups->push_back(lang->group);
    }
    scan->tags.push_back(tag_site_of(t, *lang, f->second, n->second));
    bodies += scan->tags.back().body ? 1 : 0;
    progress_update(prog, "definitions", f->second + 1, scan->files.size(),
                    bodies, 0);
  };
  if (!run_ctags(opt.ctags, ctags_language_options(*map, opt.kinds), paths,
                 on_tag, error)) {
    return false;
  }
  scan->definitions = bodies;
  std::stable_sort(scan->tags.begin(), scan->tags.end(),
                   [](const tag_site& a, const tag_site& b) {
                     return a.file != b.file ? a.file < b.file
                                             : a.line < b.line;
                   });
  close_open_ends(&scan->tags);
  return true;
}

bool read_text(const std::string& path, std::string* text) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    return false;
  }
  std::ostringstream s;
  s << in.rdbuf();
  *text = s.str();
  return true;
}

// The uses of every tagged name, file by file, each file scanned by the
// rules of its language.
bool read_uses(tree_scan* scan, const std::vector<uint8_t>& groups,
               progress* prog, std::string* error) {
  use_names known;
  for (uint32_t i = 0; i < scan->names.size(); ++i) {
    use_names_add(&known, scan->names[i], groups[i], i);
  }
  std::string text;
  std::vector<ident_use> ids;
  for (uint32_t f = 0; f < scan->files.size(); ++f) {
    if (!read_text(scan->files[f].host_path, &text)) {
      *error = "cannot read " + scan->files[f].host_path;
      return false;
    }
    ids.clear();
    const language& lang = *scan->files[f].lang;
    scan_identifiers(text, &ids, &scan->files[f].lines, lang.lex);
    for (const ident_use& u : ids) {
      uint32_t name = use_names_find(known, lang, u.name);
      if (name != NO_NAME) {
        scan->uses.push_back({f, u.line, name, u.place});
      }
    }
    progress_update(prog, "references", f + 1, scan->files.size(),
                    scan->definitions, scan->uses.size());
  }
  return true;
}

bool has_sources(const tree_scan& scan, const molkdb_options& opt,
                 std::string* error) {
  if (!scan.files.empty()) {
    return true;
  }
  *error = "no";
  for (const language* l : opt.languages) {
    *error += std::string(l == opt.languages[0] ? " " : ", ") + l->name;
  }
  *error += " sources (molkdb --list-languages shows their files) found under";
  for (const std::string& p : opt.paths) {
    *error += " " + p;
  }
  *error += "; the database was left as it was";
  return false;
}

void report(const molkdb_options& opt, const xref_tables& t,
            const progress& prog) {
  for (const std::string& note : t.left_out) {
    fprintf(stderr, "molkdb: %s\n", note.c_str());
  }
  if (!opt.quiet && progress_long_run(prog)) {
    double secs = std::chrono::duration<double>(
                      std::chrono::steady_clock::now() - prog.start)
                      .count();
    fprintf(stderr,
            "molkdb: %zu files, %zu items, %zu definitions, %zu references in "
            "%.1f s\n",
            t.ff.size(), t.fs.size(), t.fd.size(), t.fe.size(), secs);
  }
}

}  // namespace

int molkdb_main(int argc, char** argv) {
  molkdb_options opt;
  std::string error;
  if (!parse_molkdb_options(argc, argv, getenv("MOLKBASE"), &opt, &error)) {
    fprintf(stderr, "molkdb: %s\n", error.c_str());
    return EXIT_USAGE;
  }
  if (opt.help || opt.version) {
    fputs(opt.help ? MOLKDB_USAGE : "molkdb 1.35\n", stdout);
    return EXIT_BUILT;
  }
  // Before anything else (ctags included) a run that writes the database
  // claims it: one run at a time on a database, and a replacement that a
  // killed run left halfway finished.
  database_claim claim;
  if (!opt.list_languages && !claim_database(opt.base, &claim, &error)) {
    return stop(error);
  }
  language_map map;
  if (!load_language_map(opt.ctags, opt.languages, opt.maps, &map, &error)) {
    return stop(error);
  }
  if (opt.list_languages) {
    fputs(language_list_text(map).c_str(), stdout);
    return EXIT_BUILT;
  }
  auto wanted = [&](const std::string& name) {
    return language_of(map, name) != nullptr;
  };
  progress prog;
  progress_start(&prog, opt.quiet);
  std::vector<std::string> paths;
  std::vector<uint8_t> groups;
  tree_scan scan;
  xref_tables tables;
  if (!collect_sources(opt.paths, wanted, &paths, &error) ||
      !describe_files(opt, paths, &scan.files, &tables.left_out, &error) ||
      !has_sources(scan, opt, &error) ||
      !read_tags(opt, &map, &scan, &groups, &prog, &error) ||
      !read_uses(&scan, groups, &prog, &error) ||
      !build_xref(scan, opt.build, &tables, &error)) {
    progress_end(&prog);
    return stop(error);
  }
  progress_update(&prog, "writing", scan.files.size(), scan.files.size(),
                  tables.fd.size(), tables.fe.size());
  if (!write_database(opt.base, table_images(tables), &error)) {
    progress_end(&prog);
    return stop(error);
  }
  progress_end(&prog);
  report(opt, tables, prog);
  if (!opt.quiet) {
    fputs(molk_settings(opt.base, opt.drives).c_str(), stderr);
  }
  return EXIT_BUILT;
}

}  // namespace molkdb
