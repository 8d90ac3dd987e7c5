// xref/database.h: the database of a run, opened and closed as a whole:
// the set of parts that a base names when its set file is there
// (xref/db_parts.h), else the four tables of the base (xref/db_set.h).
#ifndef MOLK_XREF_DATABASE_H_
#define MOLK_XREF_DATABASE_H_

// Opens the set that `base` names when its set file is there (a set comes
// before a single database of the same base: db_open_parts), else the
// database (db_open_all), each table compared with its layout when
// `verify` is set. False after the messages of what could not be opened.
bool db_open(char* base, bool verify);

// Closes whichever of the four tables are open, those of every part of a
// set included, and sets their handles to null.
void db_close_all();

#endif  // MOLK_XREF_DATABASE_H_
