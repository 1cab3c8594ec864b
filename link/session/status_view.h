#pragma once
// What the session shows of itself and of the instrument, typed. radcomm's presenter
// words it for the panels and fields; radlink keeps what it prints. Plain C++: no Qt.
#include <cstdint>
#include <optional>
#include <string>

#include "link/protocol/protocol.h"

namespace rad::link::session {

// Panel 0.
enum class Connection { NotConnected, Connecting, Fetching, Connected };

// Panel 2: what the last operation did, or is doing.
struct OperationNote {
  enum class Kind {
    None,
    Transferring,
    Clearing,
    MemoryCleared,
    MeasuringStopped,
    MeasuringStarted,
    NumberChanged,
    SensitivityChanged,
    Saved,       // a download's file, complete
    Incomplete,  // a download's file cut short; it keeps its bytes
  };
  Kind kind = Kind::None;
  std::string path{};  // Saved, Incomplete
  uint64_t bytes = 0;  // Saved, Incomplete
};

class StatusView {
 public:
  virtual ~StatusView() = default;
  virtual void showConnection(Connection connection) = 0;
  virtual void showSessionOpen(bool open) = 0;  // the session button says what it does next
  // Panel 1: the presence check's ticks left (1..4), a download's progress, or nothing.
  virtual void showCountdown(int ticksLeft) = 0;
  virtual void showDownloadProgress(int percent) = 0;
  virtual void clearProgress() = 0;
  virtual void showNote(const OperationNote& note) = 0;
  // Nothing of the previous instrument: its values are not known yet.
  virtual void clearInstrument() = 0;
  virtual void showInstrumentNumber(const std::optional<protocol::Reading>& number) = 0;
  virtual void showSensitivity(const std::optional<protocol::Reading>& digits) = 0;
  // As the instrument sent them, or as they were set from the computer's.
  virtual void showInstrumentDate(const protocol::Reading& year, const protocol::Reading& month,
                                  const protocol::Reading& day) = 0;
  virtual void showInstrumentDate(const protocol::LocalTime& date) = 0;
  virtual void showInstrumentTime(const protocol::Reading& hour, const protocol::Reading& minute,
                                  const protocol::Reading& second) = 0;
  virtual void showInstrumentTime(const protocol::Hms& time) = 0;
  virtual void showComputerTime(const protocol::LocalTime& now) = 0;
  virtual void showComputerDate(const protocol::LocalTime& now) = 0;
  virtual void showActivity(bool mean, const std::optional<protocol::Reading>& activity) = 0;
};

}  // namespace rad::link::session
