// tests/editors/editors_e2e_test.cc: the editor integrations of contrib/ in
// the real editors, headless: Vim (-es, the plugin sourced) and Emacs
// (--batch, molk.el loaded) on the example database. What lands in the
// quickfix list or the xref results is written to a file and compared.
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include "e2e_support.h"
#include "editors_testutil.h"
#include "platform/platform_testutil.h"

namespace {

const std::string EXAMPLES = MOLK_EXAMPLES_DIR;  // the example sources
const std::string DATABASE = MOLK_EXAMPLE_BASE;  // their database's base
const std::string CONTRIB = MOLK_CONTRIB_DIR;

// The example database knows the sources as drive C; the editors run in
// the examples folder, so molk -H names them relative to it.
run_options editor_run() {
  return {.env = {{"MOLKBASE", DATABASE}, {"MOLKDRIVES", "C=" + EXAMPLES}},
          .cwd = EXAMPLES};
}

// Runs `script` in headless Vim with the plugin; returns what the script
// wrote to the file `out` (one line per result).
std::string run_vim(const temp_dir& dir, const std::string& script,
                    const run_options& options = editor_run()) {
  std::string path = dir.at("test.vim");
  std::string out = dir.at("out.txt");
  std::ofstream(path) << "set rtp^=" << CONTRIB << "/vim\n"
                      << "runtime plugin/molk.vim\n"
                      << "let g:molk_program = '" << molk_path() << "'\n"
                      << "let g:out = []\n"
                      << script << "call writefile(g:out, '" << out << "')\n"
                      << "qa!\n";
  run_result r = run_program({find_program("vim"), "-es", "-u", "NONE", "-N",
                              "-i", "NONE", "-S", path},
                             options);
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  return file_content(out);
}

// The helpers of the Vim script: where the cursor is, and the quickfix
// list, one entry a line.
const std::string VIM_HELPERS = R"(
function! Here() abort
  return expand('%:.') . ':' . line('.')
endfunction
function! Quickfix() abort
  return map(getqflist(), {_, e -> bufname(e.bufnr) . ':' . e.lnum
        \ . (e.text ==# '' ? '' : ' ' . e.text)})
endfunction
)";

TEST(EditorsE2e, VimPlugin) {
  if (find_program("vim").empty()) {
    GTEST_SKIP() << "vim is missing (Debian vim-nox)";
  }
  temp_dir dir;
  std::string got = run_vim(dir, VIM_HELPERS + R"(
Molk word_list_add
call add(g:out, 'one definition: ' . Here())
enew
Molk word_list_*
call add(g:out, 'a pattern: ' . len(getqflist()) . ' entries')
call extend(g:out, Quickfix())
MolkRefs word_list_add
call add(g:out, 'references:')
call extend(g:out, Quickfix())
MolkCallers word_list_add
call add(g:out, 'callers:')
call extend(g:out, Quickfix())
MolkCallees read_words
call add(g:out, 'callees:')
call extend(g:out, Quickfix())
edit src/main.c
call search('read_words(')
Molk
call add(g:out, 'word under the cursor: ' . Here())
edit src/main.c
call search('read_words(')
MolkCallers
call add(g:out, 'callers of the word under the cursor:')
call extend(g:out, Quickfix())
call add(g:out, 'no callers: ' . trim(execute('MolkCallers main')))
call add(g:out, 'missing: ' . trim(execute('Molk no_such_name')))
let batch = tempname()
call writefile(systemlist(shellescape(g:molk_program)
      \ . " -H -b'%s:%d: ' word_list_free"), batch)
execute 'cfile ' . batch
call add(g:out, 'batch lines read by the default errorformat:')
call extend(g:out, map(getqflist(), {_, e -> e.valid . ' ' . bufname(e.bufnr)
      \ . ':' . e.lnum}))
call delete(batch)
)");
  EXPECT_EQ(got,
            "one definition: src/wordlist.c:24\n"
            "a pattern: 5 entries\n"
            "src/wordlist.c:24\n"
            "src/wordlist.c:13\n"
            "src/wordlist.c:50\n"
            "src/wordlist.c:7\n"
            "src/wordlist.c:42\n"
            "references:\n"
            "src/words.c:24\n"
            "src/words.c:30\n"
            "callers:\n"
            "src/words.c:24 read_words\n"
            "src/words.c:30 read_words\n"
            "callees:\n"
            "src/words.c:20 is_word_char\n"
            "src/words.c:24 word_list_add\n"
            "src/words.c:30 word_list_add\n"
            "word under the cursor: src/words.c:13\n"
            "callers of the word under the cursor:\n"
            "src/main.c:20 main\n"
            "no callers: molk: main not found\n"
            "missing: molk: no_such_name not found\n"
            "batch lines read by the default errorformat:\n"
            "1 src/wordlist.c:50\n");
}

// Runs `forms` in Emacs --batch with molk.el loaded; returns what they
// printed with princ.
std::string run_emacs(const std::string& forms,
                      const run_options& options = editor_run(),
                      std::string* err = nullptr) {
  run_result r =
      run_program({find_program("emacs"), "--batch", "-Q", "-L",
                   CONTRIB + "/emacs", "-l", "molk", "--eval",
                   "(progn (setq molk-program \"" + std::string(molk_path()) +
                       "\") " + forms + ")"},
                  options);
  EXPECT_EQ(r.status, 0) << r.err;
  if (err != nullptr) {
    *err = r.err;
  }
  return r.out;
}

TEST(EditorsE2e, EmacsXrefBackend) {
  if (find_program("emacs").empty()) {
    GTEST_SKIP() << "emacs is missing (Debian emacs-nox)";
  }
  std::string got = run_emacs(EMACS_PRINT + R"(
(show "definitions" (xref-backend-definitions 'molk "word_list_add"))
(show "references" (xref-backend-references 'molk "word_list_add"))
(find-file "src/main.c")
(molk-setup)
(search-forward "read_words(")
(backward-char 2)
(let ((this-command 'xref-find-definitions))
  (call-interactively #'xref-find-definitions))
(princ (format "M-. on read_words: %s:%d\n"
               (file-relative-name buffer-file-name root)
               (line-number-at-pos)))
(let ((xref-show-xrefs-function
       (lambda (fetcher _alist) (show "callers" (funcall fetcher)))))
  (molk-callers "word_list_add"))
(let ((xref-show-xrefs-function
       (lambda (fetcher _alist) (show "callees" (funcall fetcher)))))
  (molk-callees "read_words"))
(princ (format "no callers: %s\n"
               (condition-case e (molk-callers "main")
                 (user-error (cadr e)))))
(with-current-buffer "main.c"
  (princ (format "missing: %s\n"
                 (condition-case e (xref-find-definitions "no_such_name")
                   (user-error (cadr e))))))
)");
  EXPECT_EQ(got,
            "definitions:\n"
            "src/wordlist.c:24 word_list_add\n"
            "references:\n"
            "src/words.c:24 word_list_add(list, word);\n"
            "src/words.c:30 word_list_add(list, word);\n"
            "M-. on read_words: src/words.c:13\n"
            "callers:\n"
            "src/words.c:24 read_words\n"
            "src/words.c:30 read_words\n"
            "callees:\n"
            "src/words.c:20 is_word_char\n"
            "src/words.c:24 word_list_add\n"
            "src/words.c:30 word_list_add\n"
            "no callers: No callers found for: main\n"
            "missing: No definitions found for: no_such_name\n");
}

// One molkdb in a project's folder sets up both editors: run in a folder
// below it with no MOLKBASE and no MOLKDRIVES, they open the right files
// (molk finds the database above and the sources through its drive
// record). Without the record the file is a DOS name, and the editor says
// how to map the drives.
TEST(EditorsE2e, OneBuildSetsUpBothEditors) {
  bool vim = !find_program("vim").empty();
  bool emacs = !find_program("emacs").empty();
  if (!vim && !emacs) {
    GTEST_SKIP() << "vim and emacs are missing";
  }
  temp_dir dir;
  std::string project = dir.at("proj");
  ASSERT_TRUE(make_dir(project));
  ASSERT_TRUE(make_dir(project + "/src"));
  for (const char* file : {"main.c", "wordlist.c", "wordlist.h", "words.c"}) {
    ASSERT_TRUE(write_file(project + "/src/" + file,
                           file_content(EXAMPLES + "/src/" + file)));
  }
  run_result r =
      run_program({MOLKDB_BINARY, "-q", "--drive", "C=" + project, "src"},
                  {.cwd = project});
  ASSERT_EQ(r.status, 0) << r.err;
  const run_options no_variables = {.cwd = project + "/src"};
  const std::string hint = "molk: drive C is mapped to no folder";
  const std::string vim_script = VIM_HELPERS + R"(
Molk word_list_add
call add(g:out, 'one definition: ' . Here())
call add(g:out, 'readable: ' . filereadable(expand('%')))
call add(g:out, 'told how to map: ' . (execute('messages') =~# ')" +
                                 hint + R"('))
MolkRefs word_list_add
call extend(g:out, Quickfix())
)";
  const std::string emacs_forms = EMACS_PRINT + R"(
(show "definitions" (xref-backend-definitions 'molk "word_list_add"))
)";
  if (vim) {
    EXPECT_EQ(run_vim(dir, vim_script, no_variables),
              "one definition: wordlist.c:24\n"
              "readable: 1\n"
              "told how to map: 0\n"
              "words.c:24\n"
              "words.c:30\n");
  }
  std::string err;
  if (emacs) {
    EXPECT_EQ(run_emacs(emacs_forms, no_variables, &err),
              "definitions:\nwordlist.c:24 word_list_add\n");
    EXPECT_EQ(err.find(hint), std::string::npos) << err;
  }
  // As a database of an older molkdb: no record. Vim opens an empty buffer
  // of the DOS name (its line 1: there is no line 24), and says why.
  ASSERT_EQ(unlink((project + "/QARDR.TXT").c_str()), 0);
  if (vim) {
    EXPECT_EQ(run_vim(dir, vim_script, no_variables),
              "one definition: C:\\SRC\\WORDLIST.C:1\n"
              "readable: 0\n"
              "told how to map: 1\n"
              "C:\\SRC\\WORDS.C:24\n"
              "C:\\SRC\\WORDS.C:30\n");
  }
  if (emacs) {
    run_emacs(emacs_forms, no_variables, &err);
    EXPECT_NE(err.find(hint), std::string::npos) << err;
  }
}

// A project with one name defined in three files (the current file
// src/side.c, src/main.c of its folder, lib/util.c of another folder) and
// two names that differ only in case, built by molkdb in the test with its
// drive record; the editors run in the project's folder with no variables.
// molk lists the three definitions as util.c, main.c, side.c.
std::string build_ranking_project(const temp_dir& dir) {
  std::string project = dir.at("ranked");
  const struct {
    const char* path;
    const char* text;
  } files[] = {
      {"lib/util.c",
       "static int helper(int x) { return x; }\n"
       "int util(void) { return helper(0); }\n"},
      {"src/main.c",
       "static int helper(int x) { return x + 1; }\n"
       "int Foo(void) { return 1; }\n"
       "int foo(void) { return helper(2); }\n"
       "int main(void) {\n"
       "  return foo() +\n"
       "         Foo();\n"
       "}\n"},
      {"src/side.c",
       "static int helper(int x) { return x + 2; }\n"
       "int side(void) { return helper(3); }\n"},
  };
  EXPECT_TRUE(make_dir(project));
  EXPECT_TRUE(make_dir(project + "/lib"));
  EXPECT_TRUE(make_dir(project + "/src"));
  for (const auto& file : files) {
    EXPECT_TRUE(write_file(project + "/" + file.path, file.text));
  }
  run_result r = run_program(
      {MOLKDB_BINARY, "-q", "--drive", "C=" + project, "lib", "src"},
      {.cwd = project});
  EXPECT_EQ(r.status, 0) << r.err;
  return project;
}

// The note of molk --case on a database without spellings.
const std::string NO_SPELLINGS =
    "molk: --case: the database holds no spellings";

// Ranked definitions and names in their own case in Vim: :Molk jumps to
// the current file's definition, says "1 of 3" and leaves the three in the
// quickfix list in ranked order for :cnext; foo and Foo are two items in
// every command. On an older database the --case note is shown once and
// never listed.
TEST(EditorsE2e, VimRanksDefinitionsInTheirOwnCase) {
  if (find_program("vim").empty()) {
    GTEST_SKIP() << "vim is missing (Debian vim-nox)";
  }
  temp_dir dir;
  const run_options in_project = {.cwd = build_ranking_project(dir)};
  EXPECT_EQ(run_vim(dir, VIM_HELPERS + R"(
edit src/side.c
Molk helper
call add(g:out, 'jump: ' . Here())
call add(g:out, matchstr(execute('messages'), 'molk: 1 of [^\n]*'))
call extend(g:out, Quickfix())
cnext
call add(g:out, 'cnext: ' . Here())
cnext
call add(g:out, 'cnext: ' . Here())
edit lib/util.c
Molk helper
call add(g:out, 'from util.c:')
call extend(g:out, Quickfix())
Molk Foo
call add(g:out, 'Foo: ' . Here())
Molk foo
call add(g:out, 'foo: ' . Here())
MolkRefs Foo
call add(g:out, 'references of Foo:')
call extend(g:out, Quickfix())
MolkCallers foo
call add(g:out, 'callers of foo:')
call extend(g:out, Quickfix())
MolkCallees main
call add(g:out, 'callees of main:')
call extend(g:out, Quickfix())
call add(g:out, 'FOO: ' . trim(execute('Molk FOO')))
)",
                    in_project),
            "jump: src/side.c:1\n"
            "molk: 1 of 3 definitions of helper\n"
            "src/side.c:1\n"
            "src/main.c:1\n"
            "lib/util.c:1\n"
            "cnext: src/main.c:1\n"
            "cnext: lib/util.c:1\n"
            "from util.c:\n"
            "lib/util.c:1\n"
            "src/main.c:1\n"
            "src/side.c:1\n"
            "Foo: src/main.c:2\n"
            "foo: src/main.c:3\n"
            "references of Foo:\n"
            "src/main.c:6\n"
            "callers of foo:\n"
            "src/main.c:5 main\n"
            "callees of main:\n"
            "src/main.c:5 foo\n"
            "src/main.c:6 Foo\n"
            "FOO: molk: FOO not found\n");
  ASSERT_EQ(unlink((in_project.cwd + "/QARFN.DBF").c_str()), 0);
  const std::string note = "let g:note = '" + NO_SPELLINGS + "'\n";
  EXPECT_EQ(run_vim(dir, VIM_HELPERS + note + R"(
edit src/side.c
Molk helper
Molk helper
call extend(g:out, Quickfix())
call add(g:out, 'notes: ' . len(filter(split(execute('messages'), "\n"),
      \ {_, m -> stridx(m, g:note) == 0})))
Molk foo
call extend(g:out, Quickfix())
)",
                    in_project),
            "src/side.c:1\n"
            "src/main.c:1\n"
            "lib/util.c:1\n"
            "notes: 1\n"
            "src/main.c:2\n"
            "src/main.c:3\n");
}

// The same in Emacs: the xref backend gives the three definitions ranked,
// M-. with xref-auto-jump-to-first-definition jumps to the current file's
// one and says "1 of 3"; completion and apropos give the names as the
// sources spell them. On an older database the note comes once and
// completion offers lower case as before.
TEST(EditorsE2e, EmacsRanksDefinitionsInTheirOwnCase) {
  if (find_program("emacs").empty()) {
    GTEST_SKIP() << "emacs is missing (Debian emacs-nox)";
  }
  temp_dir dir;
  const run_options in_project = {.cwd = build_ranking_project(dir)};
  const std::string complete = R"(
(defun complete (prefix)
  (princ (format "%s: %S\n" prefix
                 (all-completions
                  prefix (xref-backend-identifier-completion-table 'molk)))))
)";
  std::string err;
  EXPECT_EQ(run_emacs(EMACS_PRINT + complete + R"(
(find-file "src/side.c")
(molk-setup)
(show "definitions" (xref-backend-definitions 'molk "helper"))
(search-forward "helper(")
(backward-char 2)
(let ((this-command 'xref-find-definitions)
      (xref-auto-jump-to-first-definition t))
  (call-interactively #'xref-find-definitions))
(princ (format "M-. on helper: %s:%d\n"
               (file-relative-name buffer-file-name root)
               (line-number-at-pos)))
(show "Foo" (xref-backend-definitions 'molk "Foo"))
(show "foo" (xref-backend-definitions 'molk "foo"))
(show "callers of Foo" (molk--tab-list "-C" "Foo"))
(complete "F")
(complete "f")
(complete "h")
(show "apropos oo" (xref-backend-apropos 'molk "oo"))
)",
                      in_project, &err),
            "definitions:\n"
            "src/side.c:1 helper\n"
            "src/main.c:1 helper\n"
            "lib/util.c:1 helper\n"
            "M-. on helper: src/side.c:1\n"
            "Foo:\n"
            "src/main.c:2 Foo\n"
            "foo:\n"
            "src/main.c:3 foo\n"
            "callers of Foo:\n"
            "src/main.c:6 main\n"
            "F: (\"Foo\")\n"
            "f: (\"foo\")\n"
            "h: (\"helper\")\n"
            "apropos oo:\n"
            "src/main.c:2 Foo\n"
            "src/main.c:3 foo\n");
  // The one message (Emacs may put a blank line before it, after princ).
  EXPECT_NE(err.find("molk: 1 of 3 definitions of helper\n"), std::string::npos)
      << err;
  EXPECT_EQ(err.find("molk: "), err.rfind("molk: ")) << err;
  ASSERT_EQ(unlink((in_project.cwd + "/QARFN.DBF").c_str()), 0);
  EXPECT_EQ(run_emacs(EMACS_PRINT + complete + R"(
(complete "f")
(complete "F")
(show "foo" (xref-backend-definitions 'molk "foo"))
)",
                      in_project, &err),
            "f: (\"foo\")\n"
            "F: nil\n"
            "foo:\n"
            "src/main.c:2 FOO\n"
            "src/main.c:3 FOO\n");
  EXPECT_EQ(err.find(NO_SPELLINGS), err.rfind(NO_SPELLINGS)) << err;
  EXPECT_NE(err.find(NO_SPELLINGS), std::string::npos) << err;
}

}  // namespace
