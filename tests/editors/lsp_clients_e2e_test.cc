// tests/editors/lsp_clients_e2e_test.cc: the language server's set-ups of
// contrib/ in the real editors, headless: Neovim (--headless, its own
// client started by contrib/nvim's molk module) and Emacs (--batch, eglot
// with contrib/emacs/molk-eglot.el) on molk-lsp, on a small project whose
// database molkdb builds in the test. Where the editor lands, its quickfix
// list and its xref results are written out and compared.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include "e2e_support.h"
#include "editors_testutil.h"
#include "platform/platform_testutil.h"

namespace {

const std::string CONTRIB = MOLK_CONTRIB_DIR;

// Each editor run is killed after this long; each wait inside one is
// bounded well below it.
constexpr int EDITOR_TIMEOUT_MS = 45000;

// A project of three files: main calls twice and quad, quad calls twice on
// two lines. Unless `without_database`, molkdb builds its database in its
// folder with the drive record, so the editors need no variable.
std::string build_project(const temp_dir& dir, bool without_database = false) {
  std::string project = dir.at("proj");
  const struct {
    const char* path;
    const char* text;
  } files[] = {
      {"src/util.h",
       "int twice(int x);\n"
       "int quad(int x);\n"},
      {"src/util.c",
       "#include \"util.h\"\n"
       "\n"
       "int twice(int x) {\n"
       "  return x + x;\n"
       "}\n"
       "\n"
       "int quad(int x) {\n"
       "  int y = twice(x);\n"
       "  return twice(y);\n"
       "}\n"},
      {"src/main.c",
       "#include \"util.h\"\n"
       "\n"
       "int main(void) {\n"
       "  return twice(3) +\n"
       "         quad(4);\n"
       "}\n"},
  };
  EXPECT_TRUE(make_dir(project));
  EXPECT_TRUE(make_dir(project + "/src"));
  for (const auto& file : files) {
    EXPECT_TRUE(write_file(project + "/" + file.path, file.text));
  }
  if (without_database) {
    return project;
  }
  run_result r =
      run_program({MOLKDB_BINARY, "-q", "--drive", "C=" + project, "src"},
                  {.cwd = project});
  EXPECT_EQ(r.status, 0) << r.err;
  return project;
}

// The editors run in the test's folder, above the project, so that the
// server's workspace is the database's folder only where the set-ups find
// it above the file; what they keep of their own (Neovim's log, Emacs's
// state) goes below the test's folder too.
run_options above_project(const temp_dir& dir) {
  const std::string home = dir.at("home");
  make_dir(home);
  return {.env = {{"HOME", home},
                  {"XDG_CONFIG_HOME", home},
                  {"XDG_DATA_HOME", home},
                  {"XDG_STATE_HOME", home},
                  {"XDG_CACHE_HOME", home}},
          .cwd = dir.path,
          .timeout_ms = EDITOR_TIMEOUT_MS};
}

// The Lua helpers of the Neovim steps: say() adds a line to what the test
// gets, here() is where the cursor is, quickfix() says the quickfix list,
// wait_for() waits at most 10 s, attached() until the server has answered
// initialize, workspace() is the folder of the current buffer's server,
// definition() asks for the first definition of the name under the cursor.
const std::string NVIM_HELPERS = R"(
local function say(line) table.insert(OUT, line) end
local function here()
  return vim.fn.expand('%:.') .. ':' .. vim.fn.line('.') .. ':' .. vim.fn.col('.')
end
local function quickfix()
  for _, e in ipairs(vim.fn.getqflist()) do
    say(vim.fn.fnamemodify(vim.fn.bufname(e.bufnr), ':.') .. ':' .. e.lnum
        .. ':' .. e.col .. ' ' .. e.text)
  end
end
local function wait_for(done) return vim.wait(10000, done, 20) end
local function attached()
  return wait_for(function()
    for _, c in pairs(vim.lsp.buf_get_clients(0)) do
      if c.initialized then return true end
    end
    return false
  end)
end
-- The workspace folder of the current buffer's server.
local function workspace()
  for _, c in pairs(vim.lsp.buf_get_clients(0)) do
    return vim.fn.fnamemodify(c.config.root_dir, ':.')
  end
  return 'none'
end
-- The first definition of the name under the cursor, by a request of our
-- own: FILE:LINE, or 'none'.
local function definition()
  local answers = vim.lsp.buf_request_sync(0, 'textDocument/definition',
      vim.lsp.util.make_position_params(), 5000)
  for _, answer in pairs(answers or {}) do
    local found = answer.result
    if found and found.uri then found = {found} end
    if found and found[1] then
      return vim.fn.fnamemodify(vim.uri_to_fname(found[1].uri), ':.') .. ':'
          .. (found[1].range.start.line + 1)
    end
  end
  return 'none'
end
-- Clears the quickfix list, runs `ask` and waits until the answer fills it.
local function fill_quickfix(ask)
  vim.fn.setqflist({}, 'r')
  ask()
  wait_for(function() return #vim.fn.getqflist() > 0 end)
  quickfix()
  vim.cmd('cclose')
end
)";

// Runs `steps` (Lua) in headless Neovim with contrib/nvim on its runtime
// path and the molk module set up for this build's molk-lsp (which runs
// this build's molk and molkdb, named in its options); returns the
// lines that the steps said, and an "error: ..." line when a step failed.
// `more_options` are more fields of the server's options, in Lua.
std::string run_nvim(const temp_dir& dir, const run_options& options,
                     const std::string& steps,
                     const std::string& more_options = "") {
  const std::string steps_path = dir.at("steps.lua");
  const std::string driver_path = dir.at("driver.lua");
  const std::string out = dir.at("out.txt");
  std::ofstream(steps_path)
      << NVIM_HELPERS << "require('molk').setup({cmd = {'" << MOLK_LSP_BINARY
      << "'}, init_options = {molk = '" << molk_path() << "', molkdb = '"
      << MOLKDB_BINARY << "', " << more_options << "}})\n"
      << steps;
  std::ofstream(driver_path)
      << "vim.opt.runtimepath:prepend('" << CONTRIB << "/nvim')\n"
      << "OUT = {}\n"
      << "local ok, err = pcall(dofile, '" << steps_path << "')\n"
      << "if not ok then table.insert(OUT, 'error: ' .. tostring(err)) end\n"
      << "vim.fn.writefile(OUT, '" << out << "')\n"
      << "vim.cmd('qa!')\n";
  run_result r =
      run_program({find_program("nvim"), "--headless", "-u", "NONE", "-i",
                   "NONE", "--cmd", "filetype on", "-S", driver_path},
                  options);
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  return file_content(out);
}

// Where Emacs 28 finds Debian's elpa-* packages (eglot among them), which
// -Q leaves out.
const std::string EMACS_PACKAGES = R"(
(require 'package)
(setq package-directory-list '("/usr/share/emacs/site-lisp/elpa"))
(package-initialize)
)";

// True when Emacs is there and can load eglot.
bool have_eglot() {
  return !find_program("emacs").empty() &&
         run_program({find_program("emacs"), "--batch", "-Q", "--eval",
                      "(progn " + EMACS_PACKAGES + "(require 'eglot))"},
                     {.timeout_ms = EDITOR_TIMEOUT_MS})
                 .status == 0;
}

// Runs `forms` in Emacs --batch with Debian's eglot and molk-eglot.el
// loaded, molk-lsp being this build's (with this build's molk and molkdb);
// returns what they printed with princ. `more_options` are more of the
// server's options, as plist entries. The servers are shut down before
// Emacs ends: a message that arrives while it is being killed (the
// server's request to watch files, which eglot 1.9 answers with an error
// since it cannot read the server's glob) would make it end in failure.
std::string run_emacs_eglot(const run_options& options,
                            const std::string& forms,
                            const std::string& more_options = "") {
  const std::string programs =
      std::string("(setq molk-eglot-program \"") + MOLK_LSP_BINARY +
      "\" molk-eglot-options '(:molk \"" + molk_path() + "\" :molkdb \"" +
      MOLKDB_BINARY + "\" " + more_options + "))\n";
  const std::string setup = R"(
(require 'molk-eglot)
(setq eglot-sync-connect t)
(add-hook 'c-mode-hook #'eglot-ensure)
;; Visits FILE relative to root; eglot-ensure connects once the command
;; that visited it ends.
(defun visit (file)
  (find-file (expand-file-name file root))
  (run-hooks 'post-command-hook))
)";
  run_result r = run_program({find_program("emacs"), "--batch", "-Q", "-L",
                              CONTRIB + "/emacs", "--eval",
                              "(progn " + EMACS_PACKAGES + EMACS_PRINT + setup +
                                  programs + forms + "(eglot-shutdown-all))"},
                             options);
  EXPECT_EQ(r.status, 0) << r.err;
  return r.out;
}

// Neovim's own client on molk-lsp, started in a folder above the project
// on the database's folder: vim.lsp.buf.definition() jumps from a call to
// the definition in another file, so does CTRL-] (through the tag function
// that the module sets), references() fills the quickfix list with every
// reference (and the definition: includeDeclaration), and incoming_calls()
// with each call of the functions that call it.
TEST(LspClientsE2e, NeovimDefinitionReferencesCalls) {
  if (find_program("nvim").empty()) {
    GTEST_SKIP() << "nvim is missing (Debian neovim)";
  }
  temp_dir dir;
  build_project(dir);
  EXPECT_EQ(run_nvim(dir, above_project(dir), R"(
vim.cmd('edit proj/src/main.c')
say('attached: ' .. tostring(attached()) .. ', workspace ' .. workspace())
vim.fn.search('twice')
vim.lsp.buf.definition()
wait_for(function() return vim.fn.expand('%:t') == 'util.c' end)
say('definition: ' .. here())
vim.cmd('edit proj/src/main.c')
vim.fn.cursor(5, 1)
vim.fn.search('quad')
vim.cmd([[exe "normal \<C-]>"]])
say('CTRL-] on quad: ' .. here())
vim.cmd('edit proj/src/main.c')
vim.fn.cursor(1, 1)
vim.fn.search('twice')
say('references:')
fill_quickfix(vim.lsp.buf.references)
vim.cmd('edit proj/src/util.c')
vim.fn.search('twice')
say('incoming calls:')
fill_quickfix(vim.lsp.buf.incoming_calls)
)"),
            "attached: true, workspace proj\n"
            "definition: proj/src/util.c:3:5\n"
            "CTRL-] on quad: proj/src/util.c:7:5\n"
            "references:\n"
            "proj/src/main.c:4:10   return twice(3) +\n"
            "proj/src/util.c:3:5 int twice(int x) {\n"
            "proj/src/util.c:8:11   int y = twice(x);\n"
            "proj/src/util.c:9:10   return twice(y);\n"
            "incoming calls:\n"
            "proj/src/main.c:4:10 main\n"
            "proj/src/util.c:8:11 quad\n"
            "proj/src/util.c:9:10 quad\n");
}

// Emacs with eglot on molk-lsp, started in a folder above the project, its
// project the database's folder: M-. jumps from a call to the definition,
// and the xref backend gives the definition and every reference (with the
// definition itself: eglot asks for it).
TEST(LspClientsE2e, EglotDefinitionReferences) {
  if (!have_eglot()) {
    GTEST_SKIP() << "emacs or its eglot is missing (Debian elpa-eglot)";
  }
  temp_dir dir;
  build_project(dir);
  EXPECT_EQ(run_emacs_eglot(above_project(dir), R"(
(visit "proj/src/main.c")
(princ (format "managed: %s, project %s\n" (eglot-managed-p)
               (file-relative-name
                (project-root (eglot--project (eglot-current-server))) root)))
(search-forward "twice")
(let ((this-command 'xref-find-definitions))
  (call-interactively #'xref-find-definitions))
(princ (format "M-.: %s:%d\n" (file-relative-name buffer-file-name root)
               (line-number-at-pos)))
(visit "proj/src/main.c")
(goto-char (point-min))
(search-forward "twice")
(show "definitions" (xref-backend-definitions 'eglot "twice"))
(show "references" (xref-backend-references 'eglot "twice"))
)"),
            "managed: t, project proj/\n"
            "M-.: proj/src/util.c:3\n"
            "definitions:\n"
            "proj/src/util.c:3 int twice(int x) {\n"
            "references:\n"
            "proj/src/util.c:3 int twice(int x) {\n"
            "proj/src/main.c:4   return twice(3) +\n"
            "proj/src/util.c:8   int y = twice(x);\n"
            "proj/src/util.c:9   return twice(y);\n");
}

// After an edit and a save the editors see the new definitions once the
// server's update of the database ran: util.c gets a new function above
// twice, which moves twice from line 3 to line 7. Until the save the
// answers come from the database as built.

TEST(LspClientsE2e, NeovimSeesTheNewDefinitionAfterSave) {
  if (find_program("nvim").empty()) {
    GTEST_SKIP() << "nvim is missing (Debian neovim)";
  }
  temp_dir dir;
  build_project(dir);
  EXPECT_EQ(run_nvim(dir, above_project(dir), R"(
local function on_twice_in_main()
  vim.cmd('edit proj/src/main.c')
  vim.fn.cursor(1, 1)
  vim.fn.search('twice')
end
on_twice_in_main()
attached()
say('as built: ' .. definition())
vim.cmd('edit proj/src/util.c')
vim.api.nvim_buf_set_lines(0, 2, 2, false,
    {'int thrice(int x) {', '  return 3 * x;', '}', ''})
on_twice_in_main()
say('edited, not saved: ' .. definition())
vim.cmd('edit proj/src/util.c')
vim.cmd('write')
on_twice_in_main()
local deadline = vim.loop.now() + 20000
while definition() ~= 'proj/src/util.c:7' and vim.loop.now() < deadline do
  vim.wait(100)
end
vim.lsp.buf.definition()
wait_for(function() return vim.fn.expand('%:t') == 'util.c' end)
say('saved, jumps to: ' .. here())
vim.fn.cursor(3, 1)
vim.fn.search('thrice')
say('the new function: ' .. definition())
)"),
            "as built: proj/src/util.c:3\n"
            "edited, not saved: proj/src/util.c:3\n"
            "saved, jumps to: proj/src/util.c:7:5\n"
            "the new function: proj/src/util.c:3\n");
}

TEST(LspClientsE2e, EglotSeesTheNewDefinitionAfterSave) {
  if (!have_eglot()) {
    GTEST_SKIP() << "emacs or its eglot is missing (Debian elpa-eglot)";
  }
  temp_dir dir;
  build_project(dir);
  EXPECT_EQ(run_emacs_eglot(above_project(dir), R"(
(setq make-backup-files nil)
(visit "proj/src/main.c")
(search-forward "twice")
(defvar main (current-buffer))
;; The line of twice's first definition as seen from main.c, or 0.
(defun definition-line ()
  (with-current-buffer main
    (let ((found (car (xref-backend-definitions 'eglot "twice"))))
      (if found (xref-location-line (xref-item-location found)) 0))))
(princ (format "as built: %d\n" (definition-line)))
(visit "proj/src/util.c")
(goto-char (point-min))
(forward-line 2)
(insert "int thrice(int x) {\n  return 3 * x;\n}\n\n")
(princ (format "edited, not saved: %d\n" (definition-line)))
(save-buffer)
(let ((deadline (+ (float-time) 20)))
  (while (and (/= (definition-line) 7) (< (float-time) deadline))
    (accept-process-output nil 0.1)))
(with-current-buffer main
  (let ((this-command 'xref-find-definitions))
    (call-interactively #'xref-find-definitions)))
(princ (format "saved, M-. goes to: %s:%d\n"
               (file-relative-name buffer-file-name root) (line-number-at-pos)))
(goto-char (point-min))
(search-forward "thrice")
(show "the new function" (xref-backend-definitions 'eglot "thrice"))
)"),
            "as built: 3\n"
            "edited, not saved: 3\n"
            "saved, M-. goes to: proj/src/util.c:7\n"
            "the new function:\n"
            "proj/src/util.c:3 int thrice(int x) {\n");
}

// A database in a folder that others may write to, or that another user
// owns, is never read unasked: both set-ups pass over it with molk's
// message (once), and the server starts elsewhere (Neovim: in its current
// folder; eglot: in the file's folder, project.el's transient project).
TEST(LspClientsE2e, DatabaseFolderThatCannotBeTrustedIsPassedOver) {
  bool nvim = !find_program("nvim").empty();
  bool eglot = have_eglot();
  if (!nvim && !eglot) {
    GTEST_SKIP() << "nvim and emacs with eglot are missing";
  }
  const struct {
    const char* name;
    bool (*spoil)(const std::string& folder);
    const char* why;
  } cases[] = {
      {"others may write",
       [](const std::string& f) { return chmod(f.c_str(), 0777) == 0; },
       "others may write to PROJ"},
      {"another user owns it",
       [](const std::string& f) {
         return geteuid() == 0 && chown(f.c_str(), 65534, 65534) == 0;
       },
       "PROJ belongs to another user"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    temp_dir dir;
    std::string project = build_project(dir);
    if (!c.spoil(project)) {
      continue;  // another owner needs root
    }
    std::string message = "molk: not reading " + project +
                          "/QARFS.DBF: " + c.why +
                          " (name it with MOLKBASE or the database option to "
                          "read it)\n";
    message.replace(message.find("PROJ"), 4, project);
    if (nvim) {
      EXPECT_EQ(run_nvim(dir, above_project(dir), R"(
vim.cmd('edit proj/src/main.c')
vim.cmd('edit proj/src/util.c')
attached()
say('workspace: ' .. workspace())
for _, line in ipairs(vim.split(vim.fn.execute('messages'), '\n')) do
  if line:find('molk: ', 1, true) == 1 then say(line) end
end
)"),
                "workspace: " + dir.path + "\n" + message);
    }
    if (eglot) {
      message.replace(message.find("database option"), 15, ":database option");
      EXPECT_EQ(run_emacs_eglot(above_project(dir), R"(
(visit "proj/src/main.c")
(visit "proj/src/util.c")
(princ (format "project: %s\n"
               (file-relative-name
                (project-root (eglot--project (eglot-current-server))) root)))
(with-current-buffer "*Messages*"
  (dolist (line (split-string (buffer-string) "\n"))
    (when (string-prefix-p "molk: " line)
      (princ (format "%s\n" line)))))
)"),
                "project: proj/src/\n" + message);
    }
  }
}

// With the build option and no database, the first request builds one in
// the workspace folder (here Neovim's own: there is no database above the
// file) and is answered from it.
TEST(LspClientsE2e, NeovimBuildsAMissingDatabaseWhenAsked) {
  if (find_program("nvim").empty()) {
    GTEST_SKIP() << "nvim is missing (Debian neovim)";
  }
  temp_dir dir;
  run_options in_project = above_project(dir);
  in_project.cwd = build_project(dir, true);
  EXPECT_EQ(run_nvim(dir, in_project, R"(
vim.cmd('edit src/main.c')
attached()
vim.fn.search('twice')
local found = definition()
local deadline = vim.loop.now() + 20000
while found == 'none' and vim.loop.now() < deadline do
  vim.wait(100)
  found = definition()
end
say('definition: ' .. found)
say('database: ' .. vim.fn.filereadable('QARFS.DBF'))
)",
                     "build = true"),
            "definition: src/util.c:3\n"
            "database: 1\n");
}

// The same in Emacs: with :build t in molk-eglot-options and no database
// the first request builds one in eglot's project (the file's folder,
// project.el's transient project) and is answered from it.
TEST(LspClientsE2e, EglotBuildsAMissingDatabaseWhenAsked) {
  if (!have_eglot()) {
    GTEST_SKIP() << "emacs or its eglot is missing (Debian elpa-eglot)";
  }
  temp_dir dir;
  run_options in_project = above_project(dir);
  in_project.cwd = build_project(dir, true);
  EXPECT_EQ(run_emacs_eglot(in_project, R"(
(visit "src/main.c")
(search-forward "twice")
(let ((deadline (+ (float-time) 20)) found)
  (while (and (null (setq found (xref-backend-definitions 'eglot "twice")))
              (< (float-time) deadline))
    (accept-process-output nil 0.1))
  (show "definitions" found))
(princ (format "database: %s\n"
               (file-exists-p (expand-file-name "src/QARFS.DBF" root))))
)",
                            ":build t"),
            "definitions:\n"
            "src/util.c:3 int twice(int x) {\n"
            "database: t\n");
}

}  // namespace
