#pragma once
// The computer's local time as the session reads it, for the window and radlink.
#include <QDateTime>

#include "link/session/link_controller.h"

namespace rad::link::host {

inline protocol::LocalTime localTimeNow() {
  const QDateTime now = QDateTime::currentDateTime();
  const QDate d = now.date();
  const QTime t = now.time();
  return {d.year(), d.month(), d.day(), t.hour(), t.minute(), t.second(), t.msec()};
}

}  // namespace rad::link::host
