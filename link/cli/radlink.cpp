// radlink: the ОРИС-01 link from a shell, for stations read out by a script or a
// timer. It drives the same session core as radcomm's window; this file only stands
// in for the window, its timers and its dialogs.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>
#include <csignal>
#include <ctime>
#include <cstdio>
#include <functional>
#include <iostream>
#include <map>
#include <optional>
#include <string>
#include <unistd.h>

#include "archive_location.h"
#include "command_line.h"
#include "device_label.h"
#include "download_target.h"
#include "link_controller.h"
#include "local_clock.h"
#include "ports_command.h"
#include "printable_name.h"
#include "progress.h"
#include "secret_input.h"
#include "rad_version.h"
#include "serial_link.h"
#include "settings.h"

namespace rad::link::cli {
namespace {

QString toQString(const std::string& s) { return QString::fromStdString(s); }

// Prefix and suffix are each optional: text without them is left as it is. The prefix is matched
// before spaces are trimmed, so it must stand at the very start. "Последнее значение ОА: 12
// Бк/м^3" with its prefix and suffix gives "12".
std::string stripAround(const std::string& text, std::string_view prefix, std::string_view suffix) {
  std::string s = text;
  if (s.compare(0, prefix.size(), prefix) == 0) s.erase(0, prefix.size());
  // The size test comes first because the subtraction is unsigned: for a text shorter than the
  // suffix it would wrap, and compare would throw std::out_of_range.
  if (s.size() >= suffix.size() && s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0)
    s.erase(s.size() - suffix.size());
  const auto first = s.find_first_not_of(' ');
  const auto last = s.find_last_not_of(' ');
  // A text of nothing but spaces has no first character to start from; substr with npos would
  // throw.
  return first == std::string::npos ? std::string() : s.substr(first, last - first + 1);
}

// Declared ahead because CliHost, defined before the function's body, needs it to sort its
// messages.
int statusOfProblem(Problem p, bool downloading, uint64_t bytes);

// The window, its timers and its dialogs, for the controller, without a window.
class CliHost : public View, public Dialogs {
 public:
  explicit CliHost(const CliOptions& options) {
    // Progress redraws one terminal line with control codes, which would only clutter a redirected
    // standard error.
    progressShown_ = ::isatty(STDERR_FILENO) == 1;
    // The countdown of the presence check spans the reply time limit, in five ticks.
    presence_.setInterval(static_cast<int>(std::max<int64_t>(options.timeoutMs / 5, 1)));
    // Intervals are in milliseconds. Setting them starts nothing: the controller starts the first
    // three timers through the View calls, and startProgress starts the last.
    clock_.setInterval(1000);
    watchdog_.setInterval(100);
    progress_.setInterval(200);
    QObject::connect(&progress_, &QTimer::timeout, [this] { drawProgress(); });
  }

  // Separate from the constructor because the controller is itself built with a reference to this
  // host. It must come before runUntil and startProgress, which use controller_ unchecked, and the
  // controller must live as long as the timers can fire.
  void attach(LinkController& c) {
    controller_ = &c;
    QObject::connect(&presence_, &QTimer::timeout, [&c] { c.checkPresence(); });
    QObject::connect(&clock_, &QTimer::timeout, [&c] { c.updateClock(); });
    QObject::connect(&watchdog_, &QTimer::timeout, [&c] { c.replyWatchdogTimer(); });
  }

  // Runs the event loop until `done`. The presence answer starts the fetch at once
  // rather than at the next countdown tick.
  void runUntil(const std::function<bool()>& done) {
    // The condition is tested before the first wait, so one that already holds returns without
    // needing an event. Otherwise the thread sleeps until events arrive, handles them and asks
    // again.
    while (!done()) {
      QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
      const Protocol& p = controller_->protocol();
      if (presence_.isActive() && p.instrumentAnswered && p.pendingCommand == cmd::kPresence &&
          controller_->presenceTicks() > 1)
        controller_->checkPresence();
    }
  }

