// builder/reading/build_command.cc: writes the options that shape the tables in
// one form, compares two such lists and takes one back.
#include "builder/reading/build_command.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>

#include "builder/sources/dos_names.h"

namespace molkdb {

namespace {

// The option that `arg` ("--drive=C=/x", "--prototypes") is an instance of.
std::string option_name(const std::string& arg) {
  // Only the first '=' cuts, so "--drive=C=/x" gives "--drive"; without one, find returns npos and
  // the whole argument is the name.
  return arg.substr(0, arg.find('='));
}

}  // namespace

std::string absolute_path(const std::string& path) {
  return path.empty() ? path : host_absolute(path);
}

// The order is fixed and defaults are written out, so two runs with the same settings give equal
// lists however they were typed. Each string has to stay readable for parse_molkdb_options,
// through which take_shaping_options takes them back.
std::vector<std::string> shaping_options(const molkdb_options& opt) {
  std::vector<std::string> out;
  if (opt.build.prototypes) {
    out.push_back("--prototypes");
  }
  if (opt.build.keep_first) {
    out.push_back("--keep-first");
  }
  if (opt.keep_case) {
    out.push_back("--keep-case");
  }
  for (const drive_map& d : opt.drives) {
    out.push_back(std::string("--drive=") + d.letter + "=" + d.root);
  }
  // A program named by its path is that file from any folder; a bare name
  // is looked up in PATH, as it was.
  bool has_folder = opt.ctags.find('/') != std::string::npos;
  out.push_back("--ctags=" +
                (has_folder ? absolute_path(opt.ctags) : opt.ctags));
  std::string languages = "--languages=";
  for (const language* l : opt.languages) {
    languages += std::string(l == opt.languages[0] ? "" : ",") + l->name;
  }
  out.push_back(languages);
  out.push_back("--kinds=" + kind_list_text(opt.kinds));
  out.insert(out.end(), opt.maps.begin(), opt.maps.end());
  return out;
}

build_command command_of(const molkdb_options& opt) {
  build_command c;
  c.options = shaping_options(opt);
  // Whether the tree goes to a set: a plain -u writes one again.
  if (opt.split) {
    c.options.push_back(SPLIT_OPTION);
  }
  // 0 stands for not given; the parser would refuse it as a value.
  if (opt.part_size != 0) {
    c.options.push_back(PART_SIZE_OPTION + std::to_string(opt.part_size));
  }
  for (const std::string& p : opt.paths) {
    c.paths.push_back(absolute_path(p));
  }
  // Without -k the files go by path whatever the order of the PATHs.
  if (!opt.build.keep_first) {
    // std::unique drops only neighbours, hence the sort first: /b /a /b becomes /a /b. With -k the
    // order decides which files still fit, so it is recorded as given.
    std::sort(c.paths.begin(), c.paths.end());
    c.paths.erase(std::unique(c.paths.begin(), c.paths.end()), c.paths.end());
  }
  return c;
}

std::string shaping_differences(const std::vector<std::string>& was,
                                const std::vector<std::string>& now) {
  // Per option, in the order first met, its arguments then and now.
  std::vector<std::string> names;
  std::map<std::string, std::pair<std::string, std::string>> args;
  auto add = [&](const std::vector<std::string>& list, bool then) {
    for (const std::string& a : list) {
      std::string name = option_name(a);
      // try_emplace leaves an existing entry alone and reports whether the name is new, so `names`
      // holds each once in the order met.
      auto [at, fresh] = args.try_emplace(name);
      if (fresh) {
        names.push_back(name);
      }
      // Repeated options are joined into one text, so two drives are compared as a whole and a
      // change of their order counts as a difference. Going from C=/a and D=/b to C=/a alone reads
      // "--drive=C=/a --drive=D=/b then, --drive=C=/a now".
      std::string& text = then ? at->second.first : at->second.second;
      text += (text.empty() ? "" : " ") + a;
    }
  };
  add(was, true);
  add(now, false);
  std::string out;
  for (const std::string& name : names) {
    const auto& [then, current] = args[name];
    if (then != current) {
      out += (out.empty() ? "" : "; ") + (then.empty() ? "no " + name : then) +
             " then, " + (current.empty() ? "no " + name : current) + " now";
    }
  }
  return out;
}

bool path_inside(const std::string& path,
                 const std::vector<std::string>& roots) {
  for (const std::string& root : roots) {
    // The character after the root must be '/', so that /src holds /src/a.c but not /src2/a.c. The
    // root "/" needs its own test, since in /src no second slash follows it.
    if (path == root || root == "/" ||
        (path.size() > root.size() && path.starts_with(root) &&
         path[root.size()] == '/')) {
      return !path.empty();
    }
  }
  return false;
}

// Must run on recorded options before take_shaping_options, which refuses a list that still holds
// --split. Both options leave the list even when `opt` keeps its own values.
void take_set_options(std::vector<std::string>* options, molkdb_options* opt) {
  bool split = false;
  uint32_t part_size = 0;
  std::erase_if(*options, [&](const std::string& o) {
    if (o == SPLIT_OPTION) {
      split = true;
    } else if (o.starts_with(PART_SIZE_OPTION)) {
      part_size = static_cast<uint32_t>(
          strtoul(o.c_str() + strlen(PART_SIZE_OPTION), nullptr, 10));
    } else {
      return false;
    }
    return true;
  });
  // The two go together: a run with its own --split also keeps its own part size, even when that
  // is 0.
  if (!opt->split) {
    opt->split = split;
    opt->part_size = part_size;
  }
}

// The recorded list is parsed like a command line into a separate `was`, with no environment base,
// so `opt` stays untouched on failure. On success just the fields assigned below change; base,
// jobs, paths and the like remain those of this run.
bool take_shaping_options(const std::vector<std::string>& options,
                          molkdb_options* opt, std::string* error) {
  std::vector<std::string> words = {"molkdb"};
  words.insert(words.end(), options.begin(), options.end());
  std::vector<char*> argv;
  // The pointers lead into `words`, which is complete by now and must not change until the parse
  // is over.
  for (std::string& w : words) {
    argv.push_back(w.data());
  }
  argv.push_back(nullptr);
  molkdb_options was;
  if (!parse_molkdb_options(static_cast<int>(words.size()), argv.data(),
                            nullptr, &was, error) ||
      was.paths_given || was.update || was.split) {
    *error = "the options of the last build cannot be read" +
             (error->empty() ? "" : " (" + *error + ")");
    return false;
  }
  opt->build.prototypes = was.build.prototypes;
  opt->build.keep_first = was.build.keep_first;
  opt->keep_case = was.keep_case;
  opt->drives = std::move(was.drives);
  opt->ctags = std::move(was.ctags);
  opt->languages = std::move(was.languages);
  opt->kinds = std::move(was.kinds);
  opt->maps = std::move(was.maps);
  return true;
}

}  // namespace molkdb
