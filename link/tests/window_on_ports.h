#pragma once
// A link window on real devices: its COM ports lead where a test's settings file says.
#include <gtest/gtest.h>

#include <QFile>
#include <QStringList>
#include <QTemporaryDir>

#include "link/ui/link_window.h"

namespace rad::link::test {

// Options for a window whose COM1, COM2, … are `devices`, with 100 ms timers; the
// settings file is written into `dir`. Call it inside ASSERT_NO_FATAL_FAILURE.
inline void windowOnPorts(const QTemporaryDir& dir, const QStringList& devices, session::Dialogs* dialogs,
                          rad::link::ui::LinkWindowOptions& o) {
  QFile ini(dir.filePath("radcomm.ini"));
  ASSERT_TRUE(ini.open(QIODevice::WriteOnly)) << ini.fileName().toStdString();
  ini.write("[ports]\n");
  for (int i = 0; i < devices.size(); ++i) ini.write(QString("COM%1=%2\n").arg(i + 1).arg(devices[i]).toUtf8());
  ini.close();
  o.dialogs = dialogs;
  o.presenceIntervalMs = 100;
  o.clockIntervalMs = 100;
  o.settingsFile = ini.fileName();
}

}  // namespace rad::link::test