  // Only records the wish; setClockTimer reads it later. It therefore has to be set before the
  // session opens.
  void wantClock(bool on) { clockWanted_ = on; }
  void setDeviceLabel(std::string label) { deviceLabel_ = std::move(label); }
  // The controller asks its questions in the middle of an operation, when nobody is there to type,
  // so the answers are stored beforehand.
  void answers(std::string password, std::string value) {
    password_ = std::move(password);
    value_ = std::move(value);
  }
  void saveTo(std::string file) { file_ = std::move(file); }
  // The total is kept for progressLine. Nothing is drawn at once: the first line appears with the
  // first timer tick, and off a terminal the timer is not started at all.
  void startProgress(uint64_t total) {
    total_ = total;
    if (!progressShown_) return;
    started_.start();
    progress_.start();
  }
  void stopProgress() {
    // The timer stops before the line is wiped, so no later tick draws it again.
    progress_.stop();
    clearProgressLine();
  }

  // The latest text the controller showed in the field, or an empty string if it has shown none;
  // the commands read their results back this way.
  std::string get(Field f) const {
    const auto it = shown_.find(f);
    return it == shown_.end() ? std::string() : it->second;
  }
  // The time handed out by the latest currentTime call, so that syncTime can report the moment the
  // controller used and not a later one.
  const LocalTime& lastNow() const { return lastNow_; }
  std::string messages() const { return messages_; }
  // The download's file as the session closed it; nullopt when it closed none with bytes.
  struct Closed {
    std::string path;
    bool complete = false;
  };
  const std::optional<Closed>& closedDownload() const { return closed_; }

  // View
  void downloadClosed(const std::string& path, bool complete) override { closed_ = Closed{path, complete}; }
  void showField(Field f, const std::string& utf8) override { shown_[f] = utf8; }
  // There are no buttons to switch; Station::run asks the controller's commandButtonsEnabled
  // instead.
  void setCommandButtonsEnabled(bool) override {}
  void setPortButtonsEnabled(bool) override {}
  void setPresenceTimer(bool on) override { on ? presence_.start() : presence_.stop(); }
  // Starting a running QTimer restarts its interval, so an active clock is left alone; repeated
  // calls would otherwise keep putting off its next tick.
  void setClockTimer(bool on) override {
    if (!on || !clockWanted_) clock_.stop();
    else if (!clock_.isActive()) clock_.start();
  }
  void setWatchdogTimer(bool on) override { on ? watchdog_.start() : watchdog_.stop(); }
  // Blocks until an event arrives, so a loop in the controller that calls this sleeps between
  // events instead of spinning.
  void processEvents() override { QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents); }
  LocalTime currentTime() override {
    lastNow_ = radcomm::localTimeNow();
    return lastNow_;
  }

  // Dialogs: every box becomes a line on standard error; one about the line names the device.
  void inform(const std::string& text) override { sayAboutSession(text); }
  void error(const std::string& text) override { sayAboutSession(text); }
  // The only question, whether to clear, was answered by --yes on the command line.
  bool askConfirmation(const std::string&) override { return true; }
  // The secret flag alone tells the two questions apart; the titles and texts are ignored. The
  // result is nullopt until answers has been called.
  std::optional<std::string> askText(const std::string&, const std::string&, const std::string&, bool secret) override {
    return secret ? password_ : value_;
  }
  // Holds the name given to saveTo, or nullopt before that.
  std::optional<std::string> askSaveFile(const std::string&) override { return file_; }

  void sayAboutLine(const std::string& text) { say(namingDevice(text, deviceLabel_)); }
  // Translates the controller's problem into an exit status just to learn whether the line is
  // concerned; that status is not kept. Before attach there is no controller, and the text goes
  // out unchanged.
  void sayAboutSession(const std::string& text) {
    if (controller_ && concernsTheLine(statusOfProblem(controller_->problem(), false, 0))) sayAboutLine(text);
    else say(text);
  }

