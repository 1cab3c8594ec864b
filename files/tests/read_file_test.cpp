/*
 * Runs readFile on real files in a temporary folder and checks the bytes it returns, or the fault
 * it reports in their place. One table walks sizes around the limit, the other walks names that
 * lead to regular files, to other kinds of file or to nothing. In the second table a failure is
 * checked both as a typed kind and as its wording, and openForReading has to word it the same way
 * for the same path.
 */
#include "files/read_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>

#include "files/texts/file_texts.h"
#include "tests/support/temp_dir.h"

namespace rad::files {
namespace {

namespace fs = std::filesystem;

class ReadFile : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_FALSE(tmp_.path.empty()); }
  std::string pathOf(const std::string& name) const { return (tmp_.path / name).string(); }
  static void write(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
  }
  rad::test::TempDir tmp_;
};

// The limit is exact: a file of the limit is whole, one byte more is refused or cut.
TEST_F(ReadFile, ReadsUpToTheLimitAndRefusesOrCutsTheRest) {
  const struct {
    std::size_t size, limit;
    PastLimit past;
    bool refused, cut;
  } cases[] = {
      {0, 16, PastLimit::Refuse, false, false},
      {15, 16, PastLimit::Refuse, false, false},
      {16, 16, PastLimit::Refuse, false, false},
      {17, 16, PastLimit::Refuse, true, false},
      {17, 16, PastLimit::Cut, false, true},
      {16, 16, PastLimit::Cut, false, false},
      {200000, 70000, PastLimit::Cut, false, true},
      {200000, 70000, PastLimit::Refuse, true, false},
      {200000, 300000, PastLimit::Refuse, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.size) + " bytes, limit " + std::to_string(c.limit));
    std::string content(c.size, '\0');
    // The letters repeat every 23 bytes, a period that divides no power of two, so a block of such
    // a size lost or read twice would show: byte 22 is 'w', byte 23 is 'a' again.
    for (std::size_t i = 0; i < c.size; ++i) content[i] = static_cast<char>('a' + i % 23);
    write(pathOf("f"), content);
    const FileBytes r = readFile(pathOf("f"), c.limit, c.past);
    // The size is that of the file, not of the bytes returned: 17 bytes under a limit of 16 give
    // 17 whether refused or cut.
    EXPECT_EQ(r.size, c.size);
    EXPECT_EQ(r.cut, c.cut);
    if (c.refused) {
      ASSERT_TRUE(r.failure);
      EXPECT_EQ(*r.failure, (FileFault{FileFault::Kind::TooLarge, 0, 0, c.limit}));
      EXPECT_EQ(r.bytes, "");
    } else {
      ASSERT_TRUE(r.ok()) << faultReason(*r.failure);
      // A limit above the size leaves substr the whole content: 200000 bytes compare in full under
      // 300000, but only the first 70000 under 70000.
      EXPECT_EQ(r.bytes, content.substr(0, c.limit));
    }
  }
  // A stated size of 0 is only a hint: /proc's files hold more.
  const FileBytes proc = readFile("/proc/self/status", 1 << 20);
  ASSERT_TRUE(proc.ok());
  EXPECT_NE(proc.bytes.find("Pid:"), std::string::npos);
  EXPECT_EQ(faultReason({FileFault::Kind::TooLarge, 0, 0, 64 * 1024}), "файл больше 64 КиБ");
  EXPECT_EQ(faultReason({FileFault::Kind::TooLarge, 0, 0, 1024 * 1024}), "файл больше 1 МиБ");
}

// Nothing but a regular file is opened: a FIFO without a writer, a device that never
// ends, a folder; each failure typed and worded.
TEST_F(ReadFile, OnlyARegularFileIsReadAndNothingBlocks) {
  write(pathOf("a"), "data");
  fs::create_symlink("a", pathOf("link"));
  fs::create_symlink("nowhere", pathOf("dangling"));
  // A blocking open of a FIFO for reading waits for a writer, and none comes here, so such an open
  // would hang the test.
  ASSERT_EQ(::mkfifo(pathOf("fifo").c_str(), 0644), 0);
  fs::create_directory(pathOf("dir"));
  // A regular file where the path needs a folder makes file/under fail with its own wording,
  // though with the same kind as a missing name.
  write(pathOf("file"), "");
  using Kind = FileFault::Kind;
  const struct {
    std::string path;
    std::optional<Kind> kind;
    const char* reason;
  } cases[] = {
      {pathOf("a"), std::nullopt, ""},
      {pathOf("link"), std::nullopt, ""},
      {pathOf("fifo"), Kind::NotRegular, "это канал (FIFO)"},
      {pathOf("dir"), Kind::NotRegular, "это папка"},
      {"/dev/zero", Kind::NotRegular, "это устройство"},
      {pathOf("none"), Kind::Missing, "нет такого файла или папки"},
      {pathOf("dangling"), Kind::Missing, "нет такого файла или папки"},
      {pathOf("file/under"), Kind::Missing, "часть пути не является папкой"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    const FileBytes r = readFile(c.path, 1024);
    if (!c.kind) {
      ASSERT_TRUE(r.ok()) << faultReason(*r.failure);
      EXPECT_EQ(r.bytes, "data");
      EXPECT_EQ(r.id, idOf(pathOf("a")));  // the link's target
      continue;
    }
    ASSERT_TRUE(r.failure);
    EXPECT_EQ(r.failure->kind, *c.kind);
    EXPECT_EQ(faultReason(*r.failure), c.reason);
    // The older interface says the same.
    const OpenedFile opened = openForReading(c.path);
    EXPECT_LT(opened.value_or(-1), 0);
    EXPECT_EQ(reasonOf(opened), c.reason);
  }
}

}  // namespace
}  // namespace rad::files
