/*
 * Runs a session with an instrument over a COM port: opens the port, waits for a quiet line,
 * checks presence, reads the parameters, then carries out one command at a time. Received bytes
 * pass through bytesArrived into the protocol decoder, which calls back the read, presence and
 * download methods; once a reply is complete, advance takes the operation's next step. Timers
 * drive the quiet wait, the presence countdown, the clock and the reply watchdog. Problems go
 * through noteProblem before a request is settled, so that its outcome can carry them. State is
 * settled before a box opens, because the box runs an event loop.
 */
#include "link/session/link_controller.h"

#include <cmath>
#include <utility>
#include <vector>

namespace rad::link::session {

// Rounds to whole seconds and folds the result into -43200 to 43199, the shorter way round the
// day. An offset of 0.75 days is 64800 s and becomes -21600: six hours behind rather than eighteen
// ahead. One fold is enough for offsets within a day and a half either way.
std::optional<int64_t> clockOffsetSeconds(double offsetDays) {
  if (offsetDays == protocol::kClockUnknown) return std::nullopt;
  int64_t s = std::llround(offsetDays * 86400.0);
  if (s >= 43200) s -= 86400;
  if (s < -43200) s += 86400;
  return s;
}

// The receiver is registered last, when the members it reaches are ready. It captures this, so the
// controller must outlive the registration; the destructor takes it back.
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

// A caller that waits for a reply must tell proto_ so first: the deadline in waitStartedMs_
// restarts only if proto_ is already awaiting one when the bytes go out.
void LinkController::sendRaw(std::string_view bytes) {
  lastTrafficMs_ = view_.monotonicClockMs();
  if (proto_.awaitingReply()) waitStartedMs_ = lastTrafficMs_;
  const std::string error = port_.send(bytes);
  if (error.empty()) return;
  noteProblem(Problem::LineLost);  // a command that did not go out must not pass for one that did
  // Nothing will answer it, and the step that sent it is not over yet: the session ends
  // from the event loop, before any outcome the step gives, and then the box says why.
  view_.deliver([this, serial = sessionSerial_, error] {
    // If the session was closed and another opened before this runs, the serials differ and the
    // old failure does not end the new session. One closed without a successor is caught by
    // lineFailed itself.
    if (serial == sessionSerial_) lineFailed(Notice::Kind::SendFailed, error);
  });
}

// The time command goes out in the background, so it leaves the buttons alone. Any other command
// disables them, and waits while a time reply is still due, since that reply would otherwise run
// into its own. The held command leaves when the reply has been read or the wait runs out,
// whichever comes first.
void LinkController::sendCommand(uint8_t code) {
  if (code != protocol::cmd::kTime) disableCommandButtons();
  if (code != protocol::cmd::kTime && timeReplyDue_) {
    heldCommand_ = code;
    // The serial makes an older timer harmless: a callback armed for an earlier held command finds
    // a newer number and does nothing.
    view_.startQuietTimer(kTimeReplyWaitMs, [this, serial = ++heldSerial_] {
      if (serial == heldSerial_ && heldCommand_) sendHeldCommand();
    });
    return;
  }
  timeReplyDue_ = code == protocol::cmd::kTime;
  // Old input is dropped and the expected reply set before the bytes go out, so leftovers are not
  // decoded as the answer and sendRaw sees a reply awaited.
  port_.discardInput();
  proto_.expect(code);
  sendRaw(protocol::commandBytes(code));
}

void LinkController::sendHeldCommand() {
  // Cleared first, also when the time reply never came; with the flag still set, sendCommand would
  // hold the same command again.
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
  // The protocol state of the last session goes too: no reply is awaited, no time reply is due and
  // no held command is left to slip into the new session.
  proto_.expectNothing();
  timeReplyDue_ = false;
  heldCommand_.reset();
  quieting_ = true;
  // Both clocks start at the same moment: lastTrafficMs_ moves on with each arrival and measures
  // the silence, quietStartedMs_ stays put and measures the whole wait.
  quietStartedMs_ = lastTrafficMs_ = view_.monotonicClockMs();
  armQuietTimer(kQuietBeforePresenceMs);
}

void LinkController::armQuietTimer(int ms) {
  view_.startQuietTimer(ms, [this] { quietTimer(); });
}

// Arriving bytes do not re-arm the timer; it looks at the last traffic when it fires and sleeps
// for what is missing. Were the quiet time 300 ms and the last byte 120 ms old, it would wait 180
// ms more. The overall limit ends the wait on a line that never falls silent.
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
  // Both quietTimer and bytesArrived can get here; clearing the flag first keeps the other one
  // from sending the command a second time.
  quieting_ = false;
  sendCommand(protocol::cmd::kPresence);
  // The countdown starts with the command, whatever the quiet wait took.
  presenceTicks_ = 5;
  view_.setPresenceTimer(true);
}

