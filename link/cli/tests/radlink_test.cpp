// radlink as a script runs it: the real program, the simulated instrument on a
// pseudo-terminal, exit statuses, standard output and the files it leaves.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>
#include <functional>
#include <memory>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSerialPort>
#include <QTemporaryDir>
#include <QTest>

#include "flooding_instrument.h"
#include "instrument.h"
#include "simulator_process.h"

namespace {

using rad::link::testing::toByteArray;
using rad::link::testing::readAll;
using rad::link::testing::Simulator;

struct RunResult {
  int status = -1;
  QString out, err;
  qint64 ms = 0;
  QJsonObject json() const { return QJsonDocument::fromJson(out.toUtf8()).object(); }
};

struct RadlinkOverPty : ::testing::Test {
  QTemporaryDir dir;
  QString log() const { return dir.filePath("commands.log"); }
  QString file(const char* name) const { return dir.filePath(name); }

  // radcomm.ini of this test's own configuration folder: COMn → device.
  void mapPort(int com, const QString& device) {
    QDir().mkpath(dir.filePath("config/radcomm"));
    QFile ini(dir.filePath("config/radcomm/radcomm.ini"));
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
    ini.write(QString("[ports]\nCOM%1=%2\n").arg(com).arg(device).toUtf8());
  }

  // radlink started with this test's configuration folders; `childSetup` runs in the
  // child before it starts (limits, signals).
  std::unique_ptr<QProcess> start(const QStringList& args, const QByteArray& input = {},
                                  std::function<void()> childSetup = {}) {
    auto p = std::make_unique<QProcess>();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_CONFIG_HOME", dir.filePath("config"));
    env.insert("XDG_CONFIG_DIRS", dir.filePath("system"));  // no administrator's password of this machine
    p->setProcessEnvironment(env);
    if (childSetup) p->setChildProcessModifier(childSetup);
    p->start(RADLINK, args);
    if (!p->waitForStarted(5000)) return p;
    p->write(input);
    p->closeWriteChannel();
    return p;
  }
  static RunResult finish(QProcess& p) {
    RunResult r;
    if (!p.waitForFinished(60000)) {
      p.kill();
      p.waitForFinished();
      return r;
    }
    r.status = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
  }
  RunResult radlink(const QStringList& args, const QByteArray& input = {}, std::function<void()> childSetup = {}) {
    QElapsedTimer t;
    t.start();
    const auto p = start(args, input, std::move(childSetup));
    RunResult r = finish(*p);
    r.ms = t.elapsed();
    return r;
  }
  // Waits until a later radlink's commands reach the simulator's log: whatever an
  // earlier run sent is in the log by then. Returns the log.
  QByteArray logAfterALaterCommand(const QString& tty) {
    const qsizetype seen = readAll(log()).size();
    EXPECT_EQ(radlink({"--port", tty, "activity"}).status, 0);
    EXPECT_TRUE(QTest::qWaitFor([&] { return readAll(log()).mid(seen).contains("L\nQ\n"); }, 5000));
    return readAll(log());
  }

