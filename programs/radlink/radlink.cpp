// radlink: the ОРИС-01 link from a shell, for stations read out by a script or a
// timer. It drives the same session core as radcomm's window; this file only stands
// in for the window, its timers and its dialogs.
#include <unistd.h>
#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QTimer>
#include <csignal>
#include <cstdio>
#include <functional>
#include <iostream>
#include <map>
#include <optional>
#include <string>
#include <utility>

#include "archive/core/archive_location.h"
#include "files/printable_name.h"
#include "files/texts/file_texts.h"
#include "link/host/download_archive.h"
#include "link/host/local_clock.h"
#include "link/host/serial_link.h"
#include "link/host/session_timers.h"
#include "link/host/settings.h"
#include "link/protocol/secret_input.h"
#include "link/session/link_controller.h"
#include "link/texts/archive_texts.h"
#include "link/texts/link_texts.h"
#include "link/texts/radlink_texts.h"
#include "output/json_writer.h"
#include "output/time_text.h"
#include "programs/radlink/command_line.h"
#include "programs/radlink/device_label.h"
#include "programs/radlink/download_target.h"
#include "programs/radlink/ports_command.h"
#include "programs/radlink/progress.h"
#include "rad_version.h"

namespace rad::programs::radlink {

using namespace rad::link;
using output::JsonObject;
using output::JsonValue;

namespace {

QString toQString(const std::string& s) { return QString::fromStdString(s); }

// A reading's value for JSON: a number, or null when the instrument sent no number.
JsonValue jsonNumber(const std::optional<protocol::Reading>& r) {
  if (!r || !r->value) return JsonValue();
  return *r->value;
}

// A local time of this computer as every program's JSON writes it, with its offset.
std::string computerTime(const QDate& date, const QTime& time) {
  return output::computerTimeText(QDateTime(date, time).toSecsSinceEpoch());
}
// A time of the instrument's clock: no offset, since the instrument keeps no zone.
std::string instrumentTime(const QDate& date, const QTime& time) {
  // As fields, never through the local zone, which would move an hour its change skips.
  return (date.toString(Qt::ISODate) + "T" + time.toString("HH:mm:ss")).toStdString();
}

QDate dateOf(const protocol::LocalTime& t) { return QDate(t.year, t.month, t.day); }
std::string clockText(int h, int m, int s) {
  return files::zeroPadded(h, 2) + ":" + files::zeroPadded(m, 2) + ":" + files::zeroPadded(s, 2);
}
QTime timeOf(const protocol::LocalTime& t) { return QTime(t.hour, t.minute, t.second); }

// The instrument's date as it sent it (two-digit year of this century); invalid when
// it sent no date.
QDate instrumentDate(const session::InstrumentStatus& s) {
  if (!s.year || !s.month || !s.day || !s.year->value || !s.month->value || !s.day->value) return {};
  return QDate(2000 + int(*s.year->value), int(*s.month->value), int(*s.day->value));
}

int statusOfProblem(session::Problem p, bool downloading, uint64_t bytes);

// The window, its timers and its dialogs, for the controller, without a window. Of
// what the window shows it keeps panel 2's note, which is the result of a command.
class CliHost : public host::TimedView, public session::StatusView, public session::Dialogs {
 public:
  explicit CliHost(const CliOptions& options) : host::TimedView(nullptr, host::presenceIntervalMs(options.timeoutMs)) {
    progressShown_ = ::isatty(STDERR_FILENO) == 1;
    progress_.setInterval(200);
    QObject::connect(&progress_, &QTimer::timeout, [this] { drawProgress(); });
  }

  void attach(session::LinkController& c) {
    controller_ = &c;
    host::TimedView::attach(c);
  }

  void wantClock(bool on) { clockWanted_ = on; }
  void setDeviceLabel(std::string label) { deviceLabel_ = std::move(label); }
  void answers(std::string password, std::string value) {
    password_ = std::move(password);
    value_ = std::move(value);
  }
  void saveTo(std::string file) { file_ = std::move(file); }
  void startProgress(uint64_t total) {
    total_ = total;
    if (!progressShown_) return;
    started_.start();
    progress_.start();
  }
  void stopProgress() {
    progress_.stop();
    clearProgressLine();
  }