// Worked out from the flags on each call, not stored. The order matters: an operation in progress
// outranks fetched_, so the parameter fetch counts as Awaiting although fetched_ is already set by
// then.
SessionState LinkController::state() const {
  if (!sessionOpen_) return SessionState::Closed;
  if (op_ == Operation::Download) return SessionState::Downloading;
  if (op_ != Operation::None) return SessionState::Awaiting;
  return fetched_ ? SessionState::Idle : SessionState::Opening;
}

// step_ counts completed replies: advance raises it before looking, so the first reply is handled
// as step 1.
void LinkController::beginOperation(Operation op) {
  op_ = op;
  step_ = 0;
  view_.stateChanged();
}

void LinkController::endOperation() {
  // With no operation there is nothing to end, so a second call neither reports a state change nor
  // answers a request.
  if (op_ == Operation::None) return;
  op_ = Operation::None;
  step_ = 0;
  view_.stateChanged();
  commandOver();
}

// ---- requests ----

void LinkController::noteProblem(Problem problem) {
  // The count rises even when the same problem comes twice, so a request can tell a fresh problem
  // from one that was there before it.
  problem_ = problem;
  ++problems_;
  // A problem while the session is opening settles the open request at once. The exchange empties
  // opening_ first, so later paths find nothing and the handler is not called twice.
  if (opening_) deliver(std::exchange(opening_, std::nullopt)->then, {Outcome::End::Failed, problem});
}

// Gives the latest problem, not the first: a request begun at count 3 that now finds 5 reports the
// fifth. Where two are noted in a row, the later one becomes the outcome.
Problem LinkController::problemSince(const Request& request) const {
  return problems_ != request.problemsBefore ? problem_ : Problem::None;
}

// Handlers go through the view's event loop instead of being called here, so they do not run in
// the middle of a step that is still changing state.
void LinkController::deliver(OutcomeHandler then, Outcome outcome) {
  if (then) view_.deliver([then = std::move(then), outcome] { then(outcome); });
}

namespace {
// A command that ran to its end; NoData is no fault of it.
Outcome ranToItsEnd(Problem p) {
  // NoData is still passed along with Done, so the caller can tell an empty download from a full
  // one.
  return {p == Problem::None || p == Problem::NoData ? Outcome::End::Done : Outcome::End::Failed, p};
}
Outcome endedWithout(Problem p) { return {p == Problem::None ? Outcome::End::Cancelled : Outcome::End::Failed, p}; }
}  // namespace

void LinkController::open(int comNumber, OutcomeHandler then) {
  // Refused here because toggleSession would close a session that is already open.
  if (sessionOpen_) return deliver(std::move(then), {Outcome::End::Refused});
  // Stored before toggleSession, so that a port that cannot be opened settles the request through
  // noteProblem. After a successful open it stays pending until the parameter fetch is through, a
  // problem is noted or the session ends.
  opening_ = Request{std::move(then), problems_};
  toggleSession(comNumber);
  // No port chosen: nothing went wrong, and nothing opened.
  if (opening_ && !sessionOpen_) deliver(std::exchange(opening_, std::nullopt)->then, endedWithout(Problem::None));
}

void LinkController::run(Command command, OutcomeHandler then) {
  if (!mayStart()) return deliver(std::move(then), {Outcome::End::Refused});
  beginAction();
  // The problem count is taken before the command starts, so that a failure within its very first
  // step belongs to this request.
  Request request{std::move(then), problems_};
  const Start start = startCommand(command);
  // The session may have ended at once (a box about a failed send, the line lost meanwhile).
  if (start == Start::Running && op_ != Operation::None) {
    // Kept only while an operation really runs; commandOver or requestsEnded answers it later. A
    // command that is over on return, such as setting the time, is answered below.
    running_ = std::move(request);
    return;
  }
  const Problem p = problemSince(request);
  deliver(std::move(request.then), start == Start::Cancelled ? endedWithout(p) : ranToItsEnd(p));
}

