// xref/spellings.h: the spellings table FN beside the four tables
// (QARFN.DBF for the base QAR): one record per FS record, in FS order,
// NAME the item's name as the source spells it (FS.NAME holds it in
// capitals), KIND what the item is as ctags names its kind ("function",
// "macro", "struct", ...) and ROLE what the queries make of it (ROLE_*
// below). A reader finds its fields by name, so later fields may follow
// these, and a table of an older molkdb without ROLE, or with KIND blank,
// is read as one whose items have no role (ROLE_UNKNOWN). A
// reader of the four tables never opens it; molk opens it with --case
// only, with the four (db_open_all) so that it is of their database, and
// a database without it answers as one with it does without --case.
#ifndef MOLK_XREF_SPELLINGS_H_
#define MOLK_XREF_SPELLINGS_H_

#include <cstddef>
#include <cstdint>

#include "table/dbf.h"
#include "table/dbf_layout.h"

// NAME C80, KIND C16, ROLE C1.
extern const schema_field FN_LAYOUT[];

// FN.ROLE: what an item is to the callers and callees lists.
constexpr char ROLE_UNKNOWN = ' ';     // not recorded
constexpr char ROLE_FUNCTION = 'F';    // function, method, procedure, ...
constexpr char ROLE_PROTOTYPE = 'P';   // declared only (an item with -p)
constexpr char ROLE_MACRO_ARGS = 'M';  // a macro with a parameter list
constexpr char ROLE_MACRO = 'D';       // a macro without one
constexpr char ROLE_TYPE = 'T';        // struct, union, enum, typedef, class
constexpr char ROLE_VARIABLE = 'V';
constexpr char ROLE_CONSTANT = 'K';
constexpr char ROLE_MEMBER = 'R';  // a field of a struct or class
constexpr char ROLE_OTHER = 'O';
constexpr const char* FN_SUFFIX = "FN.DBF";
constexpr const char* FN_DEFAULT_NAME = "QARFN.DBF";

// Set before db_open: db_open_all opens FN too, of each part of a set.
extern bool db_open_spellings;

// The FN table of the open database (of the current part of a set); null
// when not asked for, or when it cannot be opened, its NAME is not C(80)
// or it has not as many records as FS.
extern dbf_table* tbl_fn;

// True when `t` may serve as the FN table beside an FS table of
// `fs_records` records.
bool spellings_fit(const dbf_table* t, uint32_t fs_records);

// The spelling of FS record `s` of the open database (of the current part)
// into `dest` (`size` bytes). False when it has no FN table or no record
// `s`.
bool db_spelling(uint32_t s, char* dest, size_t size);

#endif  // MOLK_XREF_SPELLINGS_H_
