#include "link_controller.h"

#include <cmath>

#include "printable_name.h"

namespace rad::link {

std::string noAnswerText(int64_t timeoutMs) {
  const int64_t s = (timeoutMs + 999) / 1000;
  return "Прибор не отвечает: за " + std::to_string(s) + " с не получено ни одного байта.";
}

std::string unfinishedReplyText(int64_t deadlineMs, bool download) {
  const std::string s = std::to_string((deadlineMs + 999) / 1000);
  return (download ? "Передача данных не завершилась за " + s + " с" : "Прибор не закончил ответ за " + s + " с") +
         ", хотя байты приходили: прибор передаёт слишком медленно или не то, что ожидалось.";
}

std::string incompleteDownloadText(const std::string& path, uint64_t bytes) {
  return "Передача данных прервана. Файл «" + files::printableName(path) + "» неполный: в нём " +
         files::byteCount(bytes) + ".";
}

std::optional<int64_t> clockOffsetSeconds(double offsetDays) {
  if (offsetDays == kClockUnknown) return std::nullopt;
  int64_t s = std::llround(offsetDays * 86400.0);
  if (s >= 43200) s -= 86400;
  if (s < -43200) s += 86400;
  return s;
}

std::string savedText(const std::string& path, uint64_t bytes) {
  const std::size_t slash = path.find_last_of('/');
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  return "Сохранено в «" + files::printableName(name) + "»: " + files::byteCount(bytes) + ".";
}

LinkController::LinkController(View& view, Port& port, Dialogs& dialogs, ServicePassword password)
    : view_(view), port_(port), dialogs_(dialogs) {
  setServicePassword(std::move(password));
  port_.setReceiver([this](const uint8_t* data, std::size_t n) { bytesArrived(data, n); });
}

LinkController::~LinkController() { port_.setReceiver(nullptr); }

void LinkController::enableCommandButtons() {
  commandButtonsEnabled_ = true;
  view_.setCommandButtonsEnabled(true);
}

void LinkController::disableCommandButtons() {
  commandButtonsEnabled_ = false;
  view_.setCommandButtonsEnabled(false);
}

void LinkController::sendRaw(std::string_view bytes) {
  lastTrafficMs_ = view_.monotonicClockMs();
  if (proto_.awaitingReply) waitStartedMs_ = lastTrafficMs_;
  const std::string error = port_.send(bytes);
  if (error.empty()) return;
  problem_ = Problem::LineLost;  // a command that did not go out must not pass for one that did
  dialogs_.error(error);
}

void LinkController::sendCommand(uint8_t code) {
  if (code != cmd::kTime) proto_.awaitingReply = true;
  proto_.pendingCommand = code;
  if (code != cmd::kTime) disableCommandButtons();
  sendRaw(commandBytes(code));
}

bool LinkController::waitForReply() {
  const uint64_t session = sessionSerial_;
  while (proto_.awaitingReply && session == sessionSerial_ && !closing_) view_.processEvents();
  return session == sessionSerial_ && !closing_;
}

// ---- session ----

void LinkController::beginAction() {
  if (!incompleteShown_) return;
  incompleteShown_ = false;
  view_.showField(Field::Status2, "");
}

void LinkController::showIncomplete(const std::string& text) {
  view_.showField(Field::Status2, text);
  incompleteShown_ = true;
}

void LinkController::toggleSession(int comNumber) {
  beginAction();
  if (sessionOpen_) {
    const std::string cut = endSession();
    if (!cut.empty()) dialogs_.inform(cut);
    return;
  }
  if (comNumber < 1 || comNumber > 4) {
    dialogs_.inform(text::kNoPortChosen);
    return;
  }
  const OpenResult opened = port_.openComPort(comNumber);
  if (!opened.ok) {
    std::string message = text::kCannotOpen;
    if (!opened.reason.empty()) message += "\n" + opened.reason;
    problem_ = Problem::CannotOpen;
    dialogs_.inform(message);
    return;
  }
  proto_.instrumentAnswered = false;
  sessionOpen_ = true;
  view_.setWatchdogTimer(true);
  clearInstrumentFields();
  view_.showField(Field::ConnectCaption, text::kEndSession);
  view_.setPortButtonsEnabled(false);
  sendCommand(cmd::kPresence);
  presenceTicks_ = 5;
  view_.setPresenceTimer(true);
  view_.showField(Field::Status0, text::kConnecting);
}

void LinkController::checkPresence() {
  if (presenceTicks_ > 0) --presenceTicks_;
  if (presenceTicks_ == 0) {
    sessionOpen_ = false;
    ++sessionSerial_;
    view_.showField(Field::ConnectCaption, text::kStartSession);
    view_.setPortButtonsEnabled(true);
    port_.close();
    view_.showField(Field::Status1, "");
    view_.showField(Field::Status0, text::kNotConnected);
    view_.setPresenceTimer(false);
    view_.setWatchdogTimer(false);
    problem_ = Problem::NoInstrument;
    dialogs_.inform(text::kNoInstrument);
    return;
  }
  static const char* const kCountdown[] = {"", "*", "* *", "* * *", "* * * *"};
  view_.showField(Field::Status1, kCountdown[presenceTicks_]);
  if (proto_.pendingCommand == cmd::kPresence && proto_.instrumentAnswered) parameterFetch();
}

void LinkController::parameterFetch() {
  view_.setPresenceTimer(false);
  view_.showField(Field::Status0, text::kFetching);
  proto_.clearReplyText();
  sendCommand(cmd::kNumber);
  view_.setClockTimer(true);
  if (!waitForReply()) return;
  proto_.clearReplyText();
  sendCommand(cmd::kSensitivity);
  if (!waitForReply()) return;
  proto_.dateReply.clear();
  sendCommand(cmd::kDate);
  if (!waitForReply()) return;
  view_.showField(Field::Status0, text::kConnected);
  enableCommandButtons();
  view_.showField(Field::Status1, "");
}

std::string LinkController::endSession() {
  sessionOpen_ = false;
  ++sessionSerial_;
  view_.showField(Field::ConnectCaption, text::kStartSession);
  view_.showField(Field::Status1, "");
  // No operation outlives its session: "Идет передача данных..." would stay for ever.
  view_.showField(Field::Status2, "");
  view_.setPresenceTimer(false);
  view_.setWatchdogTimer(false);
  view_.setPortButtonsEnabled(true);
  std::string cut;
  if (dataFile_) {
    // The bytes received so far stay in the file.
    proto_.endTransfer();
    cut = incompleteText();
    closeDataFile();
    showIncomplete(cut);
  }
  port_.close();
  view_.showField(Field::Status0, text::kNotConnected);
  view_.setClockTimer(false);
  disableCommandButtons();
  return cut;
}

void LinkController::clearInstrumentFields() {
  // A new session shows nothing of the previous instrument until its own values come.
  for (const Field f : {Field::InstrumentNumber, Field::Sensitivity, Field::InstrumentHour, Field::InstrumentMinute, Field::InstrumentSecond, Field::InstrumentDay,
                        Field::InstrumentMonth, Field::InstrumentYear})
    view_.showField(f, "");
  view_.showField(Field::LastActivity, text::kLastOaCaption);
  view_.showField(Field::MeanActivity, text::kMeanOaCaption);
}

std::string LinkController::incompleteText() const {
  return incompleteDownloadText(dataFile_->path(), dataFile_->written());
}

void LinkController::updateClock() {
  proto_.timeReply.clear();
  const LocalTime now = view_.currentTime();
  view_.showField(Field::ComputerHour, twoDigits(now.hour));
  view_.showField(Field::ComputerMinute, twoDigits(now.minute));
  view_.showField(Field::ComputerSecond, twoDigits(now.second));
  if (proto_.clockOffset == kClockUnknown) {
    if (!proto_.awaitingReply) sendCommand(cmd::kTime);
    return;
  }
  const Hms t = instrumentTimeOfDay(now, proto_.clockOffset);
  view_.showField(Field::InstrumentHour, twoDigits(t.h));
  view_.showField(Field::InstrumentMinute, twoDigits(t.m));
  view_.showField(Field::InstrumentSecond, twoDigits(t.s));
}

void LinkController::bytesArrived(const uint8_t* data, std::size_t n) {
  lastTrafficMs_ = view_.monotonicClockMs();
  bytesReceived_ += n;
  proto_.decode(data, n, view_.currentTime(), *this);
}

void LinkController::replyWatchdogTimer() {
  if (!sessionOpen_ || closing_ || replyTimeoutMs_ <= 0) return;
  // The presence check has its own countdown, and the time command expects no end.
  const bool waiting = dataFile_ || (proto_.awaitingReply && proto_.pendingCommand != cmd::kPresence);
  if (!waiting) return;
  const int64_t now = view_.monotonicClockMs();
  if (now - lastTrafficMs_ >= replyTimeoutMs_) replyTimedOut(false);
  else if (now - waitStartedMs_ >= (dataFile_ ? downloadDeadlineMs() : replyDeadlineMs())) replyTimedOut(true);
}

void LinkController::replyTimedOut(bool deadline) {
  ++sessionSerial_;  // the waiting operation stops; the session stays
  proto_.awaitingReply = false;
  std::string message = deadline ? unfinishedReplyText(dataFile_ ? downloadDeadlineMs() : replyDeadlineMs(), dataFile_ != nullptr)
                                 : noAnswerText(replyTimeoutMs_);
  std::string cut;
  problem_ = deadline ? Problem::Unfinished : Problem::NoAnswer;
  if (dataFile_) {
    if (proto_.transferActive()) problem_ = Problem::DownloadIncomplete;
    proto_.endTransfer();
    closeDataFile();
    cut = incompleteDownloadText(downloadPath_, downloadBytes_);
    message += "\n" + cut;
  }
  proto_.pendingCommand = cmd::kNoReply;  // a late reply is discarded
  view_.showField(Field::Status0, text::kConnected);
  view_.showField(Field::Status1, "");
  view_.showField(Field::Status2, "");
  if (!cut.empty()) showIncomplete(cut);
  view_.setClockTimer(true);
  enableCommandButtons();
  dialogs_.inform(message);
}

// ---- downloads ----

void LinkController::downloadLastSeries() { startDownload(cmd::kLastSeries); }
void LinkController::downloadAllData() { startDownload(cmd::kAllData); }

void LinkController::startDownload(uint8_t code) {
  beginAction();
  const uint64_t session = sessionSerial_;
  const auto path = dialogs_.askSaveFile(text::kSaveTitle);
  if (!path) return;
  // The session may have ended while the dialog was open (the device unplugged):
  // then the chosen file is neither created nor emptied.
  if (!sessionOpen_ || session != sessionSerial_ || closing_) return;
  std::string error;
  dataFile_ = DataFile::create(*path, error);
  if (!dataFile_) {
    problem_ = Problem::CannotCreateFile;
    dialogs_.error("Не удаётся создать файл «" + files::printableName(*path) + "»: " + error);
    return;
  }
  downloadPath_ = *path;
  downloadBytes_ = 0;
  view_.setClockTimer(false);
  proto_.startDownload(code);
  view_.showField(Field::Status2, text::kTransferring);
  sendCommand(code);
}

bool LinkController::closeDataFile(bool complete) {
  if (!dataFile_) return false;
  std::unique_ptr<DataFile> file = std::move(dataFile_);
  if (!file->close()) {
    problem_ = Problem::WriteFailed;
    dialogs_.error("Ошибка записи в файл «" + files::printableName(file->path()) + "»: " + file->error());
    return false;
  }
  if (file->written() > 0) view_.downloadClosed(file->path(), complete);
  return true;
}

void LinkController::finishTransfer(bool sayWhatWasSaved, bool complete) {
  proto_.endTransfer();
  const bool saved = closeDataFile(complete);
  view_.showField(Field::Status2, saved && sayWhatWasSaved ? savedText(downloadPath_, downloadBytes_) : "");
  view_.showField(Field::Status1, "");
  view_.setClockTimer(true);
  enableCommandButtons();
}

bool LinkController::writeData(const uint8_t* data, std::size_t n) {
  // No file while nothing was asked for: nothing to keep.
  if (!dataFile_) return true;
  if (!dataFile_->write(data, n)) return false;
  downloadBytes_ += n;
  return true;
}

void LinkController::dataWriteFailed() {
  const std::string message =
      "Ошибка записи в файл «" + files::printableName(dataFile_->path()) + "»: " + dataFile_->error();
  dataFile_.reset();
  problem_ = Problem::WriteFailed;
  dialogs_.error(message);
  finishTransfer();
}

void LinkController::noDataToDownload() {
  problem_ = Problem::NoData;
  dialogs_.inform(text::kNoData);
  finishTransfer(false);
}

void LinkController::transferDone() { finishTransfer(true, true); }

void LinkController::streamTooLong() {
  problem_ = Problem::DownloadIncomplete;
  const std::string cut = incompleteText();
  const std::string message = "Последовательность данных длиннее " + files::byteCount(kLastSeriesLimit) +
                              " и не завершена. " + cut;
  finishTransfer(false);
  showIncomplete(cut);
  dialogs_.inform(message);
}

void LinkController::showField(Field field, const std::string& utf8) { view_.showField(field, utf8); }

// ---- control operations ----

void LinkController::syncTime() {
  beginAction();
  view_.setClockTimer(false);
  const LocalTime now = view_.currentTime();
  proto_.pendingCommand = cmd::kNoReply;
  sendRaw(setTimeCommand(now));
  view_.setClockTimer(true);
  enableCommandButtons();
  proto_.clockOffset = 0;
}

void LinkController::showComputerDate(const LocalTime& now) {
  view_.showField(Field::ComputerDay, twoDigits(now.day));
  view_.showField(Field::ComputerMonth, twoDigits(now.month));
  view_.showField(Field::ComputerYear, twoDigits(now.year % 100));
}

void LinkController::syncDate() {
  beginAction();
  view_.setClockTimer(false);
  proto_.pendingCommand = cmd::kNoReply;
  sendRaw(setDateCommand(view_.currentTime()));
  const LocalTime now = view_.currentTime();
  showComputerDate(now);
  view_.setClockTimer(true);
  enableCommandButtons();
  view_.showField(Field::InstrumentYear, twoDigits(now.year % 100));
  view_.showField(Field::InstrumentMonth, twoDigits(now.month));
  view_.showField(Field::InstrumentDay, twoDigits(now.day));
}

void LinkController::showActivity() {
  beginAction();
  view_.setClockTimer(false);
  proto_.clearReplyText();
  sendCommand(cmd::kLastActivity);
  if (!waitForReply()) return;
  view_.showField(Field::LastActivity, "Последнее значение ОА: " + cp1251ToUtf8(substringAt(proto_.replyText, 18, 5)) + " Бк/м^3");
  proto_.clearReplyText();
  sendCommand(cmd::kMeanActivity);
  if (!waitForReply()) return;
  view_.showField(Field::MeanActivity, "Среднее значение ОА: " + cp1251ToUtf8(substringAt(proto_.replyText, 25, 5)) + " Бк/м^3");
  enableCommandButtons();
  view_.setClockTimer(true);
}

void LinkController::stopMeasuring() { sendMeasuringCommand(cmd::kStop, "Измерения остановлены."); }

void LinkController::startMeasuring() { sendMeasuringCommand(cmd::kStart, "Измерения запущены."); }

void LinkController::sendMeasuringCommand(uint8_t code, const char* doneText) {
  beginAction();
  view_.setClockTimer(false);
  sendCommand(code);
  if (!waitForReply()) return;
  enableCommandButtons();
  view_.showField(Field::Status2, doneText);
  view_.setClockTimer(true);
}

void LinkController::clearMemory() {
  // One click must not lose every measurement the instrument holds.
  beginAction();
  if (!dialogs_.askConfirmation(text::kClearQuestion)) return;
  view_.setClockTimer(false);
  view_.showField(Field::Status2, "Очистка ОЗУ...");
  sendCommand(cmd::kClear);
  proto_.firstByteSeen = false;
  if (!waitForReply()) return;
  proto_.awaitingReply = true;
  sendRaw("\r");
  if (!waitForReply()) return;
  enableCommandButtons();
  view_.showField(Field::Status2, "ОЗУ очищено.");
  view_.setClockTimer(true);
}

bool LinkController::askNewParameter(bool number) {
  beginAction();
  const auto typed = dialogs_.askText(
      "Ввод пароля.",
      number ? "Для изменения номера прибора введите пароль." : "Для изменения чувствительности введите пароль.",
      "", true);
  if (!typed || typed->empty()) return false;
  const PasswordCheck verdict = passwordSource_().check(*typed);
  if (!verdict.accepted()) {
    const bool damaged = verdict.result == PasswordCheck::Result::Damaged;
    problem_ = damaged ? Problem::PasswordDamaged : Problem::WrongPassword;
    const std::string why = damaged ? damagedPasswordText(verdict.file, verdict.fault) : "Пароль введен неверно.";
    dialogs_.inform(why + (number ? "\nИзменение номера прибора невозможно."
                                  : "\nИзменение чувствительности прибора невозможно."));
    return false;
  }
  if (number) {
    const auto value = dialogs_.askText("Ввод номера прибора.", "Введите новый номер прибора (1-65535).", "400", false);
    if (!value) return false;
    proto_.replyText = *value;
    const auto digits = instrumentNumberText(*value);
    if (!digits) {
      problem_ = Problem::BadValue;
      dialogs_.inform("Неверно введен номер прибора.");
      return false;
    }
    proto_.replyText = *digits;
  } else {
    const auto value = dialogs_.askText(
        "Ввод чувствительности.",
        "Введите новое значение чувствительности (50-500).Реальное значение чувствительности "
        "[м^3/(c*Бк)]- введенное вами число * 10e-7",
        "", false);
    proto_.replyText = value.value_or("");
    const auto digits = sensitivityDigits(proto_.replyText);
    if (!digits) {
      problem_ = Problem::BadValue;
      dialogs_.inform("Неверное значение чувствительности.");
      return false;
    }
    proto_.replyText = *digits;
  }
  return true;
}

void LinkController::setInstrumentNumber() {
  if (!askNewParameter(true)) return;
  const std::string digits = proto_.replyText;
  view_.setClockTimer(false);
  disableCommandButtons();
  proto_.awaitingReply = true;
  proto_.pendingCommand = cmd::kSetParameter;
  view_.showField(Field::InstrumentNumber, text::kNumberPrefix + digits);
  sendRaw("SN " + digits + "\r");
  if (!waitForReply()) return;
  proto_.awaitingReply = true;
  sendRaw("\r");
  if (!waitForReply()) return;
  view_.showField(Field::Status2, "Серийный номер изменен.");
  enableCommandButtons();
  view_.setClockTimer(true);
}

void LinkController::setSensitivity() {
  if (!askNewParameter(false)) return;
  const std::string digits = proto_.replyText;
  view_.setClockTimer(false);
  disableCommandButtons();
  proto_.awaitingReply = true;
  proto_.pendingCommand = cmd::kSetParameter;
  sendRaw("SE " + digits + "\r");
  if (!waitForReply()) return;
  proto_.awaitingReply = true;
  sendRaw("\r");
  if (!waitForReply()) return;
  view_.showField(Field::Sensitivity, sensitivityLabel(sensitivityText(digits)));
  view_.showField(Field::Status2, "Чувствительность изменена.");
  enableCommandButtons();
  view_.setClockTimer(true);
}

// ---- leaving ----

bool LinkController::exitRequested() {
  if (commandButtonsEnabled_) return true;
  if (!sessionOpen_) return true;
  return dialogs_.askConfirmation(text::kExitQuestion);
}

void LinkController::lineLost(const std::string& message) {
  if (!sessionOpen_ || closing_) return;
  problem_ = Problem::LineLost;
  // Ended before the box, so the box's own event loop finds no session to wait on.
  const std::string cut = endSession();
  dialogs_.error(cut.empty() ? message : message + "\n" + cut);
}

void LinkController::formClosing() {
  if (closing_) return;
  closing_ = true;
  ++sessionSerial_;
  view_.setPresenceTimer(false);
  view_.setClockTimer(false);
  if (dataFile_) {
    proto_.endTransfer();
    closeDataFile();
  }
  port_.close();
  sessionOpen_ = false;
}

}  // namespace rad::link