  QString imagePath() {
    const QString image = dir.filePath("memory.rad");
    QProcess write;
    write.start(ORISSIM, {"--write-image", image});
    write.waitForFinished(10000);
    return image;
  }
};

TEST_F(RadlinkOverPty, EveryCommandPlainAndJson) {
  // Replies in pieces of 5 bytes with junk before them; the clock 30 minutes ahead.
  Simulator sim({"--split", "5", "--split-gap", "1", "--junk", "3", "--clock-offset", "1800", "--log", log()});
  ASSERT_FALSE(sim.tty.isEmpty());
  mapPort(2, sim.tty);
  struct Case {
    QStringList args;
    QByteArray input;
    QStringList lines;                      // in the plain output
    std::map<QString, QString> json;        // fields of the --json object
    QString sent;                           // what the instrument received
  };
  const Case table[] = {
      {{"status"}, {}, {"Номер прибора: 01234", "Чувствительность: 1.25 *10e-5 м^3/(c*Бк)", "Дата на приборе: "},
       {{"number", "01234"}, {"sensitivity", "1.25 *10e-5"}}, "@\nN\nE\nD\nT\n"},
      {{"activity"}, {}, {"Последнее значение ОА:   123 Бк/м^3", "Среднее значение ОА:    98 Бк/м^3"},
       {{"last_activity", "123"}, {"mean_activity", "98"}}, "L\nQ\n"},
      {{"start"}, {}, {"Измерения запущены."}, {{"message", "Измерения запущены."}}, "\nB\n"},
      {{"stop"}, {}, {"Измерения остановлены."}, {{"message", "Измерения остановлены."}}, "\nR\n"},
      {{"clear", "--yes"}, {}, {"ОЗУ очищено."}, {{"message", "ОЗУ очищено."}}, "\nZ\n\n"},
      {{"set-number", "7"}, "7.90861\n", {"Серийный номер изменен.", "Номер прибора: 00007"},
       {{"number", "00007"}}, "SN 00007\n\n"},
      {{"set-sensitivity", "50"}, "7.90861\n",
       {"Чувствительность изменена.", "Чувствительность: 0.50 *10e-5 м^3/(c*Бк)"},
       {{"sensitivity", "0.50 *10e-5"}}, "SE 050\n\n"},
      {{"sync-time"}, {}, {"Время прибора установлено: ", "Дата прибора установлена: "}, {}, "\nST "},
  };
  // Whole seconds of the instrument against the computer's time with its fraction.
  EXPECT_NEAR(radlink({"--port", "COM2", "--json", "status"}).json()["clock_offset_s"].toInt(), 1800, 1);
  for (const Case& k : table) {
    for (const bool json : {false, true}) {
      SCOPED_TRACE((k.args.join(' ') + (json ? " --json" : "")).toStdString());
      const qsizetype seen = QFile(log()).size();  // the simulator keeps its log open: read on from here
      const QStringList format = json ? QStringList{"--json"} : QStringList{};
      const RunResult r = radlink(QStringList{"--port", "COM2"} + format + k.args, k.input);
      ASSERT_EQ(r.status, 0) << r.err.toStdString();
      if (json) {
        const QJsonObject o = r.json();
        EXPECT_EQ(o["command"].toString(), k.args.front());
        EXPECT_TRUE(o["ok"].toBool());
        for (const auto& [key, value] : k.json) EXPECT_EQ(o[key].toString(), value) << key.toStdString();
      } else {
        for (const QString& line : k.lines) EXPECT_TRUE(r.out.contains(line)) << r.out.toStdString();
      }
      ASSERT_TRUE(QTest::qWaitFor([&] { return readAll(log()).mid(seen).contains(k.sent.toUtf8()); }, 3000))
          << readAll(log()).mid(seen).toStdString();
    }
  }
  // sync-time set the instrument's clock: no offset any more.
  const RunResult status = radlink({"--port", "COM2", "--json", "status"});
  EXPECT_NEAR(status.json()["clock_offset_s"].toInt(), 0, 1);
  const QByteArray sent = readAll(log());
  EXPECT_TRUE(sent.contains("SD ")) << sent.toStdString();
}

TEST_F(RadlinkOverPty, DownloadsAreByteExactThroughSplitRepliesAndJunk) {
  const QString image = imagePath();
  const QByteArray memory = readAll(image);
  ASSERT_EQ(memory.size(), 8195);
  const orissim::Instrument reference(std::vector<uint8_t>(memory.begin(), memory.end()));
  Simulator sim({"--image", image, "--split", "7", "--split-gap", "1", "--junk", "4"});
  ASSERT_FALSE(sim.tty.isEmpty());

  const RunResult last = radlink({"--port", sim.tty, "last", file("last.rad")});
  ASSERT_EQ(last.status, 0) << last.err.toStdString();
  EXPECT_EQ(readAll(file("last.rad")), toByteArray(reference.lastSeries()));
  EXPECT_TRUE(last.out.contains("байт")) << last.out.toStdString();
  EXPECT_EQ(last.err, "");  // no progress bar when standard error is no terminal

  const RunResult all = radlink({"--port", sim.tty, "--json", "all", file("all.rad")});
  ASSERT_EQ(all.status, 0) << all.err.toStdString();
  EXPECT_EQ(readAll(file("all.rad")), memory);
  EXPECT_EQ(all.json()["bytes"].toInt(), 8195);
  EXPECT_EQ(all.json()["file"].toString(), file("all.rad"));
}

TEST_F(RadlinkOverPty, EmptyMemoryLeavesAnEmptyFileAndSaysSo) {
  Simulator sim({"--empty"});
  const RunResult r = radlink({"--port", sim.tty, "--json", "last", file("none.rad")});
  EXPECT_EQ(r.status, 0) << r.err.toStdString();
  EXPECT_TRUE(r.json()["no_data"].toBool());
  EXPECT_TRUE(r.err.contains("Нет данных"));
  EXPECT_TRUE(QFile::exists(file("none.rad")));
  EXPECT_EQ(readAll(file("none.rad")).size(), 0);
}

TEST_F(RadlinkOverPty, SilenceEndsWithItsOwnStatus) {
  const QByteArray memory = toByteArray(orissim::defaultMemory());
  struct Case {
    QStringList simArgs, args;
    int status;
    QString message;
    int fileBytes;  // -1: no file expected
  };
  const Case table[] = {
      // Nobody answers the presence check: no file is made.
      {{"--no-answer"}, {"--timeout", "1", "all", file("a.rad")}, 3, "отсутствует прибор ОРИС", -1},
      // The instrument answers, then a reply never comes; the limit is one second, not
      // the default five.
      {{"--drop", "N"}, {"--timeout", "1", "status"}, 4, "Прибор не отвечает: за 1 с", -1},
      {{"--drop", "L"}, {"--timeout", "1", "activity"}, 4, "Прибор не отвечает: за 1 с", -1},
      {{"--drop", "D"}, {"--timeout", "1", "sync-time"}, 4, "Прибор не отвечает: за 1 с", -1},
      {{"--drop", "A ss"}, {"--timeout", "1", "all", file("b.rad")}, 4, "в нём 0 байт", 0},
      // The stream stalls after 1000 data bytes: the file keeps them.
      {{"--truncate", "1001"}, {"--timeout", "1", "--json", "all", file("c.rad")}, 5, "в нём 1000 байт", 1000},
  };
  for (const Case& k : table) {
    SCOPED_TRACE(k.args.join(' ').toStdString());
    Simulator sim(k.simArgs);
    ASSERT_FALSE(sim.tty.isEmpty());
    const RunResult r = radlink(QStringList{"--port", sim.tty} + k.args);
    EXPECT_EQ(r.status, k.status) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains(k.message)) << r.err.toStdString();
    if (k.status != 3) {
      EXPECT_TRUE(r.err.contains("за 1 с не получено")) << r.err.toStdString();
    }
    const QString target = k.args.back();
    if (k.fileBytes < 0) {
      if (target.endsWith(".rad")) {
        EXPECT_FALSE(QFile::exists(target));
      }
    } else {
      EXPECT_EQ(readAll(target), memory.left(k.fileBytes));
    }
    if (k.args.contains("--json")) {
      EXPECT_EQ(r.json()["exit_status"].toInt(), k.status);
      EXPECT_EQ(r.json()["bytes"].toInt(), k.fileBytes);
      EXPECT_FALSE(r.json()["ok"].toBool());
    }
  }
  // Without --timeout the limit is five seconds.
  Simulator sim({"--drop", "N"});
  const RunResult r = radlink({"--port", sim.tty, "status"});
  EXPECT_EQ(r.status, 4);
  EXPECT_TRUE(r.err.contains("за 5 с не получено")) << r.err.toStdString();
  EXPECT_GE(r.ms, 4900);
}

