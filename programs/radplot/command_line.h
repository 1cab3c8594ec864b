#pragma once
// radplot's command line, taken byte for byte and never handed to Qt, so that a file
// named like a Qt option ("-reverse") is a file. Plain C++: no Qt.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "viewer/archive/core/history_opening.h"

namespace rad::programs::radplot {

struct ViewerCommandLine {
  enum class Action { Run, Help, Version, WrongUsage };
  Action action = Action::Run;
  std::optional<std::string> file;  // the file to open at start, as given
  // --archive [DB] --instrument N [--from T] [--to T]: a period of the archive instead.
  bool archive = false;
  std::string archiveName;  // empty: the default archive
  uint16_t instrument = 0;
  std::optional<int64_t> fromCode, toCode;  // YYYYMMDDhhmmss; from inclusive, to exclusive
  std::string error;                        // why, for WrongUsage
};

// args without the program name.
ViewerCommandLine parseViewerArgs(const std::vector<std::string>& args);
// What --archive asks for: --from and --to as given, or the whole record.
rad::viewer::archive::HistoryRequest historyRequestOf(const ViewerCommandLine& c);

std::string viewerUsageText();
std::string viewerVersionText();

}  // namespace rad::programs::radplot
