// The station's systemd service as systemd runs it: its ExecStartPre and ExecStart
// lines, with systemd's specifiers and ${VAR} filled in, against the simulated
// instrument on a pseudo-terminal.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include "link/tests/simulator_process.h"

namespace {

using rad::link::test::readAll;
using rad::link::test::Simulator;

// A unit's lines, continuations joined as systemd reads them.
QStringList unitLines(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return {};
  QStringList lines;
  QString pending;
  for (QString line : QString::fromUtf8(f.readAll()).split('\n')) {
    if (line.endsWith('\\')) {
      pending += line.chopped(1) + ' ';
      continue;
    }
    lines << pending + line;
    pending.clear();
  }
  return lines;
}

// A command line as systemd makes it: specifiers (%h, %%) and ${VAR}, then words split
// at blanks outside quotes.
QStringList commandOf(QString line, const QProcessEnvironment& env) {
  QString filled;
  for (qsizetype i = 0; i < line.size(); ++i) {
    if (line[i] == '%' && i + 1 < line.size()) {
      const QChar c = line[++i];
      filled += c == 'h' ? env.value("HOME") : QString(c);  // %% is %
    } else if (line[i] == '$' && line.mid(i, 2) == "${") {
      const qsizetype end = line.indexOf('}', i);
      filled += env.value(line.mid(i + 2, end - i - 2));
      i = end;
    } else if (line.mid(i, 2) == "$$") {
      filled += '$';
      ++i;
    } else {
      filled += line[i];
    }
  }
  QStringList words;
  QString word;
  QChar quote;
  bool inWord = false;
  for (const QChar c : filled) {
    if (!quote.isNull()) {
      if (c == quote)
        quote = QChar();
      else
        word += c;
    } else if (c == '\'' || c == '"') {
      quote = c;
      inWord = true;
    } else if (c.isSpace()) {
      if (inWord) words << word;
      word.clear();
      inWord = false;
    } else {
      word += c;
      inWord = true;
    }
  }
  if (inWord) words << word;
  return words;
}

struct Ran {
  int status = -1;
  QString err;
};

Ran run(const QStringList& command, const QProcessEnvironment& env) {
  QProcess p;
  p.setProcessEnvironment(env);
  p.start(command.front(), command.mid(1));
  Ran r;
  if (!p.waitForFinished(60000)) {
    p.kill();
    p.waitForFinished();
    return r;
  }
  r.status = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
  r.err = QString::fromUtf8(p.readAllStandardError());
  return r;
}

// Downloads started within one second (the clock held at one second: `date` answers
// for 12 Oct 2025 06:00:00) each get a name of their own, the first the plain one; a
// .partial an earlier run left keeps its name and bytes. None fails.
TEST(StationUnit, DownloadsWithinOneSecondGetNamesOfTheirOwn) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString image = dir.filePath("memory.rad");
  QProcess write;
  write.start(ORISSIM, {"--write-image", image});
  ASSERT_TRUE(write.waitForFinished(10000));
  const QByteArray memory = readAll(image);
  ASSERT_EQ(memory.size(), 8195);
  Simulator sim({"--image", image});
  ASSERT_FALSE(sim.tty.isEmpty());

  const QString date = QStandardPaths::findExecutable("date");
  ASSERT_FALSE(date.isEmpty());
  ASSERT_TRUE(QDir().mkpath(dir.filePath("bin")));
  QFile held(dir.filePath("bin/date"));
  ASSERT_TRUE(held.open(QIODevice::WriteOnly));
  held.write(("#!/bin/sh\nexec '" + date + "' -d @1760248800 \"$@\"\n").toUtf8());
  held.close();
  held.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

  // The service with its folder and port changed, as `systemctl --user edit` does.
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("HOME", dir.path());
  env.insert("PATH", dir.filePath("bin") + ":" + env.value("PATH"));
  env.insert("TZ", "UTC");
  env.insert("XDG_CONFIG_HOME", dir.filePath("config"));
  env.insert("XDG_CONFIG_DIRS", dir.filePath("system"));
  env.insert("XDG_DATA_HOME", dir.filePath("data"));
  env.remove("RADON_ARCHIVE");
  const QString folder = dir.filePath("station");
  env.insert("RADLINK_DIR", folder);
  env.insert("RADLINK_PORT", sim.tty);

  QStringList pre, start;
  for (QString line : unitLines(RADLINK_UNIT)) {
    line.replace("@RADLINK_PATH@", RADLINK);
    if (line.startsWith("ExecStartPre=")) pre = commandOf(line.mid(13), env);
    if (line.startsWith("ExecStart=")) start = commandOf(line.mid(10), env);
  }
  ASSERT_FALSE(pre.isEmpty());
  ASSERT_FALSE(start.isEmpty());
  ASSERT_EQ(run(pre, env).status, 0);

  const QString name = folder + "/oris-2025-10-12_060000";
  const QByteArray left = "an earlier run's bytes";
  for (const char* expected : {".rad", "-2.rad", "-4.rad"}) {
    SCOPED_TRACE(expected);
    if (QString(expected) == "-4.rad") {  // an incomplete download of that second
      QFile partial(name + "-3.rad.partial");
      ASSERT_TRUE(partial.open(QIODevice::WriteOnly));
      partial.write(left);
    }
    const Ran r = run(start, env);
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    EXPECT_EQ(readAll(name + expected), memory);
  }
  EXPECT_EQ(readAll(name + "-3.rad.partial"), left);
  EXPECT_EQ(QDir(folder).entryList(QDir::Files, QDir::Name),
            QStringList({"oris-2025-10-12_060000-2.rad", "oris-2025-10-12_060000-3.rad.partial",
                         "oris-2025-10-12_060000-4.rad", "oris-2025-10-12_060000.rad"}));
}

}  // namespace
