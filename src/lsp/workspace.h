// lsp/workspace.h: the database and the drives of a session, found as molk
// finds them: initializationOptions "database", else MOLKBASE, else the
// workspace folder and the folders above it (xref/db_find.h); the drives
// from initializationOptions "drives" (MOLKDRIVES's form), else MOLKDRIVES,
// else the drive record beside the database (xref/drive_record.h), which
// molk itself reads.
#ifndef MOLK_LSP_WORKSPACE_H_
#define MOLK_LSP_WORKSPACE_H_

#include <nlohmann/json.hpp>
#include <string>

#include "lsp/session.h"

// Sets up the session from initialize's params: the root, the programs,
// the database and the drives, the build switch. Says on showMessage the
// databases passed over as molk does on standard error.
void workspace_setup(lsp_server* s, const nlohmann::json& params);

// Looks again whether the database is there and when it last changed
// (s->have_db, s->db_time); the drive record is read again too.
void workspace_refresh(lsp_server* s);

// True when the host path `path` lies in a folder of a mapped drive.
bool workspace_maps(const lsp_server* s, const std::string& path);

// Says once for each file, when the file `path` changed after the
// database: molk's "file '%s' has changed, database may be not
// up-to-date".
void workspace_note_stale(lsp_server* s, const std::string& path);

// The message that says there is no database and how to build one.
std::string workspace_no_db_text(const lsp_server* s);

#endif  // MOLK_LSP_WORKSPACE_H_