// The line goes (the instrument's process ends) after the download was asked for but
// before a byte of it came: the instrument stopped answering, and the file is empty.
TEST_F(RadlinkOverPty, ALineLostBeforeTheDataIsSilence) {
  Simulator sim({"--drop", "A ss", "--log", log()});
  ASSERT_FALSE(sim.tty.isEmpty());
  const auto p = start({"--port", sim.tty, "--timeout", "60", "--json", "all", file("lost.rad")});
  ASSERT_TRUE(QTest::qWaitFor([&] { return readAll(log()).contains("A ss\n"); }, 20000));
  sim.process.kill();
  sim.process.waitForFinished(5000);
  const RunResult r = finish(*p);
  EXPECT_EQ(r.status, 4) << r.err.toStdString();
  EXPECT_TRUE(r.err.contains("прервана")) << r.err.toStdString();
  EXPECT_EQ(r.json()["exit_status"].toInt(), 4);
  EXPECT_TRUE(QFile::exists(file("lost.rad")));
  EXPECT_EQ(QFileInfo(file("lost.rad")).size(), 0);
}

// A last-series stream that never ends is cut at the most a measurement file is read of.
TEST_F(RadlinkOverPty, AnEndlessLastSeriesEndsIncomplete) {
  rad::link::testing::FloodingInstrument line("P ss", "\xF0", '\0');
  ASSERT_FALSE(line.tty.empty());
  const RunResult r = radlink({"--port", QString::fromStdString(line.tty), "--json", "last", file("endless.rad")});
  EXPECT_EQ(r.status, 5) << r.err.toStdString();
  EXPECT_TRUE(r.err.contains("в нём 8196 байт")) << r.err.toStdString();
  EXPECT_EQ(r.json()["bytes"].toInt(), 8196);
  EXPECT_EQ(QFileInfo(file("endless.rad")).size(), 8196);
}

