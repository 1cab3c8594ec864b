/*
 * Saves, replaces, appends to and opens real files, links, FIFOs, sockets, devices and
 * descriptors, then checks both the reason returned and what is left on disk. A test builds its
 * scene in the fixture's temporary folder, runs the call and looks at content, file type, mode or
 * the number of entries, which gives away a forgotten temporary. Checks of permissions run through
 * asOrdinaryUser, because root passes over mode bits; their callbacks return one bool that is
 * checked outside. Where only the end of a test needs root, the skip stands after the parts that
 * any user can run.
 */
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <thread>

#include "files/read_file.h"
#include "files/safe_file.h"
#include "files/texts/file_texts.h"
#include "tests/support/as_user.h"
#include "tests/support/temp_dir.h"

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
    // Stream iterators over the buffer take the bytes as they are, white space included. A file
    // that cannot be opened reads as an empty string, so an empty result alone does not prove that
    // the file exists.
    return {std::istreambuf_iterator<char>(in), {}};
  }
  static void write(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
  }
  static mode_t mode(const std::string& path) {
    struct stat st {};
    // lstat does not follow a link, so a symlink is reported as one and a link replaced by a file
    // shows. On failure the zeroed structure gives mode 0, which matches no file type.
    EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
    return st.st_mode;
  }
  // Binds a socket at `path`; the descriptor stays open until TearDown's removal.
  void makeSocket(const std::string& path) {
    const int s = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    // sun_path is a short fixed array: snprintf cuts a longer path and still ends it with a null
    // byte.
    std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", path.c_str());
    // bind is what creates the socket's name in the folder. A fatal assertion here leaves only
    // this helper, not the test that called it.
    ASSERT_EQ(::bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ::close(s);
  }
  // Only files of our own in the folder: no temporary left behind.
  std::size_t entries() const { return static_cast<std::size_t>(std::distance(fs::directory_iterator(dir_), {})); }

  rad::test::TempDir tmp_;
  std::string dir_;
};

// Saving creates a missing file, replaces an old one and follows links to the file they name,
// leaving the links in place.
TEST_F(SafeFile, RegularTargetsAndLinks) {
  write(pathOf("old.txt"), "old");
  ::chmod(pathOf("old.txt").c_str(), 0640);
  write(pathOf("pointed.txt"), "before");
  fs::create_symlink("pointed.txt", pathOf("link.txt"));
  // The way through sub/.. resolves only once sub exists, so the folder has to be made before the
  // save; the file then appears as made.txt beside the link.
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
    // The content carries the name used, so a leftover cannot pass: pointed.txt holds "data of
    // link.txt" after one case and must hold "data of chain.txt" after the next.
    const Saved r = saveFile(pathOf(c.path), std::string("data of ") + c.path);
    ASSERT_TRUE(r.ok()) << c.path << ": " << reasonOf(r);
    EXPECT_EQ(read(pathOf(c.written)), std::string("data of ") + c.path);
    if (c.link) {
      EXPECT_TRUE(S_ISLNK(mode(pathOf(c.link)))) << c.link;
    }
  }
  EXPECT_EQ(mode(pathOf("old.txt")) & 07777, 0640u);
  // The mask can be read only by setting it, so the second call puts it back at once. With a mask
  // of 022 the new file must have 0644.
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
  // The protected file is known by its identity rather than its name, which is why sourcelink is
  // refused with the same reason as source.rad itself.
  const FileId source = *idOf(pathOf("source.rad"));

  const struct {
    const char* path;
    const char* reason;
  } cases[] = {
      {"dir", kReasonDirectory},
      {"dirlink", kReasonDirectory},
      {"sock", kReasonSocket},
      {"source.rad", kReasonSource},
      {"sourcelink", kReasonSource},
      {"fifo", kReasonNoReader},
      {"missing/x.txt", "нет такого файла или папки"},
  };
  // The FIFO has no reader, so an open for writing that waited for one would never return.
  for (const auto& c : cases) {
    const Saved r = saveFile(pathOf(c.path), "report", std::span(&source, 1));
    EXPECT_FALSE(r.ok()) << c.path;
    EXPECT_EQ(reasonOf(r), c.reason) << c.path;
  }
  EXPECT_EQ(read(pathOf("source.rad")), "measurements");
  EXPECT_TRUE(S_ISFIFO(mode(pathOf("fifo"))));
  EXPECT_TRUE(S_ISSOCK(mode(pathOf("sock"))));
  // The six are dir, dirlink, sock, source.rad, sourcelink and fifo: a refusal leaves no temporary
  // and does not create the folder "missing".
  EXPECT_EQ(entries(), 6u);
}