LinkController::Start LinkController::startCommand(Command command) {
  switch (command) {
    case Command::LastSeries: return startDownload(protocol::cmd::kLastSeries);
    case Command::AllData: return startDownload(protocol::cmd::kAllData);
    case Command::SyncTime: return syncTimeNow();
    case Command::SyncDate: return syncDateNow();
    case Command::Activity: return startActivity();
    case Command::StopMeasuring: return sendMeasuringCommand(protocol::cmd::kStop);
    case Command::StartMeasuring: return sendMeasuringCommand(protocol::cmd::kStart);
    case Command::ClearMemory: return askToClear();
    case Command::SetNumber: return setParameter(true);
    case Command::SetSensitivity: return setParameter(false);
  }
  return Start::Over;
}

// Taken out of running_ before it is delivered, so a request is answered once, whether the
// operation ended by itself or the watchdog stopped it.
void LinkController::commandOver() {
  if (!running_) return;
  Request request = std::move(*std::exchange(running_, std::nullopt));
  deliver(std::move(request.then), ranToItsEnd(problemSince(request)));
}

// One caller may wait at a time. updateClock asks the instrument if the line is free; if the
// offset is known already, the answer is given at once. The byte count stored with the wait later
// tells silence from an unusable reply.
void LinkController::learnClock(OutcomeHandler then) {
  if (clockWait_) return deliver(std::move(then), {Outcome::End::Refused});
  if (!sessionOpen_ || closing_) return deliver(std::move(then), endedWithout(problem_));
  updateClock();
  if (proto_.clockOffset() != protocol::kClockUnknown) return deliver(std::move(then), {});
  clockWait_ = ClockWait{std::move(then), view_.monotonicClockMs(), bytesReceived_};
}

void LinkController::clockLearnt() {
  if (clockWait_ && proto_.clockOffset() != protocol::kClockUnknown)
    deliver(std::exchange(clockWait_, std::nullopt)->then, {});
}

// Settles whatever still waits when a session goes away. Callers note the reason beforehand:
// without a problem, the opening and the running command count as cancelled rather than failed.
void LinkController::requestsEnded() {
  if (opening_) deliver(std::exchange(opening_, std::nullopt)->then, endedWithout(Problem::None));
  if (running_) {
    Request request = std::move(*std::exchange(running_, std::nullopt));
    deliver(std::move(request.then), endedWithout(problemSince(request)));
  }
  if (clockWait_) deliver(std::exchange(clockWait_, std::nullopt)->then, endedWithout(problem_));
}

template <class Ask>
auto LinkController::whileAsking(Ask ask) {
  // A dialog's event loop goes on delivering timers, bytes and commands. The flag marks that time,
  // and callers must check stillWanted() afterwards, because the session may have changed under
  // the dialog.
  asking_ = true;
  auto answer = ask();
  asking_ = false;
  return answer;
}

bool LinkController::mayStart() {
  if (!busy()) return true;
  notices_.tell({.kind = Notice::Kind::Busy});
  return false;
}

// Called when the reply awaited by the current operation is complete. Each case either sends the
// next command and stays in the operation, or restores buttons and clock and ends it.
void LinkController::advance() {
  ++step_;
  switch (op_) {
    // parameterFetch has asked for the number already, so step 1 asks for the sensitivity, step 2
    // for the date, and the third reply ends the fetch.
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
        // endOperation answers only a command started through run; the open request gets its
        // success here, once the parameters are in.
        if (opening_) deliver(std::exchange(opening_, std::nullopt)->then, {});
      }
      break;
    case Operation::Activity:
      if (step_ == 1) {
        // activityRead has merely stored the value; it is shown here, when its reply is complete,
        // and the mean is asked for next.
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
      // op_ is read before endOperation resets it to None, so the note must come first.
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
        // The new sensitivity enters status_ only after the second reply, whereas setParameter
        // shows a new number as soon as it sends it.
        status_.sensitivity = protocol::readingOf(parameterDigits_);
        display_.showSensitivity(status_.sensitivity);
        display_.showNote({OperationNote::Kind::SensitivityChanged});
        enableCommandButtons();
      }
      view_.setClockTimer(true);
      endOperation();
      break;
    // A download does not move by steps: bytesArrived leaves it out, and the decoder's callbacks
    // end it.
    case Operation::Download:
    case Operation::None: break;
  }
}