  // The progress line is wiped first, or the message would be written over its remains. The text
  // is also collected, as with --json it becomes the "error" field.
  void say(const std::string& text) {
    clearProgressLine();
    std::cerr << text << std::endl;
    if (!messages_.empty()) messages_ += "\n";
    messages_ += text;
  }

 private:
  void drawProgress() {
    const std::string line = progressLine(controller_->downloadBytes(), total_, started_.elapsed());
    // "\r" returns to the start of the line and "\033[K" erases what is left of a longer previous
    // one. The flush is needed because no newline ends the line.
    std::cerr << "\r" << line << "\033[K" << std::flush;
    lineDrawn_ = true;
  }
  void clearProgressLine() {
    if (!lineDrawn_) return;
    std::cerr << "\r\033[K" << std::flush;
    lineDrawn_ = false;
  }

  // Null until attach; the host does not own the controller.
  LinkController* controller_ = nullptr;
  QTimer presence_, clock_, watchdog_, progress_;
  QElapsedTimer started_;
  bool clockWanted_ = false;
  bool progressShown_ = false;
  bool lineDrawn_ = false;
  uint64_t total_ = 0;
  std::map<Field, std::string> shown_;
  LocalTime lastNow_;
  std::optional<std::string> password_, value_, file_;
  // Everything said so far, joined by newlines without a trailing one.
  std::string messages_;
  std::string deviceLabel_;
  std::optional<Closed> closed_;
};

// One command's result: the exit status, the lines for a person, the fields for --json.
struct Outcome {
  // Starts as success; a command changes it when something goes wrong.
  int status = kExitOk;
  std::vector<std::string> lines;
  QJsonObject json;
};

// The service password, from standard input: one line, not echoed on a terminal; the
// refusal when there is none or it is too long.
std::string readPassword(std::string& password) {
  // An empty return means the password was accepted. End of input is no refusal by itself: the
  // test below decides by whether a password was obtained.
  switch (readSecretLine("Пароль: ", password)) {
    case SecretLine::TooLong: return secretTooLongText();
    case SecretLine::EndOfInput:
    case SecretLine::Read: break;
  }
  return password.empty() ? "Пароль не введён: он читается со стандартного ввода." : std::string();
}

// NoData counts as success, since an instrument with nothing stored has still answered. The last
// two arguments matter for LineLost alone.
int statusOfProblem(Problem p, bool downloading, uint64_t bytes) {
  switch (p) {
    case Problem::None:
    case Problem::NoData: return kExitOk;
    case Problem::CannotOpen: return kExitPort;
    case Problem::NoInstrument: return kExitNoInstrument;
    case Problem::NoAnswer: return kExitSilent;
    case Problem::Unfinished: return kExitUnfinished;
    case Problem::DownloadIncomplete: return kExitIncomplete;
    case Problem::CannotCreateFile:
    case Problem::WriteFailed: return kExitFile;
    case Problem::WrongPassword:
    case Problem::PasswordDamaged:
    case Problem::BadValue: return kExitUsage;
    // A line lost after 512 downloaded bytes is an incomplete download; lost before the first
    // byte, or outside a download, it counts as silence.
    case Problem::LineLost: return downloading && bytes > 0 ? kExitIncomplete : kExitSilent;
  }
  return kExitSilent;
}

// What the archive made of a download, for a person.
std::string archiveText(const archive::DownloadAdd& added, bool incomplete) {
  const archive::AddResult& r = added.result;
  // Tested before `incomplete`, so a partial file the archive already holds is reported as known
  // and not as added again.
  if (!r.newFile) return "Файл уже был в архиве " + added.where + " (файл " + std::to_string(r.fileId) + ").";
  if (incomplete)
    return "Добавлено в архив " + added.where + " как неполный файл " + std::to_string(r.fileId) + ", без измерений.";
  std::string line = "Добавлено в архив " + added.where + ": новых измерений " + std::to_string(r.measurementsNew) +
                     ", уже были " + std::to_string(r.measurementsKnown);
  // Conflicts are mentioned only when there are some; the two counts before them are given even
  // when zero.
  if (!r.conflicts.empty()) line += ", расходятся с архивом " + std::to_string(r.conflicts.size());
  return line + ".";
}

// One session with the instrument for one command: construct it, call downloadTo for a download,
// then run. The timers and queued calls inside need a QCoreApplication that already exists.
class Station {
 public:
  Station(const CliOptions& o, const radcomm::PortDevice& device, ServicePassword password)
      : o_(o),
        device_(device.device),
        link_([device](int) { return device; }),
        host_(o),
        c_(host_, link_, host_, std::move(password)) {
    // The same limit sets the length of the presence countdown in CliHost, so both follow one
    // option.
    c_.setReplyTimeoutMs(o.timeoutMs);
    host_.attach(c_);
    host_.setDeviceLabel(deviceLabel(o.port, device_.toStdString()));
    // Queued: the port is closed by the session's end, not inside its own signal.
    link_.setFaultHandler([this](const QString& text) {
      QMetaObject::invokeMethod(
          QCoreApplication::instance(), [this, m = text.toStdString()] { c_.lineLost(m); }, Qt::QueuedConnection);
    });
  }

