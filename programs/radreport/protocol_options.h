#pragma once
// The protocol's options on a command line, one set for every program that writes a
// protocol (radreport for a file, radarchive for a period): --field NAME=VALUE and
// --settings FILE, and the lab's part of the protocol they lead to. Plain C++: no Qt.
#include <array>
#include <functional>
#include <optional>
#include <ostream>
#include <string>

#include "viewer/reports/text/protocol_text.h"

namespace rad::command_line {
class OptionTable;
}

namespace rad::programs::radreport {

struct ProtocolRequest {
  viewer::reports::ProtocolFields fields;                                // --field NAME=VALUE
  std::array<bool, viewer::reports::kProtocolFieldCount> fieldsGiven{};  // they replace the settings file's
  std::string settingsFile;  // --settings: the lab's settings; empty for the viewer's radplot.ini
  bool settingsGiven = false;
  // Whether any of the options was given (they act only with a protocol).
  bool anyField() const;
};

// Adds --field and --settings to `t`, filling `r`.
void addProtocolOptions(command_line::OptionTable& t, ProtocolRequest& r);

// The lab's settings file, shared with the viewer: its facts and verification records,
// and the next protocol number, taken from it for good. Supplied by the program, which
// reads the file with the viewer's code; a path "" stands for the viewer's own file.
struct ProtocolStore {
  std::function<viewer::reports::ProtocolSettings(const std::string& path)> load;
  // The number, or "" and why it could not be taken.
  std::function<std::string(const std::string& path, std::string& why)> takeNumber;
};

// What the lab gives a protocol: its settings, each --field in place of the file's, and
// the protocol's number.
struct LabPart {
  viewer::reports::ProtocolSettings settings;
  std::string number;
};
// Every required fact there (or «не указано» where the lab wants that) and a number
// taken, or nothing and the reason said on `err`.
std::optional<LabPart> labPart(const ProtocolRequest& r, uint16_t instrument, const ProtocolStore& store,
                               std::ostream& err);

}  // namespace rad::programs::radreport
