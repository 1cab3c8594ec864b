/*
 * Drives radlink's argument parser and its progress text as plain functions, with no port or child
 * process involved. An argument list goes in as a vector and a ParseResult comes back, where an
 * empty error marks the options as usable. Accepted lines are compared field by field, refused
 * ones for having some reason, and an out-of-range timeout for its exact message. The progress
 * line is tried with inputs that steer it to its different shapes.
 */
#include <gtest/gtest.h>

#include "programs/radlink/command_line.h"
#include "programs/radlink/progress.h"

namespace rad::programs::radlink {
namespace {

TEST(RadlinkCommandLine, AcceptedForms) {
  struct Case {
    std::vector<std::string> args;
    Command command;
    std::string port;
    int com;
    int64_t timeoutMs;
    std::string arg;
    bool json;
  };
  // The first row shows the defaults: COM1, 5000 ms, no argument, no JSON. A device path leaves
  // comNumber at 0, "0.5" seconds become 500 ms, and "--" ends the options, so "-5" passes as an
  // argument.
  const Case table[] = {
      {{"status"}, Command::Status, "COM1", 1, 5000, "", false},
      {{"--port", "COM4", "--json", "all", "x.rad"}, Command::All, "COM4", 4, 5000, "x.rad", true},
      {{"last", "--timeout", "0.5", "--port", "/dev/ttyUSB0", "y.rad"},
       Command::Last,
       "/dev/ttyUSB0",
       0,
       500,
       "y.rad",
       false},
      {{"clear", "--yes"}, Command::Clear, "COM1", 1, 5000, "", false},
      {{"set-number", "--", "-5"}, Command::SetNumber, "COM1", 1, 5000, "-5", false},
      {{"--json", "ports"}, Command::Ports, "COM1", 1, 5000, "", true},
  };
  for (const Case& k : table) {
    const ParseResult r = parseCommandLine(k.args);
    SCOPED_TRACE(k.args.front());
    // The comparisons below presuppose a parsed line, so a refusal here ends the test.
    ASSERT_EQ(r.error, "");
    EXPECT_EQ(r.options.command, k.command);
    EXPECT_EQ(r.options.port, k.port);
    EXPECT_EQ(r.options.comNumber, k.com);
    EXPECT_EQ(r.options.timeoutMs, k.timeoutMs);
    EXPECT_EQ(r.options.argument, k.arg);
    EXPECT_EQ(r.options.json, k.json);
  }
  EXPECT_EQ(parseCommandLine({"--help"}).options.command, Command::Help);
  const CliOptions db = parseCommandLine({"all", "x.rad", "--db", "postgresql:///radon"}).options;
  EXPECT_EQ(db.db, "postgresql:///radon");
  EXPECT_FALSE(db.noArchive);
  EXPECT_TRUE(parseCommandLine({"--no-archive", "last", "x.rad"}).options.noArchive);
  EXPECT_TRUE(parseCommandLine({"all", "--force", "x.rad"}).options.force);
  EXPECT_FALSE(parseCommandLine({"all", "x.rad"}).options.force);
}

TEST(RadlinkCommandLine, WrongUseIsRefusedWithAReason) {
  const std::vector<std::vector<std::string>> table = {
      {},
      {"fetch"},
      {"last"},
      {"status", "extra"},
      {"clear"},
      {"status", "--yes"},
      {"--timeout", "0", "status"},
      {"--timeout", "abc", "status"},
      {"--timeout", "nan", "status"},
      {"--port", "COM5", "status"},
      {"--port"},
      {"--verbose", "status"},
      {"--no-archive", "status"},
      {"--db", "a.sqlite", "activity"},
      {"--db", "", "all", "x.rad"},
      {"--db", "a.sqlite", "--no-archive", "last", "x.rad"},
      {"--force", "status"},
      {"ports", "extra"},
      {"--port", "COM2", "ports"},
      {"--timeout", "3", "ports"},
  };
  for (const auto& args : table) {
    const ParseResult r = parseCommandLine(args);
    EXPECT_NE(r.error, "") << (args.empty() ? "<none>" : args.front());
  }
}

// The refusal names the bounds that are really kept: a day at most.
TEST(RadlinkCommandLine, ATimeoutOutOfRangeIsRefusedWithItsBounds) {
  // 2147484 s would be 2147484000 ms, just past the 32-bit maximum of 2147483647; 0.0001 s is a
  // tenth of a millisecond, below the lower bound.
  for (const char* v : {"2147484", "86400.5", "0.0001", "-1", "0"}) {
    const ParseResult r = parseCommandLine({"--timeout", v, "status"});
    EXPECT_EQ(r.error, std::string("Неверное значение --timeout: «") + v + "» (нужно число секунд от 0.001 до 86400).");
  }
  // Both bounds belong to the accepted range.
  EXPECT_EQ(parseCommandLine({"--timeout", "86400", "status"}).options.timeoutMs, 86400000);
  EXPECT_EQ(parseCommandLine({"--timeout", "0.001", "status"}).options.timeoutMs, 1);
}

// The time left follows from the rate so far: 4700 ms * 4097 / 4098 is about 4699 ms, shown as 5
// s.
TEST(RadlinkProgress, PercentBytesAndTimeLeft) {
  // Half the memory in 4.7 s: as much again to come.
  EXPECT_EQ(progressLine(4098, 8195, 4700, 10), "[#####.....] 50 %  4098/8195 байт  осталось 5 с");
  EXPECT_EQ(progressLine(8195, 8195, 9400, 10), "[##########] 100 %  8195/8195 байт");
  // No bytes in no time give no rate, so no time left is shown.
  EXPECT_EQ(progressLine(0, 8195, 0, 4), "[....] 0 %  0/8195 байт");
  // An unknown total is passed as 0: no bar and no percentage, just the count and the elapsed
  // time, 2500 ms shown as 2 s.
  EXPECT_EQ(progressLine(120, 0, 2500), "120 байт, 2 с");
}

}  // namespace
}  // namespace rad::programs::radlink