TEST_F(SafeFile, FifoWithReaderAndDevicesAreWrittenDirectly) {
  ASSERT_EQ(::mkfifo(pathOf("fifo").c_str(), 0644), 0);
  // With O_NONBLOCK the read end opens at once without a writer, and its presence is what lets the
  // save below succeed.
  const int reader = ::open(pathOf("fifo").c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  ASSERT_TRUE(saveFile(pathOf("fifo"), "through the pipe").ok());
  char buf[64] = {};
  // The text is 16 bytes long and waits in the pipe's buffer, so one thread can save first and
  // read afterwards. The zeroed rest of buf ends the string for the next check.
  EXPECT_EQ(::read(reader, buf, sizeof buf), 16);
  EXPECT_STREQ(buf, "through the pipe");
  ::close(reader);
  EXPECT_TRUE(S_ISFIFO(mode(pathOf("fifo"))));

  // A reader that has left: EPIPE as a reason, and the test process lives on.
  const int lateReader = ::open(pathOf("fifo").c_str(), O_RDONLY | O_NONBLOCK);
  // The write end must be opened while the late reader is still there: without any reader a
  // non-blocking open for writing fails with ENXIO.
  const int writer = ::open(pathOf("fifo").c_str(), O_WRONLY | O_NONBLOCK);
  ::close(lateReader);
  // Writing to a pipe without readers raises SIGPIPE, which by default ends the process, so
  // writeAll has to keep the signal from doing so and return the error.
  EXPECT_EQ(writeAll(writer, "x", 1), EPIPE);
  ::close(writer);

  // /dev/full fails each write with ENOSPC, which tests a write error after a successful open.
  const Saved full = saveFile("/dev/full", "x");
  EXPECT_FALSE(full.ok());
  EXPECT_EQ(reasonOf(full), "нет места на диске");
  EXPECT_TRUE(saveFile("/dev/null", "x").ok());

  if (::geteuid() != 0) GTEST_SKIP() << "making a device node needs root";
  // A node of the test's own in the temporary folder: if the save replaced it with a regular file,
  // the S_ISCHR check would show it.
  ASSERT_EQ(::mknod(pathOf("null").c_str(), S_IFCHR | 0666, makedev(1, 3)), 0);
  fs::create_symlink("null", pathOf("nulllink"));
  EXPECT_TRUE(saveFile(pathOf("nulllink"), "report").ok());
  EXPECT_TRUE(S_ISCHR(mode(pathOf("null"))));
  EXPECT_TRUE(S_ISLNK(mode(pathOf("nulllink"))));
}

// A file a collector reads by its name: a link planted at the name is replaced, never
// followed over what it names; kinds other than a file or a link and a file closed to
// the user are refused, and a folder closed to the user is never written in place.
TEST_F(SafeFile, ReplacedFilesNeverGoThroughALink) {
  write(pathOf("elsewhere"), "not ours");
  fs::create_symlink("elsewhere", pathOf("planted.prom"));
  fs::create_symlink("nowhere", pathOf("dangling.prom"));
  write(pathOf("old.prom"), "old");
  ::chmod(pathOf("old.prom").c_str(), 0640);
  // Four starting points, a link to a file, a link to nothing, an old file and no file, must all
  // end as a regular file under the given name.
  for (const char* name : {"planted.prom", "dangling.prom", "old.prom", "new.prom"}) {
    ASSERT_TRUE(replaceFile(pathOf(name), std::string("metrics of ") + name).ok()) << name;
    EXPECT_EQ(read(pathOf(name)), std::string("metrics of ") + name);
    EXPECT_TRUE(S_ISREG(mode(pathOf(name)))) << name;
  }
  EXPECT_EQ(read(pathOf("elsewhere")), "not ours");
  // Writing through dangling.prom would have created this file.
  EXPECT_FALSE(fs::exists(pathOf("nowhere")));
  EXPECT_EQ(mode(pathOf("old.prom")) & 07777, 0640u);

  fs::create_directory(pathOf("dir"));
  ASSERT_EQ(::mkfifo(pathOf("fifo").c_str(), 0644), 0);
  // replaceFile refuses a FIFO for being one, while saveFile writes to it when it has a reader.
  for (const auto& [name, reason] : {std::pair{"dir", kReasonDirectory}, {"fifo", kReasonFifo}}) {
    const Saved r = replaceFile(pathOf(name), "x");
    EXPECT_FALSE(r.ok()) << name;
    EXPECT_EQ(reasonOf(r), reason) << name;
  }
  // The seven are elsewhere, the four .prom names, dir and fifo.
  EXPECT_EQ(entries(), 7u);  // no temporary left

  ::chmod(dir_.c_str(), 0755);
  fs::create_directory(pathOf("closed"));
  // The file itself will be writable and only its folder closed. saveFile rewrites such a file in
  // place, but replaceFile must refuse, since a collector could otherwise read it half written.
  write(pathOf("closed/open.prom"), "keep");
  ::chmod(pathOf("closed/open.prom").c_str(), 0666);
  write(pathOf("locked.prom"), "keep");
  ::chmod(pathOf("locked.prom").c_str(), 0444);
  ::chmod(pathOf("closed").c_str(), 0555);
  if (::geteuid() == 0) ::chown(pathOf("locked.prom").c_str(), kNobody, kNobody);
  EXPECT_TRUE(asOrdinaryUser([&] {
    return reasonOf(replaceFile(pathOf("closed/open.prom"), "new")) == "нет прав доступа" &&
           reasonOf(replaceFile(pathOf("locked.prom"), "new")) == "нет прав доступа";
  }));
  EXPECT_EQ(read(pathOf("closed/open.prom")), "keep");
  EXPECT_EQ(read(pathOf("locked.prom")), "keep");
  ::chmod(pathOf("closed").c_str(), 0755);
}

TEST_F(SafeFile, ReadOnlyFileIsRefusedNotReplaced) {
  write(pathOf("locked.txt"), "keep");
  ::chmod(pathOf("locked.txt").c_str(), 0444);
  // The folder is handed over together with the file, so that its owner may create and rename
  // there. The refusal then has to come from the file's own mode, 0444, which a rename over it
  // would not consult.
  if (::geteuid() == 0) {
    ::chown(dir_.c_str(), kNobody, kNobody);
    ::chown(pathOf("locked.txt").c_str(), kNobody, kNobody);
  }
  EXPECT_TRUE(asOrdinaryUser([&] {
    const Saved r = saveFile(pathOf("locked.txt"), "new");
    const OpenedFile s = openStreamTarget(pathOf("locked.txt"));
    return !r.ok() && reasonOf(r) == "нет прав доступа" && s.value_or(-1) < 0 && reasonOf(s) == "нет прав доступа";
  }));
  EXPECT_EQ(read(pathOf("locked.txt")), "keep");
  EXPECT_EQ(mode(pathOf("locked.txt")) & 07777, 0444u);
}

TEST_F(SafeFile, RootKeepsOwnerGroupAndModeOfAReplacedFile) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root";
  write(pathOf("theirs.txt"), "old");
  ASSERT_EQ(::chown(pathOf("theirs.txt").c_str(), kNobody, kNobody), 0);
  // 0604 differs from the 0644 that a new file gets under the common mask of 022, so a mode that
  // was not carried over would show.
  ASSERT_EQ(::chmod(pathOf("theirs.txt").c_str(), 0604), 0);
  ASSERT_TRUE(saveFile(pathOf("theirs.txt"), "new").ok());
  struct stat st {};
  ASSERT_EQ(::stat(pathOf("theirs.txt").c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, kNobody);
  EXPECT_EQ(st.st_gid, kNobody);
  EXPECT_EQ(st.st_mode & 07777, 0604u);
  EXPECT_EQ(read(pathOf("theirs.txt")), "new");
}

// A folder of mode 0555 allows neither a temporary nor a rename in it, so the save can succeed
// only by writing into the existing file.
TEST_F(SafeFile, WritableFileInAClosedFolderIsRewrittenInPlace) {
  ::chmod(dir_.c_str(), 0755);  // reachable for the ordinary user
  fs::create_directory(pathOf("closed"));
  write(pathOf("closed/mine.txt"), "old content");
  ::chmod(pathOf("closed/mine.txt").c_str(), 0666);
  ::chmod(pathOf("closed").c_str(), 0555);
  EXPECT_TRUE(asOrdinaryUser([&] { return saveFile(pathOf("closed/mine.txt"), "new").ok(); }));
  // The new text is shorter than the old on purpose: without cutting the file, "new" over "old
  // content" would leave "new content".
  EXPECT_EQ(read(pathOf("closed/mine.txt")), "new");
  ::chmod(pathOf("closed").c_str(), 0755);
}

// A file rewritten in place that the new content does not fit keeps its old content
// whole: on a full file system (a small tmpfs, where the tests may mount one) and
// under a file-size limit, which fails the same write on any machine.
TEST_F(SafeFile, InPlaceRewriteThatDoesNotFitKeepsTheOldFile) {
  ::chmod(dir_.c_str(), 0755);  // reachable for the ordinary user
  // Against the limit of 16384 bytes, 8772 and 12000 fit and 40000 does not.
  const std::string oldReport(8772, 'o'), grown(12000, 'g'), tooBig(40000, 'n');
  // Makes the file while the folder is still open and closes the folder last; the other way round
  // an ordinary user could not create the report.
  auto prepare = [&](const std::string& folder) {
    fs::create_directory(folder + "/closed");
    write(folder + "/closed/report.txt", oldReport);
    ::chmod((folder + "/closed/report.txt").c_str(), 0666);
    ::chmod((folder + "/closed").c_str(), 0555);
    return folder + "/closed/report.txt";
  };

  // Under a size limit of 16 KiB: growing within it works, beyond it fails.
  const std::string limited = prepare(dir_);
  EXPECT_TRUE(asOrdinaryUser([&] {
    // A write past this limit raises SIGXFSZ, which by default ends the process; the save has to
    // come back with a reason instead.
    const rlimit limit{16384, 16384};
    if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) return false;
    const Saved fits = saveFile(limited, grown);
    if (!fits.ok() || read(limited) != grown) return false;
    // Puts the old report back after the successful growth, so that the failing save starts from
    // the content compared below.
    write(limited, oldReport);
    const Saved r = saveFile(limited, tooBig);
    return !r.ok() && reasonOf(r) == "файл слишком велик";
  }));
  EXPECT_EQ(read(limited), oldReport);

  if (::geteuid() != 0) GTEST_SKIP() << "mounting a small file system needs root";
  const std::string mountPoint = pathOf("small");
  fs::create_directory(mountPoint);
  // Even root may be denied a mount, as in a container, so a failure here skips the rest instead
  // of failing the test.
  if (::mount("tmpfs", mountPoint.c_str(), "tmpfs", 0, "size=64k,mode=0755") != 0)
    GTEST_SKIP() << "no tmpfs here: " << std::strerror(errno);
  // Unmounts on each way out of the test, a fatal assertion included, and before the fixture's
  // folder goes. MNT_DETACH lets go of the mount even while something in it is in use.
  struct Unmount {
    std::string path;
    ~Unmount() { ::umount2(path.c_str(), MNT_DETACH); }
  } unmount{mountPoint};
  // The report must be in place before the filler takes the remaining space. In pages of 4096
  // bytes it holds three, while the 40000 bytes tried below need ten.
  const std::string onFull = prepare(mountPoint);
  {  // fill what is left
    std::ofstream filler(mountPoint + "/filler", std::ios::binary);
    const std::string block(4096, 'f');
    // flush sends each block to the file system at once, so the loop ends at the first block that
    // finds no room rather than leaving the error in the stream's buffer.
    while (filler.write(block.data(), block.size()) && filler.flush()) {
    }
  }
  EXPECT_TRUE(asOrdinaryUser([&] {
    const Saved r = saveFile(onFull, tooBig);
    return !r.ok() && reasonOf(r) == "нет места на диске";
  }));
  EXPECT_EQ(read(onFull), oldReport);
  EXPECT_TRUE(asOrdinaryUser([&] { return saveFile(onFull, "short").ok(); }));  // what fits still goes in
  EXPECT_EQ(read(onFull), "short");
  ::chmod((mountPoint + "/closed").c_str(), 0755);
}

