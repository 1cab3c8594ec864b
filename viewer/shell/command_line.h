#pragma once
// radplot's command line, taken byte for byte and never handed to Qt, so that a file
// named like a Qt option ("-reverse") is a file. Plain C++: no Qt.
#include <optional>
#include <string>
#include <vector>

namespace rad::viewer::shell {

struct ViewerCommandLine {
  enum class Action { Run, Help, Version, WrongUsage };
  Action action = Action::Run;
  std::optional<std::string> file;  // the file to open at start, as given
  std::string error;                // why, for WrongUsage
};

// args without the program name.
ViewerCommandLine parseViewerArgs(const std::vector<std::string>& args);

const char* viewerUsageText();
std::string viewerVersionText();

}  // namespace rad::viewer::shell
