#include "link_controller.h"

#include "printable_name.h"

namespace rad::link {

std::string ByteCountText(uint64_t n) {
  const uint64_t last = n % 10, lastTwo = n % 100;
  const bool few = last >= 2 && last <= 4 && !(lastTwo >= 12 && lastTwo <= 14);
  return std::to_string(n) + (few ? " байта" : " байт");
}

std::string NoAnswerText(int64_t timeoutMs) {
  const int64_t s = (timeoutMs + 999) / 1000;
  return "Прибор не отвечает: за " + std::to_string(s) + " с не получено ни одного байта.";
}

std::string IncompleteDownloadText(const std::string& path, uint64_t bytes) {
  return "Передача данных не завершена: файл «" + path + "» неполон, в нём " + ByteCountText(bytes) + ".";
}

std::string SavedText(const std::string& path, uint64_t bytes) {
  const std::size_t slash = path.find_last_of('/');
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  return "Сохранено в «" + name + "»: " + ByteCountText(bytes) + ".";
}

LinkController::LinkController(View& view, Port& port, Dialogs& dialogs, ServicePassword password)
    : view_(view), port_(port), dialogs_(dialogs) {
  SetServicePassword(std::move(password));
  port_.SetReceiver([this](const uint8_t* data, std::size_t n) { commTriggerAvail(data, n); });
}

LinkController::~LinkController() { port_.SetReceiver(nullptr); }

void LinkController::EnableCommandButtons() {
  commandButtonsEnabled_ = true;
  view_.SetCommandButtonsEnabled(true);
}

void LinkController::DisableCommandButtons() {
  commandButtonsEnabled_ = false;
  view_.SetCommandButtonsEnabled(false);
}

void LinkController::SendRaw(std::string_view bytes) {
  lastTrafficMs_ = view_.MonotonicMs();
  const std::string error = port_.Send(bytes);
  if (!error.empty()) dialogs_.Error(error);
}

void LinkController::SendCommand(uint8_t code) {
  if (code != cmd::kTime) proto_.AwaitingReply = true;
  proto_.PendingCommand = code;
  if (code != cmd::kTime) DisableCommandButtons();
  SendRaw(CommandBytes(code));
}

bool LinkController::WaitForReply() {
  const uint64_t session = sessionSerial_;
  while (proto_.AwaitingReply && session == sessionSerial_ && !closing_) view_.ProcessEvents();
  return session == sessionSerial_ && !closing_;
}

// ---- session ----

void LinkController::connectbtnClick(int comNumber) {
  if (sessionOpen_) {
    const std::string cut = EndSession();
    if (!cut.empty()) dialogs_.Inform(cut);
    return;
  }
  if (comNumber < 1 || comNumber > 4) {
    dialogs_.Inform(text::kNoPortChosen);
    return;
  }
  const OpenResult opened = port_.Open(comNumber);
  if (!opened.ok) {
    std::string message = text::kCannotOpen;
    if (!opened.reason.empty()) message += "\n" + opened.reason;
    problem_ = Problem::CannotOpen;
    dialogs_.Inform(message);
    return;
  }
  proto_.InstrumentAnswered = false;
  sessionOpen_ = true;
  view_.SetWatchdogTimer(true);
  ClearInstrumentFields();
  view_.Show(Field::ConnectCaption, text::kEndSession);
  view_.SetPortButtonsEnabled(false);
  SendCommand(cmd::kPresence);
  presenceTicks_ = 5;
  view_.SetPresenceTimer(true);
  view_.Show(Field::Status0, text::kConnecting);
}

void LinkController::timouttmrTimer() {
  if (presenceTicks_ > 0) --presenceTicks_;
  if (presenceTicks_ == 0) {
    sessionOpen_ = false;
    ++sessionSerial_;
    view_.Show(Field::ConnectCaption, text::kStartSession);
    view_.SetPortButtonsEnabled(true);
    port_.Close();
    view_.Show(Field::Status1, "");
    view_.Show(Field::Status0, text::kNotConnected);
    view_.SetPresenceTimer(false);
    view_.SetWatchdogTimer(false);
    problem_ = Problem::NoInstrument;
    dialogs_.Inform(text::kNoInstrument);
    return;
  }
  static const char* const kCountdown[] = {"", "*", "* *", "* * *", "* * * *"};
  view_.Show(Field::Status1, kCountdown[presenceTicks_]);
  if (proto_.PendingCommand == cmd::kPresence && proto_.InstrumentAnswered) ParameterFetch();
}

void LinkController::ParameterFetch() {
  view_.SetPresenceTimer(false);
  view_.Show(Field::Status0, text::kFetching);
  proto_.ClearReplyText();
  SendCommand(cmd::kNumber);
  view_.SetClockTimer(true);
  if (!WaitForReply()) return;
  proto_.ClearReplyText();
  SendCommand(cmd::kSensitivity);
  if (!WaitForReply()) return;
  proto_.DateReply.clear();
  SendCommand(cmd::kDate);
  if (!WaitForReply()) return;
  view_.Show(Field::Status0, text::kConnected);
  EnableCommandButtons();
  view_.Show(Field::Status1, "");
}

std::string LinkController::EndSession() {
  sessionOpen_ = false;
  ++sessionSerial_;
  view_.Show(Field::ConnectCaption, text::kStartSession);
  view_.Show(Field::Status1, "");
  // No operation outlives its session: "Идет передача данных..." would stay for ever.
  view_.Show(Field::Status2, "");
  view_.SetPresenceTimer(false);
  view_.SetWatchdogTimer(false);
  view_.SetPortButtonsEnabled(true);
  std::string cut;
  if (dataFile_) {
    // The bytes received so far stay in the file.
    proto_.EndTransfer();
    cut = IncompleteText();
    CloseDataFile();
  }
  port_.Close();
  view_.Show(Field::Status0, text::kNotConnected);
  view_.SetClockTimer(false);
  DisableCommandButtons();
  return cut;
}

void LinkController::ClearInstrumentFields() {
  // A new session shows nothing of the previous instrument until its own values come.
  for (const Field f : {Field::DevNum, Field::Feel, Field::SerHr, Field::SerMin, Field::SerSec, Field::SerDay,
                        Field::SerMon, Field::SerYear})
    view_.Show(f, "");
  view_.Show(Field::LastOa, text::kLastOaCaption);
  view_.Show(Field::MeanOa, text::kMeanOaCaption);
}

std::string LinkController::IncompleteText() const {
  return "Передача данных прервана. Файл «" + files::PrintableName(dataFile_->path()) + "» неполный: в нём " +
         files::ByteCount(dataFile_->written()) + ".";
}

void LinkController::timtimeTimer() {
  proto_.TimeReply.clear();
  const LocalTime now = view_.Now();
  view_.Show(Field::CompHr, TwoDigits(now.hour));
  view_.Show(Field::CompMin, TwoDigits(now.minute));
  view_.Show(Field::CompSec, TwoDigits(now.second));
  if (proto_.ClockOffset == kClockUnknown) {
    if (!proto_.AwaitingReply) SendCommand(cmd::kTime);
    return;
  }
  const Hms t = InstrumentTimeOfDay(now, proto_.ClockOffset);
  view_.Show(Field::SerHr, TwoDigits(t.h));
  view_.Show(Field::SerMin, TwoDigits(t.m));
  view_.Show(Field::SerSec, TwoDigits(t.s));
}

void LinkController::commTriggerAvail(const uint8_t* data, std::size_t n) {
  lastTrafficMs_ = view_.MonotonicMs();
  proto_.Decode(data, n, view_.Now(), *this);
}

void LinkController::replyWatchdogTimer() {
  if (!sessionOpen_ || closing_ || replyTimeoutMs_ <= 0) return;
  // The presence check has its own countdown, and the time command expects no end.
  const bool waiting = dataFile_ || (proto_.AwaitingReply && proto_.PendingCommand != cmd::kPresence);
  if (!waiting || view_.MonotonicMs() - lastTrafficMs_ < replyTimeoutMs_) return;
  ReplyTimedOut();
}

void LinkController::ReplyTimedOut() {
  ++sessionSerial_;  // the waiting operation stops; the session stays
  proto_.AwaitingReply = false;
  std::string message = NoAnswerText(replyTimeoutMs_);
  problem_ = Problem::NoAnswer;
  if (dataFile_) {
    if (proto_.TransferActive()) problem_ = Problem::DownloadIncomplete;
    proto_.EndTransfer();
    CloseDataFile();
    message += "\n" + IncompleteDownloadText(downloadPath_, downloadBytes_);
  }
  proto_.PendingCommand = cmd::kNoReply;  // a late reply is discarded
  view_.Show(Field::Status0, text::kConnected);
  view_.Show(Field::Status1, "");
  view_.Show(Field::Status2, "");
  view_.SetClockTimer(true);
  EnableCommandButtons();
  dialogs_.Inform(message);
}

// ---- downloads ----

void LinkController::lastserClick() { StartDownload(cmd::kLastSeries); }
void LinkController::alldataClick() { StartDownload(cmd::kAllData); }

void LinkController::StartDownload(uint8_t code) {
  const uint64_t session = sessionSerial_;
  const auto path = dialogs_.AskSaveFile(text::kSaveTitle);
  if (!path) return;
  // The session may have ended while the dialog was open (the device unplugged):
  // then the chosen file is neither created nor emptied.
  if (!sessionOpen_ || session != sessionSerial_ || closing_) return;
  std::string error;
  dataFile_ = DataFile::Create(*path, error);
  if (!dataFile_) {
    problem_ = Problem::CannotCreateFile;
    dialogs_.Error("Не удаётся создать файл «" + files::PrintableName(*path) + "»: " + error);
    return;
  }
  downloadPath_ = *path;
  downloadBytes_ = 0;
  view_.SetClockTimer(false);
  proto_.StartDownload(code);
  view_.Show(Field::Status2, text::kTransferring);
  SendCommand(code);
}

bool LinkController::CloseDataFile() {
  if (!dataFile_) return false;
  std::unique_ptr<DataFile> file = std::move(dataFile_);
  if (!file->Close()) {
    problem_ = Problem::WriteFailed;
    dialogs_.Error("Ошибка записи в файл «" + files::PrintableName(file->path()) + "»: " + file->error());
    return false;
  }
  return true;
}

void LinkController::FinishTransfer(bool sayWhatWasSaved) {
  proto_.EndTransfer();
  const bool saved = CloseDataFile();
  view_.Show(Field::Status2, saved && sayWhatWasSaved ? SavedText(downloadPath_, downloadBytes_) : "");
  view_.Show(Field::Status1, "");
  view_.SetClockTimer(true);
  EnableCommandButtons();
}

bool LinkController::WriteData(const uint8_t* data, std::size_t n) {
  // No file while nothing was asked for: nothing to keep.
  if (!dataFile_) return true;
  if (!dataFile_->Write(data, n)) return false;
  downloadBytes_ += n;
  return true;
}

void LinkController::WriteFailed() {
  const std::string message =
      "Ошибка записи в файл «" + files::PrintableName(dataFile_->path()) + "»: " + dataFile_->error();
  dataFile_.reset();
  problem_ = Problem::WriteFailed;
  dialogs_.Error(message);
  FinishTransfer();
}

void LinkController::NoData() {
  problem_ = Problem::NoData;
  dialogs_.Inform(text::kNoData);
  FinishTransfer(false);
}

void LinkController::TransferDone() { FinishTransfer(); }

void LinkController::StreamTooLong() {
  problem_ = Problem::DownloadIncomplete;
  const std::string message = "Последовательность данных длиннее " + files::ByteCount(kLastSeriesLimit) +
                              " и не завершена. " + IncompleteText();
  FinishTransfer(false);
  dialogs_.Inform(message);
}

void LinkController::Show(Field field, const std::string& utf8) { view_.Show(field, utf8); }

// ---- control operations ----

void LinkController::synctimeClick() {
  view_.SetClockTimer(false);
  const LocalTime now = view_.Now();
  proto_.PendingCommand = cmd::kNoReply;
  SendRaw(SetTimeCommand(now));
  view_.SetClockTimer(true);
  EnableCommandButtons();
  proto_.ClockOffset = 0;
}

void LinkController::ShowComputerDate(const LocalTime& now) {
  view_.Show(Field::CompDay, TwoDigits(now.day));
  view_.Show(Field::CompMon, TwoDigits(now.month));
  view_.Show(Field::CompYear, TwoDigits(now.year % 100));
}

void LinkController::syncdateClick() {
  view_.SetClockTimer(false);
  proto_.PendingCommand = cmd::kNoReply;
  SendRaw(SetDateCommand(view_.Now()));
  const LocalTime now = view_.Now();
  ShowComputerDate(now);
  view_.SetClockTimer(true);
  EnableCommandButtons();
  view_.Show(Field::SerYear, TwoDigits(now.year % 100));
  view_.Show(Field::SerMon, TwoDigits(now.month));
  view_.Show(Field::SerDay, TwoDigits(now.day));
}

void LinkController::refreshClick() {
  view_.SetClockTimer(false);
  proto_.ClearReplyText();
  SendCommand(cmd::kLastActivity);
  if (!WaitForReply()) return;
  view_.Show(Field::LastOa, "Последнее значение ОА: " + Cp1251ToUtf8(At(proto_.ReplyText, 18, 5)) + " Бк/м^3");
  proto_.ClearReplyText();
  SendCommand(cmd::kMeanActivity);
  if (!WaitForReply()) return;
  view_.Show(Field::MeanOa, "Среднее значение ОА: " + Cp1251ToUtf8(At(proto_.ReplyText, 25, 5)) + " Бк/м^3");
  EnableCommandButtons();
  view_.SetClockTimer(true);
}

void LinkController::startizmClick() {
  view_.SetClockTimer(false);
  SendCommand(cmd::kStop);
  if (!WaitForReply()) return;
  EnableCommandButtons();
  view_.Show(Field::Status2, "Измерения остановлены.");
  view_.SetClockTimer(true);
}

void LinkController::stopizmClick() {
  view_.SetClockTimer(false);
  SendCommand(cmd::kStart);
  if (!WaitForReply()) return;
  EnableCommandButtons();
  view_.Show(Field::Status2, "Измерения запущены.");
  view_.SetClockTimer(true);
}

void LinkController::clearramClick() {
  view_.SetClockTimer(false);
  view_.Show(Field::Status2, "Очистка ОЗУ...");
  SendCommand(cmd::kClear);
  proto_.FirstByteSeen = false;
  if (!WaitForReply()) return;
  proto_.AwaitingReply = true;
  SendRaw("\r");
  if (!WaitForReply()) return;
  EnableCommandButtons();
  view_.Show(Field::Status2, "ОЗУ очищено.");
  view_.SetClockTimer(true);
}

bool LinkController::AskNewParameter(bool number) {
  const auto typed = dialogs_.AskText(
      "Ввод пароля.",
      number ? "Для изменения номера прибора введите пароль." : "Для изменения чувствительности введите пароль.",
      "", true);
  if (!typed || typed->empty()) return false;
  const PasswordCheck verdict = passwordSource_().check(*typed);
  if (!verdict.accepted()) {
    const bool damaged = verdict.result == PasswordCheck::Result::Damaged;
    problem_ = damaged ? Problem::PasswordDamaged : Problem::WrongPassword;
    const std::string why = damaged ? damagedPasswordText(verdict.file) : "Пароль введен неверно.";
    dialogs_.Inform(why + (number ? "\nИзменение номера прибора невозможно."
                                  : "\nИзменение чувствительности прибора невозможно."));
    return false;
  }
  if (number) {
    const auto value = dialogs_.AskText("Ввод номера прибора.", "Введите новый номер прибора (1-65535).", "400", false);
    if (!value) return false;
    proto_.ReplyText = *value;
    const auto digits = InstrumentNumberText(*value);
    if (!digits) {
      problem_ = Problem::BadValue;
      dialogs_.Inform("Неверно введен номер прибора.");
      return false;
    }
    proto_.ReplyText = *digits;
  } else {
    const auto value = dialogs_.AskText(
        "Ввод чувствительности.",
        "Введите новое значение чувствительности (50-500).Реальное значение чувствительности "
        "[м^3/(c*Бк)]- введенное вами число * 10e-7",
        "", false);
    proto_.ReplyText = value.value_or("");
    const auto digits = SensitivityDigits(proto_.ReplyText);
    if (!digits) {
      problem_ = Problem::BadValue;
      dialogs_.Inform("Неверное значение чувствительности.");
      return false;
    }
    proto_.ReplyText = *digits;
  }
  return true;
}

void LinkController::setnumClick() {
  if (!AskNewParameter(true)) return;
  const std::string digits = proto_.ReplyText;
  view_.SetClockTimer(false);
  DisableCommandButtons();
  proto_.AwaitingReply = true;
  proto_.PendingCommand = cmd::kSetParameter;
  view_.Show(Field::DevNum, text::kNumberPrefix + digits);
  SendRaw("SN " + digits + "\r");
  if (!WaitForReply()) return;
  proto_.AwaitingReply = true;
  SendRaw("\r");
  if (!WaitForReply()) return;
  view_.Show(Field::Status2, "Серийный номер изменен.");
  EnableCommandButtons();
  view_.SetClockTimer(true);
}

void LinkController::setfeelClick() {
  if (!AskNewParameter(false)) return;
  const std::string digits = proto_.ReplyText;
  view_.SetClockTimer(false);
  DisableCommandButtons();
  proto_.AwaitingReply = true;
  proto_.PendingCommand = cmd::kSetParameter;
  SendRaw("SE " + digits + "\r");
  if (!WaitForReply()) return;
  proto_.AwaitingReply = true;
  SendRaw("\r");
  if (!WaitForReply()) return;
  view_.Show(Field::Feel, SensitivityLabel(SensitivityText(digits)));
  view_.Show(Field::Status2, "Чувствительность изменена.");
  EnableCommandButtons();
  view_.SetClockTimer(true);
}

// ---- leaving ----

bool LinkController::exitbtnClick() {
  if (commandButtonsEnabled_) return true;
  if (!sessionOpen_) return true;
  return dialogs_.ConfirmExit(text::kExitQuestion);
}

void LinkController::LineLost(const std::string& message) {
  if (!sessionOpen_ || closing_) return;
  problem_ = Problem::LineLost;
  // Ended before the box, so the box's own event loop finds no session to wait on.
  const std::string cut = EndSession();
  dialogs_.Error(cut.empty() ? message : message + "\n" + cut);
}

void LinkController::FormClosing() {
  if (closing_) return;
  closing_ = true;
  ++sessionSerial_;
  view_.SetPresenceTimer(false);
  view_.SetClockTimer(false);
  if (dataFile_) {
    proto_.EndTransfer();
    CloseDataFile();
  }
  port_.Close();
  sessionOpen_ = false;
}

}  // namespace rad::link