  std::string noteText() const { return texts::noteText(note_); }
  session::Notices& wording() { return wording_; }
  const protocol::LocalTime& lastNow() const { return lastNow_; }
  std::string messages() const { return messages_; }
  // The download's file as the session closed it; nullopt when it closed none with bytes.
  struct Closed {
    std::string path;
    bool complete = false;
  };
  const std::optional<Closed>& closedDownload() const { return closed_; }

  // View
  void downloadClosed(const std::string& path, bool complete) override { closed_ = Closed{path, complete}; }
  void setCommandButtonsEnabled(bool) override {}
  void setPortButtonsEnabled(bool) override {}
  // The clock ticks only for a command that shows it.
  void setClockTimer(bool on) override { host::TimedView::setClockTimer(on && clockWanted_); }
  protocol::LocalTime currentTime() override {
    lastNow_ = host::localTimeNow();
    return lastNow_;
  }

  // StatusView
  void showNote(const session::OperationNote& note) override { note_ = note; }
  void showConnection(session::Connection) override {}
  void showSessionOpen(bool) override {}
  void showCountdown(int) override {}
  void showDownloadProgress(int) override {}
  void clearProgress() override {}
  void clearInstrument() override {}
  void showInstrumentNumber(const std::optional<protocol::Reading>&) override {}
  void showSensitivity(const std::optional<protocol::Reading>&) override {}
  void showInstrumentDate(const protocol::Reading&, const protocol::Reading&, const protocol::Reading&) override {}
  void showInstrumentDate(const protocol::LocalTime&) override {}
  void showInstrumentTime(const protocol::Reading&, const protocol::Reading&, const protocol::Reading&) override {}
  void showInstrumentTime(const protocol::Hms&) override {}
  void showComputerTime(const protocol::LocalTime&) override {}
  void showComputerDate(const protocol::LocalTime&) override {}
  void showActivity(bool, const std::optional<protocol::Reading>&) override {}

  // Dialogs: every box becomes a line on standard error; one about the line names the device.
  void inform(const std::string& text) override { sayAboutSession(text); }
  void error(const std::string& text) override { sayAboutSession(text); }
  // The only question, whether to clear, was answered by --yes on the command line.
  bool askConfirmation(const std::string&) override { return true; }
  // The leftover partial file was decided on before the port opened (clearOldPartial,
  // --force); one that turned up since is not replaced.
  bool askYesNo(const std::string&) override { return false; }
  std::optional<std::string> askText(const std::string&, const std::string&, const std::string&, bool secret) override {
    return secret ? password_ : value_;
  }
  std::optional<std::string> askSaveFile(const std::string&) override { return file_; }

  void sayAboutLine(const std::string& text) { say(namingDevice(text, deviceLabel_)); }
  void sayAboutSession(const std::string& text) {
    if (controller_ && concernsTheLine(statusOfProblem(controller_->problem(), false, 0)))
      sayAboutLine(text);
    else
      say(text);
  }

  void say(const std::string& text) {
    clearProgressLine();
    std::cerr << text << std::endl;
    if (!messages_.empty()) messages_ += "\n";
    messages_ += text;
  }

 private:
  void drawProgress() {
    const std::string line = progressLine(controller_->download().bytes(), total_, started_.elapsed());
    std::cerr << "\r" << line << "\033[K" << std::flush;
    lineDrawn_ = true;
  }
  void clearProgressLine() {
    if (!lineDrawn_) return;
    std::cerr << "\r\033[K" << std::flush;
    lineDrawn_ = false;
  }