// ---- session ----

void LinkController::beginAction() {
  // The note about an incomplete download stays on display until the user's next action; other
  // notes are not touched here.
  if (!incompleteShown_) return;
  incompleteShown_ = false;
  display_.showNote({});
}

void LinkController::showIncomplete(const Cut& cut) {
  display_.showNote({OperationNote::Kind::Incomplete, cut.path, cut.bytes});
  incompleteShown_ = true;
}

void LinkController::tellAll(const Notice& notice, const std::optional<Notice>& fault) {
  notices_.tell(notice);
  if (fault) notices_.tell(*fault);
}

// Opens when closed, closes when open. When closing, endSession has done its work before the boxes
// appear: first the cut download, then any fault in closing its file.
void LinkController::toggleSession(int comNumber) {
  beginAction();
  if (sessionOpen_) {
    const SessionEnd ended = endSession();
    if (ended.cut) notices_.tell({.kind = Notice::Kind::DownloadCut, .cut = ended.cut});
    if (ended.fault) notices_.tell(*ended.fault);
    return;
  }
  // Only COM1 to COM4 are accepted; any other number means no choice and is not noted as a
  // problem.
  if (comNumber < 1 || comNumber > 4) {
    notices_.tell({.kind = Notice::Kind::NoPortChosen});
    return;
  }
  const OpenResult opened = port_.openComPort(comNumber);
  if (!opened.ok) {
    noteProblem(Problem::CannotOpen);
    notices_.tell({.kind = Notice::Kind::CannotOpen, .detail = opened.reason});
    return;
  }
  status_ = {};
  sessionOpen_ = true;
  // A new serial outdates send failures still queued from an earlier session.
  ++sessionSerial_;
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

// One tick of the countdown. From 5, the ticks show 4, 3, 2 and 1, and the fifth gives up and
// closes the port. An answer is noticed on a tick, or sooner when bytesArrived calls this itself.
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
    // Noted before requestsEnded, so that a waiting open fails with NoInstrument instead of
    // passing for cancelled.
    noteProblem(Problem::NoInstrument);
    requestsEnded();
    view_.stateChanged();
    notices_.tell({.kind = Notice::Kind::NoInstrument});
    return;
  }
  display_.showCountdown(presenceTicks_);
  if (proto_.pendingCommand() == protocol::cmd::kPresence && proto_.instrumentAnswered()) parameterFetch();
}

void LinkController::parameterFetch() {
  view_.setPresenceTimer(false);
  // Set before the fetch begins, so a presence tick still queued returns early and cannot close
  // the session.
  fetched_ = true;
  beginOperation(Operation::Fetch);
  display_.showConnection(Connection::Fetching);
  sendCommand(protocol::cmd::kNumber);
  view_.setClockTimer(true);
}

// Tears the session down without telling the user: the cut download and any fault are returned,
// and the caller shows them afterwards, when no session is left for a box's event loop to act on.
LinkController::SessionEnd LinkController::endSession() {
  sessionOpen_ = false;
  quieting_ = false;
  timeReplyDue_ = false;
  heldCommand_.reset();
  // Set directly, not through endOperation, which would report the command as run to its end;
  // requestsEnded below reports it as cancelled or failed.
  op_ = Operation::None;
  proto_.expectNothing();
  display_.showSessionOpen(false);
  display_.clearProgress();
  // No operation outlives its session: the note of a transfer would stay for ever.
  display_.showNote({});
  view_.setPresenceTimer(false);
  view_.setWatchdogTimer(false);
  view_.setPortButtonsEnabled(true);
  SessionEnd ended;
  if (download_.isOpen()) {
    // The bytes received so far stay in the partial file.
    proto_.endTransfer();
    ended.fault = closeDataFile();
    ended.cut = incompleteCut();
    showIncomplete(*ended.cut);
  }
  port_.close();
  display_.showConnection(Connection::NotConnected);
  view_.setClockTimer(false);
  disableCommandButtons();
  // Comes after closeDataFile, so that a failed last write is already noted and reaches the
  // outcome.
  requestsEnded();
  view_.stateChanged();
  return ended;
}

