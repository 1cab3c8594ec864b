#pragma once
// radreport: the viewer's series list and measurement table as tab-separated text.
// Argument parsing is kept apart from running so that each can be tested alone.
// Plain C++: no Qt.
#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace rad::report {

enum class Mode {
  Help,    // --help
  List,    // FILE: the series list
  Series,  // FILE --series K: the measurements of block K (or files of them)
};

struct Options {
  Mode mode = Mode::List;
  std::string file;
  // Block index as given; values past any file's series count are kept (saturated)
  // so that running reports them as out of range rather than as bad usage.
  uint64_t series = 0;
  std::string seriesText;  // K as typed, for messages
  std::string reportOut;   // --report: code page 866 text report of the range
  std::string csvOut;      // --csv: UTF-8 CSV of the range
  // --range A-B (1-based, A <= B); the whole series when absent.
  bool haveRange = false;
  uint64_t rangeFirst = 0;
  uint64_t rangeLast = 0;
};

struct ParseResult {
  std::optional<Options> options;  // empty on wrong usage
  std::string error;               // why, when options is empty
};

// args are the command-line arguments without the program name.
ParseResult ParseArgs(const std::vector<std::string>& args);

const char* UsageText();

enum ExitCode : int { kExitOk = 0, kExitFailure = 1, kExitUsage = 2 };

// Runs a parsed command line: rows to `out`, messages to `err`, one a line (UTF-8).
int Run(const Options& options, std::ostream& out, std::ostream& err);

// Parse and run, as main() does.
int Main(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace rad::report