  session::LinkController* controller_ = nullptr;
  QTimer progress_;
  QElapsedTimer started_;
  bool clockWanted_ = false;
  bool progressShown_ = false;
  bool lineDrawn_ = false;
  uint64_t total_ = 0;
  session::OperationNote note_;
  texts::DialogWording wording_{*this};
  protocol::LocalTime lastNow_;
  std::optional<std::string> password_, value_, file_;
  std::string messages_;
  std::string deviceLabel_;
  std::optional<Closed> closed_;
};

// One command's result: the exit status, the lines for a person, the fields for --json.
struct Report {
  int status = kExitOk;
  std::vector<std::string> lines;
  JsonObject json;
};

// The service password, from standard input: one line, not echoed on a terminal; the
// refusal when there is none or it is too long.
std::string readPassword(std::string& password) {
  switch (protocol::readSecretLine(texts::kPasswordPrompt, password)) {
    case protocol::SecretLine::TooLong: return texts::secretTooLongText();
    case protocol::SecretLine::EndOfInput:
    case protocol::SecretLine::Read: break;
  }
  return password.empty() ? texts::kNoPasswordGiven : std::string();
}

int statusOfProblem(session::Problem p, bool downloading, uint64_t bytes) {
  switch (p) {
    case session::Problem::None:
    case session::Problem::NoData: return kExitOk;
    case session::Problem::CannotOpen: return kExitPort;
    case session::Problem::NoInstrument: return kExitNoInstrument;
    case session::Problem::NoAnswer: return kExitSilent;
    case session::Problem::Unfinished: return kExitUnfinished;
    case session::Problem::DownloadIncomplete: return kExitIncomplete;
    case session::Problem::CannotCreateFile:
    case session::Problem::WriteFailed:
    case session::Problem::NotRenamed: return kExitFile;
    case session::Problem::WrongPassword:
    case session::Problem::PasswordDamaged:
    case session::Problem::BadValue: return kExitUsage;
    case session::Problem::LineLost: return downloading && bytes > 0 ? kExitIncomplete : kExitSilent;
  }
  return kExitSilent;
}

// One run: the session opened, the command's requests one after another, each begun
// when the controller tells how the one before ended, then the session ended.
class Station {
 public:
  Station(const CliOptions& o, const host::PortDevice& device, protocol::ServicePassword password)
      : o_(o),
        device_(device.name()),
        link_([device](int) { return device; }),
        host_(o),
        c_(host_, host_, link_, host_.wording(), std::move(password)) {
    c_.setReplyTimeoutMs(o.timeoutMs);
    c_.setFetchOnPresence(true);
    host_.attach(c_);
    host_.setDeviceLabel(deviceLabel(o.port, device_));
    // Queued: the port is closed by the session's end, not inside its own signal.
    link_.setFaultHandler([this](const QString& text) {
      QMetaObject::invokeMethod(
          QCoreApplication::instance(), [this, m = text.toStdString()] { c_.lineLost(m); }, Qt::QueuedConnection);
    });
  }

  // Opens the session; the command then runs as the session's events come, and
  // `done` is called once, from the event loop, when it is over.
  void start(const std::string& password, const std::string& value, std::function<void()> done) {
    done_ = std::move(done);
    host_.wantClock(o_.command == Command::Status);
    host_.answers(password, value);
    c_.open(1, [this](const session::Outcome& opened) {
      if (opened.end != session::Outcome::End::Done) {
        report_.status = statusOfProblem(opened.problem, false, 0);
        if (report_.status == kExitOk) report_.status = kExitSilent;
        return finish();
      }
      runCommand();
    });
  }

  const Report& report() const { return report_; }
  std::string messages() const { return host_.messages(); }
  // The download's file, checked before the port was opened; `protect`: the archive.
  void downloadTo(DownloadTarget target, ProtectedFiles protect) {
    target_ = std::move(target);
    protect_ = std::move(protect);
  }

 private:
  using Then = std::function<void(const session::Outcome&)>;

