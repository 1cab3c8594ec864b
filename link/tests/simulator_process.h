#pragma once
// The simulated instrument as a child process, and file helpers, for the tests that
// talk to it through the real serial port. ORISSIM is the simulator's path.
#include <QByteArray>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <vector>

namespace rad::link::test {

// orissim as a child process; its first line of output is the terminal's path.
struct Simulator {
  QProcess process;
  QString tty;
  explicit Simulator(const QStringList& args) {
    process.start(ORISSIM, args);
    if (!process.waitForStarted(5000)) return;
    while (!process.canReadLine() && process.waitForReadyRead(5000)) {
    }
    tty = QString::fromLocal8Bit(process.readLine()).trimmed();
  }
  ~Simulator() {
    process.kill();
    process.waitForFinished(5000);
  }
};

inline QByteArray readAll(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

inline QByteArray toByteArray(const std::vector<uint8_t>& v) {
  return QByteArray(reinterpret_cast<const char*>(v.data()), qsizetype(v.size()));
}

}  // namespace rad::link::test