// /dev/stdout and its kin name a descriptor of this process: written to it, whatever
// it is (a pipe, a socket, a file opened for appending), never looked up by the text of
// the link ("pipe:[123]") nor replaced.
TEST_F(SafeFile, OwnDescriptorNamesAreWrittenWhereTheyStand) {
  int pipeEnds[2], sockets[2];
  ASSERT_EQ(::pipe(pipeEnds), 0);
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, sockets), 0);
  write(pathOf("log.txt"), "before\n");
  const int appended = ::open(pathOf("log.txt").c_str(), O_WRONLY | O_APPEND);
  // An open descriptor of an unrelated file, for which reachesDescriptor must say no.
  const int other = ::open(pathOf("other.txt").c_str(), O_WRONLY | O_CREAT, 0644);
  ASSERT_GE(appended, 0);
  // The length of "before\n", so the first tail starts just behind it.
  std::size_t logSeen = 7;
  // Returns only what was added since the last call. If a save had emptied the log and written
  // less than logSeen bytes, substr would throw and fail the test.
  auto logTail = [&] {
    const std::string all = read(pathOf("log.txt"));
    const std::string tail = all.substr(logSeen);
    logSeen = all.size();
    return tail;
  };
  // Read ends that never block: a save that went elsewhere leaves them empty.
  for (const int fd : {pipeEnds[0], sockets[1]}) ::fcntl(fd, F_SETFL, O_NONBLOCK);
  auto drain = [](int fd) {
    char buf[256] = {};
    // An empty non-blocking end gives -1, which becomes an empty string and fails the comparison
    // instead of hanging.
    const ssize_t n = ::read(fd, buf, sizeof buf);
    return std::string(buf, n > 0 ? std::size_t(n) : 0);
  };
  // std::function gives the different lambdas one type. logTail is copied into it but holds
  // logSeen by reference, so the position carries on between calls.
  for (const auto& [fd, readBack] :
       {std::pair<int, std::function<std::string()>>{pipeEnds[1], [&] { return drain(pipeEnds[0]); }},
        {sockets[0], [&] { return drain(sockets[1]); }},
        {appended, logTail}}) {
    const std::string n = std::to_string(fd);
    fs::remove(pathOf("link"));
    fs::create_symlink("/proc/self/fd/" + n, pathOf("link"));
    // Each descriptor is reached in three ways: by /dev/fd, by /proc/self/fd and through a symlink
    // to the latter. The text saved names the way, and it is read back before the next save.
    for (const std::string& name : {"/dev/fd/" + n, "/proc/self/fd/" + n, pathOf("link")}) {
      const Saved r = saveFile(name, "to " + name);
      EXPECT_TRUE(r.ok()) << name << ": " << reasonOf(r);
      EXPECT_EQ(readBack(), "to " + name);
      EXPECT_TRUE(reachesDescriptor(name, fd)) << name;
      EXPECT_FALSE(reachesDescriptor(name, other)) << name;
    }
    EXPECT_TRUE(sameTarget("/dev/fd/" + n, pathOf("link")));
  }
  EXPECT_EQ(read(pathOf("log.txt")).substr(0, 7), "before\n");  // added to, not replaced
  EXPECT_TRUE(reachesDescriptor(pathOf("log.txt"), appended));  // the same file by its own name

  // The file being read stays protected behind its descriptor.
  write(pathOf("source.rad"), "measurements");
  const int source = ::open(pathOf("source.rad").c_str(), O_WRONLY | O_APPEND);
  // Here the identity comes from the open descriptor, not from a path, and must still match when
  // the target is named by its number.
  const FileId protect = *idOf(source);
  const Saved r = saveFile("/dev/fd/" + std::to_string(source), "report", std::span(&protect, 1));
  EXPECT_FALSE(r.ok());
  EXPECT_EQ(reasonOf(r), kReasonSource);
  EXPECT_EQ(read(pathOf("source.rad")), "measurements");
  for (const int fd : {pipeEnds[0], pipeEnds[1], sockets[0], sockets[1], appended, other, source}) ::close(fd);
}

