#pragma once
// The session's timers on Qt's event loop, one set for radcomm's window and radlink:
// the presence check's countdown, the clock, the silence watchdog and the quiet wait
// before the presence command; and the event loop that tells a front end how its
// requests ended. A front end derives its session::View from this and adds what it shows.
#include <QObject>
#include <QTimer>
#include <cstdint>
#include <functional>
#include <memory>

#include "link/session/link_controller.h"

namespace rad::link::host {

inline constexpr int kClockIntervalMs = 1000;
// A wait silent for its limit is given up at most this much later.
inline constexpr int kWatchdogIntervalMs = 100;
// The presence check's five ticks span the reply time limit: 1 s for the default 5 s.
int presenceIntervalMs(int64_t replyTimeoutMs);

class TimedView : public session::View {
 public:
  // The timers are children of `owner`, or of an object of their own when it is null;
  // their names are presenceTimer, clockTimer, watchdog and quietTimer.
  TimedView(QObject* owner, int presenceMs, int clockMs = kClockIntervalMs);
  ~TimedView() override;
  TimedView(const TimedView&) = delete;
  TimedView& operator=(const TimedView&) = delete;

  // The ticks go to `c` from now on.
  void attach(session::LinkController& c);
  // No tick comes after this (a closing window).
  void stopTimers();

  void setPresenceTimer(bool on) override;
  void setClockTimer(bool on) override;  // a running clock keeps its phase
  void setWatchdogTimer(bool on) override;
  void startQuietTimer(int ms, std::function<void()> fired) override;
  void deliver(std::function<void()> f) override;

 private:
  // The context of every connection: none outlives this object.
  std::unique_ptr<QObject> context_;
  QTimer* presence_;
  QTimer* clock_;
  QTimer* watchdog_;
  QTimer* quiet_;
  std::function<void()> quietFired_;
};

}  // namespace rad::link::host