  void runCommand() {
    switch (o_.command) {
      case Command::Status:
        return c_.learnClock([this](const session::Outcome& clock) {
          status(clock);
          finish();
        });
      case Command::SyncTime: return syncTime();
      case Command::Last:
      case Command::All: return download();
      case Command::Activity: return operate(session::Command::Activity, [this](auto& o) { activityShown(o); });
      case Command::Start: return operate(session::Command::StartMeasuring, [this](auto& o) { noted(o); });
      case Command::Stop: return operate(session::Command::StopMeasuring, [this](auto& o) { noted(o); });
      case Command::Clear: return operate(session::Command::ClearMemory, [this](auto& o) { noted(o); });
      case Command::SetNumber: return operate(session::Command::SetNumber, [this](auto& o) { parameterSet(o, true); });
      case Command::SetSensitivity:
        return operate(session::Command::SetSensitivity, [this](auto& o) { parameterSet(o, false); });
      case Command::Ports:
      case Command::Help:
      case Command::Version: return finish();
    }
  }

  // `command`; once it is over, `then`, and the run is over.
  void operate(session::Command command, Then then) {
    c_.run(command, [this, then = std::move(then)](const session::Outcome& o) {
      then(o);
      finish();
    });
  }

  void finish() {
    if (!done_) return;
    keepAttempt();
    link_.waitWritten(static_cast<int>(o_.timeoutMs));
    if (c_.sessionOpen()) c_.toggleSession(0);
    std::exchange(done_, nullptr)();
  }

  // A download that reached the port and brought no file to add (an empty memory, a
  // failure) is kept in the archive all the same: when the station last tried, and how.
  void keepAttempt() {
    if ((o_.command != Command::Last && o_.command != Command::All) || o_.noArchive || attemptKept_) return;
    attemptKept_ = true;
    const std::string error = host::archiveAttempt(o_.db, source(), report_.status);
    if (error.empty()) return;
    host_.say(texts::attemptNotKeptText(error));
    if (report_.status == kExitOk) report_.status = kExitArchive;
  }

  host::DownloadSource source() const {
    // The offset means something only once the instrument was asked for its time.
    host::DownloadSource s{device_.empty() ? o_.port : device_,
                           clockAsked_ ? session::clockOffsetSeconds(c_.clockOffset()) : std::nullopt,
                           {}};
    const auto& number = c_.status().number;
    if (number && number->value && *number->value >= 0 && *number->value <= 65535)
      s.instrument = static_cast<uint16_t>(*number->value);
    return s;
  }

  // The exit status of what went wrong; false when nothing did.
  bool failed(const session::Outcome& o, bool downloading = false) {
    report_.status = statusOfProblem(o.problem, downloading, c_.download().bytes());
    return report_.status != kExitOk;
  }

  // The instrument's time, as learnt.
  void status(const session::Outcome& clock) {
    if (c_.clockOffset() == protocol::kClockUnknown) {
      if (!c_.sessionOpen()) {
        report_.status = statusOfProblem(c_.problem(), false, 0);
      } else if (clock.problem == session::Problem::NoAnswer) {
        host_.sayAboutLine(texts::noAnswerText(o_.timeoutMs));
        report_.status = kExitSilent;
      } else {
        // Bytes came, but no time of day could be read from them.
        host_.sayAboutLine(texts::clockNotReadText(o_.timeoutMs));
        report_.status = kExitUnfinished;
      }
      return;
    }
    const protocol::LocalTime now = host_.currentTime();
    const protocol::Hms t = protocol::instrumentTimeOfDay(now, c_.clockOffset());
    const session::InstrumentStatus& st = c_.status();
    auto chars = [](const std::optional<protocol::Reading>& r) { return r ? r->text : std::string(); };
    const std::string date = chars(st.day) + "." + chars(st.month) + "." + chars(st.year);
    const std::string time = clockText(t.h, t.m, t.s);
    const std::string computer = clockText(now.hour, now.minute, now.second);
    const int64_t offset = *session::clockOffsetSeconds(c_.clockOffset());
    // A port given by its path is named once.
    const std::string device = files::printableUtf8Name(device_);
    const std::string port = o_.port == device_ ? device : o_.port + " (" + device + ")";
    report_.lines = {texts::answersText(port),
                     texts::numberLabel(st.number.value_or(protocol::Reading{})),
                     texts::sensitivityLabel(texts::sensitivityText(chars(st.sensitivity))),
                     texts::kInstrumentDateCaption + (": " + date),
                     texts::kInstrumentTimeCaption + (": " + time),
                     texts::kComputerTimeCaption + (": " + computer),
                     texts::clockOffsetText(offset)};
    JsonObject& json = report_.json;
    json["present"] = st.present;
    json["number"] = jsonNumber(st.number);
    putSensitivity(json, st.sensitivity);
    const QDate onInstrument = instrumentDate(st);
    json["instrument_time"] =
        onInstrument.isValid() ? JsonValue(instrumentTime(onInstrument, QTime(t.h, t.m, t.s))) : JsonValue();
    json["computer_time"] = computerTime(dateOf(now), timeOf(now));
    json["clock_offset_s"] = offset;
  }

