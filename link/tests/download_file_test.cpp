// The download's file: the bytes go to FILE.partial, and only a complete download
// takes the name FILE.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>

#include "link/session/download_file.h"
#include "link/tests/fakes.h"
#include "tests/support/temp_dir.h"

namespace rad::link::test {
namespace {

using session::DownloadFile;
using session::NameKept;

// Passes the string's own length, so no terminating zero reaches the file and readFile can be
// compared with the same literal.
void put(DownloadFile& f, const std::string& bytes) {
  f.write(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

TEST(LinkDownloadFile, WhatCannotTakeADownloadIsRefusedNamingTheFile) {
  rad::test::TempDir tmp;
  const auto at = [&](const std::string& name) { return (tmp.path / name).string(); };
  std::filesystem::create_directory(at("folder"));
  std::filesystem::create_directory(at("x.rad.partial"));
  // The link stands where the partial file would go. Writing through it would reach the file it
  // points to, so the test checks at the end that the link is still there.
  ASSERT_EQ(::symlink("/etc/passwd", at("y.rad.partial").c_str()), 0);
  // Opening a FIFO only for writing normally blocks until a reader appears, and this test has
  // none, so a plain open here would hang instead of failing.
  ASSERT_EQ(::mkfifo(at("fifo").c_str(), 0600), 0);
  struct Case {
    std::string path, refused, says;
  };
  // The first three paths are refused for what FILE itself is, the last three for what is wrong at
  // FILE.partial. That is why `refused` differs from `path` there: x.rad is free, but
  // x.rad.partial is a folder.
  const Case table[] = {
      {at("folder"), at("folder"), "это папка"},
      {at("fifo"), at("fifo"), "это канал (FIFO)"},
      {"/dev/null", "/dev/null", "это устройство"},
      {at("x.rad"), at("x.rad.partial"), "это папка"},
      {at("y.rad"), at("y.rad.partial"), "это символическая ссылка"},
      {at("no-folder/z.rad"), at("no-folder/z.rad.partial"), "нет такого файла или папки"},
  };
  for (const Case& k : table) {
    SCOPED_TRACE(k.path);
    DownloadFile f;
    // create() returns a value only when it refuses; an empty result means the download may begin.
    const auto refused = f.create(k.path);
    ASSERT_TRUE(refused.has_value());
    EXPECT_EQ(refused->path, k.refused);
    EXPECT_NE(refused->reason.find(k.says), std::string::npos) << refused->reason;
    EXPECT_FALSE(f.isOpen());
  }
  EXPECT_EQ(std::filesystem::read_symlink(at("y.rad.partial")), "/etc/passwd");
}

TEST(LinkDownloadFile, OnlyACompleteDownloadTakesTheName) {
  rad::test::TempDir tmp;
  const auto at = [&](const std::string& name) { return (tmp.path / name).string(); };
  // A cut download: its bytes in the partial file, an old FILE as it was.
  std::ofstream(at("a.rad")) << "old";
  DownloadFile f;
  ASSERT_FALSE(f.create(at("a.rad")));
  put(f, "cut");
  EXPECT_TRUE(f.close());
  // Closing does not rename: path() names the partial file until takeName() succeeds.
  EXPECT_EQ(f.path(), at("a.rad.partial"));
  EXPECT_EQ(readFile(at("a.rad")), "old");
  EXPECT_EQ(readFile(at("a.rad.partial")), "cut");

  // The next one removes that partial file rather than writing through it: a second
  // name of it keeps its bytes. Complete, it replaces FILE, which was there when it
  // began, and keeps its mode.
  ASSERT_EQ(::link(at("a.rad.partial").c_str(), at("kept").c_str()), 0);
  // 0604 is unlikely to come from default creation modes, so finding it afterwards shows that the
  // mode was carried over from the old file.
  ASSERT_EQ(::chmod(at("a.rad").c_str(), 0604), 0);
  ASSERT_FALSE(f.create(at("a.rad")));
  put(f, "whole");
  EXPECT_TRUE(f.close());
  EXPECT_FALSE(f.takeName().has_value());
  EXPECT_EQ(f.path(), at("a.rad"));
  EXPECT_EQ(readFile(at("a.rad")), "whole");
  EXPECT_FALSE(std::filesystem::exists(at("a.rad.partial")));
  EXPECT_EQ(readFile(at("kept")), "cut");
  struct stat st {};
  ASSERT_EQ(::stat(at("a.rad").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0604u);

  // A link is followed: the partial file lies beside the file it leads to, the link stays.
  std::filesystem::create_directory(at("sub"));
  // The target is relative to the link's own folder and does not exist yet, so create() has to
  // resolve a dangling link.
  ASSERT_EQ(::symlink("sub/real.rad", at("link.rad").c_str()), 0);
  ASSERT_FALSE(f.create(at("link.rad")));
  EXPECT_EQ(f.path(), at("sub/real.rad.partial"));
  put(f, "linked");
  f.close();
  EXPECT_FALSE(f.takeName().has_value());
  // Once the name is taken, path() gives the name the caller asked for, not the file the link
  // leads to.
  EXPECT_EQ(f.path(), at("link.rad"));
  EXPECT_EQ(readFile(at("sub/real.rad")), "linked");
  EXPECT_TRUE(std::filesystem::is_symlink(at("link.rad")));
}

TEST(LinkDownloadFile, WhatTurnedUpMeanwhileIsNotReplaced) {
  struct Case {
    const char* name;
    std::function<void(const std::string& file, const std::string& partial)> meanwhile;
    std::optional<NameKept::Why> why;  // none: the name is taken
  };
  // Each change happens after the download is closed and before takeName(). An empty file holds
  // nothing to lose, so it alone is replaced.
  const Case table[] = {
      {"a file", [](const std::string& f, const std::string&) { std::ofstream(f) << "someone's"; },
       NameKept::Why::Appeared},
      {"an empty file", [](const std::string& f, const std::string&) { std::ofstream{f}; }, std::nullopt},
      {"a folder", [](const std::string& f, const std::string&) { std::filesystem::create_directory(f); },
       NameKept::Why::NotAFile},
      {"a link", [](const std::string& f, const std::string&) { ::symlink("/etc/passwd", f.c_str()); },
       NameKept::Why::Link},
      {"another partial file",
       [](const std::string&, const std::string& p) {
         // The foreign file is written aside and renamed over the partial one, which makes it a
         // different file under the same name. Writing to `p` directly would only change the
         // contents of the download's own file.
         std::ofstream(p + "~") << "not ours";
         std::filesystem::rename(p + "~", p);
       },
       NameKept::Why::Replaced},
  };
  for (const Case& k : table) {
    SCOPED_TRACE(k.name);
    rad::test::TempDir tmp;
    const std::string file = (tmp.path / "x.rad").string(), partial = file + ".partial";
    DownloadFile f;
    // The folder is new, so FILE does not exist when the download begins, and whatever is found
    // there later turned up meanwhile.
    ASSERT_FALSE(f.create(file));
    put(f, "complete");
    f.close();
    k.meanwhile(file, partial);
    const auto kept = f.takeName();
    EXPECT_EQ(kept.has_value(), k.why.has_value());
    // Both are checked because the EXPECT above does not stop the test on a mismatch, and the
    // lines below dereference both.
    if (kept && k.why) {
      EXPECT_EQ(kept->why, *k.why);
      EXPECT_EQ(f.path(), partial);
      // For Replaced, the foreign bytes must stay under the partial name; in the other refusals
      // the finished download waits there intact.
      EXPECT_EQ(readFile(partial), k.why == NameKept::Why::Replaced ? "not ours" : "complete");
    } else {
      EXPECT_EQ(readFile(file), "complete");
    }
  }
}

}  // namespace
}  // namespace rad::link::test
