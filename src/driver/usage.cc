// driver/usage.cc: the usage screen, sixteen fixed formats in a fixed order,
// and the added options that --help lists after it.
#include "driver/usage.h"

#include "output/out_channel.h"
#include "platform/version.h"

const char* const MOLK_TITLE =
    "MOLK " MOLK_VERSION
    " - where items are defined, from a cross-reference database";

namespace {

constexpr const char* CLOSING_LINE =
    "MOLK is one of the MOLK cross-reference tools.";

// The options beyond the usage screen, in the order --help lists them. Each
// new option gets a row here, in the README and in the manual page.
struct added_option {
  const char* option;  // as typed, at most 9 characters wide
  const char* text;
};
// clang-format off
constexpr added_option ADDED_OPTIONS[] = {
    {"-A",        "every item of an exact pattern, also with -b, -e and -R"},
    {"--case",    "names compared and printed in their own letter case"},
    {"-Citem",    "print the callers of 'item' (caller file line)"},
    {"-citem",    "print what 'item' calls (callee file line)"},
    {"-H",        "file names as this host names them, relative to the current folder"},
    {"--help",    "this screen: the usage screen and the added options"},
    {"--json",    "one JSON object a line for each hit (JSON Lines)"},
    {"--kind",    "-a, -B, -C, -c: each line ends in a tab and the item's kind"},
    {"--text",    "lookup, -R, -C, -c, -D: each line ends in a tab and the source line"},
    {"--version", "the program's name and version"},
};
// clang-format on

}  // namespace

void print_usage() {
  out_printf("\n%s\n\n", MOLK_TITLE);
  out_printf("Syntax: %s [options] pattern\n", "MOLK");
  out_printf("-Eedit    editor invocation command 'edit'\n");
  out_printf("-F        display all source filenames\n");
  out_printf("-a        print all %ss\n", "function");
  out_printf("-B        print all %ss and their record #\n", "function");
  out_printf(
      "-b[form]  batch mode, display location: 'file line' (or user "
      "defined 'form')\n");
  out_printf("-e        start editor and go to item (if found)\n");
  out_printf("-fname    assume database 'name'\n");
  out_printf("-r#       print location for record # (-r# pattern)\n");
  out_printf("-Ritem    print cross reference list (file line) for 'item'\n");
  out_printf("-Dfile    print contents list for 'file'\n");
  out_printf("-o[name]  print output to file 'name' (default: %s)\n",
             "MOLK.OUT");
  out_printf(
      "pattern   search item, *pattern = substring, pattern* = "
      "startstring,\n");
  out_printf(
      "          if pattern contains spaces, it must be 'quoted' like "
      "\"x y\"\n");
  out_printf("%s\n", CLOSING_LINE);
}

void print_added_options() {
  out_printf("\nAdded options:\n");
  for (const added_option& o : ADDED_OPTIONS) {
    out_printf("%-9s %s\n", o.option, o.text);
  }
  out_printf(
      "\nWithout MOLKDRIVES the drives are those that molkdb recorded beside "
      "the\ndatabase (QARDR.TXT for the base QAR).\n");
}
