#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

#include "as_user.h"
#include "safe_file.h"
#include "system_reason.h"
#include "temp_dir.h"

namespace rad::files {
namespace {

namespace fs = std::filesystem;

using rad::test::asOrdinaryUser;
using rad::test::kNobody;

class SafeFile : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(tmp_.path.empty());
    dir_ = tmp_.path.string();
  }

  std::string pathOf(const std::string& name) const { return dir_ + "/" + name; }
  static std::string read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }
  static void write(const std::string& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }
  static mode_t mode(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
    return st.st_mode;
  }
  // Binds a socket at `path`; the descriptor stays open until TearDown's removal.
  void makeSocket(const std::string& path) {
    const int s = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", path.c_str());
    ASSERT_EQ(::bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ::close(s);
  }
  // Only files of our own in the folder: no temporary left behind.
  std::size_t entries() const { return static_cast<std::size_t>(std::distance(fs::directory_iterator(dir_), {})); }

  rad::test::TempDir tmp_;
  std::string dir_;
};

TEST_F(SafeFile, RegularTargetsAndLinks) {
  write(pathOf("old.txt"), "old");
  ::chmod(pathOf("old.txt").c_str(), 0640);
  write(pathOf("pointed.txt"), "before");
  fs::create_symlink("pointed.txt", pathOf("link.txt"));
  fs::create_symlink("sub/../made.txt", pathOf("dangling.txt"));
  fs::create_directory(pathOf("sub"));
  fs::create_symlink(pathOf("link.txt"), pathOf("chain.txt"));  // absolute link to a link

  const struct {
    const char* path;
    const char* written;  // the file that must hold the bytes
    const char* link;     // a name that must still be a symlink, or null
  } cases[] = {
      {"new.txt", "new.txt", nullptr},
      {"old.txt", "old.txt", nullptr},
      {"link.txt", "pointed.txt", "link.txt"},
      {"chain.txt", "pointed.txt", "chain.txt"},
      {"dangling.txt", "made.txt", "dangling.txt"},
  };
  for (const auto& c : cases) {
    const Outcome r = saveFile(pathOf(c.path), std::string("data of ") + c.path);
    ASSERT_TRUE(r.ok) << c.path << ": " << r.reason;
    EXPECT_EQ(read(pathOf(c.written)), std::string("data of ") + c.path);
    if (c.link) {
      EXPECT_TRUE(S_ISLNK(mode(pathOf(c.link)))) << c.link;
    }
  }
  EXPECT_EQ(mode(pathOf("old.txt")) & 07777, 0640u);
  const mode_t mask = ::umask(0);
  ::umask(mask);
  EXPECT_EQ(mode(pathOf("new.txt")) & 07777, 0666u & ~mask);
  EXPECT_EQ(entries(), 8u);  // the five names, made.txt, pointed.txt, sub: no temporary left
}

TEST_F(SafeFile, TargetsThatAreNotFilesAreRefusedUntouched) {
  fs::create_directory(pathOf("dir"));
  fs::create_symlink("dir", pathOf("dirlink"));
  makeSocket(pathOf("sock"));
  write(pathOf("source.rad"), "measurements");
  fs::create_symlink("source.rad", pathOf("sourcelink"));
  ASSERT_EQ(::mkfifo(pathOf("fifo").c_str(), 0644), 0);
  const FileId source = *idOf(pathOf("source.rad"));

  const struct {
    const char* path;
    const char* reason;
  } cases[] = {
      {"dir", kReasonDirectory},   {"dirlink", kReasonDirectory}, {"sock", kReasonSocket},
      {"source.rad", kReasonSource}, {"sourcelink", kReasonSource}, {"fifo", kReasonNoReader},
      {"missing/x.txt", "нет такого файла или папки"},
  };
  for (const auto& c : cases) {
    const Outcome r = saveFile(pathOf(c.path), "report", std::span(&source, 1));
    EXPECT_FALSE(r.ok) << c.path;
    EXPECT_EQ(r.reason, c.reason) << c.path;
  }
  EXPECT_EQ(read(pathOf("source.rad")), "measurements");
  EXPECT_TRUE(S_ISFIFO(mode(pathOf("fifo"))));
  EXPECT_TRUE(S_ISSOCK(mode(pathOf("sock"))));
  EXPECT_EQ(entries(), 6u);
}