  // The stored digits (what set-sensitivity takes) and the value in m^3/(s*Bq); divided,
  // not multiplied by 1e-7, so that 125 reads 1.25e-05 rather than 1.2499999999999999e-05.
  static void putSensitivity(JsonObject& json, const std::optional<protocol::Reading>& digits) {
    json["sensitivity"] = jsonNumber(digits);
    json["sensitivity_m3_per_s_bq"] = digits && digits->value ? JsonValue(double(*digits->value) / 1e7) : JsonValue();
  }

  // The time, then the date, each over once sent; what is said is what was sent, read as
  // each was (a reply arriving meanwhile reads the clock again).
  void syncTime() {
    c_.run(session::Command::SyncTime, [this](const session::Outcome& o) { failed(o); });
    const protocol::LocalTime sent = host_.lastNow();
    c_.run(session::Command::SyncDate, [this, sent](const session::Outcome& o) {
      clockSet(o, sent);
      finish();
    });
    dated_ = host_.lastNow();
  }

  // The outcome of setting the time is in report_.status already.
  void clockSet(const session::Outcome& o, const protocol::LocalTime& sent) {
    const protocol::LocalTime dated = dated_;
    if (!link_.waitWritten(static_cast<int>(o_.timeoutMs))) {
      host_.sayAboutLine(texts::noAnswerText(o_.timeoutMs));
      report_.status = kExitSilent;
      return;
    }
    if (report_.status != kExitOk || failed(o)) return;
    const std::string time = clockText(sent.hour, sent.minute, sent.second);
    const std::string date = files::zeroPadded(dated.day, 2) + "." + files::zeroPadded(dated.month, 2) + "." +
                             files::zeroPadded(dated.year % 100, 2);
    report_.lines = {texts::timeSetText(time), texts::dateSetText(date)};
    report_.json["time_set"] = computerTime(dateOf(sent), timeOf(sent));
    report_.json["date_set"] = dateOf(dated).toString(Qt::ISODate).toStdString();
  }

  void download() {
    // The archive keeps how far the instrument's clock was off; a clock that does not
    // answer leaves that unknown and the download goes on.
    if (o_.noArchive)
      startDownload();
    else
      c_.learnClock([this](const session::Outcome&) {
        clockAsked_ = true;
        startDownload();
      });
  }

  void startDownload() {
    if (!c_.sessionOpen()) {
      report_.status = statusOfProblem(c_.problem(), false, 0);
      return finish();
    }
    const bool all = o_.command == Command::All;
    const std::optional<int64_t> offset = session::clockOffsetSeconds(c_.clockOffset());
    // The bytes go to FILE.partial; only a complete download becomes FILE.
    if (const std::string refused = clearOldPartial(*target_, o_.force, protect_); !refused.empty()) {
      host_.say(refused);
      report_.status = kExitFile;
      return finish();
    }
    host_.saveTo(target_->named);  // the session writes FILE.partial and names it FILE once complete
    host_.startProgress(all ? protocol::kWholeMemoryBytes : 0);
    operate(all ? session::Command::AllData : session::Command::LastSeries,
            [this, offset](const session::Outcome& o) { downloaded(o, offset); });
  }