  // Opens the session, waits until the controller accepts commands, carries out one command and
  // closes the session again. The outcome is returned on failure too, with the reason in
  // messages().
  Outcome run(const std::string& password, const std::string& value) {
    Outcome out;
    // Both calls precede toggleSession because opening the session may already start the clock
    // timer or ask for an answer.
    host_.wantClock(o_.command == Command::Status);
    host_.answers(password, value);
    c_.toggleSession(1);
    if (c_.sessionOpen())
      host_.runUntil([this] {
        // Waiting ends in three ways: ready for commands, session closed, or a problem reported.
        // The test below separates the first from the others.
        return c_.commandButtonsEnabled() || !c_.sessionOpen() || c_.problem() != Problem::None;
      });
    if (!c_.sessionOpen() || c_.problem() != Problem::None) {
      out.status = statusOfProblem(c_.problem(), false, 0);
      // The session can end without a problem that maps to a failure. The command was not carried
      // out, so success must not be reported.
      if (out.status == kExitOk) out.status = kExitSilent;
      end();
      return out;
    }
    switch (o_.command) {
      case Command::Status: status(out); break;
      case Command::SyncTime: syncTime(out); break;
      case Command::Last:
      case Command::All: download(out); break;
      case Command::Activity: activity(out); break;
      case Command::Start: simple(out, &LinkController::startMeasuring); break;  // "Запустить измерения"
      case Command::Stop: simple(out, &LinkController::stopMeasuring); break;  // "Остановить измерения"
      case Command::Clear: simple(out, &LinkController::clearMemory); break;
      case Command::SetNumber: setParameter(out, true); break;
      case Command::SetSensitivity: setParameter(out, false); break;
      // runRadlink answers these three before it builds a Station; the cases keep the switch
      // complete.
      case Command::Ports:
      case Command::Help:
      case Command::Version: break;
    }
    end();
    return out;
  }

  std::string messages() const { return host_.messages(); }
  // The download's file, checked before the port was opened; `protect`: the archive.
  void downloadTo(DownloadTarget target, std::vector<files::FileId> protect) {
    target_ = std::move(target);
    protect_ = std::move(protect);
  }

 private:
  // Not a plain query: it overwrites out.status with the controller's current problem, so a status
  // set earlier is lost.
  bool failed(Outcome& out, bool downloading = false) {
    out.status = statusOfProblem(c_.problem(), downloading, c_.downloadBytes());
    return out.status != kExitOk;
  }

  // Waits for pending output before closing, so that the last command is not cut off. The result
  // is ignored because the session is closed either way.
  void end() {
    link_.waitWritten(static_cast<int>(o_.timeoutMs));
    if (c_.sessionOpen()) c_.toggleSession(0);
  }

  // The clock is learnt as the window learns it: "T" until a time reply is decoded.
  void learnClock() {
    QElapsedTimer waited;
    waited.start();
    c_.updateClock();
    host_.runUntil([&] {
      // Ends when the offset is known, the session is gone or the time limit has passed; callers
      // must check which of these happened.
      return c_.protocol().clockOffset != kClockUnknown || !c_.sessionOpen() || waited.elapsed() >= o_.timeoutMs;
    });
  }

