// Where a download goes: FILE.partial, then FILE once complete; what may be replaced.
// The checks before the port are radlink's; the session's download file writes the
// partial file they name and gives it the final name.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <iterator>

#include "link/session/download_file.h"
#include "link/texts/link_texts.h"
#include "programs/radlink/command_line.h"
#include "programs/radlink/download_target.h"
#include "tests/support/as_user.h"
#include "tests/support/temp_dir.h"

namespace rad::programs::radlink {
namespace {

// Each test gets its own temporary folder and goes through the same stages as a real download:
// checkDownloadTarget decides, clearOldPartial makes room, and download() writes and renames.
class DownloadTargetTest : public ::testing::Test {
 protected:
  // A fatal failure here keeps the test body from running with paths that lie outside a temporary
  // folder.
  void SetUp() override { ASSERT_FALSE(tmp_.path.empty()); }
  std::string pathOf(const std::string& name) const { return tmp_.pathOf(name); }
  static void write(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
  }
  static std::string read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return in ? std::string(std::istreambuf_iterator<char>(in), {}) : "<none>";
  }
  // lstat looks at the name itself, so a link that leads nowhere still counts as existing.
  static bool exists(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
  }
  // A finished download as the session leaves it: the bytes in the partial file, which
  // then takes the final name; empty, or the message of why not.
  static std::string download(
      const DownloadTarget& t, const std::string& bytes, const std::function<void()>& meanwhile = [] {}) {
    link::session::DownloadFile f;
    // The session is given the name as the user typed it and works out the partial path itself;
    // the next check holds that path to the one checkDownloadTarget promised.
    if (const auto refused = f.create(t.named)) return refused->reason;
    EXPECT_EQ(f.path(), t.partial);
    f.write(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    f.close();
    // Runs after the last byte is written and before the name is taken, the gap in which another
    // program could create the final file.
    meanwhile();
    // An empty result means the rename was done and path() has moved to the final name. Otherwise
    // it holds the reason, and path() still gives the partial file, where the bytes remain.
    const auto kept = f.takeName();
    if (!kept) {
      EXPECT_EQ(f.path(), t.named);
      return {};
    }
    EXPECT_EQ(f.path(), t.partial);
    return link::texts::nameKeptText(t.named, f.path(), *kept);
  }

  rad::test::TempDir tmp_;
};

TEST_F(DownloadTargetTest, WhatMayBeReplacedIsDecidedBeforeThePort) {
  write(pathOf("full.rad"), "old");
  write(pathOf("empty.rad"), "");
  write(pathOf("left.rad.partial"), "cut");
  write(pathOf("empty-left.rad.partial"), "");
  ASSERT_EQ(::mkdir(pathOf("folder").c_str(), 0700), 0);
  ASSERT_EQ(::mkfifo(pathOf("fifo").c_str(), 0600), 0);
  ASSERT_EQ(::symlink("full.rad", pathOf("link-to-full").c_str()), 0);
  // The partial name itself is a link to a full file. Writing through it would overwrite full.rad,
  // so the table expects a refusal even with --force.
  ASSERT_EQ(::symlink(pathOf("full.rad").c_str(), pathOf("linked.rad.partial").c_str()), 0);
  // A relative link target counts from the folder of the link, so this leads to sub/new.rad, which
  // does not exist although its folder does.
  ASSERT_EQ(::symlink("sub/new.rad", pathOf("dangling").c_str()), 0);
  ASSERT_EQ(::mkdir(pathOf("sub").c_str(), 0700), 0);
  struct Case {
    std::string file;
    bool force;
    int status;
    std::string says;  // in the refusal
  };
  // --force lifts the refusals about existing data, a full file or a leftover partial one. It does
  // not help where the target is a folder, a FIFO, a device or standard output.
  const Case table[] = {
      {pathOf("new.rad"), false, kExitOk, ""},
      {pathOf("empty.rad"), false, kExitOk, ""},
      {pathOf("empty-left.rad"), false, kExitOk, ""},
      {pathOf("dangling"), false, kExitOk, ""},
      {pathOf("full.rad"), false, kExitUsage, "уже существует и не пуст"},
      {pathOf("link-to-full"), false, kExitUsage, "уже существует и не пуст"},
      {pathOf("full.rad"), true, kExitOk, ""},
      {pathOf("left.rad"), false, kExitUsage, "незавершённая загрузка"},
      {pathOf("left.rad"), true, kExitOk, ""},
      {pathOf("linked.rad"), true, kExitFile, "символическая ссылка"},
      {pathOf("folder"), true, kExitFile, "это папка"},
      {pathOf("fifo"), true, kExitFile, "канал (FIFO)"},
      {"/dev/null", true, kExitFile, "это устройство"},
      {pathOf("no-folder/x.rad"), false, kExitFile, "no-folder/x.rad.partial"},
      {"-", false, kExitUsage, "только в файл"},
      {"/dev/stdout", false, kExitUsage, "только в файл"},
      {"/proc/self/fd/2", true, kExitUsage, "только в файл"},
  };
  for (const Case& k : table) {
    SCOPED_TRACE(k.file + (k.force ? " --force" : ""));
    const TargetCheck c = checkDownloadTarget(k.file, k.force);
    EXPECT_EQ(c.status, k.status) << c.refusal;
    // An empty `says` is found in any string, so accepted rows pass here and are held to an empty
    // refusal by the next line.
    EXPECT_NE(c.refusal.find(k.says), std::string::npos) << c.refusal;
    EXPECT_EQ(c.refusal.empty(), k.status == kExitOk);
  }
  // The check changes nothing, even for the rows with --force; removing the old partial file is
  // left to clearOldPartial.
  EXPECT_EQ(read(pathOf("full.rad")), "old");
  EXPECT_EQ(read(pathOf("left.rad.partial")), "cut");
  // A link is followed: the partial file lies beside the file it leads to.
  const TargetCheck linked = checkDownloadTarget(pathOf("dangling"), false);
  EXPECT_EQ(linked.target.final, tmp_.path.string() + "/sub/new.rad");
  EXPECT_EQ(linked.target.partial, tmp_.path.string() + "/sub/new.rad.partial");
}

TEST_F(DownloadTargetTest, TheArchiveIsNeverTheDownloadNorItsPartialFile) {
  write(pathOf("archive.sqlite"), "");
  // A hard link gives the archive a second name with a different path, so comparing paths would
  // miss it; the file's identity has to be compared.
  ASSERT_EQ(::link(pathOf("archive.sqlite").c_str(), pathOf("x.rad.partial").c_str()), 0);
  const files::FileId archive = *files::idOf(pathOf("archive.sqlite"));
  // The first name is the archive itself, the second reaches it through x.rad.partial. The archive
  // is empty and force is set, so neither content nor a missing --force can explain the refusal.
  for (const char* name : {"archive.sqlite", "x.rad"}) {
    SCOPED_TRACE(name);
    const TargetCheck c = checkDownloadTarget(pathOf(name), true, ProtectedFiles{{archive}, {}});
    EXPECT_EQ(c.status, kExitUsage);
    EXPECT_NE(c.refusal.find("это сам архив"), std::string::npos) << c.refusal;
  }
  // Built by hand, because the check above refuses this target; clearOldPartial must protect the
  // archive on its own and leave its second name in place.
  DownloadTarget t{pathOf("x.rad"), pathOf("x.rad"), pathOf("x.rad.partial")};
  EXPECT_NE(clearOldPartial(t, true, ProtectedFiles{{archive}, {}}), "");
  EXPECT_TRUE(exists(pathOf("x.rad.partial")));
}

TEST_F(DownloadTargetTest, ACompleteDownloadTakesTheNameAndTheModeOfTheFileItReplaces) {
  // Nothing there: the partial file becomes the file.
  const DownloadTarget fresh = checkDownloadTarget(pathOf("new.rad"), false).target;
  // Having no old partial file to remove counts as success.
  ASSERT_EQ(clearOldPartial(fresh, false), "");
  EXPECT_EQ(download(fresh, "bytes"), "");
  EXPECT_EQ(read(pathOf("new.rad")), "bytes");
  EXPECT_FALSE(exists(fresh.partial));

  // An empty file, and with --force a full one, is replaced, keeping its mode.
  write(pathOf("empty.rad"), "");
  write(pathOf("full.rad"), "old");
  // Modes that differ from the common 0600 and 0644, so a match below shows that the mode came
  // from the replaced file.
  ASSERT_EQ(::chmod(pathOf("empty.rad").c_str(), 0640), 0);
  ASSERT_EQ(::chmod(pathOf("full.rad").c_str(), 0604), 0);
  for (const auto& [name, mode] : {std::pair{"empty.rad", 0640}, {"full.rad", 0604}}) {
    SCOPED_TRACE(name);
    const TargetCheck c = checkDownloadTarget(pathOf(name), true);
    ASSERT_EQ(c.status, kExitOk);
    ASSERT_EQ(clearOldPartial(c.target, true), "");
    EXPECT_EQ(download(c.target, "new"), "");
    EXPECT_EQ(read(pathOf(name)), "new");
    struct stat st {};
    ASSERT_EQ(::stat(pathOf(name).c_str(), &st), 0);
    // The mask drops the file type bits: 0100640 becomes 0640.
    EXPECT_EQ(st.st_mode & 07777, unsigned(mode));
    EXPECT_FALSE(exists(c.target.partial));
  }

  // An old partial file is removed before the download, not written through: a second
  // name of the same data keeps it.
  write(pathOf("old.rad.partial"), "cut");
  // Both names share one inode. Truncating the partial file would empty kept-elsewhere too, while
  // unlinking it takes away just one name.
  ASSERT_EQ(::link(pathOf("old.rad.partial").c_str(), pathOf("kept-elsewhere").c_str()), 0);
  const DownloadTarget again = checkDownloadTarget(pathOf("old.rad"), true).target;
  ASSERT_EQ(clearOldPartial(again, true), "");
  EXPECT_FALSE(exists(again.partial));
  EXPECT_EQ(read(pathOf("kept-elsewhere")), "cut");
}

TEST_F(DownloadTargetTest, WhatTurnedUpDuringTheDownloadIsNotReplaced) {
  struct Case {
    const char* name;
    // Gets the path by argument, as each row's file name is worked out in the loop.
    std::function<void(const std::string&)> meanwhile;  // done to the final file
    bool force;
    std::string says;
  };
  // The file row runs without --force, under which a full file may be replaced; the folder and the
  // link must be refused even with it.
  const Case table[] = {
      {"a file", [](const std::string& f) { write(f, "someone's"); }, false, "появился во время загрузки"},
      {"a folder", [](const std::string& f) { ::mkdir(f.c_str(), 0700); }, true, "это папка"},
      {"a link", [](const std::string& f) { ::symlink("/etc/passwd", f.c_str()); }, true, "символическая ссылка"},
  };
  for (const Case& k : table) {
    SCOPED_TRACE(k.name);
    // Drops the leading "a ", so "a file" becomes file.rad, the name the last check of this test
    // reads.
    const std::string file = pathOf(std::string(k.name).substr(2) + ".rad");
    const TargetCheck c = checkDownloadTarget(file, k.force);
    // The name is still free at this point, so the later refusal can come only from what the
    // callback creates.
    ASSERT_EQ(c.status, kExitOk) << c.refusal;
    const std::string kept = download(c.target, "complete", [&] { k.meanwhile(file); });
    EXPECT_NE(kept.find(k.says), std::string::npos) << kept;
    // The message must tell the user where the complete data was left.
    EXPECT_NE(kept.find(c.target.partial), std::string::npos) << kept;
    EXPECT_EQ(read(c.target.partial), "complete");
  }
  EXPECT_EQ(read(pathOf("file.rad")), "someone's");
}

TEST_F(DownloadTargetTest, AFileOrFolderTheUserMayNotWriteIsRefused) {
  // Empty, and checked with --force, so that the file's mode is the one thing left to refuse it
  // for.
  write(pathOf("read-only.rad"), "");
  ASSERT_EQ(::chmod(pathOf("read-only.rad").c_str(), 0444), 0);
  ASSERT_EQ(::mkdir(pathOf("closed").c_str(), 0555), 0);
  // Lets the other user reach into the folder; otherwise both paths could fail for the wrong
  // reason.
  ASSERT_EQ(::chmod(tmp_.path.c_str(), 0755), 0);
  const std::string readOnly = pathOf("read-only.rad"), closed = pathOf("closed/x.rad");
  // Root passes over permission bits, so the checks run as an ordinary user. They come back as one
  // bool, true when both paths are refused.
  EXPECT_TRUE(rad::test::asOrdinaryUser([&] {
    return checkDownloadTarget(readOnly, true).status == kExitFile &&
           checkDownloadTarget(closed, true).status == kExitFile;
  }));
}

}  // namespace
}  // namespace rad::programs::radlink