// The disk refuses more bytes in the middle of a download (a file size limit): the
// file cannot be written, and it keeps what was written.
TEST_F(RadlinkOverPty, AWriteFailingMidDownload) {
  Simulator sim({});
  ASSERT_FALSE(sim.tty.isEmpty());
  const RunResult r = radlink({"--port", sim.tty, "all", file("full.rad")}, {}, [] {
    ::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{1000, 1000};
    ::setrlimit(RLIMIT_FSIZE, &limit);
  });
  EXPECT_EQ(r.status, 6) << r.err.toStdString();
  EXPECT_TRUE(r.err.contains(file("full.rad"))) << r.err.toStdString();
  const QByteArray kept = readAll(file("full.rad"));
  EXPECT_GT(kept.size(), 0);
  EXPECT_LE(kept.size(), 1000);
  EXPECT_EQ(kept, toByteArray(orissim::defaultMemory()).left(kept.size()));
}

// A stored password that cannot be trusted refuses every password, naming its file.
TEST_F(RadlinkOverPty, ADamagedPasswordEntryRefusesAndNamesItsFile) {
  Simulator sim({"--log", log()});
  ASSERT_FALSE(sim.tty.isEmpty());
  ASSERT_TRUE(QDir().mkpath(dir.filePath("config/radcomm")));
  const QString ini = dir.filePath("config/radcomm/radcomm.ini");
  QFile f(ini);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write("ServicePassword=pbkdf2-sha256$1x$0$\n");
  f.close();
  const RunResult r = radlink({"--port", sim.tty, "--json", "set-number", "7"}, "7.90861\n");
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(r.err.contains(ini)) << r.err.toStdString();
  EXPECT_EQ(r.json()["exit_status"].toInt(), 1);
  EXPECT_FALSE(logAfterALaterCommand(sim.tty).contains("SN"));
}

