// Runs the built orissim as a user would, with what a careless user gives it: folders,
// FIFOs, devices and huge files where files belong, numbers out of range. It must say
// what is wrong in Russian and stop, never hang, grow or serve half set up.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

extern char** environ;

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

std::string readText(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

class Orissim : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/orissim-test-XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
  }
  void TearDown() override { fs::remove_all(dir_); }
  std::string pathOf(const std::string& name) const { return (dir_ / name).string(); }

  struct Run {
    bool serving = false;  // printed its terminal and went on: killed by the test
    int code = -1;         // exit status when it ended by itself
    std::string out, err;
    long maxRssKb = 0;
    int signal = 0;  // the signal it ended by, once serving
  };
  // Runs orissim for at most 10 s; one that prints its terminal is serving and is
  // stopped then (with `stop`), one that neither ends nor serves is hanging (code -1).
  Run run(const std::vector<std::string>& args, int stop = SIGKILL) const {
    const std::string out = pathOf("stdout"), err = pathOf("stderr");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    std::vector<char*> argv{const_cast<char*>(ORISSIM)};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    Run r;
    const int spawned = posix_spawn(&pid, ORISSIM, &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return r;
    int status = 0;
    rusage usage{};
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    bool ended = false;
    while (!(ended = ::wait4(pid, &status, WNOHANG, &usage) == pid) && std::chrono::steady_clock::now() < deadline) {
      if (readText(out).find('\n') != std::string::npos) {
        r.serving = true;
        break;
      }
      std::this_thread::sleep_for(20ms);
    }
    if (!ended) {
      ::kill(pid, r.serving ? stop : SIGKILL);
      ::wait4(pid, &status, 0, &usage);
      r.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    } else if (WIFEXITED(status)) {
      r.code = WEXITSTATUS(status);
    }
    r.maxRssKb = usage.ru_maxrss;
    r.out = readText(out);
    r.err = readText(err);
    return r;
  }

  fs::path dir_;
};

TEST_F(Orissim, FilesThatAreNoFilesAreRefusedInRussian) {
  fs::create_directory(pathOf("dir"));
  ASSERT_EQ(::mkfifo(pathOf("fifo").c_str(), 0644), 0);
  std::ofstream(pathOf("plain.txt")) << "mine";
  const std::string dir = pathOf("dir"), fifo = pathOf("fifo"), plain = pathOf("plain.txt");
  const struct {
    std::vector<std::string> args;
    std::string err;
  } cases[] = {
      {{"--image", dir}, "orissim: невозможно прочитать образ " + dir + ": это папка\n"},
      {{"--image", fifo}, "orissim: невозможно прочитать образ " + fifo + ": это канал (FIFO)\n"},
      {{"--image", "/dev/zero"}, "orissim: невозможно прочитать образ /dev/zero: это устройство\n"},
      {{"--image", pathOf("none.rad")},
       "orissim: невозможно прочитать образ " + pathOf("none.rad") + ": нет такого файла или папки\n"},
      {{"--write-image", dir}, "orissim: невозможно записать образ " + dir + ": это папка\n"},
      {{"--write-image", fifo}, "orissim: невозможно записать образ " + fifo + ": канал (FIFO) никто не читает\n"},
      {{"--log", dir}, "orissim: невозможно открыть журнал " + dir + ": это папка\n"},
      {{"--log", fifo}, "orissim: невозможно открыть журнал " + fifo + ": это канал (FIFO)\n"},
      {{"--link", dir}, "orissim: невозможно создать ссылку " + dir + ": это папка\n"},
      {{"--link", plain}, "orissim: невозможно создать ссылку " + plain + ": там уже есть файл, и это не ссылка\n"},
      {{"--link", pathOf("no/oris")},
       "orissim: невозможно создать ссылку " + pathOf("no/oris") + ": нет такого файла или папки\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    const Run r = run(c.args);
    EXPECT_FALSE(r.serving) << r.out;
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.err, c.err);
  }
  EXPECT_TRUE(fs::is_directory(dir) && fs::is_fifo(fifo));
  EXPECT_EQ(readText(plain), "mine");
}