TEST_F(SafeFile, FifoWithReaderAndDevicesAreWrittenDirectly) {
  ASSERT_EQ(::mkfifo(pathOf("fifo").c_str(), 0644), 0);
  const int reader = ::open(pathOf("fifo").c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  ASSERT_TRUE(saveFile(pathOf("fifo"), "through the pipe").ok);
  char buf[64] = {};
  EXPECT_EQ(::read(reader, buf, sizeof buf), 16);
  EXPECT_STREQ(buf, "through the pipe");
  ::close(reader);
  EXPECT_TRUE(S_ISFIFO(mode(pathOf("fifo"))));

  // A reader that has left: EPIPE as a reason, and the test process lives on.
  const int lateReader = ::open(pathOf("fifo").c_str(), O_RDONLY | O_NONBLOCK);
  const int writer = ::open(pathOf("fifo").c_str(), O_WRONLY | O_NONBLOCK);
  ::close(lateReader);
  EXPECT_EQ(writeAll(writer, "x", 1), EPIPE);
  ::close(writer);

  const Outcome full = saveFile("/dev/full", "x");
  EXPECT_FALSE(full.ok);
  EXPECT_EQ(full.reason, "нет места на диске");
  EXPECT_TRUE(saveFile("/dev/null", "x").ok);

  if (::geteuid() != 0) GTEST_SKIP() << "making a device node needs root";
  ASSERT_EQ(::mknod(pathOf("null").c_str(), S_IFCHR | 0666, makedev(1, 3)), 0);
  fs::create_symlink("null", pathOf("nulllink"));
  EXPECT_TRUE(saveFile(pathOf("nulllink"), "report").ok);
  EXPECT_TRUE(S_ISCHR(mode(pathOf("null"))));
  EXPECT_TRUE(S_ISLNK(mode(pathOf("nulllink"))));
}

TEST_F(SafeFile, ReadOnlyFileIsRefusedNotReplaced) {
  write(pathOf("locked.txt"), "keep");
  ::chmod(pathOf("locked.txt").c_str(), 0444);
  if (::geteuid() == 0) {
    ::chown(dir_.c_str(), kNobody, kNobody);
    ::chown(pathOf("locked.txt").c_str(), kNobody, kNobody);
  }
  EXPECT_TRUE(asOrdinaryUser([&] {
    const Outcome r = saveFile(pathOf("locked.txt"), "new");
    const OpenedFile s = openStreamTarget(pathOf("locked.txt"));
    return !r.ok && r.reason == "нет прав доступа" && s.fd < 0 && s.reason == "нет прав доступа";
  }));
  EXPECT_EQ(read(pathOf("locked.txt")), "keep");
  EXPECT_EQ(mode(pathOf("locked.txt")) & 07777, 0444u);
}

TEST_F(SafeFile, RootKeepsOwnerGroupAndModeOfAReplacedFile) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root";
  write(pathOf("theirs.txt"), "old");
  ASSERT_EQ(::chown(pathOf("theirs.txt").c_str(), kNobody, kNobody), 0);
  ASSERT_EQ(::chmod(pathOf("theirs.txt").c_str(), 0604), 0);
  ASSERT_TRUE(saveFile(pathOf("theirs.txt"), "new").ok);
  struct stat st {};
  ASSERT_EQ(::stat(pathOf("theirs.txt").c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, kNobody);
  EXPECT_EQ(st.st_gid, kNobody);
  EXPECT_EQ(st.st_mode & 07777, 0604u);
  EXPECT_EQ(read(pathOf("theirs.txt")), "new");
}

TEST_F(SafeFile, WritableFileInAClosedFolderIsRewrittenInPlace) {
  ::chmod(dir_.c_str(), 0755);  // reachable for the ordinary user
  fs::create_directory(pathOf("closed"));
  write(pathOf("closed/mine.txt"), "old content");
  ::chmod(pathOf("closed/mine.txt").c_str(), 0666);
  ::chmod(pathOf("closed").c_str(), 0555);
  EXPECT_TRUE(asOrdinaryUser([&] { return saveFile(pathOf("closed/mine.txt"), "new").ok; }));
  EXPECT_EQ(read(pathOf("closed/mine.txt")), "new");
  ::chmod(pathOf("closed").c_str(), 0755);
}

TEST_F(SafeFile, StreamTargetsAreRegularFilesOnly) {
  write(pathOf("old.rad"), "old bytes");
  ::chmod(pathOf("old.rad").c_str(), 0640);
  write(pathOf("pointed.rad"), "old");
  fs::create_symlink("pointed.rad", pathOf("link.rad"));
  ASSERT_EQ(::mkfifo(pathOf("fifo").c_str(), 0644), 0);
  fs::create_directory(pathOf("dir"));
  fs::create_symlink("/dev/null", pathOf("devlink"));
  const FileId kept = *idOf(pathOf("old.rad"));

  const struct {
    const char* path;
    const char* reason;  // null: opened
    const char* file;    // the file emptied or created
  } cases[] = {
      {"new.rad", nullptr, "new.rad"},     {"link.rad", nullptr, "pointed.rad"},
      {"fifo", kReasonFifo, nullptr},      {"dir", kReasonDirectory, nullptr},
      {"devlink", kReasonDevice, nullptr}, {"old.rad", kReasonSource, nullptr},
  };
  for (const auto& c : cases) {
    const OpenedFile f = openStreamTarget(pathOf(c.path), std::span(&kept, 1));
    if (!c.reason) {
      ASSERT_GE(f.fd, 0) << c.path << ": " << f.reason;
      EXPECT_EQ(writeAll(f.fd, "abc", 3), 0);
      ::close(f.fd);
      EXPECT_EQ(read(pathOf(c.file)), "abc");
    } else {
      EXPECT_LT(f.fd, 0) << c.path;
      EXPECT_EQ(f.reason, c.reason) << c.path;
    }
  }
  const OpenedFile again = openStreamTarget(pathOf("old.rad"));
  ASSERT_GE(again.fd, 0);
  ::close(again.fd);
  EXPECT_EQ(read(pathOf("old.rad")), "");
  EXPECT_EQ(mode(pathOf("old.rad")) & 07777, 0640u);
  EXPECT_TRUE(S_ISLNK(mode(pathOf("link.rad"))));
}

TEST_F(SafeFile, ReadingTakesRegularFilesOnlyAndNeverBlocks) {
  write(pathOf("a.rad"), "data");
  fs::create_symlink("a.rad", pathOf("link.rad"));
  ASSERT_EQ(::mkfifo(pathOf("fifo.rad").c_str(), 0644), 0);
  fs::create_directory(pathOf("dir.rad"));
  makeSocket(pathOf("sock.rad"));
  const struct {
    std::string path;
    const char* reason;  // null: opened
  } cases[] = {
      {pathOf("a.rad"), nullptr},          {pathOf("link.rad"), nullptr},          {pathOf("fifo.rad"), kReasonFifo},
      {pathOf("dir.rad"), kReasonDirectory}, {pathOf("sock.rad"), kReasonSocket}, {"/dev/zero", kReasonDevice},
      {pathOf("none.rad"), "нет такого файла или папки"},
  };
  for (const auto& c : cases) {
    const OpenedFile f = openForReading(c.path);
    if (c.reason) {
      EXPECT_LT(f.fd, 0) << c.path;
      EXPECT_EQ(f.reason, c.reason) << c.path;
    } else {
      EXPECT_GE(f.fd, 0) << c.path << ": " << f.reason;
      ::close(f.fd);
    }
  }
}

TEST_F(SafeFile, SameTargetSeesThroughLinksAndSpellings) {
  write(pathOf("a.txt"), "");
  fs::create_symlink("a.txt", pathOf("link.txt"));
  EXPECT_TRUE(sameTarget(pathOf("a.txt"), pathOf("link.txt")));
  EXPECT_TRUE(sameTarget(pathOf("new.txt"), dir_ + "/./new.txt"));
  EXPECT_TRUE(sameTarget(pathOf("new.txt"), pathOf("new.txt")));
  EXPECT_FALSE(sameTarget(pathOf("a.txt"), pathOf("new.txt")));
  EXPECT_FALSE(sameTarget(pathOf("new.txt"), pathOf("other.txt")));
}

}  // namespace
}  // namespace rad::files