Cut LinkController::incompleteCut() const { return {download_.path(), download_.bytes()}; }

// While the offset is unknown, asks for the time, but only if no reply is awaited and no command
// is held. Once it is known, the instrument's time is worked out from the computer's clock without
// using the line.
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
  // Decoding calls back into this object and may change the offset. Comparing before and after
  // tells the view, and a waiting learnClock, only of a real change.
  const double offsetBefore = proto_.clockOffset();
  const protocol::LocalTime now = view_.currentTime();
  if (proto_.pendingCommand() == protocol::cmd::kDate) display_.showComputerDate(now);
  proto_.decode(data, n, now, *this);
  if (proto_.clockOffset() != offsetBefore) {
    view_.statusChanged();
    clockLearnt();
  }
  // timeRead cleared the flag during decoding. The held command is sent here rather than from that
  // callback, so the decoder has finished with these bytes first.
  if (heldCommand_ && !timeReplyDue_) {
    sendHeldCommand();
    return;
  }
  if (!sessionOpen_ || closing_) return;
  // Checked after decoding, whose callbacks may have opened boxes or ended the session. Otherwise,
  // where fetchOnPresence_ is set, a presence answer starts the fetch without waiting for the next
  // tick; that check uses up a tick itself, hence the demand for more than one left, or it would
  // close the session.
  if (op_ != Operation::None && op_ != Operation::Download && !proto_.awaitingReply())
    advance();
  else if (fetchOnPresence_ && state() == SessionState::Opening && proto_.instrumentAnswered() &&
           proto_.pendingCommand() == protocol::cmd::kPresence && presenceTicks_ > 1)
    checkPresence();
}

void LinkController::replyWatchdogTimer() {
  // A timeout of zero or less switches the watchdog off.
  if (!sessionOpen_ || closing_ || replyTimeoutMs_ <= 0) return;
  const int64_t now = view_.monotonicClockMs();
  if (clockWait_ && now - clockWait_->startedMs >= replyTimeoutMs_) {
    // No byte at all since the wait began means no answer; some bytes without a usable time mean
    // an unfinished one.
    const Problem why = bytesReceived_ == clockWait_->bytesBefore ? Problem::NoAnswer : Problem::Unfinished;
    deliver(std::exchange(clockWait_, std::nullopt)->then, {Outcome::End::Failed, why});
  }
  // The presence check has its own countdown, and the time command expects no end.
  const bool waiting =
      download_.isOpen() || (proto_.awaitingReply() && proto_.pendingCommand() != protocol::cmd::kPresence);
  if (!waiting) return;
  // Two limits apply: silence since the last traffic, and the total time since the command. With a
  // timeout of 5000 ms, a device sending a byte every 4 s never trips the first; the second stops
  // it.
  if (now - lastTrafficMs_ >= replyTimeoutMs_)
    replyTimedOut(false);
  else if (now - waitStartedMs_ >= (download_.isOpen() ? downloadDeadlineMs() : replyDeadlineMs()))
    replyTimedOut(true);
}

void LinkController::replyTimedOut(bool deadline) {
  // The waiting operation stops; the session stays.
  op_ = Operation::None;
  // Filled in before the file is closed, because the limit and the download flag are taken from
  // download_.isOpen().
  Notice notice;
  if (deadline)
    notice = {.kind = Notice::Kind::Unfinished,
              .ms = download_.isOpen() ? downloadDeadlineMs() : replyDeadlineMs(),
              .download = download_.isOpen()};
  else
    notice = {.kind = Notice::Kind::NoAnswer, .ms = replyTimeoutMs_};
  noteProblem(deadline ? Problem::Unfinished : Problem::NoAnswer);
  std::optional<Notice> fault;
  if (download_.isOpen()) {
    // Asked before endTransfer, while the transfer still counts as active. Being noted later, it
    // replaces the timeout as the outcome's problem.
    if (proto_.transferActive()) noteProblem(Problem::DownloadIncomplete);
    proto_.endTransfer();
    fault = closeDataFile();
    notice.cut = incompleteCut();
  }
  proto_.expectNothing();  // a late reply is discarded
  display_.showConnection(Connection::Connected);
  display_.clearProgress();
  display_.showNote({});
  // After the blank note above, which would otherwise wipe it out.
  if (notice.cut) showIncomplete(*notice.cut);
  view_.setClockTimer(true);
  enableCommandButtons();
  view_.stateChanged();
  // op_ was cleared directly, so endOperation did not answer the request; it is answered here,
  // with all problems noted and before the box opens.
  commandOver();
  tellAll(notice, fault);
}

