/*
 * Drives a link controller from Qt timers. Three repeating timers call the controller once attach
 * has connected them; a one-shot quiet timer runs a stored callback. Connections and queued calls
 * hang on context_, so they end with it even when an outside owner holds the timers.
 */
#include "link/host/session_timers.h"

#include <algorithm>
#include <utility>

namespace rad::link::host {

// At least 1 ms: 5000 gives 1000, but 3 would divide to 0, and a zero timer fires on every turn of
// the event loop.
int presenceIntervalMs(int64_t replyTimeoutMs) { return static_cast<int>(std::max<int64_t>(replyTimeoutMs / 5, 1)); }

TimedView::TimedView(QObject* owner, int presenceMs, int clockMs) : context_(std::make_unique<QObject>()) {
  QObject* parent = owner ? owner : context_.get();
  auto timer = [parent](const char* name, int ms) {
    auto* t = new QTimer(parent);
    t->setObjectName(name);
    t->setInterval(ms);
    return t;
  };
  presence_ = timer("presenceTimer", presenceMs);
  clock_ = timer("clockTimer", clockMs);
  watchdog_ = timer("watchdog", kWatchdogIntervalMs);
  quiet_ = timer("quietTimer", 0);
  quiet_->setSingleShot(true);
  quiet_->setTimerType(Qt::PreciseTimer);  // 20 ms: a coarse timer may come early
  QObject::connect(quiet_, &QTimer::timeout, context_.get(), [this] {
    // Emptied before the call, so the callback may itself start the quiet timer again.
    if (quietFired_) std::exchange(quietFired_, nullptr)();
  });
}

TimedView::~TimedView() { stopTimers(); }

// Call once: a second call would double every tick. The controller is held by reference and must
// outlive the ticks.
void TimedView::attach(session::LinkController& c) {
  QObject::connect(presence_, &QTimer::timeout, context_.get(), [&c] { c.checkPresence(); });
  QObject::connect(clock_, &QTimer::timeout, context_.get(), [&c] { c.updateClock(); });
  QObject::connect(watchdog_, &QTimer::timeout, context_.get(), [&c] { c.replyWatchdogTimer(); });
}

void TimedView::stopTimers() {
  presence_->stop();
  clock_->stop();
  watchdog_->stop();
  quiet_->stop();
}

void TimedView::setPresenceTimer(bool on) { on ? presence_->start() : presence_->stop(); }

// A running clock is left alone, since a restart would put off its next tick.
void TimedView::setClockTimer(bool on) {
  if (!on)
    clock_->stop();
  else if (!clock_->isActive())
    clock_->start();
}

void TimedView::setWatchdogTimer(bool on) { on ? watchdog_->start() : watchdog_->stop(); }

void TimedView::startQuietTimer(int ms, std::function<void()> fired) {
  quietFired_ = std::move(fired);
  quiet_->start(ms);
}

void TimedView::deliver(std::function<void()> f) {
  // Dropped with this object: nothing reaches a front end that has gone.
  QMetaObject::invokeMethod(context_.get(), std::move(f), Qt::QueuedConnection);
}

}  // namespace rad::link::host
