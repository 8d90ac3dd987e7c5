// xref/call_marks.h: the call marks table FC beside the four tables
// (QARFC.DBF for the base QAR): one record per FE record, in FE order, so
// that record n of FC belongs to record n of FE. Its one field CALL holds
// CALL_MARK where the reference is a call (the name is followed by "(" on
// its line or at the start of the next), CALL_THROUGH where it is the name
// that ends a macro's body without a "(" after it (#define alias real: a
// use of the macro followed by "(" calls it through the macro), and is
// blank for every other use. A reader of the four tables never opens it;
// molk reads it for the callers and callees lists, and a database without
// a usable one (missing, another layout, another record count than FE)
// lists them as one without call marks does: every reference.
#ifndef MOLK_XREF_CALL_MARKS_H_
#define MOLK_XREF_CALL_MARKS_H_

#include "table/dbf_layout.h"

// CALL C1.
extern const schema_field FC_LAYOUT[];
constexpr const char* FC_SUFFIX = "FC.DBF";
constexpr const char* FC_DEFAULT_NAME = "QARFC.DBF";
constexpr char CALL_MARK = 'C';
constexpr char CALL_THROUGH = 'T';

#endif  // MOLK_XREF_CALL_MARKS_H_