// ---- downloads ----

LinkController::Start LinkController::startDownload(uint8_t code) {
  // The dialog's event loop still delivers a key's or a script's command: the download
  // counts as begun, so that command is refused and this one goes on.
  const auto path = whileAsking([this] { return notices_.askSaveFile(); });
  // The session may have ended while the dialog was open (the device unplugged), or a
  // new one be opening: then the chosen file is neither created nor emptied.
  if (!path || !stillWanted()) return Start::Cancelled;
  // Before anything is created or emptied: renamed over the archive, the download
  // would take its place.
  if (const std::optional<ProtectedHit> hit = protectedTarget(*path, view_.protectedFiles())) {
    noteProblem(Problem::CannotCreateFile);
    notices_.tell({.kind = Notice::Kind::ArchiveTarget, .path = hit->path, .companion = hit->companion});
    return Start::Over;
  }
  // An earlier download's bytes are not thrown away unasked; an empty leftover is.
  if (const std::optional<Cut> left = leftoverPartial(*path)) {
    // The session is checked again after this second question, since it too may have ended
    // meanwhile; nothing has been created or removed up to here.
    if (!whileAsking([&] { return notices_.replaceLeftover(*left); }) || !stillWanted()) return Start::Cancelled;
  }
  if (const std::optional<NotCreated> refused = download_.create(*path)) {
    noteProblem(Problem::CannotCreateFile);
    notices_.tell({.kind = Notice::Kind::CannotCreateFile, .detail = refused->reason, .path = refused->path});
    return Start::Over;
  }
  // The clock stops for the transfer, so that no time command is sent into the data.
  view_.setClockTimer(false);
  beginOperation(Operation::Download);
  display_.showNote({OperationNote::Kind::Transferring});
  sendCommand(code);
  return Start::Running;
}

std::optional<Notice> LinkController::closeDataFile(bool complete) {
  // Makes a second call harmless: after dataWriteFailed has closed the file, finishTransfer comes
  // through here without a second fault or a report to the view.
  if (!download_.isOpen()) return std::nullopt;
  // A failed close returns before the name is taken, so FILE is not replaced by doubtful data and
  // the view is not told of a finished download.
  if (!download_.close()) {
    noteProblem(Problem::WriteFailed);
    return Notice{.kind = Notice::Kind::WriteFailed, .detail = download_.error(), .path = download_.path()};
  }
  std::optional<Notice> fault;
  if (complete) {
    if (const std::optional<NameKept> kept = download_.takeName()) {
      noteProblem(Problem::NotRenamed);
      fault =
          Notice{.kind = Notice::Kind::NotRenamed, .path = download_.finalName(), .cut = incompleteCut(), .kept = kept};
    }
  }
  // Empty downloads are not reported. A complete one that could not take its name is, under its
  // partial path, which path() still returns.
  if (download_.bytes() > 0) view_.downloadClosed(download_.path(), complete);
  return fault;
}

std::optional<Notice> LinkController::finishTransfer(bool sayWhatWasSaved, bool complete) {
  proto_.endTransfer();
  // Remembered before closing, as the Saved note is due only when there was a file and it closed
  // without a fault.
  const bool open = download_.isOpen();
  std::optional<Notice> fault = closeDataFile(complete);
  display_.showNote(open && !fault && sayWhatWasSaved
                        ? OperationNote{OperationNote::Kind::Saved, download_.path(), download_.bytes()}
                        : OperationNote{});
  display_.clearProgress();
  view_.setClockTimer(true);
  enableCommandButtons();
  // Last, so the request's outcome includes any problem closeDataFile noted.
  endOperation();
  return fault;
}

bool LinkController::writeData(const uint8_t* data, std::size_t n) {
  // No file while nothing was asked for: nothing to keep.
  return !download_.isOpen() || download_.write(data, n);
}

