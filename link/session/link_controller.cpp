#include "link/session/link_controller.h"

#include <cmath>
#include <vector>

namespace rad::link::session {

std::optional<int64_t> clockOffsetSeconds(double offsetDays) {
  if (offsetDays == protocol::kClockUnknown) return std::nullopt;
  int64_t s = std::llround(offsetDays * 86400.0);
  if (s >= 43200) s -= 86400;
  if (s < -43200) s += 86400;
  return s;
}

LinkController::LinkController(View& view, StatusView& display, Port& port, Notices& notices,
                               protocol::ServicePassword password)
    : view_(view), display_(display), port_(port), notices_(notices) {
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
  notices_.tell({.kind = Notice::Kind::SendFailed, .detail = error});
}

void LinkController::sendCommand(uint8_t code) {
  if (code != protocol::cmd::kTime) disableCommandButtons();
  if (code != protocol::cmd::kTime && timeReplyDue_) {
    heldCommand_ = code;
    view_.startQuietTimer(kTimeReplyWaitMs, [this, serial = ++heldSerial_] {
      if (serial == heldSerial_ && heldCommand_) sendHeldCommand();
    });
    return;
  }
  timeReplyDue_ = code == protocol::cmd::kTime;
  port_.discardInput();
  proto_.expect(code);
  sendRaw(protocol::commandBytes(code));
}

void LinkController::sendHeldCommand() {
  timeReplyDue_ = false;
  if (!heldCommand_) return;
  const uint8_t code = *heldCommand_;
  heldCommand_.reset();
  if (sessionOpen_ && !closing_) sendCommand(code);
}

void LinkController::beginQuiet() {
  // What an ended session's stream still sends must be over before a new session
  // speaks: an '@' among its bytes would pass for the presence answer, and the rest
  // would run into the replies and the download that follow.
  port_.discardInput();
  proto_.expectNothing();
  timeReplyDue_ = false;
  heldCommand_.reset();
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
  sendCommand(protocol::cmd::kPresence);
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
  notices_.tell({.kind = Notice::Kind::Busy});
  return false;
}

void LinkController::advance() {
  ++step_;
  switch (op_) {
    case Operation::Fetch:
      if (step_ == 1) {
        sendCommand(protocol::cmd::kSensitivity);
      } else if (step_ == 2) {
        sendCommand(protocol::cmd::kDate);
      } else {
        display_.showConnection(Connection::Connected);
        enableCommandButtons();
        display_.clearProgress();
        endOperation();
      }
      break;
    case Operation::Activity:
      if (step_ == 1) {
        display_.showActivity(false, status_.lastActivity);
        sendCommand(protocol::cmd::kMeanActivity);
      } else {
        display_.showActivity(true, status_.meanActivity);
        enableCommandButtons();
        view_.setClockTimer(true);
        endOperation();
      }
      break;
    case Operation::StopMeasuring:
    case Operation::StartMeasuring:
      enableCommandButtons();
      display_.showNote({op_ == Operation::StopMeasuring ? OperationNote::Kind::MeasuringStopped
                                                         : OperationNote::Kind::MeasuringStarted});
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
        display_.showNote({OperationNote::Kind::MemoryCleared});
      } else if (op_ == Operation::SetNumber) {
        display_.showNote({OperationNote::Kind::NumberChanged});
        enableCommandButtons();
      } else {
        status_.sensitivity = protocol::readingOf(parameterDigits_);
        display_.showSensitivity(status_.sensitivity);
        display_.showNote({OperationNote::Kind::SensitivityChanged});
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
  display_.showNote({});
}

void LinkController::showIncomplete(const Cut& cut) {
  display_.showNote({OperationNote::Kind::Incomplete, cut.path, cut.bytes});
  incompleteShown_ = true;
}

void LinkController::toggleSession(int comNumber) {
  beginAction();
  if (sessionOpen_) {
    if (const std::optional<Cut> cut = endSession()) notices_.tell({.kind = Notice::Kind::DownloadCut, .cut = cut});
    return;
  }
  if (comNumber < 1 || comNumber > 4) {
    notices_.tell({.kind = Notice::Kind::NoPortChosen});
    return;
  }
  const OpenResult opened = port_.openComPort(comNumber);
  if (!opened.ok) {
    problem_ = Problem::CannotOpen;
    notices_.tell({.kind = Notice::Kind::CannotOpen, .detail = opened.reason});
    return;
  }
  status_ = {};
  sessionOpen_ = true;
  fetched_ = false;
  view_.setWatchdogTimer(true);
  display_.clearInstrument();
  display_.showSessionOpen(true);
  view_.setPortButtonsEnabled(false);
  disableCommandButtons();
  beginQuiet();
  display_.showConnection(Connection::Connecting);
  view_.stateChanged();
}

void LinkController::checkPresence() {
  if (quieting_) return;  // the countdown has not begun
  if (presenceTicks_ > 0) --presenceTicks_;
  if (!sessionOpen_ || fetched_) return;  // a tick queued before the timer stopped
  if (presenceTicks_ == 0) {
    sessionOpen_ = false;
    display_.showSessionOpen(false);
    view_.setPortButtonsEnabled(true);
    port_.close();
    display_.clearProgress();
    display_.showConnection(Connection::NotConnected);
    view_.setPresenceTimer(false);
    view_.setWatchdogTimer(false);
    problem_ = Problem::NoInstrument;
    view_.stateChanged();
    notices_.tell({.kind = Notice::Kind::NoInstrument});
    return;
  }
  display_.showCountdown(presenceTicks_);
  if (proto_.pendingCommand() == protocol::cmd::kPresence && proto_.instrumentAnswered()) parameterFetch();
}

void LinkController::parameterFetch() {
  view_.setPresenceTimer(false);
  fetched_ = true;
  beginOperation(Operation::Fetch);
  display_.showConnection(Connection::Fetching);
  sendCommand(protocol::cmd::kNumber);
  view_.setClockTimer(true);
}

std::optional<Cut> LinkController::endSession() {
  sessionOpen_ = false;
  quieting_ = false;
  timeReplyDue_ = false;
  heldCommand_.reset();
  op_ = Operation::None;
  proto_.expectNothing();
  display_.showSessionOpen(false);
  display_.clearProgress();
  // No operation outlives its session: the note of a transfer would stay for ever.
  display_.showNote({});
  view_.setPresenceTimer(false);
  view_.setWatchdogTimer(false);
  view_.setPortButtonsEnabled(true);
  std::optional<Cut> cut;
  if (download_.isOpen()) {
    // The bytes received so far stay in the file.
    proto_.endTransfer();
    cut = incompleteCut();
    closeDataFile();
    showIncomplete(*cut);
  }
  port_.close();
  display_.showConnection(Connection::NotConnected);
  view_.setClockTimer(false);
  disableCommandButtons();
  view_.stateChanged();
  return cut;
}

Cut LinkController::incompleteCut() const { return {download_.path(), download_.bytes()}; }

void LinkController::updateClock() {
  proto_.restartTimeReply();
  const protocol::LocalTime now = view_.currentTime();
  display_.showComputerTime(now);
  if (proto_.clockOffset() == protocol::kClockUnknown) {
    if (!proto_.awaitingReply() && !heldCommand_) sendCommand(protocol::cmd::kTime);
    return;
  }
  display_.showInstrumentTime(protocol::instrumentTimeOfDay(now, proto_.clockOffset()));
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
  const protocol::LocalTime now = view_.currentTime();
  if (proto_.pendingCommand() == protocol::cmd::kDate) display_.showComputerDate(now);
  proto_.decode(data, n, now, *this);
  if (proto_.clockOffset() != offsetBefore) view_.statusChanged();
  if (heldCommand_ && !timeReplyDue_) {
    sendHeldCommand();
    return;
  }
  if (!sessionOpen_ || closing_) return;
  if (op_ != Operation::None && op_ != Operation::Download && !proto_.awaitingReply())
    advance();
  else if (fetchOnPresence_ && state() == SessionState::Opening && proto_.instrumentAnswered() &&
           proto_.pendingCommand() == protocol::cmd::kPresence && presenceTicks_ > 1)
    checkPresence();
}

void LinkController::replyWatchdogTimer() {
  if (!sessionOpen_ || closing_ || replyTimeoutMs_ <= 0) return;
  // The presence check has its own countdown, and the time command expects no end.
  const bool waiting =
      download_.isOpen() || (proto_.awaitingReply() && proto_.pendingCommand() != protocol::cmd::kPresence);
  if (!waiting) return;
  const int64_t now = view_.monotonicClockMs();
  if (now - lastTrafficMs_ >= replyTimeoutMs_)
    replyTimedOut(false);
  else if (now - waitStartedMs_ >= (download_.isOpen() ? downloadDeadlineMs() : replyDeadlineMs()))
    replyTimedOut(true);
}

void LinkController::replyTimedOut(bool deadline) {
  // The waiting operation stops; the session stays.
  op_ = Operation::None;
  Notice notice;
  if (deadline)
    notice = {.kind = Notice::Kind::Unfinished,
              .ms = download_.isOpen() ? downloadDeadlineMs() : replyDeadlineMs(),
              .download = download_.isOpen()};
  else
    notice = {.kind = Notice::Kind::NoAnswer, .ms = replyTimeoutMs_};
  problem_ = deadline ? Problem::Unfinished : Problem::NoAnswer;
  if (download_.isOpen()) {
    if (proto_.transferActive()) problem_ = Problem::DownloadIncomplete;
    proto_.endTransfer();
    closeDataFile();
    notice.cut = incompleteCut();
  }
  proto_.expectNothing();  // a late reply is discarded
  display_.showConnection(Connection::Connected);
  display_.clearProgress();
  display_.showNote({});
  if (notice.cut) showIncomplete(*notice.cut);
  view_.setClockTimer(true);
  enableCommandButtons();
  view_.stateChanged();
  notices_.tell(notice);
}

// ---- downloads ----

void LinkController::downloadLastSeries() { startDownload(protocol::cmd::kLastSeries); }
void LinkController::downloadAllData() { startDownload(protocol::cmd::kAllData); }

void LinkController::startDownload(uint8_t code) {
  if (!mayStart()) return;
  beginAction();
  // The dialog's event loop still delivers a key's or a script's command: the download
  // counts as begun, so that command is refused and this one goes on.
  choosingFile_ = true;
  const auto path = notices_.askSaveFile();
  choosingFile_ = false;
  if (!path) return;
  // The session may have ended while the dialog was open (the device unplugged), or a
  // new one be opening: then the chosen file is neither created nor emptied.
  if (!sessionOpen_ || closing_ || busy()) return;
  if (const std::string error = download_.create(*path); !error.empty()) {
    problem_ = Problem::CannotCreateFile;
    notices_.tell({.kind = Notice::Kind::CannotCreateFile, .detail = error, .path = *path});
    return;
  }
  view_.setClockTimer(false);
  beginOperation(Operation::Download);
  display_.showNote({OperationNote::Kind::Transferring});
  sendCommand(code);
}

bool LinkController::closeDataFile(bool complete) {
  if (!download_.isOpen()) return false;
  if (!download_.close()) {
    problem_ = Problem::WriteFailed;
    notices_.tell({.kind = Notice::Kind::WriteFailed, .detail = download_.error(), .path = download_.path()});
    return false;
  }
  if (download_.bytes() > 0) view_.downloadClosed(download_.path(), complete);
  return true;
}

void LinkController::finishTransfer(bool sayWhatWasSaved, bool complete) {
  proto_.endTransfer();
  const bool saved = closeDataFile(complete);
  display_.showNote(saved && sayWhatWasSaved
                        ? OperationNote{OperationNote::Kind::Saved, download_.path(), download_.bytes()}
                        : OperationNote{});
  display_.clearProgress();
  view_.setClockTimer(true);
  enableCommandButtons();
  endOperation();
}

bool LinkController::writeData(const uint8_t* data, std::size_t n) {
  // No file while nothing was asked for: nothing to keep.
  return !download_.isOpen() || download_.write(data, n);
}

void LinkController::dataWriteFailed() {
  const Notice notice{.kind = Notice::Kind::WriteFailed, .detail = download_.error(), .path = download_.path()};
  download_.close();  // what it holds stays, but it goes to no archive
  problem_ = Problem::WriteFailed;
  notices_.tell(notice);
  finishTransfer();
}

void LinkController::noDataToDownload() {
  problem_ = Problem::NoData;
  notices_.tell({.kind = Notice::Kind::NoData});
  finishTransfer(false);
}

void LinkController::transferDone() { finishTransfer(true, true); }

void LinkController::streamTooLong() {
  problem_ = Problem::DownloadIncomplete;
  const Cut cut = incompleteCut();
  finishTransfer(false);
  showIncomplete(cut);
  notices_.tell({.kind = Notice::Kind::StreamTooLong, .cut = cut});
}

void LinkController::presenceAnswered() {
  status_.present = true;
  display_.showConnection(Connection::Connected);
  display_.clearProgress();
}

void LinkController::numberRead(const protocol::Reading& number) {
  status_.number = number;
  display_.showInstrumentNumber(status_.number);
  view_.statusChanged();
}

void LinkController::sensitivityRead(const protocol::Reading& digits) {
  status_.sensitivity = digits;
  display_.showSensitivity(status_.sensitivity);
  view_.statusChanged();
}

void LinkController::dateRead(const protocol::Reading& year, const protocol::Reading& month,
                              const protocol::Reading& day) {
  status_.year = year;
  status_.month = month;
  status_.day = day;
  display_.showInstrumentDate(year, month, day);
}

void LinkController::timeRead(const protocol::Reading& hour, const protocol::Reading& minute,
                              const protocol::Reading& second) {
  timeReplyDue_ = false;
  display_.showInstrumentTime(hour, minute, second);
}

void LinkController::activityRead(bool mean, const protocol::Reading& activity) {
  (mean ? status_.meanActivity : status_.lastActivity) = activity;
}

void LinkController::downloadProgress(int percent) { display_.showDownloadProgress(percent); }

// ---- control operations ----

void LinkController::syncTime() {
  if (!mayStart()) return;
  beginAction();
  view_.setClockTimer(false);
  const protocol::LocalTime now = view_.currentTime();
  proto_.expectNothing();
  sendRaw(protocol::setTimeCommand(now));
  view_.setClockTimer(true);
  enableCommandButtons();
  proto_.clockSet();
}

void LinkController::syncDate() {
  if (!mayStart()) return;
  beginAction();
  view_.setClockTimer(false);
  proto_.expectNothing();
  sendRaw(protocol::setDateCommand(view_.currentTime()));
  const protocol::LocalTime now = view_.currentTime();
  display_.showComputerDate(now);
  view_.setClockTimer(true);
  enableCommandButtons();
  display_.showInstrumentDate(now);
}

void LinkController::showActivity() {
  if (!mayStart()) return;
  beginAction();
  view_.setClockTimer(false);
  beginOperation(Operation::Activity);
  sendCommand(protocol::cmd::kLastActivity);
}

void LinkController::stopMeasuring() { sendMeasuringCommand(protocol::cmd::kStop); }

void LinkController::startMeasuring() { sendMeasuringCommand(protocol::cmd::kStart); }

void LinkController::sendMeasuringCommand(uint8_t code) {
  if (!mayStart()) return;
  beginAction();
  view_.setClockTimer(false);
  beginOperation(code == protocol::cmd::kStop ? Operation::StopMeasuring : Operation::StartMeasuring);
  sendCommand(code);
}

void LinkController::clearMemory() {
  // One click must not lose every measurement the instrument holds.
  if (!mayStart()) return;
  beginAction();
  if (!notices_.confirm(Question::ClearMemory)) return;
  // The session may have ended, or an operation begun, while the question was open.
  if (!sessionOpen_ || closing_ || busy()) return;
  view_.setClockTimer(false);
  display_.showNote({OperationNote::Kind::Clearing});
  beginOperation(Operation::Clear);
  sendCommand(protocol::cmd::kClear);
}

bool LinkController::askNewParameter(bool number) {
  if (!mayStart()) return false;
  beginAction();
  const Parameter parameter = number ? Parameter::Number : Parameter::Sensitivity;
  const auto typed = notices_.askPassword(parameter);
  if (!typed || typed->empty()) return false;
  const protocol::PasswordCheck verdict = passwordSource_().check(*typed);
  if (!verdict.accepted()) {
    const bool damaged = verdict.result == protocol::PasswordCheck::Result::Damaged;
    problem_ = damaged ? Problem::PasswordDamaged : Problem::WrongPassword;
    notices_.tell({.kind = Notice::Kind::PasswordRefused,
                   .detail = damaged ? verdict.fault : std::string(),
                   .path = damaged ? verdict.file : std::string(),
                   .number = number,
                   .damaged = damaged});
    return false;
  }
  if (number) {
    const auto value = notices_.askValue(parameter);
    if (!value) return false;
    const auto digits = protocol::instrumentNumberText(*value);
    if (!digits) {
      problem_ = Problem::BadValue;
      notices_.tell({.kind = Notice::Kind::BadNumber});
      return false;
    }
    parameterDigits_ = *digits;
  } else {
    const auto value = notices_.askValue(parameter);
    const auto digits = protocol::sensitivityDigits(value.value_or(""));
    if (!digits) {
      problem_ = Problem::BadValue;
      notices_.tell({.kind = Notice::Kind::BadSensitivity});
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
  proto_.expect(protocol::cmd::kSetParameter);
  if (number) {
    status_.number = protocol::readingOf(parameterDigits_);
    display_.showInstrumentNumber(status_.number);
  }
  port_.discardInput();
  sendRaw((number ? "SN " : "SE ") + parameterDigits_ + "\r");
}

// ---- leaving ----

bool LinkController::exitRequested() {
  if (commandButtonsEnabled_) return true;
  if (!sessionOpen_) return true;
  return notices_.confirm(Question::ExitDuringOperation);
}

void LinkController::lineLost(const std::string& message) {
  if (!sessionOpen_ || closing_) return;
  problem_ = Problem::LineLost;
  // Ended before the box, so the box's own event loop finds no session to wait on.
  const std::optional<Cut> cut = endSession();
  notices_.tell({.kind = Notice::Kind::LineLost, .detail = message, .cut = cut});
}

void LinkController::formClosing() {
  if (closing_) return;
  closing_ = true;
  op_ = Operation::None;
  view_.setPresenceTimer(false);
  view_.setClockTimer(false);
  if (download_.isOpen()) {
    proto_.endTransfer();
    closeDataFile();
  }
  port_.close();
  sessionOpen_ = false;
  quieting_ = false;
  proto_.expectNothing();
}

}  // namespace rad::link::session
