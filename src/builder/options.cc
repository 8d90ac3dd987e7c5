// builder/options.cc: reads the options with getopt_long.
#include "builder/options.h"

#include <getopt.h>

#include <cstring>

namespace molkdb {

// The declaration in options.h gives this constant external linkage; without that include a const
// at namespace scope would stay local to this file. Limits and defaults are written out by hand
// here, so a change to the parsing below needs the same change in the text.
const char* const MOLKDB_USAGE =
    "Usage: molkdb [options] [PATH...]\n"
    "Builds the cross-reference database of the C sources under PATH (files "
    "and\n"
    "folders; default: the current folder) for molk.\n"
    "\n"
    "  -f BASE, --base=BASE       database base, as molk -f reads it (default: "
    "MOLKBASE,\n"
    "                             else QARFS.DBF ... in the current folder)\n"
    "  -d X=DIR, --drive=X=DIR    store files under DIR as X:\\... "
    "(repeatable;\n"
    "                             default C=/); molk needs MOLKDRIVES=X=DIR\n"
    "  -k, --keep-first           at a limit of the tables keep what fits, say "
    "what\n"
    "                             was left out (default: stop)\n"
    "  -p, --prototypes           also record functions that are only "
    "declared\n"
    "      --keep-case            keep the letter case of file names "
    "(default:\n"
    "                             capitals, as DOS names are)\n"
    "  -q, --quiet                no progress report\n"
    "      --ctags=PROGRAM        Universal Ctags to run (default: ctags)\n"
    "  -h, --help                 this text\n"
    "  -V, --version              the version\n"
    "\n"
    "Added options:\n"
    "  -j N, --jobs=N             N ctags children and N scanning threads "
    "(default:\n"
    "                             the CPUs this process may run on)\n"
    "  -u, --update               read again only the files that changed "
    "since the\n"
    "                             last build of this base; without PATH and "
    "options\n"
    "                             those it recorded (PATHs inside them: only "
    "those);\n"
    "                             without -f the base is found as molk finds "
    "it\n"
    "\n"
    "Languages and kinds:\n"
    "      --languages=LIST       the languages to read, Universal Ctags names "
    "or all\n"
    "                             (default: C,C++)\n"
    "      --kinds=LIST           what becomes an item: functions, macros, "
    "types,\n"
    "                             variables, constants, members, all, or ctags "
    "kinds\n"
    "                             (default: functions,macros,types)\n"
    "      --map-LANG=PATTERNS    which files LANG takes, as ctags has it: "
    "+.EXT,\n"
    "                             -.EXT, +(PATTERN), .EXT (repeatable); "
    "without\n"
    "                             --map-C or --map-C++ the .c files of a tree "
    "that\n"
    "                             holds C++ are read as C++ (--map-C=+.c: as "
    "C)\n"
    "      --list-languages       the languages and their files; no build\n"
    "\n"
    "Trees larger than one database:\n"
    "      --split                when the tree does not fit one database, "
    "write a\n"
    "                             set of parts and the set file BASE.SET "
    "(QAR.SET)\n"
    "      --part-size=N          with --split: at most N definitions (FD "
    "records)\n"
    "                             in a part (default: 99999)\n"
    "      --split -u             keep a build state for the set "
    "(BASE.SET.g/STATE);\n"
    "                             -u reads again only the files that "
    "changed\n"
    "\n"
    "Beside the tables (or the set file) molkdb records the drives in "
    "BASEDR.TXT\n"
    "(QARDR.TXT), which molk reads when MOLKDRIVES is not set.\n";

namespace {

// The flag field is null throughout, so getopt_long returns the last field, and --base and -f
// reach the same case of take_option. Values missing from the short option string, such as 'K' or
// 'L', exist only to tell long options apart: -L is a bad option. The entry of zeros ends the
// table.
const option LONG_OPTIONS[] = {{"base", required_argument, nullptr, 'f'},
                               {"drive", required_argument, nullptr, 'd'},
                               {"keep-first", no_argument, nullptr, 'k'},
                               {"prototypes", no_argument, nullptr, 'p'},
                               {"quiet", no_argument, nullptr, 'q'},
                               {"ctags", required_argument, nullptr, 'c'},
                               {"keep-case", no_argument, nullptr, 'K'},
                               {"help", no_argument, nullptr, 'h'},
                               {"version", no_argument, nullptr, 'V'},
                               {"jobs", required_argument, nullptr, 'j'},
                               {"update", no_argument, nullptr, 'u'},
                               {"languages", required_argument, nullptr, 'L'},
                               {"kinds", required_argument, nullptr, 'N'},
                               {"list-languages", no_argument, nullptr, 'M'},
                               {"split", no_argument, nullptr, 'S'},
                               {"part-size", required_argument, nullptr, 'P'},
                               {nullptr, 0, nullptr, 0}};

constexpr unsigned JOBS_MAX = 1024;

// The number of -j: 1 to JOBS_MAX, in decimal.
bool parse_jobs(const char* text, unsigned* out, std::string* error) {
  unsigned long n = 0;
  // An empty value, as in --jobs=, fails here, before the loop.
  bool ok = *text != '\0';
  for (const char* p = text; ok && *p != '\0'; ++p) {
    // The bound is tested on the number before this digit is added, which ends the loop soon after
    // the limit is passed and keeps a long run of digits from overflowing. "20000" stops at its
    // fifth digit, where n is already 2000; "2000" gets through the loop and is refused by the
    // check after it.
    ok = *p >= '0' && *p <= '9' && n <= JOBS_MAX;
    n = n * 10 + static_cast<unsigned long>(*p - '0');
  }
  if (!ok || n < 1 || n > JOBS_MAX) {
    *error = std::string("bad number of jobs '") + text + "' (1 to " +
             std::to_string(JOBS_MAX) + ")";
    return false;
  }
  *out = static_cast<unsigned>(n);
  return true;
}

// The number of --part-size: 1 to 99,999 definitions, in decimal.
bool parse_part_size(const char* text, uint32_t* out, std::string* error) {
  uint64_t n = 0;
  bool ok = *text != '\0';
  for (const char* p = text; ok && *p != '\0'; ++p) {
    // The same early stop as in parse_jobs, against LINK_MAX. The error message spells its limit
    // in digits, so it has to change together with the constant.
    ok = *p >= '0' && *p <= '9' && n <= LINK_MAX;
    n = n * 10 + static_cast<uint64_t>(*p - '0');
  }
  // Refusing 0 leaves it free to mean that --part-size was not given, which parse_molkdb_options
  // and command_of rely on.
  if (!ok || n < 1 || n > LINK_MAX) {
    *error =
        std::string("bad part size '") + text + "' (1 to 99999 definitions)";
    return false;
  }
  *out = static_cast<uint32_t>(n);
  return true;
}

// The options that shape the tables: -u takes them from the last build
// when none is given.
bool shapes_tables(int c) {
  // These are return values from LONG_OPTIONS, not all of them short options. 'S' and 'P' are left
  // out because command_of records them apart from the shaping options. A --map-LANG option never
  // gets here; parse_molkdb_options marks it as shaping itself.
  return c == 'd' || c == 'k' || c == 'p' || c == 'c' || c == 'K' || c == 'L' ||
         c == 'N';
}

// The option that getopt found without its value: "-f" for a letter
// (also in a group, as -qf), the long name for a long one.
std::string option_named(char** argv, int at) {
  // `at` is optind, which getopt has already moved past the word that lacks its value, so that
  // word is the one before it. For -qf the word would name the whole group, so the letter comes
  // from optopt instead and the result is "-f".
  std::string arg = at > 0 ? argv[at - 1] : "";
  if (arg.starts_with("--")) {
    return arg.substr(0, arg.find('='));
  }
  return std::string("-") + static_cast<char>(optopt);
}

// One option; false with `error` set when it is bad.
bool take_option(int c, molkdb_options* out, std::string* error) {
  drive_map m;
  // Once set, this stays set whatever options follow. Defaults filled in after parsing do not
  // touch it, so it tells a given --drive=C=/ from the default one.
  out->shaping_given = out->shaping_given || shapes_tables(c);
  switch (c) {
    case 'f':
      // This replaces the value from MOLKBASE, which was stored before the first option was read;
      // of several -f the last one counts.
      out->base = optarg;
      return true;
    case 'd':
      if (!parse_drive_map(optarg, &m, error)) {
        return false;
      }
      for (const drive_map& d : out->drives) {
        // A letter may be given once only, even when both folders are the same. The message quotes
        // both, the earlier one first.
        if (d.letter == m.letter) {
          *error = std::string("drive ") + m.letter +
                   " is given twice (--drive " + m.letter + "=" + d.root +
                   " and " + m.letter + "=" + m.root +
                   "); give each letter one folder";
          return false;
        }
      }
      out->drives.push_back(m);
      return true;
    case 'k':
      out->build.keep_first = true;
      return true;
    case 'p':
      out->build.prototypes = true;
      return true;
    case 'q':
      out->quiet = true;
      return true;
    case 'c':
      out->ctags = optarg;
      return true;
    case 'K':
      out->keep_case = true;
      return true;
    case 'h':
      out->help = true;
      return true;
    case 'V':
      out->version = true;
      return true;
    case 'j':
      return parse_jobs(optarg, &out->jobs, error);
    case 'u':
      out->update = true;
      return true;
    case 'L':
      return parse_language_list(optarg, &out->languages, error);
    case 'N':
      return parse_kind_list(optarg, &out->kinds, error);
    case 'M':
      out->list_languages = true;
      return true;
    case 'S':
      out->split = true;
      return true;
    case 'P':
      return parse_part_size(optarg, &out->part_size, error);
    // The caller handles ':' and '?' itself, so this is reached when an option is added to the
    // table or the short string without a case here.
    default:
      *error = "unknown option; see molkdb -h";
      return false;
  }
}

}  // namespace

// `out` is reset first, so nothing from an earlier parse survives. After a failure it may hold the
// options read up to the bad one and must not be used as a result. The order is fixed:
// environment, --map options, getopt, operands, and defaults last.
bool parse_molkdb_options(int argc, char** argv, const char* env_base,
                          molkdb_options* out, std::string* error) {
  *out = molkdb_options{};
#ifdef MOLKDB_RECORDS_MAX
  // A test build's limit of the records, far below what the links reach.
  out->build.records_max = MOLKDB_RECORDS_MAX;
#endif
  if (env_base != nullptr) {
    out->base = env_base;
  }
  // --map-LANG=PATTERNS names a language in the option itself: such options
  // are taken out for ctags before getopt reads the rest.
  std::vector<char*> args;
  // Word 0 is kept whatever it is, because getopt_long takes it for the program name and starts at
  // the next one. The others stay in their order, so values still follow their options.
  for (int i = 0; i < argc; ++i) {
    std::string map;
    if (i == 0 || strncmp(argv[i], "--map-", 6) != 0) {
      args.push_back(argv[i]);
    } else if (canonical_map_option(argv[i], &map, error)) {
      out->maps.push_back(map);
      // Set by hand, since take_option never sees this option.
      out->shaping_given = true;
    } else {
      return false;
    }
  }
  // From here on argc and argv mean the filtered list. getopt_long may reorder the words it reads,
  // and this way it does so in the copy and leaves the caller's array as it was. `args` must not
  // grow any more, or argv would dangle.
  argc = static_cast<int>(args.size());
  argv = args.data();
  optind = 0;  // 0: glibc starts afresh, also on a second call
  // Keeps getopt from printing messages of its own; the caller gets them through `error`.
  opterr = 0;
  int c;
  // The leading ':' tells a missing value (':') from a bad option ('?').
  while ((c = getopt_long(argc, argv, ":f:d:kpqhVj:u", LONG_OPTIONS,
                          nullptr)) != -1) {
    if (c == ':') {
      *error = option_named(argv, optind) + " needs a value; see molkdb -h";
      return false;
    }
    if (c == '?') {
      *error = std::string("bad option ") +
               (optind > 0 && optind <= argc ? argv[optind - 1] : "") +
               "; see molkdb -h";
      return false;
    }
    if (!take_option(c, out, error)) {
      return false;
    }
  }
  // glibc by default moves operands behind the options, so "src -k lib" leaves src and lib from
  // optind on, in their given order.
  for (int i = optind; i < argc; ++i) {
    out->paths.push_back(argv[i]);
  }
  // Must come before the default "." is added, or a run without a PATH would look like one that
  // named the current folder.
  out->paths_given = !out->paths.empty();
  // Checked after the loop so that --part-size may stand before --split.
  if (out->part_size != 0 && !out->split) {
    *error = "--part-size works with --split only; see molkdb -h";
    return false;
  }
  if (out->paths.empty()) {
    out->paths.push_back(".");
  }
  // The defaults go in only now, when the lists are known to be empty; put in at the start, they
  // would be joined by the user's drives instead of replaced, and -d C=DIR would be refused as a
  // second C.
  if (out->drives.empty()) {
    out->drives.push_back({'C', "/"});
  }
  if (out->languages.empty()) {
    out->languages = {find_language("C"), find_language("C++")};
  }
  return true;
}

}  // namespace molkdb