// Each of these finishes the transfer before its box: the box's event loop then finds
// the session idle, and no watchdog gives up a download that is over.
void LinkController::dataWriteFailed() {
  const Notice notice{.kind = Notice::Kind::WriteFailed, .detail = download_.error(), .path = download_.path()};
  download_.close();  // what it holds stays in the partial file, but it goes to no archive
  // Noted before finishTransfer, whose endOperation turns it into the command's outcome.
  noteProblem(Problem::WriteFailed);
  finishTransfer();
  notices_.tell(notice);
}

void LinkController::noDataToDownload() {
  // Counts as a command that ran to its end. Should taking the name then fail, NotRenamed is noted
  // later and makes the outcome a failure.
  noteProblem(Problem::NoData);
  // The instrument said all there is: the empty file takes its name.
  const std::optional<Notice> fault = finishTransfer(false, true);
  tellAll({.kind = Notice::Kind::NoData}, fault);
}

void LinkController::transferDone() {
  if (const std::optional<Notice> fault = finishTransfer(true, true)) notices_.tell(*fault);
}

void LinkController::streamTooLong() {
  noteProblem(Problem::DownloadIncomplete);
  const Cut cut = incompleteCut();
  const std::optional<Notice> fault = finishTransfer(false);
  // finishTransfer sets a note of its own, so the incomplete one must follow it.
  showIncomplete(cut);
  tellAll({.kind = Notice::Kind::StreamTooLong, .cut = cut}, fault);
}

void LinkController::presenceAnswered() {
  // Only records and shows the presence; the parameter fetch is started by checkPresence, not from
  // inside the decoder.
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
  // Lets bytesArrived release a held command as soon as decoding returns.
  timeReplyDue_ = false;
  display_.showInstrumentTime(hour, minute, second);
}

void LinkController::activityRead(bool mean, const protocol::Reading& activity) {
  (mean ? status_.meanActivity : status_.lastActivity) = activity;
}

void LinkController::downloadProgress(int percent) { display_.showDownloadProgress(percent); }

// ---- control operations ----

LinkController::Start LinkController::syncTimeNow() {
  view_.setClockTimer(false);
  const protocol::LocalTime now = view_.currentTime();
  proto_.expectNothing();
  // No reply is awaited and no operation begins, so run answers at once; a failed send has already
  // noted LineLost by then, and the request fails.
  sendRaw(protocol::setTimeCommand(now));
  view_.setClockTimer(true);
  enableCommandButtons();
  proto_.clockSet();
  return Start::Over;
}

LinkController::Start LinkController::syncDateNow() {
  view_.setClockTimer(false);
  proto_.expectNothing();
  sendRaw(protocol::setDateCommand(view_.currentTime()));
  const protocol::LocalTime now = view_.currentTime();
  display_.showComputerDate(now);
  view_.setClockTimer(true);
  enableCommandButtons();
  // The instrument's date is shown as the one just sent, not read back.
  display_.showInstrumentDate(now);
  return Start::Over;
}

LinkController::Start LinkController::startActivity() {
  view_.setClockTimer(false);
  beginOperation(Operation::Activity);
  sendCommand(protocol::cmd::kLastActivity);
  return Start::Running;
}

LinkController::Start LinkController::sendMeasuringCommand(uint8_t code) {
  view_.setClockTimer(false);
  beginOperation(code == protocol::cmd::kStop ? Operation::StopMeasuring : Operation::StartMeasuring);
  sendCommand(code);
  return Start::Running;
}

LinkController::Start LinkController::askToClear() {
  // One click must not lose every measurement the instrument holds.
  if (!whileAsking([this] { return notices_.confirm(Question::ClearMemory); })) return Start::Cancelled;
  // The session may have ended while the question was open.
  if (!stillWanted()) return Start::Cancelled;
  view_.setClockTimer(false);
  display_.showNote({OperationNote::Kind::Clearing});
  beginOperation(Operation::Clear);
  sendCommand(protocol::cmd::kClear);
  return Start::Running;
}

