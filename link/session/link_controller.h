#pragma once
// The link program's behaviour: session and presence check, clock, downloads,
// control operations, exit. Every handler of the window lands here; the window only
// binds its widgets, timers and serial port to it. Plain C++: no Qt.
//
// Nothing here waits. The session is one state (state()), and an operation that
// needs several replies (the fetch, activity, clearing, setting a parameter) is a
// sequence of steps, each advanced by the arrival that completes a reply; the
// silence watchdog, the user's commands and the timer of the quiet wait before the
// presence command are the other events. A front end without buttons (radlink) asks
// with open(), run() and learnClock(), and is told how each request ended. So:
// - A command given while an operation runs, while one of its questions is open (the
//   save dialog, «Очистить ОЗУ»'s, the password and the value prompts), or while the
//   session opens (the quiet wait and the presence countdown) is refused: the window's
//   buttons are disabled or a modal dialog is up then, but a key or a script may still
//   ask. Nothing is sent, what runs goes on, and Notice::Kind::Busy is told. An
//   operation whose question was open while the session ended sends nothing.
// - Ending the session (the button, or the line lost) in any state closes the port at
//   once; a waiting operation is dropped, its later replies never reach a new session
//   (a new session waits for a quiet line before its first command, and each command
//   drops what came before it); a download keeps the bytes it has in its partial file
//   (only a complete one takes the file's name), which is said in panel 2 and a box.
// - A notice is told once what it tells of is over (the transfer finished, the wait
//   given up, the session ended): a box's own event loop runs the timers, and must
//   find nothing still waiting. A command that could not be sent ends the session.
// - Closing the window (formClosing) does the same without any box; the presence
//   check asks nothing once the window is closing.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "link/protocol/password.h"
#include "link/protocol/protocol.h"
#include "link/session/download_file.h"
#include "link/session/link_host.h"
#include "link/session/notices.h"
#include "link/session/status_view.h"

