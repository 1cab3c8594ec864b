#include "link_controller.h"

#include <cmath>
#include <vector>

#include "printable_name.h"

namespace rad::link {

std::optional<int64_t> clockOffsetSeconds(double offsetDays) {
  if (offsetDays == kClockUnknown) return std::nullopt;
  int64_t s = std::llround(offsetDays * 86400.0);
  if (s >= 43200) s -= 86400;
  if (s < -43200) s += 86400;
  return s;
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
  if (proto_.awaitingReply()) waitStartedMs_ = lastTrafficMs_;
  const std::string error = port_.send(bytes);
  if (error.empty()) return;
  problem_ = Problem::LineLost;  // a command that did not go out must not pass for one that did
  dialogs_.error(error);
}

void LinkController::sendCommand(uint8_t code) {
  port_.discardInput();
  proto_.expect(code);
  if (code != cmd::kTime) disableCommandButtons();
  sendRaw(commandBytes(code));
}

void LinkController::beginQuiet() {
  // What an ended session's stream still sends must be over before a new session
  // speaks: an '@' among its bytes would pass for the presence answer, and the rest
  // would run into the replies and the download that follow.
  port_.discardInput();
  proto_.expectNothing();
  quieting_ = true;
  quietStartedMs_ = lastTrafficMs_ = view_.monotonicClockMs();
  armQuietTimer(kQuietBeforePresenceMs);
}

void LinkController::armQuietTimer(int ms) {
  view_.startQuietTimer(ms, [this] { quietTimer(); });
}

void LinkController::quietTimer() {
  if (!quieting_ || !sessionOpen_ || closing_) return;
  const int64_t now = view_.monotonicClockMs();
  const int64_t quietFor = now - lastTrafficMs_;
  if (quietFor >= kQuietBeforePresenceMs || now - quietStartedMs_ >= kQuietLimitMs)
    sendPresence();
  else
    armQuietTimer(int(kQuietBeforePresenceMs - quietFor));
}

void LinkController::sendPresence() {
  quieting_ = false;
  sendCommand(cmd::kPresence);
  // The countdown starts with the command, whatever the quiet wait took.
  presenceTicks_ = 5;
  view_.setPresenceTimer(true);
}

SessionState LinkController::state() const {
  if (!sessionOpen_) return SessionState::Closed;
  if (op_ == Operation::Download) return SessionState::Downloading;
  if (op_ != Operation::None) return SessionState::Awaiting;
  return fetched_ ? SessionState::Idle : SessionState::Opening;
}

void LinkController::beginOperation(Operation op) {
  op_ = op;
  step_ = 0;
  view_.stateChanged();
}

void LinkController::endOperation() {
  if (op_ == Operation::None) return;
  op_ = Operation::None;
  step_ = 0;
  view_.stateChanged();
}

bool LinkController::mayStart() {
  if (!busy()) return true;
  dialogs_.inform(text::kBusy);
  return false;
}

void LinkController::advance() {
  ++step_;
  switch (op_) {
    case Operation::Fetch:
      if (step_ == 1) {
        sendCommand(cmd::kSensitivity);
      } else if (step_ == 2) {
        sendCommand(cmd::kDate);
      } else {
        view_.showField(Field::Status0, text::kConnected);
        enableCommandButtons();
        view_.showField(Field::Status1, "");
        endOperation();
      }
      break;
    case Operation::Activity:
      if (step_ == 1) {
        view_.showField(Field::LastActivity, activityLabel(false, status_.lastActivity));
        sendCommand(cmd::kMeanActivity);
      } else {
        view_.showField(Field::MeanActivity, activityLabel(true, status_.meanActivity));
        enableCommandButtons();
        view_.setClockTimer(true);
        endOperation();
      }
      break;
    case Operation::StopMeasuring:
    case Operation::StartMeasuring:
      enableCommandButtons();
      view_.showField(Field::Status2,
                      op_ == Operation::StopMeasuring ? text::kMeasuringStopped : text::kMeasuringStarted);
      view_.setClockTimer(true);
      endOperation();
      break;
    case Operation::Clear:
    case Operation::SetNumber:
    case Operation::SetSensitivity:
      if (step_ == 1) {
        // The instrument takes the command only once the line is ended a second time.
        proto_.expectMore();
        sendRaw("\r");
        break;
      }
      if (op_ == Operation::Clear) {
        enableCommandButtons();
        view_.showField(Field::Status2, text::kMemoryCleared);
      } else if (op_ == Operation::SetNumber) {
        view_.showField(Field::Status2, text::kNumberChanged);
        enableCommandButtons();
      } else {
        status_.sensitivity = readingOf(parameterDigits_);
        view_.showField(Field::Sensitivity, sensitivityLabel(sensitivityText(parameterDigits_)));
        view_.showField(Field::Status2, text::kSensitivityChanged);
        enableCommandButtons();
      }
      view_.setClockTimer(true);
      endOperation();
      break;
    case Operation::Download:
    case Operation::None: break;
  }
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
  status_ = {};
  sessionOpen_ = true;
  fetched_ = false;
  view_.setWatchdogTimer(true);
  clearInstrumentFields();
  view_.showField(Field::ConnectCaption, text::kEndSession);
  view_.setPortButtonsEnabled(false);
  disableCommandButtons();
  beginQuiet();
  view_.showField(Field::Status0, text::kConnecting);
  view_.stateChanged();
}

void LinkController::checkPresence() {
  if (quieting_) return;  // the countdown has not begun
  if (presenceTicks_ > 0) --presenceTicks_;
  if (!sessionOpen_ || fetched_) return;  // a tick queued before the timer stopped
  if (presenceTicks_ == 0) {
    sessionOpen_ = false;
    view_.showField(Field::ConnectCaption, text::kStartSession);
    view_.setPortButtonsEnabled(true);
    port_.close();
    view_.showField(Field::Status1, "");
    view_.showField(Field::Status0, text::kNotConnected);
    view_.setPresenceTimer(false);
    view_.setWatchdogTimer(false);
    problem_ = Problem::NoInstrument;
    view_.stateChanged();
    dialogs_.inform(text::kNoInstrument);
    return;
  }
  static const char* const kCountdown[] = {"", "*", "* *", "* * *", "* * * *"};
  view_.showField(Field::Status1, kCountdown[presenceTicks_]);
  if (proto_.pendingCommand() == cmd::kPresence && proto_.instrumentAnswered()) parameterFetch();
}

void LinkController::parameterFetch() {
  view_.setPresenceTimer(false);
  fetched_ = true;
  beginOperation(Operation::Fetch);
  view_.showField(Field::Status0, text::kFetching);
  sendCommand(cmd::kNumber);
  view_.setClockTimer(true);
}

std::string LinkController::endSession() {
  sessionOpen_ = false;
  quieting_ = false;
  op_ = Operation::None;
  proto_.expectNothing();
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
  view_.stateChanged();
  return cut;
}

void LinkController::clearInstrumentFields() {
  // A new session shows nothing of the previous instrument until its own values come.
  for (const Field f : {Field::InstrumentNumber, Field::Sensitivity, Field::InstrumentHour, Field::InstrumentMinute,
                        Field::InstrumentSecond, Field::InstrumentDay, Field::InstrumentMonth, Field::InstrumentYear})
    view_.showField(f, "");
  view_.showField(Field::LastActivity, text::kLastOaCaption);
  view_.showField(Field::MeanActivity, text::kMeanOaCaption);
}

std::string LinkController::incompleteText() const {
  return incompleteDownloadText(dataFile_->path(), dataFile_->written());
}

void LinkController::updateClock() {
  proto_.restartTimeReply();
  const LocalTime now = view_.currentTime();
  view_.showField(Field::ComputerHour, files::zeroPadded(now.hour, 2));
  view_.showField(Field::ComputerMinute, files::zeroPadded(now.minute, 2));
  view_.showField(Field::ComputerSecond, files::zeroPadded(now.second, 2));
  if (proto_.clockOffset() == kClockUnknown) {
    if (!proto_.awaitingReply()) sendCommand(cmd::kTime);
    return;
  }
  const Hms t = instrumentTimeOfDay(now, proto_.clockOffset());
  view_.showField(Field::InstrumentHour, files::zeroPadded(t.h, 2));
  view_.showField(Field::InstrumentMinute, files::zeroPadded(t.m, 2));
  view_.showField(Field::InstrumentSecond, files::zeroPadded(t.s, 2));
}

void LinkController::bytesArrived(const uint8_t* data, std::size_t n) {
  lastTrafficMs_ = view_.monotonicClockMs();
  bytesReceived_ += n;
  if (quieting_) {
    // Dropped: the line is not quiet yet, and its quiet period counts from here (the
    // timer looks). A line busy until the limit gets the command all the same.
    if (lastTrafficMs_ - quietStartedMs_ >= kQuietLimitMs) sendPresence();
    return;
  }
  const double offsetBefore = proto_.clockOffset();
  const LocalTime now = view_.currentTime();
  if (proto_.pendingCommand() == cmd::kDate) showComputerDate(now);
  proto_.decode(data, n, now, *this);
  if (proto_.clockOffset() != offsetBefore) view_.statusChanged();
  if (!sessionOpen_ || closing_) return;
  if (op_ != Operation::None && op_ != Operation::Download && !proto_.awaitingReply())
    advance();
  else if (fetchOnPresence_ && state() == SessionState::Opening && proto_.instrumentAnswered() &&
           proto_.pendingCommand() == cmd::kPresence && presenceTicks_ > 1)
    checkPresence();
}

void LinkController::replyWatchdogTimer() {
  if (!sessionOpen_ || closing_ || replyTimeoutMs_ <= 0) return;
  // The presence check has its own countdown, and the time command expects no end.
  const bool waiting = dataFile_ || (proto_.awaitingReply() && proto_.pendingCommand() != cmd::kPresence);
  if (!waiting) return;
  const int64_t now = view_.monotonicClockMs();
  if (now - lastTrafficMs_ >= replyTimeoutMs_)
    replyTimedOut(false);
  else if (now - waitStartedMs_ >= (dataFile_ ? downloadDeadlineMs() : replyDeadlineMs()))
    replyTimedOut(true);
}

void LinkController::replyTimedOut(bool deadline) {
  // The waiting operation stops; the session stays.
  op_ = Operation::None;
  std::string message =
      deadline ? unfinishedReplyText(dataFile_ ? downloadDeadlineMs() : replyDeadlineMs(), dataFile_ != nullptr)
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
  proto_.expectNothing();  // a late reply is discarded
  view_.showField(Field::Status0, text::kConnected);
  view_.showField(Field::Status1, "");
  view_.showField(Field::Status2, "");
  if (!cut.empty()) showIncomplete(cut);
  view_.setClockTimer(true);
  enableCommandButtons();
  view_.stateChanged();
  dialogs_.inform(message);
}

// ---- downloads ----

void LinkController::downloadLastSeries() { startDownload(cmd::kLastSeries); }
void LinkController::downloadAllData() { startDownload(cmd::kAllData); }

void LinkController::startDownload(uint8_t code) {
  if (!mayStart()) return;
  beginAction();
  const auto path = dialogs_.askSaveFile(text::kSaveTitle);
  if (!path) return;
  // The session may have ended while the dialog was open (the device unplugged), or
  // another operation begun: then the chosen file is neither created nor emptied.
  if (!sessionOpen_ || closing_ || busy()) return;
  std::string error;
  dataFile_ = DataFile::create(*path, error);
  if (!dataFile_) {
    problem_ = Problem::CannotCreateFile;
    dialogs_.error(cannotCreateFileText(*path, error));
    return;
  }
  downloadPath_ = *path;
  downloadBytes_ = 0;
  view_.setClockTimer(false);
  beginOperation(Operation::Download);
  view_.showField(Field::Status2, text::kTransferring);
  sendCommand(code);
}

bool LinkController::closeDataFile(bool complete) {
  if (!dataFile_) return false;
  std::unique_ptr<DataFile> file = std::move(dataFile_);
  if (!file->close()) {
    problem_ = Problem::WriteFailed;
    dialogs_.error(writeErrorText(file->path(), file->error()));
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
  endOperation();
}

bool LinkController::writeData(const uint8_t* data, std::size_t n) {
  // No file while nothing was asked for: nothing to keep.
  if (!dataFile_) return true;
  if (!dataFile_->write(data, n)) return false;
  downloadBytes_ += n;
  return true;
}

void LinkController::dataWriteFailed() {
  const std::string message = writeErrorText(dataFile_->path(), dataFile_->error());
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
  const std::string message = streamTooLongText(cut);
  finishTransfer(false);
  showIncomplete(cut);
  dialogs_.inform(message);
}

void LinkController::presenceAnswered() {
  status_.present = true;
  view_.showField(Field::Status0, text::kConnected);
  view_.showField(Field::Status1, "");
}

void LinkController::numberRead(const Reading& number) {
  status_.number = number;
  view_.showField(Field::InstrumentNumber, text::kNumberPrefix + number.text);
  view_.statusChanged();
}

void LinkController::sensitivityRead(const Reading& digits) {
  status_.sensitivity = digits;
  view_.showField(Field::Sensitivity, sensitivityLabel(sensitivityText(digits.text)));
  view_.statusChanged();
}

void LinkController::dateRead(const Reading& year, const Reading& month, const Reading& day) {
  status_.year = year;
  status_.month = month;
  status_.day = day;
  view_.showField(Field::InstrumentYear, year.text);
  view_.showField(Field::InstrumentMonth, month.text);
  view_.showField(Field::InstrumentDay, day.text);
}

void LinkController::timeRead(const Reading& hour, const Reading& minute, const Reading& second) {
  view_.showField(Field::InstrumentHour, hour.text);
  view_.showField(Field::InstrumentMinute, minute.text);
  view_.showField(Field::InstrumentSecond, second.text);
}

void LinkController::activityRead(bool mean, const Reading& activity) {
  (mean ? status_.meanActivity : status_.lastActivity) = activity;
}

void LinkController::downloadProgress(int percent) { view_.showField(Field::Status1, progressText(percent)); }

// ---- control operations ----

void LinkController::syncTime() {
  if (!mayStart()) return;
  beginAction();
  view_.setClockTimer(false);
  const LocalTime now = view_.currentTime();
  proto_.expectNothing();
  sendRaw(setTimeCommand(now));
  view_.setClockTimer(true);
  enableCommandButtons();
  proto_.clockSet();
}

void LinkController::showComputerDate(const LocalTime& now) {
  view_.showField(Field::ComputerDay, files::zeroPadded(now.day, 2));
  view_.showField(Field::ComputerMonth, files::zeroPadded(now.month, 2));
  view_.showField(Field::ComputerYear, files::zeroPadded(now.year % 100, 2));
}

void LinkController::syncDate() {
  if (!mayStart()) return;
  beginAction();
  view_.setClockTimer(false);
  proto_.expectNothing();
  sendRaw(setDateCommand(view_.currentTime()));
  const LocalTime now = view_.currentTime();
  showComputerDate(now);
  view_.setClockTimer(true);
  enableCommandButtons();
  view_.showField(Field::InstrumentYear, files::zeroPadded(now.year % 100, 2));
  view_.showField(Field::InstrumentMonth, files::zeroPadded(now.month, 2));
  view_.showField(Field::InstrumentDay, files::zeroPadded(now.day, 2));
}

void LinkController::showActivity() {
  if (!mayStart()) return;
  beginAction();
  view_.setClockTimer(false);
  beginOperation(Operation::Activity);
  sendCommand(cmd::kLastActivity);
}

void LinkController::stopMeasuring() { sendMeasuringCommand(cmd::kStop); }

void LinkController::startMeasuring() { sendMeasuringCommand(cmd::kStart); }

void LinkController::sendMeasuringCommand(uint8_t code) {
  if (!mayStart()) return;
  beginAction();
  view_.setClockTimer(false);
  beginOperation(code == cmd::kStop ? Operation::StopMeasuring : Operation::StartMeasuring);
  sendCommand(code);
}

void LinkController::clearMemory() {
  // One click must not lose every measurement the instrument holds.
  if (!mayStart()) return;
  beginAction();
  if (!dialogs_.askConfirmation(text::kClearQuestion)) return;
  // The session may have ended, or an operation begun, while the question was open.
  if (!sessionOpen_ || closing_ || busy()) return;
  view_.setClockTimer(false);
  view_.showField(Field::Status2, text::kClearing);
  beginOperation(Operation::Clear);
  sendCommand(cmd::kClear);
}

bool LinkController::askNewParameter(bool number) {
  if (!mayStart()) return false;
  beginAction();
  const auto typed = dialogs_.askText(
      text::kPasswordCaption, number ? text::kNumberPasswordPrompt : text::kSensitivityPasswordPrompt, "", true);
  if (!typed || typed->empty()) return false;
  const PasswordCheck verdict = passwordSource_().check(*typed);
  if (!verdict.accepted()) {
    const bool damaged = verdict.result == PasswordCheck::Result::Damaged;
    problem_ = damaged ? Problem::PasswordDamaged : Problem::WrongPassword;
    const std::string why = damaged ? damagedPasswordText(verdict.file, verdict.fault) : text::kWrongPassword;
    dialogs_.inform(why + "\n" + (number ? text::kNumberUnchangeable : text::kSensitivityUnchangeable));
    return false;
  }
  if (number) {
    const auto value = dialogs_.askText(text::kNumberCaption, text::kNumberPrompt, "400", false);
    if (!value) return false;
    const auto digits = instrumentNumberText(*value);
    if (!digits) {
      problem_ = Problem::BadValue;
      dialogs_.inform(text::kBadNumber);
      return false;
    }
    parameterDigits_ = *digits;
  } else {
    const auto value = dialogs_.askText(text::kSensitivityCaption, text::kSensitivityPrompt, "", false);
    const auto digits = sensitivityDigits(value.value_or(""));
    if (!digits) {
      problem_ = Problem::BadValue;
      dialogs_.inform(text::kBadSensitivity);
      return false;
    }
    parameterDigits_ = *digits;
  }
  return true;
}

void LinkController::setInstrumentNumber() { setParameter(true); }

void LinkController::setSensitivity() { setParameter(false); }

void LinkController::setParameter(bool number) {
  if (!askNewParameter(number)) return;
  view_.setClockTimer(false);
  disableCommandButtons();
  beginOperation(number ? Operation::SetNumber : Operation::SetSensitivity);
  proto_.expect(cmd::kSetParameter);
  if (number) {
    status_.number = readingOf(parameterDigits_);
    view_.showField(Field::InstrumentNumber, text::kNumberPrefix + parameterDigits_);
  }
  port_.discardInput();
  sendRaw((number ? "SN " : "SE ") + parameterDigits_ + "\r");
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
  op_ = Operation::None;
  view_.setPresenceTimer(false);
  view_.setClockTimer(false);
  if (dataFile_) {
    proto_.endTransfer();
    closeDataFile();
  }
  port_.close();
  sessionOpen_ = false;
  quieting_ = false;
  proto_.expectNothing();
}

}  // namespace rad::link
