// editor/location_cmd.h: a definition's place handed to the outside world.
// A form receives the full file name and the line and is printed (batch
// mode) or run by the command processor (editor mode); and the Y/N/Q answer
// to the questions of editor mode.
#ifndef MOLK_EDITOR_LOCATION_CMD_H_
#define MOLK_EDITOR_LOCATION_CMD_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// Size of the buffer that a composed text is built in: at most 199
// characters and the NUL.
constexpr size_t LOCATION_TEXT_SIZE = 200;

// Fills `form` with `file_name` and `line` into `out`. "%d" stands for the
// line, written in full as a signed 32-bit decimal (70000 gives 70000), and
// "%s" for the file name:
//   - the form holds neither "%d" nor "%s" (as two-character sequences):
//     the form unchanged, one blank, the file name;
//   - otherwise the form is read as a format in which the first "%d"
//     directive takes the line, the first "%s" directive the file name and
//     "%%" gives one "%". A second "%d" or "%s", and a "%" before any other
//     character, are copied literally; no other value is ever put in.
// False when the text would be longer than 199 characters; `out` is then
// the empty text, never a part of the text.
bool fill_location_form(char (&out)[LOCATION_TEXT_SIZE], const char* form,
                        const char* file_name, int32_t line);

// What a batch form receives beyond the file name and the line under
// --text: "%n" the item's name, "%t" the source line's text.
struct location_extras {
  const char* name = "";
  std::string_view text;  // empty where the line cannot be read
};

// fill_location_form with the directives of `extras` as well, and no
// limit of length: "%d", "%s", "%n" and "%t" each take their value at
// their first place, a second one and a "%" before any other character
// are copied literally, "%%" gives one "%"; a form that holds none of the
// four is followed by one blank and the file name.
std::string fill_location_form_extras(const char* form, const char* file_name,
                                      int32_t line,
                                      const location_extras& extras);

// Fills `form` (empty: does nothing at all) with a definition's file name
// and line. With `run_flag` clear the text is printed with a line end and
// holds `shown_name` (the name the reports print: the DOS full file name,
// or its host name with -H); with it set the channel is flushed and the
// text run by the command processor, with the host name of the DOS full
// file name `full_name` (MOLKDRIVES; the DOS name when its drive is not
// mapped) in it as one argument of the command processor (command_word).
// A text longer than 199 characters is neither printed nor run, and neither
// is a command whose file name the command processor cannot take literally
// (on Windows a name with '"', '%' or a control character); instead one of
// these lines is printed with `shown_name`:
//   "error - batch line for '%s' is longer than 199 characters, not printed\n"
//   "error - command for '%s' is longer than 199 characters, not run\n"
//   "error - command for '%s' cannot pass the file name literally, not run\n"
// With `extras` (batch mode under --text, never with `run_flag`) the form
// is filled by fill_location_form_extras and printed whatever its length.
void run_location_command(const char* full_name, const char* shown_name,
                          int32_t line, const char* form, bool run_flag,
                          const location_extras* extras = nullptr);

// Waits for one of the keys Y, N, Q in either case and returns 'Y', 'N' or
// 'Q', after echoing the upper-case letter and "\n" through the channel.
// Other keys are dropped without output. The end of standard input, or a
// read error, counts as Q and is echoed "Q\n". The channel is flushed before
// each key is awaited, so a question without line end is visible.
int ask_yes_no_quit();

#endif  // MOLK_EDITOR_LOCATION_CMD_H_