namespace rad::link::session {

// The one state of a session.
enum class SessionState {
  Closed,       // no port open
  Opening,      // the line awaited quiet, then the presence command sent, the countdown running
  Idle,         // open, nothing awaited: commands are taken
  Awaiting,     // an operation waits for the reply to its current step
  Downloading,  // a download's stream is being written to its file
};

// The operation in progress, in states Awaiting and Downloading.
enum class Operation {
  None,
  Fetch,
  Activity,
  StopMeasuring,
  StartMeasuring,
  Clear,
  SetNumber,
  SetSensitivity,
  Download
};

// What the session has learnt of the instrument, as the instrument sent it.
struct InstrumentStatus {
  bool present = false;  // the presence answer came
  std::optional<protocol::Reading> number;
  std::optional<protocol::Reading> sensitivity;                 // three digits: times 10^-7 m^3/(s*Bq)
  std::optional<protocol::Reading> year, month, day;            // the instrument's date (two digits each)
  std::optional<protocol::Reading> lastActivity, meanActivity;  // Bq/m^3
};

// The instrument's clock minus the computer's in seconds, the short way round
// midnight; nullopt while the instrument's time has not been read.
std::optional<int64_t> clockOffsetSeconds(double offsetDays);

// What a front end asks of the session (LinkController::run): the window's ten commands.
enum class Command {
  LastSeries,
  AllData,
  SyncTime,
  SyncDate,
  Activity,
  StopMeasuring,
  StartMeasuring,
  ClearMemory,
  SetNumber,
  SetSensitivity
};

// What went wrong last, for callers that act on it rather than on the message shown.
enum class Problem {
  None,
  CannotOpen,          // the port would not open
  NoInstrument,        // no presence reply within the countdown
  NoAnswer,            // a wait saw no byte within the reply time limit
  Unfinished,          // bytes kept coming, but the reply or download was not over by its deadline
  DownloadIncomplete,  // the stream went silent after it had begun
  CannotCreateFile,
  WriteFailed,
  NotRenamed,  // a complete download could not take its file's name: it stays in FILE.partial
  WrongPassword,
  PasswordDamaged,  // the stored password cannot be checked
  BadValue,         // number or sensitivity out of range
  NoData,           // last series: the instrument holds none
  LineLost,         // the device went away under the session, or a command could not be sent
};

// How a front end's request ended (LinkController::open, run, learnClock).
struct Outcome {
  enum class End {
    Done,       // as asked: the session takes commands, the command ran to its end, the clock is known
    Failed,     // `problem` says why; the session may still stand (a wait given up on)
    Refused,    // not begun: an operation ran, a question was open or the session opened (Busy told)
    Cancelled,  // the user said no or gave nothing, or the session was ended without a fault
  };
  End end = End::Done;
  Problem problem = Problem::None;  // Failed: why; Done: NoData when there was no series to download
};
// Called once per request, from the event loop (View::deliver): never from inside a call
// to the controller, so it may call the controller again.
using OutcomeHandler = std::function<void(const Outcome&)>;

inline constexpr int64_t kDefaultReplyTimeoutMs = 5000;
// Silence is not the only way a wait can last for ever: an instrument that trickles a
// reply without its end, or sends junk before a download's start marker, is never
// silent. Each wait is therefore also bounded as a whole, by the silence limit (the
// instrument may think that long before its first byte) plus time to send the longest
// answer: a reply is at most kReplyLimit (64) characters, 73 ms at the line's 873
// bytes/s, given 2 s; a download at most 8196 bytes, 9.4 s, given twice that.
inline constexpr int64_t kReplyGraceMs = 2000;
// The line is silent this long before a session's presence command: 17 byte times at
// 873 bytes/s, and more than a USB adapter holds bytes back (16 ms), so longer than any
// pause inside a stream.
inline constexpr int kQuietBeforePresenceMs = 20;
// A line that never falls quiet is given up on: the presence command goes out then.
inline constexpr int64_t kQuietLimitMs = 2000;
inline constexpr int64_t kDownloadGraceMs = 20000;
// The time command's reply has no end byte and is awaited by nobody: one still on its
// way when another command goes out would run into that command's reply (a last
// activity read as "1Last"). The command waits for it, at most this long; the reply's
// 20 bytes take 23 ms on the line.
inline constexpr int kTimeReplyWaitMs = 1000;

class LinkController : private protocol::ProtocolEvents {
 public:
  LinkController(View& view, StatusView& display, Port& port, Notices& notices,
                 protocol::ServicePassword password = protocol::ServicePassword());
  ~LinkController() override;
  LinkController(const LinkController&) = delete;
  LinkController& operator=(const LinkController&) = delete;

  void setServicePassword(protocol::ServicePassword password) {
    passwordSource_ = [password = std::move(password)] { return password; };
  }
  // Asked at every check, so a password changed while the window is open counts at once.
  void setPasswordSource(std::function<protocol::ServicePassword()> source) { passwordSource_ = std::move(source); }
  // How long a wait or a download may go without a byte; 0: without limit (and then
  // without a deadline for the whole either).
  void setReplyTimeoutMs(int64_t ms) { replyTimeoutMs_ = ms; }
  int64_t replyDeadlineMs() const { return replyTimeoutMs_ + kReplyGraceMs; }
  int64_t downloadDeadlineMs() const { return replyTimeoutMs_ + kDownloadGraceMs; }

  // Requests, each told how it ended.
  // Opens the session on COM`comNumber` as toggleSession does: Done once it takes
  // commands (the fetch over), Failed at the first problem on the way (the session may
  // then still stand), Refused when a session is open.
  void open(int comNumber, OutcomeHandler then);
  // A command, as its button gives it: Done or Failed once its operation is over.
  void run(Command command, OutcomeHandler then = {});
  // The instrument's clock, asked for as the window's clock asks ("T" until a time
  // reply is decoded): Done once it is known; Failed when the reply time limit passes
  // first, with NoAnswer when nothing came and Unfinished when bytes came, or with the
  // session's problem when it ends; Refused while another waits. No operation: commands
  // are taken meanwhile, and problem() stays as it is.
  void learnClock(OutcomeHandler then);