  void downloaded(const session::Outcome& o, std::optional<int64_t> offset) {
    host_.stopProgress();
    JsonObject& json = report_.json;
    json["bytes"] = c_.download().bytes();
    // A lost line has said what the file holds with its own message, and a complete
    // download that could not take its name has said so.
    const bool downloadFailed = failed(o, true);
    output::putFileName(json, "file", downloadFailed ? target_->partial : o_.argument);
    json["partial"] = downloadFailed;
    if (!downloadFailed) {
      const bool noData = o.problem == session::Problem::NoData;
      json["no_data"] = noData;
      report_.lines = {noData ? texts::emptyDownloadText(o_.argument)
                              : texts::savedAsText(o_.argument, c_.download().bytes())};
    }
    // Only a file the session closed with bytes in it; an incomplete one as a file alone.
    if (o_.noArchive || !host_.closedDownload() || (downloadFailed && report_.status != kExitIncomplete)) return;
    const auto& closed = *host_.closedDownload();
    const std::string archived = closed.complete && !downloadFailed ? o_.argument : closed.path;
    const bool incomplete = !closed.complete;
    attemptKept_ = true;
    host::DownloadSource from = source();
    from.clockOffsetS = offset;
    const archive::DownloadAdd added = host::archiveDownload(o_.db, archived, closed.complete, from);
    JsonObject a;
    a["added"] = added.ok;
    a["db"] = added.where;
    if (!added.ok) {
      a["error"] = added.error;
      json["archive"] = a;
      host_.say(texts::notArchivedText(added.error, archived));
      if (report_.status == kExitOk) report_.status = kExitArchive;
      return;
    }
    const archive::AddResult& r = added.result;
    a["file_id"] = r.fileId;
    a["new_file"] = r.newFile;
    a["incomplete"] = incomplete;
    a["measurements_new"] = r.measurementsNew;
    a["measurements_known"] = r.measurementsKnown;
    // The names of old, which the README promised: the same numbers.
    a["new_measurements"] = r.measurementsNew;
    a["known_measurements"] = r.measurementsKnown;
    a["conflicts"] = r.conflicts.size();
    json["archive"] = a;
    report_.lines.push_back(texts::archiveReport(added, incomplete));
  }

  void activityShown(const session::Outcome& o) {
    if (failed(o)) return;
    const session::InstrumentStatus& st = c_.status();
    report_.lines = {texts::activityLabel(false, st.lastActivity), texts::activityLabel(true, st.meanActivity)};
    report_.json["last_activity"] = jsonNumber(st.lastActivity);
    report_.json["mean_activity"] = jsonNumber(st.meanActivity);
    report_.json["unit"] = texts::kActivityUnit;
  }

  // Start, stop, clear: what panel 2 says.
  void noted(const session::Outcome& o) {
    if (failed(o)) return;
    report_.lines = {host_.noteText()};
    report_.json["message"] = host_.noteText();
  }

  void parameterSet(const session::Outcome& o, bool number) {
    if (failed(o)) return;
    const session::InstrumentStatus& st = c_.status();
    const std::string set =
        number ? texts::numberLabel(st.number.value_or(protocol::Reading{}))
               : texts::sensitivityLabel(texts::sensitivityText(st.sensitivity ? st.sensitivity->text : std::string()));
    report_.lines = {host_.noteText(), set};
    report_.json["message"] = host_.noteText();
    if (number)
      report_.json["number"] = jsonNumber(st.number);
    else
      putSensitivity(report_.json, st.sensitivity);
  }