  void status(Outcome& out) {
    // Counted before the clock is asked, so an unchanged count afterwards means the instrument
    // sent nothing, while a larger one means its answer could not be used.
    const uint64_t heard = c_.bytesReceived();
    learnClock();
    if (c_.protocol().clockOffset == kClockUnknown) {
      if (!c_.sessionOpen()) {
        out.status = statusOfProblem(c_.problem(), false, 0);
      } else if (c_.bytesReceived() == heard) {
        host_.sayAboutLine(noAnswerText(o_.timeoutMs));
        out.status = kExitSilent;
      } else {
        // Bytes came, but no time of day could be read from them.
        host_.sayAboutLine("Время прибора не получено за " + std::to_string((o_.timeoutMs + 999) / 1000) +
                  " с, хотя байты приходили: ответ на запрос времени неполон или не распознан.");
        // The message above rounds the limit up to whole seconds: 2500 ms gives (2500 + 999) /
        // 1000 = 3.
        out.status = kExitUnfinished;
      }
      return;
    }
    // Read once and used for both clocks, so the two printed times belong to the same moment and
    // differ by the reported offset.
    const LocalTime now = host_.currentTime();
    const Hms t = instrumentTimeOfDay(now, c_.protocol().clockOffset);
    // The lines for people keep the field's full wording; JSON gets the bare value.
    const std::string number = stripAround(host_.get(Field::InstrumentNumber), text::kNumberPrefix, "");
    const std::string feel = stripAround(host_.get(Field::Sensitivity), "Чувствительность: ", " м^3/(c*Бк)");
    const std::string date =
        host_.get(Field::InstrumentDay) + "." + host_.get(Field::InstrumentMonth) + "." + host_.get(Field::InstrumentYear);
    const std::string time = twoDigits(t.h) + ":" + twoDigits(t.m) + ":" + twoDigits(t.s);
    const std::string computer = twoDigits(now.hour) + ":" + twoDigits(now.minute) + ":" + twoDigits(now.second);
    // The dereference relies on the return above, which has already dealt with an unknown offset.
    const int64_t offset = *clockOffsetSeconds(c_.protocol().clockOffset);
    out.lines = {"Прибор ОРИС на порту " + o_.port + " (" + device_.toStdString() + ") отвечает.",
                 host_.get(Field::InstrumentNumber),
                 host_.get(Field::Sensitivity),
                 "Дата на приборе: " + date,
                 "Время на приборе: " + time,
                 "Время на компьютере: " + computer,
                 "Часы прибора относительно компьютера: " + std::string(offset >= 0 ? "+" : "") +
                     std::to_string(offset) + " с"};
    out.json["present"] = true;
    out.json["number"] = toQString(number);
    out.json["sensitivity"] = toQString(feel);
    out.json["instrument_date"] = toQString(date);
    out.json["instrument_time"] = toQString(time);
    out.json["computer_time"] = toQString(computer);
    // int64_t is `long` on 64-bit Linux, which makes the conversion to QJsonValue ambiguous;
    // qint64 matches one of its constructors exactly.
    out.json["clock_offset_s"] = qint64(offset);
  }

  void syncTime(Outcome& out) {
    c_.syncTime();
    // Taken before syncDate, which may ask for the current time again and replace it.
    const LocalTime sent = host_.lastNow();
    c_.syncDate();
    if (!link_.waitWritten(static_cast<int>(o_.timeoutMs))) {
      host_.sayAboutLine(noAnswerText(o_.timeoutMs));
      out.status = kExitSilent;
      return;
    }
    if (failed(out)) return;
    const std::string time = twoDigits(sent.hour) + ":" + twoDigits(sent.minute) + ":" + twoDigits(sent.second);
    const std::string date =
        host_.get(Field::InstrumentDay) + "." + host_.get(Field::InstrumentMonth) + "." + host_.get(Field::InstrumentYear);
    out.lines = {"Время прибора установлено: " + time, "Дата прибора установлена: " + date};
    out.json["time_set"] = toQString(time);
    out.json["date_set"] = toQString(date);
  }