  // Window handlers.
  void toggleSession(int comNumber);  // 0: no port button down
  void checkPresence();
  // The quiet wait's timer (View::startQuietTimer) fired.
  void quietTimer();
  void updateClock();
  void downloadLastSeries() { run(Command::LastSeries); }
  void downloadAllData() { run(Command::AllData); }
  void syncTime() { run(Command::SyncTime); }
  void syncDate() { run(Command::SyncDate); }
  void showActivity() { run(Command::Activity); }
  void stopMeasuring() { run(Command::StopMeasuring); }    // the stop button
  void startMeasuring() { run(Command::StartMeasuring); }  // the start button: a new series
  void clearMemory() { run(Command::ClearMemory); }        // the instrument's memory, once the user agrees
  void setInstrumentNumber() { run(Command::SetNumber); }
  void setSensitivity() { run(Command::SetSensitivity); }
  bool exitRequested();  // true: close the window
  // radlink starts the fetch as soon as the presence reply comes, not at the next tick.
  void setFetchOnPresence(bool on) { fetchOnPresence_ = on; }
  void bytesArrived(const uint8_t* data, std::size_t n);
  // Gives up a wait or a download that has heard nothing for the reply time limit, or
  // has not finished by its deadline; the session stays open.
  void replyWatchdogTimer();
  // The window is closing: waits end, the download file and the port are closed.
  void formClosing();
  // The line failed under an open session (the device is gone): the session ends as
  // by the button, then `message` says why.
  void lineLost(const std::string& message);

  void enableCommandButtons();
  void disableCommandButtons();

  // For tests and the window.
  const protocol::Protocol& protocol() const { return proto_; }
  const InstrumentStatus& status() const { return status_; }
  // Days the instrument's clock is ahead of the computer's; kClockUnknown until read.
  double clockOffset() const { return proto_.clockOffset(); }
  bool sessionOpen() const { return sessionOpen_; }
  // Opening, the presence command not sent yet: the line is awaited quiet.
  bool quieting() const { return quieting_; }
  SessionState state() const;
  Operation operation() const { return op_; }
  // An operation runs, one of its questions is open, or the session opens: commands
  // are refused.
  bool busy() const { return op_ != Operation::None || asking_ || state() == SessionState::Opening; }
  bool commandButtonsEnabled() const { return commandButtonsEnabled_; }
  int presenceTicks() const { return presenceTicks_; }
  Problem problem() const { return problem_; }
  void clearProblem() { problem_ = Problem::None; }
  // The last download's file: whether it is open, its path, the bytes written so far.
  const DownloadFile& download() const { return download_; }
  // Every byte received since the controller was made, junk included.
  uint64_t bytesReceived() const { return bytesReceived_; }

 private:
  // A request waiting for its end; its problems are those noted since it was made.
  struct Request {
    OutcomeHandler then;
    uint64_t problemsBefore = 0;
  };
  struct ClockWait {
    OutcomeHandler then;
    int64_t startedMs = 0;
    uint64_t bytesBefore = 0;  // received before it began
  };
  // How starting a command went: its operation runs, it is over already, or the user
  // (or the session's end while a question was open) cancelled it.
  enum class Start { Running, Over, Cancelled };

  // What ending a session left: a download's bytes, and a fault of its file. Both are
  // told once the session has ended, so that a box finds nothing still waiting.
  struct SessionEnd {
    std::optional<Cut> cut;
    std::optional<Notice> fault;
  };

