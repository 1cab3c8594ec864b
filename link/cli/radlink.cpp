// radlink: the ОРИС-01 link from a shell, for stations read out by a script or a
// timer. It drives the same session core as radcomm's window; this file only stands
// in for the window, its timers and its dialogs.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>
#include <csignal>
#include <cstdio>
#include <functional>
#include <iostream>
#include <map>
#include <optional>
#include <string>
#include <termios.h>
#include <unistd.h>

#include "command_line.h"
#include "link_controller.h"
#include "progress.h"
#include "rad_version.h"
#include "serial_link.h"
#include "settings.h"

namespace rad::link::cli {
namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }

std::string StripAround(const std::string& text, std::string_view prefix, std::string_view suffix) {
  std::string s = text;
  if (s.compare(0, prefix.size(), prefix) == 0) s.erase(0, prefix.size());
  if (s.size() >= suffix.size() && s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0)
    s.erase(s.size() - suffix.size());
  const auto first = s.find_first_not_of(' ');
  const auto last = s.find_last_not_of(' ');
  return first == std::string::npos ? std::string() : s.substr(first, last - first + 1);
}

// The window, its timers and its dialogs, for the controller, without a window.
class CliHost : public View, public Dialogs {
 public:
  explicit CliHost(const CliOptions& options) {
    progressShown_ = ::isatty(STDERR_FILENO) == 1;
    // The countdown of the presence check spans the reply time limit, in five ticks.
    presence_.setInterval(static_cast<int>(std::max<int64_t>(options.timeoutMs / 5, 1)));
    clock_.setInterval(1000);
    watchdog_.setInterval(100);
    progress_.setInterval(200);
    QObject::connect(&progress_, &QTimer::timeout, [this] { DrawProgress(); });
  }

  void Attach(LinkController& c) {
    controller_ = &c;
    QObject::connect(&presence_, &QTimer::timeout, [&c] { c.timouttmrTimer(); });
    QObject::connect(&clock_, &QTimer::timeout, [&c] { c.timtimeTimer(); });
    QObject::connect(&watchdog_, &QTimer::timeout, [&c] { c.replyWatchdogTimer(); });
  }

  // Runs the event loop until `done`. The presence answer starts the fetch at once
  // rather than at the next countdown tick.
  void RunUntil(const std::function<bool()>& done) {
    while (!done()) {
      QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
      const Protocol& p = controller_->protocol();
      if (presence_.isActive() && p.InstrumentAnswered && p.PendingCommand == cmd::kPresence &&
          controller_->PresenceTicks() > 1)
        controller_->timouttmrTimer();
    }
  }

  void WantClock(bool on) { clockWanted_ = on; }
  void Answers(std::string password, std::string value) {
    password_ = std::move(password);
    value_ = std::move(value);
  }
  void SaveTo(std::string file) { file_ = std::move(file); }
  void StartProgress(uint64_t total) {
    total_ = total;
    if (!progressShown_) return;
    started_.start();
    progress_.start();
  }
  void StopProgress() {
    progress_.stop();
    ClearProgressLine();
  }

  std::string Get(Field f) const {
    const auto it = shown_.find(f);
    return it == shown_.end() ? std::string() : it->second;
  }
  const LocalTime& LastNow() const { return lastNow_; }
  std::string Messages() const { return messages_; }

  // View
  void Show(Field f, const std::string& utf8) override { shown_[f] = utf8; }
  void SetCommandButtonsEnabled(bool) override {}
  void SetPortButtonsEnabled(bool) override {}
  void SetPresenceTimer(bool on) override { on ? presence_.start() : presence_.stop(); }
  void SetClockTimer(bool on) override {
    if (!on || !clockWanted_) clock_.stop();
    else if (!clock_.isActive()) clock_.start();
  }
  void SetWatchdogTimer(bool on) override { on ? watchdog_.start() : watchdog_.stop(); }
  void ProcessEvents() override { QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents); }
  LocalTime Now() override {
    const QDateTime now = QDateTime::currentDateTime();
    const QDate d = now.date();
    const QTime t = now.time();
    lastNow_ = {d.year(), d.month(), d.day(), t.hour(), t.minute(), t.second(), t.msec()};
    return lastNow_;
  }

  // Dialogs: every box becomes a line on standard error.
  void Inform(const std::string& text) override { Say(text); }
  void Error(const std::string& text) override { Say(text); }
  bool ConfirmExit(const std::string&) override { return true; }
  std::optional<std::string> AskText(const std::string&, const std::string&, const std::string&, bool secret) override {
    return secret ? password_ : value_;
  }
  std::optional<std::string> AskSaveFile(const std::string&) override { return file_; }

  void Say(const std::string& text) {
    ClearProgressLine();
    std::cerr << text << std::endl;
    if (!messages_.empty()) messages_ += "\n";
    messages_ += text;
  }

 private:
  void DrawProgress() {
    const std::string line = ProgressLine(controller_->DownloadBytes(), total_, started_.elapsed());
    std::cerr << "\r" << line << "\033[K" << std::flush;
    lineDrawn_ = true;
  }
  void ClearProgressLine() {
    if (!lineDrawn_) return;
    std::cerr << "\r\033[K" << std::flush;
    lineDrawn_ = false;
  }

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
  std::string messages_;
};

