#pragma once
// The alert settings file (alerts.ini): the rules `radarchive alerts` judges each
// instrument by and where it delivers what begins and ends. Read strictly, as
// radcomm.ini is: anything that does not parse, an unknown group or key, one given
// twice, a value out of range refuses the whole file with its line, so that no rule is
// ever off because a line was mistyped. A rule is off only when its group says
// `on=false`; a group that is not there leaves its rule on with the defaults below.
// Plain C++: no Qt.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "stations/core/alert_delivery.h"

namespace rad::stations {

// A real alerts.ini is a few dozen lines; a larger file is refused unread.
inline constexpr std::size_t kAlertSettingsLimit = 64 * 1024;

// The defaults of a group that is not there.
inline constexpr int64_t kDefaultLevelBqM3 = 200;
// The level's windows: the means the status gives.
inline constexpr int64_t kDayWindowS = 86400;
inline constexpr int64_t kMonthWindowS = 30 * 86400;
inline constexpr int64_t kDefaultSilentH = 36;  // a daily download, and half a day late
inline constexpr int64_t kDefaultIdleH = 48;
inline constexpr int64_t kDefaultClockOffsetS = 60;
inline constexpr double kDefaultClockDriftSPerDay = 5;
inline constexpr int64_t kDefaultFailedInARow = 3;
inline constexpr int64_t kDefaultGapH = 6;
inline constexpr int64_t kDefaultCommandTimeoutS =
    std::chrono::duration_cast<std::chrono::seconds>(kDefaultTimeLimit).count();

struct AlertSettings {
  struct Level {
    bool on = true;
    std::vector<int64_t> levelsBqM3{kDefaultLevelBqM3};  // ascending, each once
    int64_t windowS = kDayWindowS;                       // `window`: 24h or 30d
  } level;
  struct Hours {
    bool on = true;
    int64_t afterS = 0;
  };
  Hours silent{true, kDefaultSilentH * 3600};  // no download attempt for this long
  Hours idle{true, kDefaultIdleH * 3600};      // attempts, but nothing new for this long
  struct Clock {
    bool on = true;
    int64_t offsetS = kDefaultClockOffsetS;
    double driftSPerDay = kDefaultClockDriftSPerDay;
  } clock;
  struct Failed {
    bool on = true;
    int64_t inARow = kDefaultFailedInARow;
  } failed;
  struct Conflict {
    bool on = true;
  } conflict;
  struct Gap {
    bool on = true;
    int64_t longerThanS = kDefaultGapH * 3600;
  } gap;
  // Delivery: none of the three groups, none configured (the alerts are still kept
  // and printed).
  struct Command {
    // The program by its absolute path and its arguments (no shell reads them); the
    // alert on its standard input.
    std::vector<std::string> program;
    int64_t timeoutS = kDefaultCommandTimeoutS;
  };
  std::optional<Command> command;
  struct Mail {
    std::vector<std::string> to;
    std::string from;  // empty: radarchive@ this host
    std::string sendmail = kDefaultSendmail;
  };
  std::optional<Mail> mail;
  bool journal = false;
};

// The first fault of a text that is no alert settings file, and where; worded in
// stations/texts.
struct AlertSettingsFault {
  enum class Kind {
    TooLarge,         // over kAlertSettingsLimit
    NotPlainText,     // control characters or bytes that are no UTF-8
    BadGroupHeader,   // a "[" line that is no "[name]"
    NoEquals,         // a line without "="
    OutsideGroup,     // key: an entry before any group
    UnknownGroup,     // group
    RepeatedGroup,    // group, a second time
    UnknownEntry,     // key in group
    RepeatedEntry,    // key in group, a second time
    NotPlainValue,    // key: a quote, "\", ";" or a leading "@" (a strict value is bare)
    NotBoolean,       // key: neither true nor false
    NotWindow,        // key: neither 24h nor 30d
    NotNumber,        // key: no number (for a list: one of its items)
    OutOfRange,       // key: a number outside [low, high]
    RepeatedLevel,    // key: a level given twice
    NotAbsolutePath,  // key: a program not named by its absolute path
    BadAddress,       // key: a mail address that is no name@host (or starts with "-")
    EmptyWord,        // key: an empty word in the command's list
  };
  Kind kind = Kind::TooLarge;
  std::size_t line = 0;  // 1-based; 0 for the whole file
  std::string group, key;
  double low = 0, high = 0;  // OutOfRange
};

struct AlertSettingsRead {
  AlertSettings settings;  // the defaults when there is a fault
  std::optional<AlertSettingsFault> fault;
};

AlertSettingsRead parseAlertSettings(std::string_view bytes);

}  // namespace rad::stations
