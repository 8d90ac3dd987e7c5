// query/source_text.h: the text of a hit's source line, read through the
// host name of its DOS file name, for --json and --text.
#ifndef MOLK_QUERY_SOURCE_TEXT_H_
#define MOLK_QUERY_SOURCE_TEXT_H_

#include <cstdint>
#include <string_view>

// Line `line` (from 1) of the source file whose DOS full name is `file`,
// without its line end ("\n", or "\r\n"), into `text`; it stays valid until
// the next call. False, and `text` left alone, for a "user defined name",
// a file on a drive that the run does not map, a file that cannot be read
// (or is longer than 64 MiB), and a line that the file does not have.
bool source_line_text(const char* file, int32_t line, std::string_view* text);

// --text: a tab and the text of line `line` of `file`, where
// source_line_text finds it (the bytes as the file holds them); else, and
// without --text, nothing.
void write_text_column(const char* file, int32_t line);

#endif  // MOLK_QUERY_SOURCE_TEXT_H_
