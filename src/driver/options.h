// driver/options.h: reads the environment defaults and the command line
// into the run state. The first argument that is no option is the search
// pattern and ends the reading.
#ifndef MOLK_DRIVER_OPTIONS_H_
#define MOLK_DRIVER_OPTIONS_H_

#include <cstdint>

enum option_result {
  OPTIONS_READ,     // go on with the run
  OPTIONS_USAGE,    // -?, -h or --help: the usage screen has been shown
  OPTIONS_VERSION,  // --version: the title line has been shown
  OPTIONS_REFUSED,  // a value too long for its buffer; reported
};

// The defaults: batch_form "%s %d", editor_cmd from MOLKEDIT, db_base from
// MOLKBASE. OPTIONS_REFUSED (after a message) when a value does not fit its
// 300-byte buffer.
option_result read_environment();

// Reads argv[1] .. argv[argc - 1] in order into the run state.
option_result read_options(int argc, char** argv);

// After the options: when neither MOLKEDIT (set, even empty) nor an -E with
// a value gave the editor form, it becomes "VALUE +%d %s" with the value of
// VISUAL, else of EDITOR (the first that is set and not empty; each '%' of
// the value doubled, so the command gets the value as written), else the
// built-in form. A form from a variable that does not fit 299 characters is
// refused (OPTIONS_REFUSED, after a message naming the variable) only in a
// run that may start the editor; otherwise the built-in form is set.
option_result settle_editor_form();

// Makes a base that ends in a backslash or a slash end in "QAR" instead
// (through base_buf). False (after a message) when that does not fit.
bool complete_base();

// When no base is named (MOLKBASE unset or empty, no -f with a value) and
// the current folder holds neither QARFS.DBF nor the set file QAR.SET: the
// nearest folder above it, up to the root or the last on the same file
// system, that holds either becomes the base ("../QAR", "../../QAR", ...).
// A folder that others may write to or that another user owns is passed
// over, and when it holds one that is said on stderr (naming QAR.SET when
// both are there):
//   "molk: not reading %s: others may write to %s (name it with MOLKBASE
//    or -f to read it)\n"
//   "molk: not reading %s: %s belongs to another user (name it with
//    MOLKBASE or -f to read it)\n"
// (each one line). Nothing found: the base stays unnamed.
void find_database_upward();

// Copies `value` into a 300-byte buffer of the run state; false, after a
// message naming `what`, when it holds more than 299 characters.
bool set_text(char* buffer, const char* value, const char* what);

// The number of -r: blanks and tabs skipped, an optional sign, decimal
// digits up to the first other character, accumulated modulo 2^32. No
// digits give 0.
int32_t parse_record_number(const char* text);

#endif  // MOLK_DRIVER_OPTIONS_H_
