// web/database_test.cc: the pieces of a generation that need no molk: the
// names index searched for a source's identifiers, the pages of host
// names under the drives, and the checked read of a source.
#include "web/database.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/platform_testutil.h"
#include "web/source_file.h"

namespace web {
namespace {

TEST(NamesItem, SearchesTheSetsNamesIndex) {
  const std::string index =
      "MOLK NAMES "
      "1\nA\t2,3\nAB\t1\nKMALLOC\t45\nKMALLOC_NODE\t45\nLIST\t1\nZZZ\t9\n";
  generation gen;
  gen.names_index = index.data();
  gen.names_index_size = index.size();
  const struct {
    const char* word;
    bool known;
  } cases[] = {
      {"A", true},
      {"a", true},
      {"AB", true},
      {"kmalloc", true},
      {"KMALLOC_NODE", true},
      {"List", true},
      {"ZZZ", true},
      {"KMALLO", false},
      {"KMALLOC_", false},
      {"B", false},
      {"MOLK", false},
      {"ZZZZ", false},
      {"", false},
      {"0", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.word);
    EXPECT_EQ(names_item(gen, c.word), c.known);
  }
  gen.names_index = nullptr;
  gen.names = {"List", "KMALLOC"};
  EXPECT_TRUE(names_item(gen, "List"));
  EXPECT_TRUE(names_item(gen, "kmalloc"));  // a database in capitals
  EXPECT_FALSE(names_item(gen, "list"));
}

TEST(HostToPage, OnlyUnderADrivesFolder) {
  generation gen;
  gen.folder['C' - 'A'] = "/srv/src";
  gen.folder['D' - 'A'] = "/";
  const struct {
    const char* host;
    char drive;
    const char* path;
  } cases[] = {
      {"/srv/src/mm/slab.c", 'C', "mm/slab.c"},
      {"/srv/src2/x.c", 'D', "srv/src2/x.c"},  // not under C's folder
      {"/srv/src", 'D', "srv/src"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.host);
    char drive = 0;
    std::string path;
    ASSERT_TRUE(host_to_page(gen, c.host, &drive, &path));
    EXPECT_EQ(drive, c.drive);
    EXPECT_EQ(path, c.path);
  }
  gen.folder['D' - 'A'].clear();
  char drive = 0;
  std::string path;
  EXPECT_FALSE(host_to_page(gen, "/srv/src2/x.c", &drive, &path));
  EXPECT_FALSE(host_to_page(gen, "/srv/src", &drive, &path));
}

TEST(AbsolutePath, LexicalForm) {
  EXPECT_EQ(absolute_path("/a//b/./c/../d/"), "/a/b/d");
  EXPECT_EQ(absolute_path("/../.."), "/");
  char cwd[4096];
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  EXPECT_EQ(absolute_path("x/y"), absolute_path(std::string(cwd) + "/x/y"));
}

// The folder's real path must be a whole prefix of the file's: a folder
// "src" does not let "src2" through, nor a link out.
TEST(SourceRead, OnlyRegularFilesInsideTheFolder) {
  temp_dir tmp;
  ASSERT_TRUE(make_dir(tmp.at("src")) && make_dir(tmp.at("src2")) &&
              make_dir(tmp.at("src/d")));
  ASSERT_TRUE(write_file(tmp.at("src/a.c"), "int a;\n"));
  ASSERT_TRUE(write_file(tmp.at("src2/b.c"), "int b;\n"));
  ASSERT_EQ(symlink("../src2/b.c", tmp.at("src/out.c").c_str()), 0);
  ASSERT_EQ(symlink("a.c", tmp.at("src/in.c").c_str()), 0);
  ASSERT_EQ(symlink("..", tmp.at("src/up").c_str()), 0);
  ASSERT_EQ(mkfifo(tmp.at("src/fifo").c_str(), 0600), 0);
  char real[4096];
  ASSERT_NE(realpath(tmp.at("src").c_str(), real), nullptr);
  const struct {
    const char* path;
    bool read;
  } cases[] = {
      {"a.c", true},          {"in.c", true},       {"out.c", false},
      {"up/src2/b.c", false}, {"up/src/a.c", true}, {"d", false},
      {"fifo", false},        {"missing.c", false}, {"/etc/passwd", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    source_text text;
    EXPECT_EQ(source_read(real, c.path, &text), c.read);
    if (c.read) {
      EXPECT_EQ(text.bytes, "int a;\n");
    }
  }
}

}  // namespace
}  // namespace web