// The instrument vanishes mid-download: the bytes so far stay in the file, and the
// message says so once.
TEST_F(RadlinkOverPty, ALostLineKeepsTheBytesAndSaysSoOnce) {
  Simulator sim({"--line-speed"});
  ASSERT_FALSE(sim.tty.isEmpty());
  const auto p = start({"--port", sim.tty, "all", file("cut.rad")});
  ASSERT_TRUE(QTest::qWaitFor([&] { return QFileInfo(file("cut.rad")).size() >= 200; }, 20000));
  sim.process.kill();
  sim.process.waitForFinished(5000);
  const RunResult r = finish(*p);
  const QString err = r.err;
  EXPECT_EQ(r.status, 5) << err.toStdString();
  const qint64 kept = QFileInfo(file("cut.rad")).size();
  EXPECT_GE(kept, 200);
  EXPECT_LT(kept, 8195);
  EXPECT_EQ(err.count("неполный"), 1) << err.toStdString();
  EXPECT_TRUE(err.contains(QString("в нём %1 байт").arg(kept))) << err.toStdString();
}

TEST_F(RadlinkOverPty, PortsThatCannotBeOpened) {
  Simulator sim({});
  ASSERT_FALSE(sim.tty.isEmpty());
  {
    // Held by another program (radcomm's window or another radlink): refused, never shared.
    QSerialPort holder(sim.tty);
    ASSERT_TRUE(holder.open(QIODevice::ReadWrite));
    const RunResult busy = radlink({"--port", sim.tty, "status"});
    EXPECT_EQ(busy.status, 2);
    EXPECT_TRUE(busy.err.contains("занято")) << busy.err.toStdString();
    EXPECT_TRUE(busy.err.contains("Невозможно установить связь")) << busy.err.toStdString();
  }
  const RunResult missing = radlink({"--port", dir.filePath("no-such-tty"), "--json", "all", file("x.rad")});
  EXPECT_EQ(missing.status, 2);
  EXPECT_TRUE(missing.err.contains("не найдено")) << missing.err.toStdString();
  EXPECT_EQ(missing.json()["exit_status"].toInt(), 2);
  EXPECT_FALSE(QFile::exists(file("x.rad")));
  // COM3 as radcomm.ini maps it.
  mapPort(3, sim.tty);
  EXPECT_EQ(radlink({"--port", "COM3", "activity"}).status, 0);
}

TEST_F(RadlinkOverPty, WrongUseSendsNothing) {
  Simulator sim({"--log", log()});
  ASSERT_FALSE(sim.tty.isEmpty());
  struct Case { QStringList args; QByteArray input; QString message; };
  const Case table[] = {
      {{"clear"}, {}, "--yes"},
      {{"frobnicate"}, {}, "Неизвестная команда"},
      {{"set-number", "70000"}, "7.90861\n", "Неверно введен номер прибора."},
      {{"set-sensitivity", "49"}, "7.90861\n", "Неверное значение чувствительности."},
      {{"set-number", "7"}, {}, "Пароль не введён"},
  };
  for (const Case& k : table) {
    SCOPED_TRACE(k.args.join(' ').toStdString());
    const RunResult r = radlink(QStringList{"--port", sim.tty} + k.args, k.input);
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(r.err.contains(k.message)) << r.err.toStdString();
  }
  EXPECT_EQ(readAll(log()), "");
  // A wrong password (letter case counts) is refused after the session stands; nothing is set.
  const RunResult r = radlink({"--port", sim.tty, "--json", "set-number", "7"}, "7.90861X\n");
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(r.err.contains("Пароль введен неверно.")) << r.err.toStdString();
  EXPECT_EQ(r.json()["exit_status"].toInt(), 1);
  EXPECT_FALSE(logAfterALaterCommand(sim.tty).contains("SN"));
}

TEST_F(RadlinkOverPty, FileThatCannotBeWritten) {
  Simulator sim({"--log", log()});
  const RunResult r = radlink({"--port", sim.tty, "all", dir.filePath("no-such-folder/x.rad")});
  EXPECT_EQ(r.status, 6);
  EXPECT_TRUE(r.err.contains("no-such-folder/x.rad")) << r.err.toStdString();
  EXPECT_FALSE(logAfterALaterCommand(sim.tty).contains("A ss"));  // nothing asked for
}

}  // namespace
