// query/call_lists.h: what the callers and callees lists share between
// the walk of a part without call marks (call_lists.cc, every reference)
// and the walk of a part with them (marked_calls.cc, calls only, macros
// seen through).
#ifndef MOLK_QUERY_CALL_LISTS_H_
#define MOLK_QUERY_CALL_LISTS_H_

#include <cstddef>
#include <cstdint>
#include <functional>

#include "query/reference_rows.h"

// Characters of NAME and TYPE as text, and the NUL.
constexpr size_t CALL_TEXT_SIZE = 300;

// The full name of the current FF record's file into `file`
// (FULL_NAME_SIZE bytes), as the cross-reference list writes it. False for
// a source that is no file, whose references no list writes.
bool build_call_file_name(char* file);

// One line of either list: the name of FS record `s` of the current part,
// the file as -H shows it, the line number in full, and with --kind the
// item's kind; the status becomes 101 (found).
void write_call(const char* name, const char* file, int32_t line, uint32_t s);

// True when the current FE record is a reference (TYPE 'E').
bool is_reference();

// Makes FD record `id_d` and its FF record current. False when either
// cannot be read, which ends a list.
bool read_definition_file(int32_t id_d);

// Hands each reference (TYPE 'E') that lies in FD record `id_d` to
// `on_reference(file, e)`, with the full name of the definition's file
// (build_call_file_name) and the FE record `e`, current then; none where
// the source is no file. Stops when `on_reference` returns false. False
// when a link cannot be followed or `on_reference` failed, which ends a
// list.
bool for_each_reference_in(
    int32_t id_d,
    const std::function<bool(const char*, uint32_t)>& on_reference);

// The first FS record (not the pseudo item) whose definition is FD record
// `id_d`, as `s`, and its NAME into `name` (CALL_TEXT_SIZE bytes), in its
// own case with --case. False when no item has that definition: an entry
// for the uses outside every definition.
bool item_of_definition(int32_t id_d, uint32_t* s, char* name);

// The file of the definition in which reference `r` lies: from the row,
// or (FE record r.e current) read from its FD and FF records and built
// into `built` (FULL_NAME_SIZE bytes). `*file` names it when LISTED.
list_file file_of(const reference_at& r, char* built, const char** file);

// The item in whose definition reference `r` lies, as item_of_definition
// finds it: its FS record into `s`, its name (CALL_TEXT_SIZE bytes) into
// `name`; false when there is none. May make FE record r.e current.
bool caller_of(const reference_at& r, uint32_t* s, char* name);

// The walks of a part with call marks (marked_calls.cc). Each list calls
// marked_calls_begin once before its first walk: a macro is followed once
// in a list, and a line that a list has written with marks is not written
// again.
void marked_calls_begin();

// The calls of FS record `s` of the current part, the macros among the
// callers replaced by their own callers. False when a link cannot be
// followed, which ends the list.
bool write_marked_callers_of(uint32_t s);

// The calls in FD record `id_d`, the definition of an item of the name,
// the macros it uses followed to what they call. False when a link cannot
// be followed, which ends the list.
bool write_marked_callees_of(int32_t id_d);

#endif  // MOLK_QUERY_CALL_LISTS_H_