  // Bytes go to the partial file, which becomes the final one after a download without problems;
  // then the result is offered to the archive. An archive failure does not undo the saved file.
  void download(Outcome& out) {
    const bool all = o_.command == Command::All;
    // The archive keeps how far the instrument's clock was off; a clock that does not
    // answer leaves that unknown and the download goes on.
    if (!o_.noArchive) learnClock();
    // The line may have gone while the clock was being asked; leaving here means no file has been
    // touched yet.
    if (!c_.sessionOpen()) {
      failed(out);
      return;
    }
    const std::optional<int64_t> offset = clockOffsetSeconds(c_.protocol().clockOffset);
    // The bytes go to FILE.partial; only a complete download becomes FILE.
    if (const std::string refused = clearOldPartial(*target_, o_.force, protect_); !refused.empty()) {
      host_.say(refused);
      out.status = kExitFile;
      return;
    }
    // Must come before the download starts, because the controller gets the file name through
    // askSaveFile.
    host_.saveTo(target_->partial);
    host_.startProgress(all ? kWholeMemoryBytes : 0);
    all ? c_.downloadAllData() : c_.downloadLastSeries();
    // If the controller opened no file, this returns at once and the reason is picked up from its
    // problem below.
    host_.runUntil([this] { return !c_.downloadFileOpen(); });
    host_.stopProgress();
    out.json["bytes"] = qint64(c_.downloadBytes());
    // A lost line has said what the file holds with its own message.
    bool downloadFailed = failed(out, true);
    if (!downloadFailed) {
      // A non-empty text is a refusal: the bytes then stay under the partial name and the command
      // counts as failed, although the transfer itself succeeded.
      if (const std::string kept = completeDownload(*target_, o_.force); !kept.empty()) {
        host_.say(kept);
        out.status = kExitFile;
        downloadFailed = true;
      }
    }
    // Names the file that holds the bytes now, so a script need not work out the partial name
    // itself.
    out.json["file"] = toQString(downloadFailed ? target_->partial : o_.argument);
    out.json["partial"] = downloadFailed;
    if (!downloadFailed) {
      const bool noData = c_.problem() == Problem::NoData;
      out.json["no_data"] = noData;
      out.lines = {noData ? std::string(text::kNoData) + ": файл «" + files::printableName(o_.argument) + "» пуст."
                          : "Сохранено в «" + files::printableName(o_.argument) + "»: " +
                                       files::byteCount(c_.downloadBytes()) + "."};
    }
    // Only a file the session closed with bytes in it; an incomplete one as a file alone.
    if (o_.noArchive || !host_.closedDownload() || (downloadFailed && out.status != kExitIncomplete)) return;
    const auto& closed = *host_.closedDownload();
    // The session knows the file by its partial name, which no longer exists once completeDownload
    // has succeeded; the final name is used then.
    const std::string archived = closed.complete && !downloadFailed ? o_.argument : closed.path;
    archive::Provenance p;
    p.origin = archive::Provenance::Origin::Download;
    p.port = device_.isEmpty() ? o_.port : device_.toStdString();
    // Taken once, so the provenance and the archive's own entry below carry the same time.
    p.computerTime = static_cast<int64_t>(std::time(nullptr));
    p.clockOffsetS = offset;
    p.incomplete = !closed.complete;
    const archive::DownloadAdd added =
        archive::addDownload(archive::archiveName(o_.db), archived, p, *p.computerTime);
    QJsonObject a;
    a["added"] = added.ok;
    a["db"] = toQString(added.where);
    if (!added.ok) {
      a["error"] = toQString(added.error);
      out.json["archive"] = a;
      host_.say("В архив не добавлено: " + added.error + " Файл «" + files::printableName(archived) + "» сохранён.");
      // An earlier failure such as kExitIncomplete says more about the download, so the archive's
      // status replaces success alone.
      if (out.status == kExitOk) out.status = kExitArchive;
      return;
    }
    const archive::AddResult& r = added.result;
    a["file_id"] = qint64(r.fileId);
    a["new_file"] = r.newFile;
    a["incomplete"] = p.incomplete;
    a["new_measurements"] = r.measurementsNew;
    a["known_measurements"] = r.measurementsKnown;
    a["conflicts"] = qint64(r.conflicts.size());
    out.json["archive"] = a;
    out.lines.push_back(archiveText(added, p.incomplete));
  }