  const CliOptions& o_;
  const std::string device_;  // byte for byte, as given or configured
  host::SerialLink link_;
  CliHost host_;
  session::LinkController c_;
  std::optional<DownloadTarget> target_;
  ProtectedFiles protect_;
  protocol::LocalTime dated_;  // sync-time: the date sent
  std::function<void()> done_;
  Report report_;
  bool attemptKept_ = false;
  bool clockAsked_ = false;
};

// A standard output that refused the words: said, and a success becomes exit 6 (a
// failure keeps its own status; a download's file is saved all the same).
int afterPrinting(int status) {
  if (std::cout) return status;
  std::cerr << files::kStandardOutputUnwritten << "\n";
  return status == kExitOk ? kExitFile : status;
}

// `device`: the serial device behind the port; empty when none is assigned, or not
// looked up (wrong use stops before the port). Returns the exit status.
int print(const CliOptions& o, const Report& out, const std::string& messages, const std::string& device = {}) {
  if (o.json) {
    JsonObject obj = out.json;
    obj["command"] = o.commandName.empty() ? JsonValue() : JsonValue(o.commandName);
    if (o.command != Command::Ports) {
      obj["port"] = o.port;
      obj["device"] = device.empty() ? JsonValue() : JsonValue(device);
    }
    obj["ok"] = out.status == kExitOk;
    obj["exit_status"] = out.status;
    if (out.status != kExitOk) obj["error"] = messages;
    // Sorted by name, as the objects have always been printed.
    std::cout << output::toJson(obj, output::KeyOrder::Sorted) << std::endl;
    return afterPrinting(out.status);
  }
  for (const std::string& line : out.lines) std::cout << line << "\n";
  std::cout << std::flush;
  return afterPrinting(out.status);
}

int runRadlink(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  const ParseResult parsed = parseCommandLine(args);
  const CliOptions& o = parsed.options;
  if (parsed.error.empty() && o.command == Command::Version) {
    std::cout << "radlink " << kRadVersion << "\n" << std::flush;
    return afterPrinting(kExitOk);
  }
  if (parsed.error.empty() && o.command == Command::Help) {
    std::cout << usageText() << std::flush;
    return afterPrinting(kExitOk);
  }
  auto usageError = [&](const std::string& message) {
    std::cerr << message << "\n";
    Report out;
    out.status = kExitUsage;
    if (o.json)
      print(o, out, message, o.comNumber == 0 ? o.port : std::string());
    else
      std::cerr << texts::kRadlinkHelpHint << "\n";
    return kExitUsage;
  };
  if (!parsed.error.empty()) return usageError(parsed.error);

  // The value and the password are settled before the port is touched.
  std::string value, password;
  if (o.command == Command::SetNumber || o.command == Command::SetSensitivity) {
    const bool number = o.command == Command::SetNumber;
    if (!(number ? protocol::instrumentNumberText(o.argument) : protocol::sensitivityDigits(o.argument)))
      return usageError(number ? texts::kBadNumber : texts::kBadSensitivity);
    value = o.argument;
    if (const std::string refused = readPassword(password); !refused.empty()) return usageError(refused);
  }

  // A download replaces no file it must not (the archive it is to join among them),
  // and says so before the instrument is bothered.
  std::optional<TargetCheck> target;
  ProtectedFiles protect;
  if (o.command == Command::Last || o.command == Command::All) {
    if (!o.noArchive) protect = host::archiveFiles(o.db);
    target = checkDownloadTarget(o.argument, o.force, protect);
    if (target->status == kExitUsage) return usageError(target->refusal);
    if (target->status != kExitOk) {
      std::cerr << target->refusal << "\n";
      Report out;
      out.status = target->status;
      return o.json ? print(o, out, target->refusal, o.comNumber == 0 ? o.port : std::string()) : out.status;
    }
  }

  QCoreApplication app(argc, argv);
  host::Settings settings;
  if (o.command == Command::Ports) {
    PortsListing listing = listPorts(settings);
    return print(o, Report{kExitOk, std::move(listing.lines), std::move(listing.json)}, {});
  }
  const host::PortDevice device =
      o.comNumber > 0 ? settings.portDevice(o.comNumber - 1) : host::PortDevice{toQString(o.port), {}, false, o.port};
  Station station(o, device, settings.servicePassword());
  if (target) station.downloadTo(target->target, protect);
  station.start(password, value, [] { QCoreApplication::exit(0); });
  app.exec();
  return print(o, station.report(), station.messages(), device.name());
}

}  // namespace
}  // namespace rad::programs::radlink

int main(int argc, char** argv) {
  // A reader that goes away (a pipe, a FIFO) must not end a download silently.
  std::signal(SIGPIPE, SIG_IGN);
  return rad::programs::radlink::runRadlink(argc, argv);
}
