// Every program refuses an option it does not know at once, before any window, port
// or file: its own wrong-usage status, the reason in Russian on standard error naming
// the option, nothing on standard output. No display is there, so radcomm may not get
// as far as its window (it would end with status 3).
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <regex>
#include <set>
#include <sstream>
#include <thread>

#include "tests/support/temp_dir.h"

namespace {

struct Ran {
  bool exited = false;
  int status = -1;
  std::string out, err;
};

std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// Runs `program args` with stdin from /dev/null and an environment of its own (no
// display, settings and data in `home`); killed if it has not ended within a minute.
Ran run(const char* program, std::vector<std::string> args, const std::string& home) {
  const std::string out = home + "/out", err = home + "/err";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  args.insert(args.begin(), program);
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<std::string> env = {"HOME=" + home,
                                  "XDG_CONFIG_HOME=" + home + "/config",
                                  "XDG_CONFIG_DIRS=" + home + "/system",
                                  "XDG_DATA_HOME=" + home + "/data",
                                  "XDG_RUNTIME_DIR=" + home,
                                  "LANG=C.UTF-8"};
  std::vector<char*> envp;
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  pid_t pid = 0;
  Ran r;
  const int spawned = posix_spawn(&pid, program, &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return r;
  int wstatus = 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
  while (::waitpid(pid, &wstatus, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &wstatus, 0);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  r.exited = WIFEXITED(wstatus);
  r.status = r.exited ? WEXITSTATUS(wstatus) : -1;
  r.out = slurp(out);
  r.err = slurp(err);
  return r;
}

const struct Program {
  const char* name;
  const char* path;
  int wrongUsage;  // as its manual page documents
} kPrograms[] = {
    {"radplot", RADPLOT, 2},     {"radcomm", RADCOMM, 2},       {"radlink", RADLINK, 1},
    {"radreport", RADREPORT, 2}, {"radarchive", RADARCHIVE, 1}, {"radcomm-passwd", RADCOMM_PASSWD, 2},
    {"orissim", ORISSIM, 2},     {"radgen", RADGEN, 2},
};

// The "--name" words of `text`, "--" alone left out.
std::set<std::string> optionNames(const std::string& text) {
  std::set<std::string> names;
  const std::regex option("(^|[^-\\w])(--[a-z0-9][a-z0-9-]*)");
  for (auto it = std::sregex_iterator(text.begin(), text.end(), option); it != std::sregex_iterator(); ++it)
    names.insert((*it)[2]);
  return names;
}

TEST(CommandLines, EveryProgramsUsageNamesEveryOptionItLists) {
  rad::test::TempDir home;
  ASSERT_FALSE(home.path.empty());
  for (const Program& p : kPrograms) {
    SCOPED_TRACE(p.name);
    const Ran r = run(p.path, {"--help"}, home.path.string());
    ASSERT_TRUE(r.exited && r.status == 0) << r.err;
    // The usage: its first line and the indented ones after it; the options: the
    // lines under «Параметры:» up to the first blank one.
    std::istringstream in(r.out);
    std::string line, usage, listed;
    std::getline(in, usage);
    while (std::getline(in, line) && line.starts_with(' ')) usage += "\n" + line;
    while (std::getline(in, line) && line != "Параметры:") {
    }
    while (std::getline(in, line) && !line.empty())
      if (line.starts_with("  -")) listed += line.substr(0, line.find("  ", 2)) + "\n";
    std::set<std::string> options = optionNames(listed);
    ASSERT_TRUE(options.count("--help") && options.count("--version")) << r.out;
    options.erase("--help");
    options.erase("--version");
    std::set<std::string> named = optionNames(usage);
    named.erase("--help");
    named.erase("--version");
    EXPECT_EQ(named, options) << usage;
  }
}

TEST(CommandLines, EveryProgramRefusesAnUnknownOptionWithItsWrongUsageStatus) {
  const auto& programs = kPrograms;
  rad::test::TempDir home;
  ASSERT_FALSE(home.path.empty());
  for (const auto& p : programs) {
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--no-such-option"}, std::vector<std::string>{"--help", "--no-such-option"}}) {
      SCOPED_TRACE(std::string(p.name) + " " + ::testing::PrintToString(args));
      const Ran r = run(p.path, args, home.path.string());
      ASSERT_TRUE(r.exited) << r.err;
      if (args.front() == "--help") {  // help answers beside a wrong option, on standard output
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out.rfind("Использование: " + std::string(p.name), 0), 0u) << r.out;
        continue;
      }
      EXPECT_EQ(r.status, p.wrongUsage) << r.err;
      EXPECT_EQ(r.out, "");
      const std::string first = r.err.substr(0, r.err.find('\n'));
      EXPECT_NE(first.find("еизвестный параметр"), std::string::npos) << r.err;  // either letter case
      EXPECT_NE(first.find("--no-such-option"), std::string::npos) << r.err;
    }
  }
}

}  // namespace
