// radplot and radcomm with no display to open a window on: a Russian message and
// their documented status, never Qt's abort with its English text; with one but no
// XDG_RUNTIME_DIR, nothing of Qt's on standard error.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/temp_dir.h"
#include "translations/display_guard.h"

namespace {

struct Ended {
  int status = -1;  // the raw wait status; -1 when it had to be stopped
  std::string err;
};

// Runs `argv` with exactly `env`, standard output and error to one file; stopped
// after 20 s (a window that did open).
Ended runWith(std::vector<std::string> argv, std::vector<std::string> env) {
  char errPath[] = "/tmp/rad-no-display-XXXXXX";
  const int fd = ::mkstemp(errPath);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fd, 1);
  posix_spawn_file_actions_adddup2(&actions, fd, 2);
  auto pointers = [](std::vector<std::string>& v) {
    std::vector<char*> p;
    for (std::string& s : v) p.push_back(s.data());
    p.push_back(nullptr);
    return p;
  };
  std::vector<char*> args = pointers(argv), vars = pointers(env);
  pid_t pid = 0;
  Ended e;
  const int spawned = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), vars.data());
  posix_spawn_file_actions_destroy(&actions);
  ::close(fd);
  if (spawned == 0) {
    int status = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (::waitpid(pid, &status, WNOHANG) == 0) {
      if (std::chrono::steady_clock::now() > deadline) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &status, 0);
        status = -1;
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    e.status = status;
  }
  std::ifstream in(errPath, std::ios::binary);
  e.err.assign(std::istreambuf_iterator<char>(in), {});
  ::unlink(errPath);
  return e;
}

TEST(NoDisplay, WindowProgramsSayItInRussianAndExitWithTheirStatus) {
  const std::string sample = std::string(RAD_SAMPLES_DIR) + "/one-series.rad";
  const std::string runtime = "XDG_RUNTIME_DIR=/tmp";
  const struct {
    std::vector<std::string> env;
    const char* why;
  } displays[] = {
      {{}, "нет графического дисплея (не заданы DISPLAY и WAYLAND_DISPLAY)"},
      {{"DISPLAY=", "WAYLAND_DISPLAY="}, "нет графического дисплея (не заданы DISPLAY и WAYLAND_DISPLAY)"},
      // A display named but not there, and a platform Qt does not have.
      {{"DISPLAY=:7391", runtime}, "графический дисплей недоступен"},
      {{"QT_QPA_PLATFORM=xcb", "DISPLAY=:7391", runtime}, "графический дисплей недоступен"},
      {{"QT_QPA_PLATFORM=no-such-platform", runtime}, "графический дисплей недоступен"},
  };
  for (const auto& [program, argv] : {std::pair{"radplot", std::vector<std::string>{RADPLOT_BIN}},
                                      {"radplot", {RADPLOT_BIN, sample}},
                                      {"radcomm", {RADCOMM_BIN}}}) {
    for (const auto& d : displays) {
      SCOPED_TRACE(::testing::PrintToString(argv) + " " + ::testing::PrintToString(d.env));
      const Ended e = runWith(argv, d.env);
      ASSERT_TRUE(WIFEXITED(e.status)) << "status " << e.status << ": " << e.err;
      EXPECT_EQ(WEXITSTATUS(e.status), rad::translations::kExitNoDisplay);
      EXPECT_EQ(e.err, std::string(program) + ": " + d.why + ": окно открыть нельзя.\n");
    }
  }
}

// As su, ssh or cron start them: no login session, so no XDG_RUNTIME_DIR. Qt then
// uses a folder of its own under TMPDIR; its note about that is not the user's business.
TEST(NoDisplay, WindowProgramsStartWithoutARuntimeFolderSayingNothing) {
  rad::test::TempDir home;
  ASSERT_FALSE(home.path.empty());
  const std::string h = home.path.string();
  const std::vector<std::string> env = {
      "QT_QPA_PLATFORM=offscreen",    "RAD_QUIT_AFTER_SHOW=1", "HOME=" + h,   "XDG_CONFIG_HOME=" + h + "/config",
      "XDG_DATA_HOME=" + h + "/data", "TMPDIR=" + h,           "LANG=C.UTF-8"};
  const std::string sample = std::string(RAD_SAMPLES_DIR) + "/one-series.rad";
  for (const std::vector<std::string>& argv :
       {std::vector<std::string>{RADPLOT_BIN, sample}, std::vector<std::string>{RADCOMM_BIN}}) {
    SCOPED_TRACE(argv.front());
    const Ended e = runWith(argv, env);
    ASSERT_TRUE(WIFEXITED(e.status)) << "status " << e.status << ": " << e.err;
    EXPECT_EQ(WEXITSTATUS(e.status), 0);
    EXPECT_EQ(e.err, "");
  }
  // Only that note: a runtime folder others may enter is still told.
  const std::string open = h + "/open";
  ASSERT_EQ(::mkdir(open.c_str(), 0755), 0);
  ASSERT_EQ(::chmod(open.c_str(), 0755), 0);  // whatever the umask
  std::vector<std::string> openEnv = env;
  openEnv.push_back("XDG_RUNTIME_DIR=" + open);
  const Ended e = runWith({RADCOMM_BIN}, openEnv);
  EXPECT_NE(e.err.find("wrong permissions on runtime directory"), std::string::npos) << e.err;
}

}  // namespace
