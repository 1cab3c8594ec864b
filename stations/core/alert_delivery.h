#pragma once
// An alert handed to whoever should hear of it: the operator's own command, mail
// through the system's sendmail interface, or the journal. Plain C++: no Qt, no texts
// for people (the alert's words come made; stations/texts words a failed delivery).
//
// Every delivery is bounded: a program gets a time limit (its whole process group is
// killed there), its output is kept up to kDetailLimit bytes and the rest read and
// dropped, a program that closes its standard input early does not end the caller
// (SIGPIPE is held back while a delivery writes), and no descriptor of ours reaches it.
#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace rad::stations {

// The variables the command gets besides the caller's own (see AlertMessage).
inline constexpr std::string_view kEnvKey = "RAD_ALERT_KEY";
inline constexpr std::string_view kEnvPriority = "RAD_ALERT_PRIORITY";
inline constexpr std::string_view kEnvSubject = "RAD_ALERT_SUBJECT";
inline constexpr std::string_view kEnvText = "RAD_ALERT_TEXT";
// Those the caller gives (README, "Delivering an alert"): what a script reads first.
inline constexpr std::string_view kEnvInstrument = "RAD_ALERT_INSTRUMENT";  // serial number
inline constexpr std::string_view kEnvStation = "RAD_ALERT_STATION";        // "" where unknown
inline constexpr std::string_view kEnvRule = "RAD_ALERT_RULE";              // level, silent, idle, …
inline constexpr std::string_view kEnvPhase = "RAD_ALERT_PHASE";            // begin or end
inline constexpr std::string_view kEnvTime = "RAD_ALERT_TIME";              // ISO 8601, UTC

struct AlertMessage {  // made by the caller; texts already Russian
  std::string key;     // unique per event: the same key is the same event (a retry too)
  std::string json;    // the alert as one JSON object (the command's standard input)
  // RAD_ALERT_* variables of the caller: names of capitals, digits and "_" after the
  // prefix, none of the four deliver() sets itself (kEnvKey … kEnvText), no NUL.
  std::vector<std::pair<std::string, std::string>> environment;
  std::string subject, body;  // UTF-8; the subject is one line
  int priority = 4;           // syslog priority 0..7 (journal; 0 the most urgent)
};

inline constexpr const char* kDefaultSendmail = "/usr/sbin/sendmail";

struct DeliveryTarget {
  enum class Kind { Command, Mail, Journal };
  Kind kind = Kind::Command;
  // Command: the program's path and its arguments, one word each, as the settings
  // file's list gives them. No shell reads them, and the path is not looked up on PATH.
  std::vector<std::string> command;
  // Mail: addresses (local@domain, plain ASCII, one each) and the sendmail interface.
  // An empty sender becomes radarchive@<host name>.
  std::vector<std::string> recipients;
  std::string sender;
  std::string sendmail = kDefaultSendmail;
  // Journal: lines with the "<N>" priority prefix on this descriptor (stderr: what
  // journald reads from a service's output).
  int journalFd = 2;
};

struct DeliveryOutcome {
  enum class Failure {
    None,
    BadTarget,    // no command word, a recipient or sender that is no plain address
    BadMessage,   // an environment name or value deliver() cannot pass on
    CannotStart,  // the program did not start (`error` holds errno)
    ExitStatus,   // it exited with a status other than 0
    Signal,       // a signal ended it
    TimeLimit,    // killed at the time limit
    WriteFailed,  // the journal's descriptor refused the lines (`error` holds errno)
  };
  bool delivered = false;
  Failure failure = Failure::None;
  int exitStatus = -1;  // the program's exit status; -1 where it gave none
  int signal = 0;       // the signal that ended it
  int error = 0;        // errno of CannotStart, WriteFailed
  // What the program wrote (stdout and stderr together), at most kDetailLimit bytes,
  // valid UTF-8 without control characters other than newline and tab, so that an
  // archive's text column takes it as it is.
  std::string detail;
  bool detailTruncated = false;  // it wrote more than kDetailLimit bytes
};

inline constexpr std::size_t kDetailLimit = 4096;
inline constexpr std::chrono::milliseconds kDefaultTimeLimit{30000};

// One delivery, done when it returns (the program waited for, its process group gone
// at the limit). Safe to call from several threads.
DeliveryOutcome deliver(const AlertMessage& message, const DeliveryTarget& target,
                        std::chrono::milliseconds timeLimit = kDefaultTimeLimit);

}  // namespace rad::stations
