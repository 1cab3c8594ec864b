/*
 * Checks radplot's argument parsing at two levels. Two table-driven tests call parseViewerArgs
 * directly, one for a file and the ends of options, one for an archive with its period; a third
 * starts the built program itself and looks at its exit code and the start of its output. The
 * table rows do not depend on each other, and the checks on action print the arguments, so a
 * failing row can be found.
 */
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <iterator>

#include "programs/radplot/command_line.h"

namespace {

using rad::programs::radplot::parseViewerArgs;
using rad::programs::radplot::ViewerCommandLine;

using Action = ViewerCommandLine::Action;

TEST(ViewerCommandLine, OptionsFilesAndTheEndOfOptions) {
  const struct {
    std::vector<std::string> args;
    Action action;
    // The file is expected even where it is not opened: "a.rad --version" still yields "a.rad"
    // along with Action::Version.
    std::optional<std::string> file;
  } cases[] = {
      {{}, Action::Run, std::nullopt},
      {{"a.rad"}, Action::Run, "a.rad"},
      {{"--help"}, Action::Help, std::nullopt},
      {{"a.rad", "--version"}, Action::Version, "a.rad"},
      {{"--", "-reverse"}, Action::Run, "-reverse"},
      {{"--", "--help"}, Action::Run, "--help"},
      {{"-"}, Action::Run, "-"},
      {{"bad\xff.rad"}, Action::Run, "bad\xff.rad"},
      {{"-reverse"}, Action::WrongUsage, std::nullopt},
      {{"a.rad", "b.rad"}, Action::WrongUsage, std::nullopt},
      {{"--", "a.rad", "--"}, Action::WrongUsage, std::nullopt},
  };
  for (const auto& c : cases) {
    const ViewerCommandLine cl = parseViewerArgs(c.args);
    EXPECT_EQ(cl.action, c.action) << ::testing::PrintToString(c.args);
    EXPECT_EQ(cl.file, c.file) << ::testing::PrintToString(c.args);
    // An error text and WrongUsage go together: a refusal without a reason fails here, and so does
    // a reason left on an accepted line.
    EXPECT_EQ(cl.error.empty(), c.action != Action::WrongUsage);
  }
  // The refused argument is quoted in the error, so a newline inside it must not split the
  // message.
  EXPECT_EQ(parseViewerArgs({"-x\n"}).error.find('\n'), std::string::npos);
}

TEST(ViewerCommandLine, AnArchiveInsteadOfAFile) {
  const struct {
    std::vector<std::string> args;
    bool ok;
    std::string archive;
    // Times are decimal codes, year first and seconds last: 2004-02-01T12:30 becomes
    // 20040201123000, and a date alone means midnight.
    std::optional<int64_t> from, to;
  } cases[] = {
      {{"--archive", "--instrument", "5"}, true, "", {}, {}},
      {{"--instrument", "5", "--archive", "a.sqlite"}, true, "a.sqlite", {}, {}},
      {{"--archive", "postgresql:///radon", "--instrument", "5", "--from", "2004-01-01", "--to", "2004-02-01T12:30"},
       true,
       "postgresql:///radon",
       20040101000000,
       20040201123000},
      {{"--archive"}, false, "", {}, {}},
      {{"--instrument", "5"}, false, "", {}, {}},
      {{"--from", "2004-01-01", "a.rad"}, false, "", {}, {}},
      {{"--archive", "--instrument", "70000"}, false, "", {}, {}},
      {{"--archive", "--instrument", "5x"}, false, "", {}, {}},
      {{"--archive", "--instrument"}, false, "", {}, {}},
      {{"--archive", "a.sqlite", "--instrument", "5", "b.rad"}, false, "", {}, {}},
      {{"--archive", "--instrument", "5", "--from", "2004-02-01", "--to", "2004-02-01"}, false, "", {}, {}},
      {{"--archive", "--instrument", "5", "--from", "2004-02-30"}, false, "", {}, {}},
      {{"--archive", "--instrument", "5", "--to"}, false, "", {}, {}},
      {{"--archive", "a", "--archive", "b", "--instrument", "5"}, false, "", {}, {}},
  };
  for (const auto& c : cases) {
    const ViewerCommandLine cl = parseViewerArgs(c.args);
    EXPECT_EQ(cl.action == Action::Run, c.ok) << ::testing::PrintToString(c.args) << cl.error;
    // For a refused row only the action counts; its remaining columns are filler.
    if (!c.ok) continue;
    EXPECT_TRUE(cl.archive);
    EXPECT_EQ(cl.instrument, 5);
    EXPECT_EQ(cl.archiveName, c.archive);
    EXPECT_EQ(cl.fromCode, c.from);
    EXPECT_EQ(cl.toCode, c.to);
  }
  EXPECT_EQ(parseViewerArgs({"--archive", "--instrument", "5", "--from", "2004-02-02", "--to", "2004-02-01"}).error,
            "--from должно быть раньше --to");
}

// Runs radplot with no display at all: --help and --version must not need one.
TEST(ViewerCommandLine, HelpAndVersionNeedNoDisplay) {
  for (const auto& [arg, start, code] : {std::tuple{"--help", "Использование: radplot", 0},
                                         {"--version", "radplot 1.", 0},
                                         {"-reverse", "radplot: неизвестный параметр -reverse", 2}}) {
    // mkstemp writes the chosen name over the X's, so this has to be a writable array and not a
    // pointer to a literal.
    char out[] = "/tmp/radplot-cli-XXXXXX";
    const int fd = ::mkstemp(out);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fd, 1);
    // Both streams share one file, so the same check serves the help on standard output and the
    // refusal on standard error.
    posix_spawn_file_actions_adddup2(&actions, fd, 2);
    char* argv[] = {const_cast<char*>(RADPLOT_BIN), const_cast<char*>(arg), nullptr};
    char* env[] = {nullptr};  // no DISPLAY, no QT_QPA_PLATFORM
    pid_t pid = 0;
    ASSERT_EQ(posix_spawn(&pid, RADPLOT_BIN, &actions, nullptr, argv, env), 0);
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    ::waitpid(pid, &status, 0);
    ::close(fd);
    std::ifstream in(out);
    const std::string text{std::istreambuf_iterator<char>(in), {}};
    ::unlink(out);
    // WEXITSTATUS means something only after a normal exit; a child killed by a signal stops the
    // test here.
    ASSERT_TRUE(WIFEXITED(status)) << arg;
    EXPECT_EQ(WEXITSTATUS(status), code) << arg;
    // rfind with position 0 can match only at the very start, which makes this a prefix test;
    // "radplot 1." leaves the rest of the version open.
    EXPECT_EQ(text.rfind(start, 0), 0u) << text;
  }
}

}  // namespace