  Start startCommand(Command command);
  // Sets problem(); an opening fails with it.
  void noteProblem(Problem problem);
  Problem problemSince(const Request& request) const;
  void deliver(OutcomeHandler then, Outcome outcome);
  // The command's operation is over: its request is told.
  void commandOver();
  // The session has ended: what waited on it is told.
  void requestsEnded();
  void clockLearnt();
  // `ask` with asking_ set: a command its event loop delivers is refused.
  template <class Ask>
  auto whileAsking(Ask ask);
  // Nothing ended the session or began an operation while a question was open.
  bool stillWanted() const { return sessionOpen_ && !closing_ && !busy(); }
  void sendCommand(uint8_t code);
  // The command held back behind a time reply goes out (that reply came, or its wait ended).
  void sendHeldCommand();
  // Drops the line's input until it has been silent kQuietBeforePresenceMs, then asks
  // for the instrument's presence.
  void beginQuiet();
  void armQuietTimer(int ms);
  void sendPresence();
  void sendRaw(std::string_view bytes);
  Start syncTimeNow();
  Start syncDateNow();
  Start startActivity();
  Start sendMeasuringCommand(uint8_t code);  // start or stop
  Start askToClear();
  Start setParameter(bool number);
  // The operation's next step, once the reply its current step awaited is complete.
  void advance();
  void beginOperation(Operation op);
  void endOperation();
  // False (and Busy told) while another operation runs.
  bool mayStart();
  void parameterFetch();
  SessionEnd endSession();
  // The line failed (lost, or a command not sent): the session ends, then `kind` says why.
  void lineFailed(Notice::Kind kind, const std::string& detail);
  void tellAll(const Notice& notice, const std::optional<Notice>& fault);
  // A download left incomplete stays in panel 2 until the user's next action.
  void showIncomplete(const Cut& cut);
  void beginAction();
  Cut incompleteCut() const;  // the download file and its bytes
  Start startDownload(uint8_t code);
  // `complete`: the stream ended as it should (the file then takes its name, and holds
  // whole series). Returns a fault of the file, for the caller to tell once it is done.
  std::optional<Notice> finishTransfer(bool sayWhatWasSaved = true, bool complete = false);
  std::optional<Notice> closeDataFile(bool complete = false);
  Start askNewParameter(bool number);
  void replyTimedOut(bool deadline);

  // ProtocolEvents
  void presenceAnswered() override;
  void numberRead(const protocol::Reading& number) override;
  void sensitivityRead(const protocol::Reading& digits) override;
  void dateRead(const protocol::Reading& year, const protocol::Reading& month, const protocol::Reading& day) override;
  void timeRead(const protocol::Reading& hour, const protocol::Reading& minute,
                const protocol::Reading& second) override;
  void activityRead(bool mean, const protocol::Reading& activity) override;
  void downloadProgress(int percent) override;
  bool writeData(const uint8_t* data, std::size_t n) override;
  void dataWriteFailed() override;
  void noDataToDownload() override;
  void transferDone() override;
  void streamTooLong() override;

  View& view_;
  StatusView& display_;
  Port& port_;
  Notices& notices_;
  std::function<protocol::ServicePassword()> passwordSource_;
  protocol::Protocol proto_;
  InstrumentStatus status_;
  DownloadFile download_;
  bool sessionOpen_ = false;
  bool commandButtonsEnabled_ = false;
  bool closing_ = false;
  uint64_t sessionSerial_ = 0;  // counts sessions: a failed send ends only its own
  bool incompleteShown_ = false;
  bool asking_ = false;  // a question of an operation is open (the save dialog among them)
  Operation op_ = Operation::None;
  int step_ = 0;          // the step of op_ whose reply is awaited
  bool fetched_ = false;  // the session's fetch has begun
  bool fetchOnPresence_ = false;
  std::string parameterDigits_;  // the value a parameter operation sends
  uint8_t presenceTicks_ = 0;
  bool quieting_ = false;
  bool timeReplyDue_ = false;           // the time command sent, its reply not all here
  std::optional<uint8_t> heldCommand_;  // waits for that reply
  uint64_t heldSerial_ = 0;             // the hold its timer belongs to
  int64_t quietStartedMs_ = 0;
  int64_t replyTimeoutMs_ = kDefaultReplyTimeoutMs;
  int64_t lastTrafficMs_ = 0;  // last command sent or byte received
  int64_t waitStartedMs_ = 0;  // when the command now awaited was sent
  uint64_t bytesReceived_ = 0;
  Problem problem_ = Problem::None;
  uint64_t problems_ = 0;  // how many were noted
  std::optional<Request> opening_, running_;
  std::optional<ClockWait> clockWait_;
};

}  // namespace rad::link::session
