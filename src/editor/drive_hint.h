// editor/drive_hint.h: the one line that says how to map the drives, for a
// run that prints host names (-H) while nothing maps any
// drive: no MOLKDRIVES and no drive record beside the database.
#ifndef MOLK_EDITOR_DRIVE_HINT_H_
#define MOLK_EDITOR_DRIVE_HINT_H_

// Notes that the DOS name `dos_name` ("C:\SRC\MAIN.C") has no host name as
// its drive is not mapped. The first time in a run whose drives are unset
// (run.drives_unset) says on standard error how to map them; nothing else.
void note_unmapped_name(const char* dos_name);

#endif  // MOLK_EDITOR_DRIVE_HINT_H_
