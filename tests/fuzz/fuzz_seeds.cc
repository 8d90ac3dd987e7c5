// tests/fuzz/fuzz_seeds.cc: writes the seed corpora of the fuzz targets
// into DIR/table, DIR/run, DIR/text, DIR/tokens and DIR/state: good tables
// of each layout and damaged ones, whole databases for each command line
// of fuzz_run, typical texts for each piece of fuzz_text, a source in each
// language of fuzz_tokens, and bodies of build states for fuzz_state. Run
// at build time, so no binary seed is kept in the repository.
#include <cstdio>
#include <string>
#include <vector>

#include "builder/reading/build_state.h"
#include "builder/reading/tokens.h"
#include "fuzz_db.h"
#include "fuzz_support.h"

namespace {

// fuzz_run's command lines, as many as it has.
constexpr int RUN_COMMANDS = 25;
// Keys Y, N, Y, Q: two bits each, the first key lowest.
constexpr char KEYS_YNYQ = static_cast<char>(0x84);
constexpr char KEYS_NYYY = static_cast<char>(0x01);

// fuzz_text's pieces, by their number in byte 0.
enum text_piece : char {
  OPTIONS = 0,
  PATTERN = 1,
  PATHS = 2,
  LOCATION_FORM = 3,
  DOS_NAMES = 4,
  HOST_PATHS = 5,
  SET_FILES = 6,
};

struct corpus {
  std::string dir;
  int count = 0;
  void add(const std::string& bytes) {
    char name[32];
    snprintf(name, sizeof name, "/seed-%04d", count++);
    fuzz_write(dir + name, bytes);
  }
};

// Texts as FuzzedDataProvider's ConsumeRandomLengthString reads them from
// the front: a backslash is doubled, and a backslash followed by another
// character ends a text.
std::string provider_texts(const std::vector<std::string>& texts) {
  std::string out;
  for (size_t i = 0; i < texts.size(); ++i) {
    for (char c : texts[i]) {
      out += c;
      if (c == '\\') {
        out += '\\';
      }
    }
    if (i + 1 < texts.size()) {
      out += "\\n";
    }
  }
  return out;
}

std::string split_database(const std::vector<std::string>& images) {
  std::string body;
  for (size_t i = 0; i < images.size(); ++i) {
    body += (i > 0 ? FUZZ_TABLE_SEPARATOR : "") + images[i];
  }
  return body;
}

// fuzz_table's flag in byte 0 that grows the file past a scan block, and
// records enough to reach its end.
constexpr char GROW_FLAG = static_cast<char>(0x80);
constexpr uint32_t GROWN_RECORDS = 400000;
// fuzz_run's flag in byte 2 that grows the one table it is given.
constexpr int GROW_RUN_TABLE = 0x8;

void table_seeds(corpus& c) {
  for (size_t i = 0; i < FUZZ_TABLES; ++i) {
    c.add(fuzz_valid_table(i));
    std::string grown =
        fuzz_with_record_count(fuzz_valid_table(i), GROWN_RECORDS);
    grown[0] = static_cast<char>(grown[0] | GROW_FLAG);
    grown[1] = static_cast<char>(37 * i);
    c.add(grown);
    for (const std::string& image : fuzz_damaged_tables(i)) {
      c.add(image);
    }
  }
  c.add("");
}

void run_seeds(corpus& c) {
  std::vector<std::string> good;
  for (size_t i = 0; i < FUZZ_TABLES; ++i) {
    good.push_back(fuzz_valid_table(i));
  }
  for (int command = 0; command < RUN_COMMANDS; ++command) {
    std::string head = {static_cast<char>(command),
                        command % 2 ? KEYS_NYYY : KEYS_YNYQ, 0};
    c.add(head + split_database(good));
  }
  // One table damaged inside the good database, under a few commands.
  const int commands[] = {0, 4, 5, 6, 7, 8};
  for (size_t i = 0; i < FUZZ_TABLES; ++i) {
    std::vector<std::string> images = fuzz_damaged_tables(i);
    images.push_back(good[i]);
    int k = 0;
    for (const std::string& image : images) {
      int command = commands[k++ % (sizeof commands / sizeof commands[0])];
      std::string head = {static_cast<char>(command), KEYS_YNYQ,
                          static_cast<char>(1 | (i << 1))};
      c.add(head + image);
    }
  }
  c.add(std::string{0, 0, 0} + split_database({good[0], good[1]}));
  // Each table grown past the reader's scan block, its record count raised
  // to reach the end, under the commands that walk it.
  const int walking[FUZZ_TABLES] = {2, 7, 6, 5};
  for (size_t i = 0; i < FUZZ_TABLES; ++i) {
    std::string head = {static_cast<char>(walking[i]),
                        static_cast<char>(17 * i),
                        static_cast<char>(1 | (i << 1) | GROW_RUN_TABLE)};
    c.add(head + fuzz_with_record_count(good[i], GROWN_RECORDS));
  }
}

void text_seeds(corpus& c) {
  auto add = [&c](text_piece piece, const std::string& body) {
    c.add(std::string(1, piece) + body);
  };
  const std::string long_text(320, 'x');
  // Options: the texts are MOLKEDIT and MOLKBASE when the last two bytes
  // say so, then the arguments.
  const std::vector<std::vector<std::string>> argument_sets = {
      {"-a", "foo"},
      {"-b%s %d", "-r12", "-R\"bar\"", "-Dx.c", "-Eedit %s", "-fC:\\DB\\",
       "*ab"},
      {"-F", "-r", "-rx", "-R", "-D", "", "-", "-z", "ab*cd"},
      {"-h"},
      {"-b" + std::string(299, 'b'), "-E" + std::string(298, 'e'), "x"},
      {"-f" + std::string(297, 'p') + "\\", "x"},
      {"-o", "-?"},
  };
  for (const auto& args : argument_sets) {
    add(OPTIONS, provider_texts(args) + std::string{0, 0});
  }
  add(OPTIONS, provider_texts({"edit %d %s", "C:\\DB\\PROJECT.X", "-Ra", "x"}) +
                   std::string{1, 1});
  add(OPTIONS,
      provider_texts({long_text, "C:\\DB\\", "x"}) + std::string{1, 1});

  for (const char* p : {"  a\t b  ", "*abc*", "ab*cd", "**", "* ab", "ab *",
                        " *abc", "*", ""}) {
    add(PATTERN, p);
  }
  for (const char* p : {"C:\\DB\\PROJECT.X", "C:", "C:/DB/.X", "C:\\A.B\\PROJ",
                        "C:PROJ", "\\\\x\\.y.z", "a:b:c\\d.e.f"}) {
    add(PATHS, p);
  }
  add(PATHS, "C:\\" + std::string(300, 'd') + "\\" + std::string(300, 'n') +
                 "." + std::string(300, 'e'));

  // Location form: the form, then the file name; from the end the line
  // (4 bytes, last byte first) and the run flag.
  const std::string line_120 = {0, 0, 0, 120};
  const std::string line_40000 = {0, 0, static_cast<char>(0x9C), 0x40};
  for (const char* form :
       {"%s %d", "b -m\"goto_line %d\" %s", "edit", "%s(%d)", "goto %d",
        "edit 100%%", "%d %s %d %s %5d %", "%%s%%d%"}) {
    add(LOCATION_FORM, provider_texts({form, "C:\\SRC\\MAIN.C"}) +
                           std::string(1, 0) + line_120);
    add(LOCATION_FORM,
        provider_texts({form, "SRC\\MAIN.C"}) + std::string(1, 1) + line_40000);
  }
  add(LOCATION_FORM, provider_texts({std::string(199, 'f'), long_text}) +
                         std::string(1, 0) + line_120);

  for (const auto& pair : std::vector<std::vector<std::string>>{
           {"C=/x;d=/y;;=z;EE=q;c=/w", "C:\\SRC\\MAIN.C"},
           {"C=/x", "c:src/main.C"},
           {"D=/d", "d:lib\\"},
           {"", ":\\SRC\\x"},
           {"C=/x", "C:\\\\src\\\\LIB\\\\"},
           {"C=/x", "C:\\Src\\nothing\\Main.c"}}) {
    add(DOS_NAMES, provider_texts(pair));
  }
  // Host paths: the folder, then the path.
  for (const auto& pair :
       std::vector<std::vector<std::string>>{{"/p/q", "src/./x/../main.c"},
                                             {"/", "../../x"},
                                             {"p//q/", "/a//b/"},
                                             {"/p", "."},
                                             {"/p/q", "/p/q/r/"}}) {
    add(HOST_PATHS, provider_texts(pair));
  }
  // Set files: the set file's path (a base), then the text.
  for (const auto& pair : std::vector<std::vector<std::string>>{
           {"/srv/db/QAR.SET", "MOLK SET 1\nPART QAR.SET.1/1/\nEND 1\n"},
           {"QAR", "MOLK SET 1\r\nPART a\r\nPART /b/\r\nEND 2\r\n"},
           {"C:db.set", "MOLK SET 1\nPART D:x\\\nEND 1"},
           {"../QAR.SET", "MOLK SET 1\nPART " + long_text + "\nEND 1\n"}}) {
    add(SET_FILES, provider_texts({pair[0]}) + "\\n" + pair[1]);
  }
}

// One source per language of molkdb's scan, byte 0 its number, with the
// comments, literals and interpolations that it passes over or follows.
void tokens_seeds(corpus& c) {
  const char* const sources[] = {
      "/* c */ #if 0\nx\n#endif\n#define A(x) f(x) // y\nint f(void) { "
      "return p->a + 'c' + 1'0; }\n",
      "auto s = R\"d(f)d\" u8\"x\"; o.m(); // c\n",
      "var s = $@\"{f(x)} \"\"\" + @\"a\nb\" + \"\"\"\nr\n\"\"\";\n#region x\n",
      "String s = \"\"\"\n  t\n  \"\"\"; /* c */ char c = '\\'';\n",
      "#!/bin/node\nlet r = /a[/]b/g, t = `${f(`${g}`)}` / 2;\n",
      "s := `raw\n` + \"s\" // c\nr := '\\n'\n",
      "/* a /* b */ */ fn f<'a>(x: &'a str) { r#\"s\"# ; b'x'; r#match }\n",
      "'''d\n''' f'{g(x)} {{h}}' rb\"x\" # c\n",
      "=begin\nx\n=end\n%w[a b] + \"#{f}\" + <<~E\n  t\n  E\n@a "
      "/r/i\n__END__\n",
      "=pod\nx\n=cut\n$h{k} = q(a) . s{b}{c}g . <<\"E\";\nt\nE\n__DATA__\n",
      "f() { g \"$(h `i`)\" 'j' $'k\\'' ${l:-m}; }\ncat <<-'E'\n\tx\n\tE\n",
      "CC = cc # c \\\n d\nall: b\n\t$(CC) \"$(X)\" a\\#b\n",
      "--[==[ c\n]==] local s = [[a\nb]] .. 'x' -- d\n",
      "SELECT f(x) -- c\nFROM t /* d */ WHERE a = 'it''s';\n",
  };
  char lang = 0;
  for (const char* s : sources) {
    c.add(std::string(1, lang++) + s);
  }
}

// The bodies (the header cut off: fuzz_state makes its own) of build
// states of two files in two languages, with tags of every kind of flag
// and uses in every place, and of no file.
void state_seeds(corpus& c) {
  using namespace molkdb;
  constexpr size_t HEADER_SIZE = 92;
  tree_scan scan;
  scan.names = {"main", "helper", "MAX", "area"};
  std::vector<uint8_t> groups = {0, 0, 0, 7};
  scan.tags = {{{1, 3, true, true}, 0, 1},
               {{4, 4, true, false, false, true}, 0, 2},
               {{5, 9, true, false, true}, 0, 0},
               {{2, 8, true, false, true}, 1, 3}};
  file_result a, b;
  a.path = "/src/a.c";
  a.lang = find_language("C");
  a.stamp = {120, 1700000000, 5};
  a.tagged = a.scanned = true;
  a.lines = 9;
  a.uses = {{2, 1, PLACE_CODE}, {7, 0, PLACE_MEMBER}, {3, 2, PLACE_MACRO}};
  a.words = {17, 4000000000u};
  b.path = "/src/b.py";
  b.lang = find_language("Python");
  b.tagged = true;
  b.lines = 8;
  for (const std::vector<file_result>& files :
       {std::vector<file_result>{a, b}, std::vector<file_result>{}}) {
    tree_scan s = scan;
    if (files.empty()) {
      s.names.clear();
      s.tags.clear();
    }
    std::string image =
        state_image("molkdb", "prototypes=0\n", s,
                    files.empty() ? std::vector<uint8_t>{} : groups, files);
    c.add(image.substr(HEADER_SIZE));
  }
}

// fuzz_lsp: byte 0 the read size, byte 1 the body limit (x 16), then a
// stream.
void lsp_seeds(corpus& c) {
  auto framed = [](const std::string& body) {
    return "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
  };
  const std::string request =
      R"({"jsonrpc":"2.0","id":1,"method":"textDocument/definition",)"
      R"("params":{"textDocument":{"uri":"file:///a/b%20c.c"},)"
      R"("position":{"line":0,"character":3}}})";
  for (char step : {'\0', '\x03', '\x3f'}) {
    c.add(std::string{step, '\xff'} + framed(request) + framed("{}"));
  }
  c.add(std::string{'\x01', '\x04'} + framed(request) + framed("[1]"));
  // A session's messages: a document opened under fuzz_lsp's folder, then
  // each request on it (the body limit byte at its highest).
  const std::string doc =
      R"({"textDocument":{"uri":"file:///nonexistent-molk-fuzz/a.c"},)";
  const std::string at = doc + R"("position":{"line":1,"character":6}})";
  std::string session = framed(
      R"({"jsonrpc":"2.0","method":"textDocument/didOpen","params":{"textDocument":)"
      R"({"uri":"file:///nonexistent-molk-fuzz/a.c","text":"int x;\nint helper(void);\n"}}})");
  int id = 1;
  for (const char* method :
       {"textDocument/definition", "textDocument/references",
        "textDocument/prepareCallHierarchy", "textDocument/completion",
        "textDocument/hover"}) {
    session += framed(R"({"jsonrpc":"2.0","id":)" + std::to_string(id++) +
                      R"(,"method":")" + method + R"(","params":)" + at + "}");
  }
  session += framed(
      R"({"jsonrpc":"2.0","id":9,"method":"textDocument/documentSymbol","params":)" +
      doc + R"("x":0}})");
  session += framed(
      R"({"jsonrpc":"2.0","id":10,"method":"workspace/symbol","params":{"query":"hel"}})");
  session += framed(
      R"({"jsonrpc":"2.0","id":11,"method":"callHierarchy/incomingCalls","params":)"
      R"({"item":{"name":"helper","uri":"file:///nonexistent-molk-fuzz/a.c","data":{"name":"helper"}}}})");
  session +=
      framed(R"({"jsonrpc":"2.0","method":"textDocument/didChange","params":)" +
             doc + R"("contentChanges":[{"text":"y"}]}})");
  session += framed(R"({"jsonrpc":"2.0","id":12,"method":"shutdown"})");
  c.add(std::string{'\x3f', '\xff'} + session);
  c.add(std::string{'\x05', '\xff'} +
        "Content-Type: x\r\n\r\ncontent-length: 3\r\n\r\nfile:///x" +
        framed("x = h\xC3\xA9lper(\xF0\x9D\x84\x9E$a);"));
}

}  // namespace

// fuzz_url: targets of every page of molk-web, good and bad.
void url_seeds(corpus& c) {
  for (const char* t :
       {"/", "/search?q=kmal&m=prefix&case=1&page=2", "/search?q=a+b%21&frag=1",
        "/item/kmalloc?page=3", "/item/operator%3C%3C",
        "/source/C/mm/slab_common.c", "/source/C/a%20b.c", "/tree/",
        "/tree/C/src/", "/style.css", "/search.js", "/source/C/../etc/passwd",
        "/source/C/%2e%2e/x", "/source/C//x", "/item/%00", "/item/-fx",
        "/search?q=*&m=regex&page=0", "/\xff\xfe%ZZ", "http://host/"})
    c.add(t);
}

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: fuzz_seeds DIR\n");
    return 2;
  }
  const std::string dir = argv[1];
  corpus table{dir + "/table"};
  corpus run{dir + "/run"};
  corpus text{dir + "/text"};
  corpus tokens{dir + "/tokens"};
  corpus state{dir + "/state"};
  corpus lsp{dir + "/lsp"};
  corpus url{dir + "/url"};
  for (const corpus* c : {&table, &run, &text, &tokens, &state, &lsp, &url}) {
    fuzz_make_dir(c->dir);
  }
  table_seeds(table);
  run_seeds(run);
  text_seeds(text);
  tokens_seeds(tokens);
  state_seeds(state);
  lsp_seeds(lsp);
  url_seeds(url);
  printf(
      "fuzz seeds: %d table, %d run, %d text, %d tokens, %d state, %d lsp, "
      "%d url in %s\n",
      table.count, run.count, text.count, tokens.count, state.count, lsp.count,
      url.count, dir.c_str());
  return 0;
}
