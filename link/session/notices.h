#pragma once
// What the session tells and asks the user, typed. The edge words it for a box, a
// prompt or a line on standard error (texts::DialogWording). Plain C++: no Qt.
#include <cstdint>
#include <optional>
#include <string>

#include "link/session/download_file.h"

namespace rad::link::session {

struct Notice {
  enum class Kind {
    Busy,  // a command while another runs
    NoPortChosen,
    CannotOpen,  // detail: the system's reason, may be empty
    NoInstrument,
    NoAnswer,          // ms: the silence limit
    Unfinished,        // ms: the deadline; download: of a download
    DownloadCut,       // the session ended during a download
    NoData,            // last series: the instrument holds none
    StreamTooLong,     // a last-series stream past the read limit
    CannotCreateFile,  // path, detail: why
    ArchiveTarget,     // path would end over the archive, or (companion) a file SQLite keeps beside it
    WriteFailed,       // path, detail: why
    NotRenamed,        // a complete download kept its partial name: path the name, cut the file, kept why
    PasswordRefused,   // number: of the number, else of the sensitivity; damaged: path, detail
    BadNumber,
    BadSensitivity,
    LineLost,    // detail: what the port said
    SendFailed,  // detail: what the port said
  };
  Kind kind = Kind::Busy;
  std::string detail{};
  std::string path{};
  int64_t ms = 0;
  bool download = false;
  bool number = false;
  bool damaged = false;      // PasswordRefused: the stored password cannot be checked
  bool companion = false;    // ArchiveTarget: a file beside the archive, not the archive
  std::optional<Cut> cut{};  // what a download left, when the notice ended one
  std::optional<NameKept> kept{};
};

enum class Question { ClearMemory, ExitDuringOperation };

// What a parameter operation asks for: the instrument's number or its sensitivity.
enum class Parameter { Number, Sensitivity };

class Notices {
 public:
  virtual ~Notices() = default;
  virtual void tell(const Notice& notice) = 0;
  virtual bool confirm(Question question) = 0;  // true: go ahead
  // nullopt when cancelled.
  virtual std::optional<std::string> askPassword(Parameter parameter) = 0;
  virtual std::optional<std::string> askValue(Parameter parameter) = 0;
  virtual std::optional<std::string> askSaveFile() = 0;
  // An earlier download left `partial` with its bytes where this one begins: true to
  // replace it. Not asked for an empty one.
  virtual bool replaceLeftover(const Cut& partial) = 0;
};

}  // namespace rad::link::session