  void activity(Outcome& out) {
    c_.showActivity();
    if (failed(out)) return;
    const std::string last = host_.get(Field::LastActivity), mean = host_.get(Field::MeanActivity);
    out.lines = {last, mean};
    // Numbers go out as the text the instrument window would show, without label or unit; the unit
    // has a field of its own.
    out.json["last_activity"] = toQString(stripAround(last, "Последнее значение ОА: ", " Бк/м^3"));
    out.json["mean_activity"] = toQString(stripAround(mean, "Среднее значение ОА: ", " Бк/м^3"));
    out.json["unit"] = "Бк/м^3";
  }

  // Shared by start, stop and clear, which take no argument and leave their result in Status2; the
  // member pointer chooses the operation.
  void simple(Outcome& out, void (LinkController::*operation)()) {
    (c_.*operation)();
    if (failed(out)) return;
    out.lines = {host_.get(Field::Status2)};
    out.json["message"] = toQString(host_.get(Field::Status2));
  }

  // The new value is not passed here: the controller asks for it and for the password through
  // askText, which returns what run stored in the host.
  void setParameter(Outcome& out, bool number) {
    number ? c_.setInstrumentNumber() : c_.setSensitivity();
    if (failed(out)) return;
    out.lines = {host_.get(Field::Status2), host_.get(number ? Field::InstrumentNumber : Field::Sensitivity)};
    out.json["message"] = toQString(host_.get(Field::Status2));
    if (number) out.json["number"] = toQString(stripAround(host_.get(Field::InstrumentNumber), text::kNumberPrefix, ""));
    else out.json["sensitivity"] = toQString(stripAround(host_.get(Field::Sensitivity), "Чувствительность: ", " м^3/(c*Бк)"));
  }

