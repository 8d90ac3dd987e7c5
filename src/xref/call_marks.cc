// xref/call_marks.cc: the FC layout.
#include "xref/call_marks.h"

const schema_field FC_LAYOUT[] = {
    {"CALL", 'C', 1, 0},
    {nullptr, 0, 0, 0},
};