// One command's result: the exit status, the lines for a person, the fields for --json.
struct Outcome {
  int status = kExitOk;
  std::vector<std::string> lines;
  QJsonObject json;
};

// The service password, from standard input: one line, not echoed on a terminal.
std::string ReadPassword() {
  const bool terminal = ::isatty(STDIN_FILENO) == 1;
  termios saved{};
  if (terminal) {
    std::cerr << "Пароль: " << std::flush;
    ::tcgetattr(STDIN_FILENO, &saved);
    termios quiet = saved;
    quiet.c_lflag &= static_cast<tcflag_t>(~ECHO);
    ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
  }
  std::string line;
  std::getline(std::cin, line);
  if (terminal) {
    ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
    std::cerr << std::endl;
  }
  while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.pop_back();
  return line;
}

// Time of day offset in seconds, taken the short way round midnight.
long ClockOffsetSeconds(double offsetDays) {
  long s = std::lround(offsetDays * 86400.0);
  if (s >= 43200) s -= 86400;
  if (s < -43200) s += 86400;
  return s;
}

int StatusOfProblem(Problem p, bool downloading, uint64_t bytes) {
  switch (p) {
    case Problem::None:
    case Problem::NoData: return kExitOk;
    case Problem::CannotOpen: return kExitPort;
    case Problem::NoInstrument: return kExitNoInstrument;
    case Problem::NoAnswer: return kExitSilent;
    case Problem::DownloadIncomplete: return kExitIncomplete;
    case Problem::CannotCreateFile:
    case Problem::WriteFailed: return kExitFile;
    case Problem::WrongPassword:
    case Problem::PasswordDamaged:
    case Problem::BadValue: return kExitUsage;
    case Problem::LineLost: return downloading && bytes > 0 ? kExitIncomplete : kExitSilent;
  }
  return kExitSilent;
}

class Station {
 public:
  Station(const CliOptions& o, const QString& device, ServicePassword password)
      : o_(o),
        device_(device),
        link_({device, device, device, device}),
        host_(o),
        c_(host_, link_, host_, std::move(password)) {
    c_.SetReplyTimeoutMs(o.timeoutMs);
    host_.Attach(c_);
    // Queued: the port is closed by the session's end, not inside its own signal.
    link_.setFaultHandler([this](const QString& text) {
      QMetaObject::invokeMethod(
          QCoreApplication::instance(), [this, m = text.toStdString()] { c_.LineLost(m); }, Qt::QueuedConnection);
    });
  }

  Outcome Run(const std::string& password, const std::string& value) {
    Outcome out;
    host_.WantClock(o_.command == Command::Status);
    host_.Answers(password, value);
    c_.connectbtnClick(1);
    if (c_.SessionOpen())
      host_.RunUntil([this] {
        return c_.CommandButtonsEnabled() || !c_.SessionOpen() || c_.problem() != Problem::None;
      });
    if (!c_.SessionOpen() || c_.problem() != Problem::None) {
      out.status = StatusOfProblem(c_.problem(), false, 0);
      if (out.status == kExitOk) out.status = kExitSilent;
      End();
      return out;
    }
    switch (o_.command) {
      case Command::Status: Status(out); break;
      case Command::SyncTime: SyncTime(out); break;
      case Command::Last:
      case Command::All: Download(out); break;
      case Command::Activity: Activity(out); break;
      case Command::Start: Simple(out, &LinkController::stopizmClick); break;  // "Запустить измерения"
      case Command::Stop: Simple(out, &LinkController::startizmClick); break;  // "Остановить измерения"
      case Command::Clear: Simple(out, &LinkController::clearramClick); break;
      case Command::SetNumber: SetParameter(out, true); break;
      case Command::SetSensitivity: SetParameter(out, false); break;
      case Command::Help:
      case Command::Version: break;
    }
    End();
    return out;
  }