// Asks for the password, then the value, and leaves the checked digits in parameterDigits_.
// Start::Running here means only that setParameter may go on: nothing has been sent and no
// operation begun.
LinkController::Start LinkController::askNewParameter(bool number) {
  const Parameter parameter = number ? Parameter::Number : Parameter::Sensitivity;
  const auto typed = whileAsking([&] { return notices_.askPassword(parameter); });
  // Nothing typed, or the session ended while the prompt was open: nothing is said.
  if (!typed || typed->empty() || !stillWanted()) return Start::Cancelled;
  const protocol::PasswordCheck verdict = passwordSource_().check(*typed);
  if (!verdict.accepted()) {
    const bool damaged = verdict.result == protocol::PasswordCheck::Result::Damaged;
    noteProblem(damaged ? Problem::PasswordDamaged : Problem::WrongPassword);
    notices_.tell({.kind = Notice::Kind::PasswordRefused,
                   .detail = damaged ? verdict.fault : std::string(),
                   .path = damaged ? verdict.file : std::string(),
                   .number = number,
                   .damaged = damaged});
    return Start::Over;
  }
  const auto value = whileAsking([&] { return notices_.askValue(parameter); });
  if (!stillWanted()) return Start::Cancelled;
  if (number) {
    // Cancelling the number box ends quietly, whereas a cancelled sensitivity box is reported
    // below as a bad value.
    if (!value) return Start::Cancelled;
    const auto digits = protocol::instrumentNumberText(*value);
    if (!digits) {
      noteProblem(Problem::BadValue);
      notices_.tell({.kind = Notice::Kind::BadNumber});
      return Start::Over;
    }
    parameterDigits_ = *digits;
  } else {
    // A cancelled box is an empty text, which is no sensitivity.
    const auto digits = protocol::sensitivityDigits(value.value_or(""));
    if (!digits) {
      noteProblem(Problem::BadValue);
      notices_.tell({.kind = Notice::Kind::BadSensitivity});
      return Start::Over;
    }
    parameterDigits_ = *digits;
  }
  return Start::Running;
}

LinkController::Start LinkController::setParameter(bool number) {
  if (const Start asked = askNewParameter(number); asked != Start::Running) return asked;
  view_.setClockTimer(false);
  // This command bypasses sendCommand, so disabling the buttons, setting the expected reply and
  // dropping old input are done here by hand.
  disableCommandButtons();
  beginOperation(number ? Operation::SetNumber : Operation::SetSensitivity);
  proto_.expect(protocol::cmd::kSetParameter);
  if (number) {
    status_.number = protocol::readingOf(parameterDigits_);
    display_.showInstrumentNumber(status_.number);
  }
  port_.discardInput();
  // With 123 in parameterDigits_, the line sent is "SN 123" or "SE 123" and a carriage return;
  // advance sends the second carriage return after the first reply.
  sendRaw((number ? "SN " : "SE ") + parameterDigits_ + "\r");
  return Start::Running;
}

// ---- leaving ----

bool LinkController::exitRequested() {
  // Enabled buttons mean no operation is under way. The question is asked only with a session open
  // and the buttons off, which includes the time it is still opening.
  if (commandButtonsEnabled_) return true;
  if (!sessionOpen_) return true;
  return notices_.confirm(Question::ExitDuringOperation);
}

void LinkController::lineLost(const std::string& message) {
  if (!sessionOpen_ || closing_) return;
  // Noted ahead of endSession, so waiting requests fail with LineLost instead of counting as
  // cancelled.
  noteProblem(Problem::LineLost);
  lineFailed(Notice::Kind::LineLost, message);
}

void LinkController::lineFailed(Notice::Kind kind, const std::string& detail) {
  // Checked here as well, because a failed send arrives later from the event loop, when the
  // session may be gone.
  if (!sessionOpen_ || closing_) return;
  // Ended before the box, so the box's own event loop finds no session to wait on.
  const SessionEnd ended = endSession();
  tellAll({.kind = kind, .detail = detail, .cut = ended.cut}, ended.fault);
}

void LinkController::formClosing() {
  if (closing_) return;
  // Set first: timers, bytes and line errors that still arrive see it and do nothing more to the
  // session.
  closing_ = true;
  op_ = Operation::None;
  view_.setPresenceTimer(false);
  view_.setClockTimer(false);
  if (download_.isOpen()) {
    proto_.endTransfer();
    closeDataFile();  // nothing is told to a closing window
  }
  port_.close();
  sessionOpen_ = false;
  quieting_ = false;
  proto_.expectNothing();
  // Waiting handlers still get their outcome while the window closes, though no notice is shown.
  requestsEnded();
}

}  // namespace rad::link::session