TEST_F(SafeFile, AppendingKeepsTheFileAndTakesRegularFilesOnly) {
  write(pathOf("log.txt"), "one\n");
  fs::create_symlink("log.txt", pathOf("link.txt"));
  ASSERT_EQ(::mkfifo(pathOf("fifo").c_str(), 0644), 0);
  fs::create_directory(pathOf("dir"));
  for (const std::string name : {"link.txt", "new.txt"}) {
    const OpenedFile f = openForAppending(pathOf(name));
    ASSERT_GE(f.value_or(-1), 0) << name << ": " << reasonOf(f);
    EXPECT_EQ(writeAll(*f, "two\n", 4), 0);
    ::close(*f);
  }
  // Appending through link.txt adds to the file it points at and keeps the first line.
  EXPECT_EQ(read(pathOf("log.txt")), "one\ntwo\n");
  EXPECT_EQ(read(pathOf("new.txt")), "two\n");
  for (const auto& [name, reason] :
       {std::pair{"fifo", kReasonFifo}, {"dir", kReasonDirectory}, {"no/log.txt", "нет такого файла или папки"}}) {
    const OpenedFile f = openForAppending(pathOf(name));
    EXPECT_LT(f.value_or(-1), 0) << name;
    EXPECT_EQ(reasonOf(f), reason) << name;
  }
  // A device is refused for appending, although saveFile writes to /dev/null.
  EXPECT_LT(openForAppending("/dev/null").value_or(-1), 0);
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
      {"new.rad", nullptr, "new.rad"},    {"link.rad", nullptr, "pointed.rad"}, {"fifo", kReasonFifo, nullptr},
      {"dir", kReasonDirectory, nullptr}, {"devlink", kReasonDevice, nullptr},  {"old.rad", kReasonSource, nullptr},
  };
  for (const auto& c : cases) {
    // The same protected identity goes with each case, but only old.rad matches it.
    const OpenedFile f = openStreamTarget(pathOf(c.path), std::span(&kept, 1));
    if (!c.reason) {
      ASSERT_GE(f.value_or(-1), 0) << c.path << ": " << reasonOf(f);
      EXPECT_EQ(writeAll(*f, "abc", 3), 0);
      ::close(*f);
      EXPECT_EQ(read(pathOf(c.file)), "abc");
    } else {
      EXPECT_LT(f.value_or(-1), 0) << c.path;
      EXPECT_EQ(reasonOf(f), c.reason) << c.path;
    }
  }
  // Without the protected identity the same file opens, and opening alone empties it: nothing is
  // written before the check for an empty file. Its mode of 0640 stays.
  const OpenedFile again = openStreamTarget(pathOf("old.rad"));
  ASSERT_GE(again.value_or(-1), 0);
  ::close(*again);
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
      {pathOf("a.rad"), nullptr},
      {pathOf("link.rad"), nullptr},
      {pathOf("fifo.rad"), kReasonFifo},
      {pathOf("dir.rad"), kReasonDirectory},
      {pathOf("sock.rad"), kReasonSocket},
      {"/dev/zero", kReasonDevice},
      {pathOf("none.rad"), "нет такого файла или папки"},
  };
  for (const auto& c : cases) {
    // The FIFO has no writer, so this open must not wait for one.
    const OpenedFile f = openForReading(c.path);
    if (c.reason) {
      EXPECT_LT(f.value_or(-1), 0) << c.path;
      EXPECT_EQ(reasonOf(f), c.reason) << c.path;
    } else {
      EXPECT_GE(f.value_or(-1), 0) << c.path << ": " << reasonOf(f);
      ::close(*f);
    }
  }
}

TEST_F(SafeFile, SameTargetSeesThroughLinksAndSpellings) {
  write(pathOf("a.txt"), "");
  fs::create_symlink("a.txt", pathOf("link.txt"));
  EXPECT_TRUE(sameTarget(pathOf("a.txt"), pathOf("link.txt")));
  // new.txt does not exist, so there is no file identity to compare and the two spellings must be
  // matched as paths.
  EXPECT_TRUE(sameTarget(pathOf("new.txt"), dir_ + "/./new.txt"));
  EXPECT_TRUE(sameTarget(pathOf("new.txt"), pathOf("new.txt")));
  EXPECT_FALSE(sameTarget(pathOf("a.txt"), pathOf("new.txt")));
  // Two missing names in one folder are still different targets: sharing the folder is not enough.
  EXPECT_FALSE(sameTarget(pathOf("new.txt"), pathOf("other.txt")));
}

}  // namespace
}  // namespace rad::files