  std::string Messages() const { return host_.Messages(); }

 private:
  bool Failed(Outcome& out, bool downloading = false) {
    out.status = StatusOfProblem(c_.problem(), downloading, c_.DownloadBytes());
    return out.status != kExitOk;
  }

  void End() {
    link_.waitWritten(static_cast<int>(o_.timeoutMs));
    if (c_.SessionOpen()) c_.connectbtnClick(0);
  }

  void Status(Outcome& out) {
    // The clock is learnt as the window learns it: "T" until a time reply is decoded.
    QElapsedTimer waited;
    waited.start();
    c_.timtimeTimer();
    host_.RunUntil([&] {
      return c_.protocol().ClockOffset != kClockUnknown || !c_.SessionOpen() || waited.elapsed() >= o_.timeoutMs;
    });
    if (c_.protocol().ClockOffset == kClockUnknown) {
      if (c_.SessionOpen()) host_.Say(NoAnswerText(o_.timeoutMs));
      out.status = c_.SessionOpen() ? kExitSilent : StatusOfProblem(c_.problem(), false, 0);
      return;
    }
    const LocalTime now = host_.Now();
    const Hms t = InstrumentTimeOfDay(now, c_.protocol().ClockOffset);
    const std::string number = StripAround(host_.Get(Field::DevNum), text::kNumberPrefix, "");
    const std::string feel = StripAround(host_.Get(Field::Feel), "Чувствительность: ", " м^3/(c*Бк)");
    const std::string date =
        host_.Get(Field::SerDay) + "." + host_.Get(Field::SerMon) + "." + host_.Get(Field::SerYear);
    const std::string time = TwoDigits(t.h) + ":" + TwoDigits(t.m) + ":" + TwoDigits(t.s);
    const std::string computer = TwoDigits(now.hour) + ":" + TwoDigits(now.minute) + ":" + TwoDigits(now.second);
    const long offset = ClockOffsetSeconds(c_.protocol().ClockOffset);
    out.lines = {"Прибор ОРИС на порту " + o_.port + " (" + device_.toStdString() + ") отвечает.",
                 host_.Get(Field::DevNum),
                 host_.Get(Field::Feel),
                 "Дата на приборе: " + date,
                 "Время на приборе: " + time,
                 "Время на компьютере: " + computer,
                 "Часы прибора относительно компьютера: " + std::string(offset >= 0 ? "+" : "") +
                     std::to_string(offset) + " с"};
    out.json["present"] = true;
    out.json["number"] = Q(number);
    out.json["sensitivity"] = Q(feel);
    out.json["instrument_date"] = Q(date);
    out.json["instrument_time"] = Q(time);
    out.json["computer_time"] = Q(computer);
    out.json["clock_offset_s"] = qint64(offset);
  }

  void SyncTime(Outcome& out) {
    c_.synctimeClick();
    const LocalTime sent = host_.LastNow();
    c_.syncdateClick();
    if (!link_.waitWritten(static_cast<int>(o_.timeoutMs))) {
      host_.Say(NoAnswerText(o_.timeoutMs));
      out.status = kExitSilent;
      return;
    }
    const std::string time = TwoDigits(sent.hour) + ":" + TwoDigits(sent.minute) + ":" + TwoDigits(sent.second);
    const std::string date =
        host_.Get(Field::SerDay) + "." + host_.Get(Field::SerMon) + "." + host_.Get(Field::SerYear);
    out.lines = {"Время прибора установлено: " + time, "Дата прибора установлена: " + date};
    out.json["time_set"] = Q(time);
    out.json["date_set"] = Q(date);
  }

