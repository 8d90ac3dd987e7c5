// xref/spellings.h: the spellings table FN beside the four tables
// (QARFN.DBF for the base QAR): one record per FS record, in FS order,
// NAME the item's name as the source spells it (FS.NAME holds it in
// capitals) and KIND, room for what the item is, written blank for now.
// A reader finds its fields by name, so later fields may follow these. A
// reader of the four tables never opens it; molk reads it with --case
// only, and a database without it answers as one with it does without
// --case.
#ifndef MOLK_XREF_SPELLINGS_H_
#define MOLK_XREF_SPELLINGS_H_

#include <cstddef>
#include <cstdint>
#include <string>

#include "table/dbf.h"
#include "table/dbf_layout.h"

// NAME C80, KIND C16.
extern const schema_field FN_LAYOUT[];
constexpr const char* FN_SUFFIX = "FN.DBF";
constexpr const char* FN_DEFAULT_NAME = "QARFN.DBF";

// Forgets the FN tables of the database before and notes `base` (null:
// the default names), the base of the database that db_open opens now.
void db_spellings_reset(const char* base);

// The spelling of FS record `s` of the current part (of the open database,
// or of the current part of a set) into `dest` (`size` bytes), its FN
// table opened the first time a part is asked. False when the part has no
// FN table with the layout and as many records as FS, or no record `s`.
bool db_spelling(uint32_t s, char* dest, size_t size);

#endif  // MOLK_XREF_SPELLINGS_H_