TEST_F(Orissim, NumbersOutOfRangeAndUnknownOptionsAreWrongUsage) {
  const struct {
    std::vector<std::string> args;
    std::string firstLine;
  } cases[] = {
      {{"--delay", "-1"}, "orissim: --delay: нужно целое число от 0 до 3600000, а не «-1»"},
      {{"--split", "-5"}, "orissim: --split: нужно целое число от 1 до 65536, а не «-5»"},
      {{"--split", "0"}, "orissim: --split: нужно целое число от 1 до 65536, а не «0»"},
      {{"--truncate", "-1"}, "orissim: --truncate: нужно целое число от 0 до 65536, а не «-1»"},
      {{"--junk", "-3"}, "orissim: --junk: нужно целое число от 1 до 1000, а не «-3»"},
      {{"--junk", "100000000000"}, "orissim: --junk: нужно целое число от 1 до 1000, а не «100000000000»"},
      {{"--split-gap", "-1"}, "orissim: --split-gap: нужно целое число от 0 до 60000, а не «-1»"},
      {{"--delay", "5x"}, "orissim: --delay: нужно целое число от 0 до 3600000, а не «5x»"},
      {{"--clock-offset", "99999999999999999999"},
       "orissim: --clock-offset: нужно целое число от -3153600000 до 3153600000, а не «99999999999999999999»"},
      {{"--delay"}, "orissim: после --delay нужно значение"},
      {{"--verbose\x1b[2J"}, "orissim: неизвестный параметр --verbose?[2J"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    const Run r = run(c.args);
    EXPECT_EQ(r.code, 2);
    EXPECT_EQ(r.err.substr(0, r.err.find('\n')), c.firstLine);
    EXPECT_NE(r.err.find("Использование: orissim"), std::string::npos);
  }
}

// An image is at most 8195 bytes: a huge sparse file is read no further, and what is
// written back is that one memory.
TEST_F(Orissim, ImageIsReadNoFurtherThanTheMemory) {
  const std::string huge = pathOf("huge.rad"), out = pathOf("out.rad");
  {
    std::ofstream f(huge, std::ios::binary);
    f << "\x90\x01";  // instrument 400
  }
  fs::resize_file(huge, 1ull << 30);  // 1 GiB of holes
  const Run r = run({"--image", huge, "--write-image", out});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_LT(r.maxRssKb, 64 * 1024);
  const std::string image = readText(out);
  ASSERT_EQ(image.size(), 8195u);
  EXPECT_EQ(image.substr(0, 2), "\x90\x01");
  EXPECT_EQ(image.find_first_not_of('\0', 2), std::string::npos);
}

// A link left from an earlier run is replaced and the simulator serves behind it; a
// log given as a link is added to.
TEST_F(Orissim, StaleLinkIsReplacedAndTheSimulatorServes) {
  fs::create_symlink("/dev/pts/nonexistent", pathOf("oris"));
  std::ofstream(pathOf("commands.log")) << "earlier\n";
  fs::create_symlink("commands.log", pathOf("log"));
  const Run r = run({"--link", pathOf("oris"), "--log", pathOf("log")});
  ASSERT_TRUE(r.serving) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(fs::read_symlink(pathOf("oris")).string() + "\n", r.out);
  EXPECT_EQ(readText(pathOf("commands.log")), "earlier\n");
  EXPECT_TRUE(fs::is_symlink(pathOf("log")));
}

// A link does not outlive the simulator: every ending but SIGKILL removes it, so a
// later process on that terminal is not taken for busy.
TEST_F(Orissim, TheLinkGoesWithTheSimulator) {
  for (const int sig : {SIGTERM, SIGINT, SIGHUP}) {
    SCOPED_TRACE(strsignal(sig));
    const Run r = run({"--link", pathOf("oris")}, sig);
    ASSERT_TRUE(r.serving) << r.err;
    EXPECT_EQ(r.signal, sig);
    EXPECT_FALSE(fs::is_symlink(pathOf("oris")));
  }
}

}  // namespace
