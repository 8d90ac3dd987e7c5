// xref/spellings.h: the spellings table FN beside the four tables
// (QARFN.DBF for the base QAR): one record per FS record, in FS order,
// NAME the item's name as the source spells it (FS.NAME holds it in
// capitals) and KIND, room for what the item is, written blank for now.
// A reader finds its fields by name, so later fields may follow these. A
// reader of the four tables never opens it; molk opens it with --case
// only, with the four (db_open_all) so that it is of their database, and
// a database without it answers as one with it does without --case.
#ifndef MOLK_XREF_SPELLINGS_H_
#define MOLK_XREF_SPELLINGS_H_

#include <cstddef>
#include <cstdint>

#include "table/dbf.h"
#include "table/dbf_layout.h"

// NAME C80, KIND C16.
extern const schema_field FN_LAYOUT[];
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