  // A reference, so the options must outlive the station; in runRadlink they belong to `parsed`,
  // which does.
  const CliOptions& o_;
  const QString device_;
  radcomm::SerialLink link_;
  // Declared before c_, which is built with references to the host and the link; members are
  // destroyed in reverse, so the controller goes first.
  CliHost host_;
  LinkController c_;
  // Dereferenced unchecked in download, so downloadTo must have been called for Last and All.
  std::optional<DownloadTarget> target_;
  std::vector<files::FileId> protect_;
};

// `device`: the serial device behind the port; empty when none is assigned, or not
// looked up (wrong use stops before the port).
void print(const CliOptions& o, const Outcome& out, const std::string& messages, const std::string& device = {}) {
  // With --json one compact object on a single line replaces the lines for people. In plain mode
  // `messages` is not printed, as say has already written it to standard error.
  if (o.json) {
    QJsonObject obj = out.json;
    obj["command"] = toQString(o.commandName);
    // The ports listing concerns no single port, so it has neither field. Elsewhere an unknown
    // device is written as null, so the key is present either way.
    if (o.command != Command::Ports) {
      obj["port"] = toQString(o.port);
      obj["device"] = device.empty() ? QJsonValue() : QJsonValue(toQString(device));
    }
    obj["ok"] = out.status == kExitOk;
    obj["exit_status"] = out.status;
    if (out.status != kExitOk) obj["error"] = toQString(messages);
    std::cout << QJsonDocument(obj).toJson(QJsonDocument::Compact).toStdString() << std::endl;
    return;
  }
  for (const std::string& line : out.lines) std::cout << line << "\n";
  std::cout << std::flush;
}

// Works from the cheapest check to the dearest: command line, value, password, target file, and
// the port last, so a refusal on the way leaves the instrument alone.
int runRadlink(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  const ParseResult parsed = parseCommandLine(args);
  const CliOptions& o = parsed.options;
  if (parsed.error.empty() && o.command == Command::Version) {
    std::cout << "radlink " << kRadVersion << "\n";
    return kExitOk;
  }
  if (parsed.error.empty() && o.command == Command::Help) {
    std::cout << kUsage;
    return kExitOk;
  }
  auto usageError = [&](const std::string& message) {
    std::cerr << message << "\n";
    Outcome out;
    out.status = kExitUsage;
    // comNumber 0 means the port was given as a device path, so the port is the device. A numbered
    // port has not been looked up yet, and its device is reported as null.
    if (o.json) print(o, out, message, o.comNumber == 0 ? o.port : std::string());
    else std::cerr << "radlink --help: список команд.\n";
    return kExitUsage;
  };
  if (!parsed.error.empty()) return usageError(parsed.error);

  // The value and the password are settled before the port is touched.
  std::string value, password;
  if (o.command == Command::SetNumber || o.command == Command::SetSensitivity) {
    const bool number = o.command == Command::SetNumber;
    // Checked before the password is read, so a mistyped value is refused without a prompt.
    if (!(number ? instrumentNumberText(o.argument) : sensitivityDigits(o.argument)))
      return usageError(number ? "Неверно введен номер прибора." : "Неверное значение чувствительности.");
    value = o.argument;
    if (const std::string refused = readPassword(password); !refused.empty()) return usageError(refused);
  }

  // A download replaces no file it must not (the archive it is to join among them),
  // and says so before the instrument is bothered.
  std::optional<TargetCheck> target;
  std::vector<files::FileId> protect;
  if (o.command == Command::Last || o.command == Command::All) {
    if (!o.noArchive) {
      const archive::ArchiveName db = archive::archiveName(o.db);
      // A PostgreSQL archive is not a file and has no file identity to protect. Comparing
      // identities instead of names also catches another path to the same archive.
      if (const auto id = archive::isPostgresName(db.name) ? std::nullopt : files::idOf(db.name)) protect.push_back(*id);
    }
    target = checkDownloadTarget(o.argument, o.force, protect);
    // Wrong use gets the hint about --help; other refusals print their reason and return their own
    // status.
    if (target->status == kExitUsage) return usageError(target->refusal);
    if (target->status != kExitOk) {
      std::cerr << target->refusal << "\n";
      Outcome out;
      out.status = target->status;
      if (o.json) print(o, out, target->refusal, o.comNumber == 0 ? o.port : std::string());
      return out.status;
    }
  }

  // Needed from here on for the timers and the event loop; the earlier exits do without it.
  QCoreApplication app(argc, argv);
  radcomm::Settings settings;
  if (o.command == Command::Ports) {
    PortsListing listing = listPorts(settings);
    print(o, Outcome{kExitOk, std::move(listing.lines), std::move(listing.json)}, {});
    return kExitOk;
  }
  // Numbered ports count from 1 and the settings from 0, so comNumber 3 reads entry 2. A port
  // given as a path is used as it stands, without a lookup.
  const radcomm::PortDevice device =
      o.comNumber > 0 ? settings.portDevice(o.comNumber - 1) : radcomm::PortDevice{toQString(o.port), {}};
  Station station(o, device, settings.servicePassword());
  if (target) station.downloadTo(target->target, protect);
  const Outcome out = station.run(password, value);
  print(o, out, station.messages(), device.device.toStdString());
  return out.status;
}

}  // namespace
}  // namespace rad::link::cli

// With SIGPIPE ignored, a write to a closed pipe fails with EPIPE instead of ending the process.
int main(int argc, char** argv) {
  // A reader that goes away (a pipe, a FIFO) must not end a download silently.
  std::signal(SIGPIPE, SIG_IGN);
  return rad::link::cli::runRadlink(argc, argv);
}
