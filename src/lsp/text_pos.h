// lsp/text_pos.h: places in a document's text as the protocol gives them
// (a line from 0 and a character column in UTF-16 code units, or in bytes
// where the client chose UTF-8) and as molk has them (a line from 1 and the
// line's bytes), and the identifier under the cursor by the rules of the
// file's language.
#ifndef MOLK_LSP_TEXT_POS_H_
#define MOLK_LSP_TEXT_POS_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// What may stand in a name: letters, digits and '_' in every language molkdb
// reads; '$' too in Java and JavaScript.
enum ident_rules {
  IDENT_PLAIN,
  IDENT_DOLLAR,
};

// The rules of the file `path` by its name, as molkdb maps the languages
// by default (*.java, *.js, *.jsx, *.mjs take '$'; every other file the
// plain rules).
ident_rules ident_rules_of(std::string_view path);

// Line `line` (from 0) of `text` without its line end (LF, or CR LF);
// empty past the last line.
std::string_view text_line(std::string_view text, uint32_t line);

// The byte offset in `line` of the column `column` (UTF-16 code units, or
// bytes with `utf8`), at most the line's length. A byte that begins no
// valid UTF-8 sequence counts as one character.
std::size_t byte_of_column(std::string_view line, uint32_t column, bool utf8);

// The column of the byte offset `byte` in `line` (at most its length).
uint32_t column_of_byte(std::string_view line, std::size_t byte, bool utf8);

// The name in `line` that touches the byte offset `byte` (the cursor may
// stand right after its last character): false when none does. A name
// begins with a letter, '_' (or '$'); a run of digits alone is none.
bool word_at(std::string_view line, std::size_t byte, ident_rules rules,
             std::size_t* begin, std::size_t* end);

// The byte offset of the first whole-word `name` in `line`: npos when
// there is none.
std::size_t find_word(std::string_view line, std::string_view name,
                      ident_rules rules);

#endif  // MOLK_LSP_TEXT_POS_H_