  void Download(Outcome& out) {
    const bool all = o_.command == Command::All;
    host_.SaveTo(o_.argument);
    host_.StartProgress(all ? kWholeMemoryBytes : 0);
    all ? c_.alldataClick() : c_.lastserClick();
    host_.RunUntil([this] { return !c_.DownloadFileOpen(); });
    host_.StopProgress();
    out.json["file"] = Q(o_.argument);
    out.json["bytes"] = qint64(c_.DownloadBytes());
    if (c_.problem() == Problem::CannotCreateFile) {
      out.status = kExitFile;
      return;
    }
    if (Failed(out, true)) {
      if (c_.problem() == Problem::LineLost) host_.Say(IncompleteDownloadText(o_.argument, c_.DownloadBytes()));
      return;
    }
    const bool noData = c_.problem() == Problem::NoData;
    out.json["no_data"] = noData;
    out.lines = {noData ? std::string(text::kNoData) + ": файл «" + o_.argument + "» пуст."
                        : "Сохранено в «" + o_.argument + "»: " + ByteCountText(c_.DownloadBytes()) + "."};
  }

  void Activity(Outcome& out) {
    c_.refreshClick();
    if (Failed(out)) return;
    const std::string last = host_.Get(Field::LastOa), mean = host_.Get(Field::MeanOa);
    out.lines = {last, mean};
    out.json["last_activity"] = Q(StripAround(last, "Последнее значение ОА: ", " Бк/м^3"));
    out.json["mean_activity"] = Q(StripAround(mean, "Среднее значение ОА: ", " Бк/м^3"));
    out.json["unit"] = "Бк/м^3";
  }

  void Simple(Outcome& out, void (LinkController::*operation)()) {
    (c_.*operation)();
    if (Failed(out)) return;
    out.lines = {host_.Get(Field::Status2)};
    out.json["message"] = Q(host_.Get(Field::Status2));
  }

  void SetParameter(Outcome& out, bool number) {
    number ? c_.setnumClick() : c_.setfeelClick();
    if (Failed(out)) return;
    out.lines = {host_.Get(Field::Status2), host_.Get(number ? Field::DevNum : Field::Feel)};
    out.json["message"] = Q(host_.Get(Field::Status2));
    if (number) out.json["number"] = Q(StripAround(host_.Get(Field::DevNum), text::kNumberPrefix, ""));
    else out.json["sensitivity"] = Q(StripAround(host_.Get(Field::Feel), "Чувствительность: ", " м^3/(c*Бк)"));
  }

  const CliOptions& o_;
  const QString device_;
  radcomm::SerialLink link_;
  CliHost host_;
  LinkController c_;
};

void Print(const CliOptions& o, const Outcome& out, const std::string& messages) {
  if (o.json) {
    QJsonObject obj = out.json;
    obj["command"] = Q(o.commandName);
    obj["port"] = Q(o.port);
    obj["ok"] = out.status == kExitOk;
    obj["exit_status"] = out.status;
    if (out.status != kExitOk) obj["error"] = Q(messages);
    std::cout << QJsonDocument(obj).toJson(QJsonDocument::Compact).toStdString() << std::endl;
    return;
  }
  for (const std::string& line : out.lines) std::cout << line << "\n";
  std::cout << std::flush;
}

int Main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  const ParseResult parsed = ParseCommandLine(args);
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
    if (o.json) Print(o, out, message);
    else std::cerr << "radlink --help: список команд.\n";
    return kExitUsage;
  };
  if (!parsed.error.empty()) return usageError(parsed.error);

  // The value and the password are settled before the port is touched.
  std::string value, password;
  if (o.command == Command::SetNumber || o.command == Command::SetSensitivity) {
    const bool number = o.command == Command::SetNumber;
    if (!(number ? InstrumentNumberText(o.argument) : SensitivityDigits(o.argument)))
      return usageError(number ? "Неверно введен номер прибора." : "Неверное значение чувствительности.");
    value = o.argument;
    password = ReadPassword();
    if (password.empty()) return usageError("Пароль не введён: он читается со стандартного ввода.");
  }

  QCoreApplication app(argc, argv);
  radcomm::Settings settings;
  const QString device = o.comNumber > 0 ? settings.portDevice(o.comNumber - 1) : Q(o.port);
  Station station(o, device, settings.servicePassword());
  const Outcome out = station.Run(password, value);
  Print(o, out, station.Messages());
  return out.status;
}

}  // namespace
}  // namespace rad::link::cli

int main(int argc, char** argv) {
  // A reader that goes away (a pipe, a FIFO) must not end a download silently.
  std::signal(SIGPIPE, SIG_IGN);
  return rad::link::cli::Main(argc, argv);
}
