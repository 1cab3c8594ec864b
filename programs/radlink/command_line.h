#pragma once
// radlink's command line. Plain C++: no Qt.
#include <cstdint>
#include <string>
#include <vector>

namespace rad::programs::radlink {

enum class Command {
  Status,
  SyncTime,
  Last,
  All,
  Activity,
  Start,
  Stop,
  Clear,
  SetNumber,
  SetSensitivity,
  Ports,
  Help,
  Version
};

// Exit statuses, for scripts.
inline constexpr int kExitOk = 0;
inline constexpr int kExitUsage = 1;
inline constexpr int kExitPort = 2;
inline constexpr int kExitNoInstrument = 3;
inline constexpr int kExitSilent = 4;
inline constexpr int kExitIncomplete = 5;
inline constexpr int kExitFile = 6;
inline constexpr int kExitUnfinished = 7;  // bytes kept coming, the reply never came whole
inline constexpr int kExitArchive = 8;     // the download is saved, but not added to the archive

struct CliOptions {
  Command command = Command::Help;
  std::string commandName;    // as typed, for messages and --json
  std::string port = "COM1";  // COM1..COM4 or a device path
  int comNumber = 1;          // 1..4; 0 when `port` is a device path
  int64_t timeoutMs = 5000;
  bool json = false;
  bool yes = false;
  std::string argument;  // FILE, N or S
  std::string db;        // the archive a download goes to; empty: RADON_ARCHIVE, then the default
  bool noArchive = false;
  bool force = false;  // a download may replace a file that is not empty
};

struct ParseResult {
  CliOptions options;
  std::string error;  // not empty: wrong use, in Russian
};

ParseResult parseCommandLine(const std::vector<std::string>& args);  // without the program name

std::string usageText();  // --help

}  // namespace rad::programs::radlink
