// radlink as a script runs it: the real program, the simulated instrument on a
// pseudo-terminal, exit statuses, standard output and the files it leaves.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>

#include <sys/stat.h>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSerialPort>
#include <QTemporaryDir>
#include <QTest>
#include <functional>
#include <map>
#include <memory>

#include "archive/core/archive.h"
#include "archive/tests/damaged_archives.h"
#include "archive/tests/silent_server.h"
#include "link/tests/endless_instrument.h"
#include "link/tests/simulator_process.h"
#include "programs/orissim/instrument.h"
#include "tests/support/as_user.h"

namespace {

using rad::link::test::readAll;
using rad::link::test::Simulator;
using rad::link::test::toByteArray;

struct RunResult {
  int status = -1;
  QString out, err;
  qint64 ms = 0;
  QJsonObject json() const { return QJsonDocument::fromJson(out.toUtf8()).object(); }
};

struct RadlinkOverPty : ::testing::Test {
  QTemporaryDir dir;
  std::map<QString, QString> extraEnv;  // set for every radlink this test starts
  QString program = RADLINK;
  QString log() const { return dir.filePath("commands.log"); }
  QString file(const char* name) const { return dir.filePath(name); }

  // radcomm.ini of this test's own configuration folder: COMn → device.
  void mapPort(int com, const QString& device) {
    writeIni(QString("[ports]\nCOM%1=%2\n").arg(com).arg(device).toUtf8());
  }

  void writeIni(const QByteArray& text) {
    QDir().mkpath(dir.filePath("config/radcomm"));
    QFile ini(iniPath());
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
    ini.write(text);
  }
  QString iniPath() const { return dir.filePath("config/radcomm/radcomm.ini"); }

  // radlink started with this test's configuration folders; `childSetup` runs in the
  // child before it starts (limits, signals).
  std::unique_ptr<QProcess> start(const QStringList& args, const QByteArray& input = {},
                                  std::function<void()> childSetup = {}) {
    auto p = std::make_unique<QProcess>();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_CONFIG_HOME", dir.filePath("config"));
    env.insert("XDG_CONFIG_DIRS", dir.filePath("system"));  // no administrator's password of this machine
    env.insert("XDG_DATA_HOME", dir.filePath("data"));      // downloads' archive: this test's own
    env.remove("RADON_ARCHIVE");
    for (const auto& [name, value] : extraEnv) env.insert(name, value);
    p->setProcessEnvironment(env);
    if (childSetup) p->setChildProcessModifier(childSetup);
    p->start(program, args);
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
  // radlink with arguments as bytes: QProcess takes them as text, where a byte that is
  // no UTF-8 becomes U+FFFD, so the child runs the program itself with the bytes.
  RunResult radlinkBytes(std::vector<std::string> args) {
    args.insert(args.begin(), RADLINK);
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    return radlink({}, {}, [&argv] {
      ::execv(RADLINK, argv.data());
      ::_exit(127);
    });
  }
  // Waits until a later radlink's commands reach the simulator's log: whatever an
  // earlier run sent is in the log by then. Returns the log.
  QByteArray logAfterALaterCommand(const QString& tty) {
    const qsizetype seen = readAll(log()).size();
    EXPECT_EQ(radlink({"--port", tty, "activity"}).status, 0);
    EXPECT_TRUE(QTest::qWaitFor([&] { return readAll(log()).mid(seen).contains("L\nQ\n"); }, 5000));
    return readAll(log());
  }

  QString defaultArchive() const { return dir.filePath("data/radon/archive.sqlite"); }
  // The files an archive holds; none when there is no archive.
  static std::vector<rad::archive::FileInfo> archivedFiles(const QString& path) {
    if (!QFileInfo(path).isFile()) return {};
    rad::archive::Archive a(rad::archive::openSqlite(path.toStdString(), false));
    return a.files(std::nullopt);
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
    QStringList lines;                   // in the plain output
    std::map<QString, QJsonValue> json;  // fields of the --json object, typed
    QStringList times;                   // ISO 8601 date-times: with the offset, or on the instrument's clock without
    QString sent;                        // what the instrument received
  };
  const Case table[] = {
      {{"status"},
       {},
       {"Номер прибора: 01234", "Чувствительность: 1.25 *10e-5 м^3/(c*Бк)", "Дата на приборе: "},
       {{"number", 1234}, {"sensitivity", 125}, {"sensitivity_m3_per_s_bq", 1.25e-5}, {"present", true}},
       {"instrument_time", "computer_time"},
       "@\nN\nE\nD\nT\n"},
      {{"activity"},
       {},
       {"Последнее значение ОА:   123 Бк/м^3", "Среднее значение ОА:    98 Бк/м^3"},
       {{"last_activity", 123}, {"mean_activity", 98}},
       {},
       "L\nQ\n"},
      {{"start"}, {}, {"Измерения запущены."}, {{"message", "Измерения запущены."}}, {}, "\nB\n"},
      {{"stop"}, {}, {"Измерения остановлены."}, {{"message", "Измерения остановлены."}}, {}, "\nR\n"},
      {{"clear", "--yes"}, {}, {"ОЗУ очищено."}, {{"message", "ОЗУ очищено."}}, {}, "\nZ\n\n"},
      {{"set-number", "7"},
       "7.90861\n",
       {"Серийный номер изменен.", "Номер прибора: 00007"},
       {{"number", 7}},
       {},
       "SN 00007\n\n"},
      {{"set-sensitivity", "50"},
       "7.90861\n",
       {"Чувствительность изменена.", "Чувствительность: 0.50 *10e-5 м^3/(c*Бк)"},
       {{"sensitivity", 50}, {"sensitivity_m3_per_s_bq", 5e-6}},
       {},
       "SE 050\n\n"},
      {{"sync-time"}, {}, {"Время прибора установлено: ", "Дата прибора установлена: "}, {}, {"time_set"}, "\nST "},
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
        for (const auto& [key, value] : k.json) {
          // Exact: a script reads the shortest form, 1.25e-05, not 1.2499999999999999e-05.
          if (value.isDouble())
            EXPECT_EQ(o[key].toDouble(-1), value.toDouble()) << key.toStdString();
          else
            EXPECT_EQ(o[key], value) << key.toStdString();
        }
        // The computer's times with its offset; the instrument's clock, which keeps no
        // zone, without one.
        static const QRegularExpression computer(R"(^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d[+-]\d\d:\d\d$)");
        static const QRegularExpression instrument(R"(^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d$)");
        for (const QString& key : k.times) {
          const QRegularExpression& iso = key == "instrument_time" ? instrument : computer;
          EXPECT_TRUE(iso.match(o[key].toString()).hasMatch())
              << key.toStdString() << " " << o[key].toString().toStdString();
          EXPECT_TRUE(QDateTime::fromString(o[key].toString(), Qt::ISODate).isValid()) << key.toStdString();
        }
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
  const rad::programs::orissim::Instrument reference(std::vector<uint8_t>(memory.begin(), memory.end()));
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
  const QByteArray memory = toByteArray(rad::programs::orissim::defaultMemory());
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
    // An incomplete download never takes the file's own name.
    const QString target = k.args.back();
    if (target.endsWith(".rad")) {
      EXPECT_FALSE(QFile::exists(target));
    }
    if (k.fileBytes < 0) {
      EXPECT_FALSE(QFile::exists(target + ".partial"));
    } else {
      EXPECT_EQ(readAll(target + ".partial"), memory.left(k.fileBytes));
    }
    if (k.args.contains("--json")) {
      EXPECT_EQ(r.json()["exit_status"].toInt(), k.status);
      EXPECT_EQ(r.json()["bytes"].toInt(), k.fileBytes);
      EXPECT_FALSE(r.json()["ok"].toBool());
      EXPECT_EQ(r.json()["file"].toString(), target + ".partial");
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
  EXPECT_TRUE(QFile::exists(file("lost.rad.partial")));
  EXPECT_EQ(QFileInfo(file("lost.rad.partial")).size(), 0);
}

// A download cut short (its radlink killed) while the instrument still sends the
// stream: the next session reads its own download, never the rest of the old one.
TEST_F(RadlinkOverPty, ANewSessionTakesNothingOfAnEndedSessionsStream) {
  const QString image = imagePath();
  const QByteArray memory = readAll(image);
  const rad::programs::orissim::Instrument reference(std::vector<uint8_t>(memory.begin(), memory.end()));
  // About a second and a half for the whole last series.
  Simulator sim({"--image", image, "--split", "3", "--split-gap", "15"});
  ASSERT_FALSE(sim.tty.isEmpty());
  const auto cut = start({"--port", sim.tty, "--no-archive", "last", file("cut.rad")});
  ASSERT_TRUE(QTest::qWaitFor([&] { return QFileInfo(file("cut.rad")).size() >= 30; }, 20000));
  cut->kill();
  cut->waitForFinished(5000);
  const RunResult r = radlink({"--port", sim.tty, "--no-archive", "last", file("whole.rad")});
  ASSERT_EQ(r.status, 0) << r.err.toStdString();
  EXPECT_EQ(readAll(file("whole.rad")), toByteArray(reference.lastSeries()));
}

// The answering line names the port and its device, a device given by its path once.
TEST_F(RadlinkOverPty, StatusNamesThePortOnce) {
  Simulator sim({});
  ASSERT_FALSE(sim.tty.isEmpty());
  mapPort(2, sim.tty);
  const QString byPath = radlink({"--port", sim.tty, "status"}).out;
  EXPECT_TRUE(byPath.contains("Прибор ОРИС на порту " + sim.tty + " отвечает.")) << byPath.toStdString();
  const QString byCom = radlink({"--port", "COM2", "status"}).out;
  EXPECT_TRUE(byCom.contains("Прибор ОРИС на порту COM2 (" + sim.tty + ") отвечает.")) << byCom.toStdString();
}

// A last-series stream that never ends is cut at the most a measurement file is read of.
TEST_F(RadlinkOverPty, AnEndlessLastSeriesEndsIncomplete) {
  rad::link::test::EndlessInstrument line("P ss", "\xF0", '\0', 4096, std::chrono::microseconds(500));
  ASSERT_FALSE(line.tty.empty());
  const RunResult r = radlink({"--port", QString::fromStdString(line.tty), "--json", "last", file("endless.rad")});
  EXPECT_EQ(r.status, 5) << r.err.toStdString();
  EXPECT_TRUE(r.err.contains("в нём 8196 байт")) << r.err.toStdString();
  EXPECT_EQ(r.json()["bytes"].toInt(), 8196);
  EXPECT_EQ(QFileInfo(file("endless.rad.partial")).size(), 8196);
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
  const QByteArray kept = readAll(file("full.rad.partial"));
  EXPECT_GT(kept.size(), 0);
  EXPECT_LE(kept.size(), 1000);
  EXPECT_EQ(kept, toByteArray(rad::programs::orissim::defaultMemory()).left(kept.size()));
  EXPECT_FALSE(QFile::exists(file("full.rad")));
}

// A stored password that cannot be trusted refuses every password, naming its file.
TEST_F(RadlinkOverPty, ADamagedPasswordEntryRefusesAndNamesItsFile) {
  Simulator sim({"--log", log()});
  ASSERT_FALSE(sim.tty.isEmpty());
  writeIni("ServicePassword=pbkdf2-sha256$1x$0$\n");
  const QString ini = iniPath();
  const RunResult r = radlink({"--port", sim.tty, "--json", "set-number", "7"}, "7.90861\n");
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(r.err.contains(ini)) << r.err.toStdString();
  EXPECT_EQ(r.json()["exit_status"].toInt(), 1);
  EXPECT_FALSE(logAfterALaterCommand(sim.tty).contains("SN"));
}

// An instrument that keeps sending without ever finishing is never silent: each wait
// also ends at a deadline for the whole, with status 7 and a message that says bytes
// came; a slow instrument is not called a silent one.
TEST_F(RadlinkOverPty, AnInstrumentThatNeverFinishesEndsAtADeadline) {
  using rad::link::test::EndlessInstrument;
  using std::chrono::milliseconds;
  struct Case {
    const char* name;
    std::function<std::pair<std::shared_ptr<void>, QString>()> peer;
    QStringList args;
    QString message;
    qint64 minMs, maxMs;
  };
  auto endless = [](std::string trigger, std::string start, char fill, std::size_t chunk, milliseconds gap,
                    std::map<std::string, std::string> answers = {}) {
    return [=] {
      auto peer = std::make_shared<EndlessInstrument>(trigger, start, fill, chunk, gap, answers);
      return std::pair<std::shared_ptr<void>, QString>(peer, QString::fromStdString(peer->tty));
    };
  };
  auto simulator = [](QStringList args) {
    return [=] {
      auto sim = std::make_shared<Simulator>(args);
      return std::pair<std::shared_ptr<void>, QString>(sim, sim->tty);
    };
  };
  const Case table[] = {
      {"a number reply trickled a byte a second, never ended",
       endless("N", "Serial N: ", 'x', 1, milliseconds(1000)),
       {"--timeout", "2", "status"},
       "Прибор не закончил ответ за 4 с",
       3500,
       15000},
      {"every reply a byte every 0.25 s",
       simulator({"--split", "1", "--split-gap", "250"}),
       {"status"},
       "хотя байты приходили",
       4000,
       40000},
      {"a time reply that does not parse",
       endless("-", "", 0, 1, milliseconds(1000), {{"T", std::string("Current time aa:bb:cc\0", 22)}}),
       {"--timeout", "1", "status"},
       "Время прибора не получено за 1 с",
       900,
       15000},
      {"junk at the line's pace before the start marker",
       endless("A ss", "", 'x', 64, milliseconds(70)),
       {"--timeout", "1", "--json", "all", file("junk.rad")},
       "Передача данных не завершилась за 21 с",
       20500,
       40000},
  };
  for (const Case& k : table) {
    SCOPED_TRACE(k.name);
    const auto [peer, tty] = k.peer();
    ASSERT_FALSE(tty.isEmpty());
    const RunResult r = radlink(QStringList{"--port", tty} + k.args);
    EXPECT_EQ(r.status, 7) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains(k.message)) << r.err.toStdString();
    EXPECT_FALSE(r.err.contains("ни одного байта")) << r.err.toStdString();
    EXPECT_GE(r.ms, k.minMs);
    EXPECT_LT(r.ms, k.maxMs);
    if (k.args.contains("--json")) {
      EXPECT_EQ(r.json()["exit_status"].toInt(), 7);
      EXPECT_EQ(readAll(file("junk.rad.partial")), "");
      EXPECT_TRUE(r.err.contains("в нём 0 байт")) << r.err.toStdString();
    }
  }
}

// The instrument vanishes mid-download: the bytes so far stay in the file, and the
// message says so once.
TEST_F(RadlinkOverPty, ALostLineKeepsTheBytesAndSaysSoOnce) {
  Simulator sim({"--line-speed"});
  ASSERT_FALSE(sim.tty.isEmpty());
  const auto p = start({"--port", sim.tty, "all", file("cut.rad")});
  ASSERT_TRUE(QTest::qWaitFor([&] { return QFileInfo(file("cut.rad.partial")).size() >= 200; }, 20000));
  sim.process.kill();
  sim.process.waitForFinished(5000);
  const RunResult r = finish(*p);
  const QString err = r.err;
  EXPECT_EQ(r.status, 5) << err.toStdString();
  EXPECT_FALSE(QFile::exists(file("cut.rad")));
  const qint64 kept = QFileInfo(file("cut.rad.partial")).size();
  EXPECT_GE(kept, 200);
  EXPECT_LT(kept, 8195);
  EXPECT_EQ(err.count("неполный"), 1) << err.toStdString();
  EXPECT_TRUE(err.contains(QString("в нём %1 байт").arg(kept))) << err.toStdString();
  // The archive keeps the bytes as a file marked incomplete, and no measurement of it.
  const auto files = archivedFiles(defaultArchive());
  ASSERT_EQ(files.size(), 1u);
  EXPECT_TRUE(files[0].provenance.incomplete);
  EXPECT_EQ(files[0].size, kept);
  EXPECT_EQ(files[0].measurements, 0);
  rad::archive::Archive a(rad::archive::openSqlite(defaultArchive().toStdString(), false));
  for (const rad::archive::InstrumentSummary& i : a.instruments()) EXPECT_EQ(i.measurements, 0);
  EXPECT_TRUE(r.out.contains("как неполный файл")) << r.out.toStdString();
}

// A finished download lands in the archive with where and when it came from; the
// archive is --db, else RADON_ARCHIVE, else the default; --no-archive adds nothing.
TEST_F(RadlinkOverPty, DownloadsGoIntoTheArchive) {
  Simulator sim({"--clock-offset", "-600"});
  ASSERT_FALSE(sim.tty.isEmpty());
  const RunResult all = radlink({"--port", sim.tty, "--json", "all", file("all.rad")});
  ASSERT_EQ(all.status, 0) << all.err.toStdString();
  const QJsonObject added = all.json()["archive"].toObject();
  EXPECT_TRUE(added["added"].toBool());
  EXPECT_TRUE(added["new_file"].toBool());
  EXPECT_EQ(added["db"].toString(), defaultArchive());
  const int whole = added["new_measurements"].toInt();
  EXPECT_GT(whole, 0);
  auto files = archivedFiles(defaultArchive());
  ASSERT_EQ(files.size(), 1u);
  const rad::archive::FileInfo& f = files[0];
  EXPECT_EQ(added["file_id"].toInteger(), f.id);
  EXPECT_EQ(f.provenance.origin, rad::archive::Provenance::Origin::Download);
  EXPECT_EQ(QString::fromStdString(f.provenance.port), sim.tty);
  ASSERT_TRUE(f.provenance.clockOffsetS.has_value());
  EXPECT_NEAR(double(*f.provenance.clockOffsetS), -600, 1);
  ASSERT_TRUE(f.provenance.computerTime.has_value());
  EXPECT_NEAR(double(*f.provenance.computerTime), double(QDateTime::currentSecsSinceEpoch()), 60);
  EXPECT_FALSE(f.provenance.incomplete);
  EXPECT_EQ(f.measurements, whole);
  EXPECT_EQ(f.size, 8195);

  // The last series is part of the whole memory: known, nothing doubled.
  const RunResult last = radlink({"--port", sim.tty, "last", file("last.rad")});
  ASSERT_EQ(last.status, 0) << last.err.toStdString();
  EXPECT_TRUE(last.out.contains("новых измерений 0")) << last.out.toStdString();
  EXPECT_EQ(archivedFiles(defaultArchive()).size(), 2u);

  extraEnv["RADON_ARCHIVE"] = file("env.sqlite");
  const RunResult none = radlink({"--port", sim.tty, "--json", "--no-archive", "all", file("none.rad")});
  ASSERT_EQ(none.status, 0) << none.err.toStdString();
  EXPECT_FALSE(none.json().contains("archive"));
  EXPECT_FALSE(QFile::exists(file("env.sqlite")));
  ASSERT_EQ(radlink({"--port", sim.tty, "last", file("env.rad")}).status, 0);
  EXPECT_EQ(archivedFiles(file("env.sqlite")).size(), 1u);
  ASSERT_EQ(radlink({"--port", sim.tty, "--db", file("db.sqlite"), "last", file("db.rad")}).status, 0);
  EXPECT_EQ(archivedFiles(file("db.sqlite")).size(), 1u);
  EXPECT_EQ(archivedFiles(file("env.sqlite")).size(), 1u);
  EXPECT_EQ(archivedFiles(defaultArchive()).size(), 2u);

  // A download is never written over the archive it is to join, nor over the files
  // SQLite keeps beside it, there or not, by name or through a link.
  const QByteArray archiveBytes = readAll(file("db.sqlite"));
  const RunResult over = radlink({"--port", sim.tty, "--db", file("db.sqlite"), "all", file("db.sqlite")});
  EXPECT_EQ(over.status, 1) << over.err.toStdString();
  EXPECT_TRUE(over.err.contains("это сам архив")) << over.err.toStdString();
  ASSERT_TRUE(QFile::link(file("db.sqlite-shm"), file("shm.rad")));
  for (const char* name : {"db.sqlite-wal", "db.sqlite-journal", "shm.rad"}) {
    SCOPED_TRACE(name);
    const RunResult beside = radlink({"--port", sim.tty, "--db", file("db.sqlite"), "--force", "all", file(name)});
    EXPECT_EQ(beside.status, 1) << beside.err.toStdString();
    EXPECT_TRUE(beside.err.contains("служебный файл архива")) << beside.err.toStdString();
  }
  const QByteArray download = readAll(file("all.rad"));
  ASSERT_EQ(download.size(), 8195);
  for (const char* companion : {"db.sqlite-wal", "db.sqlite-journal", "db.sqlite-shm"})
    EXPECT_NE(readAll(file(companion)), download) << companion;
  EXPECT_EQ(readAll(file("db.sqlite")), archiveBytes);
  EXPECT_EQ(archivedFiles(file("db.sqlite")).size(), 1u);
}

// Every download that reached the port leaves its attempt in the archive: what came
// of it, the instrument, its clock's offset; also one that brought nothing new or failed.
TEST_F(RadlinkOverPty, EveryDownloadAttemptIsKept) {
  Simulator sim({"--clock-offset", "-600"});
  ASSERT_FALSE(sim.tty.isEmpty());
  ASSERT_EQ(radlink({"--port", sim.tty, "all", file("one.rad")}).status, 0);
  const RunResult again = radlink({"--port", sim.tty, "all", file("two.rad")});
  ASSERT_EQ(again.status, 0) << again.err.toStdString();
  EXPECT_TRUE(again.out.contains("Файл уже был в архиве")) << again.out.toStdString();
  ASSERT_EQ(radlink({"--port", sim.tty, "--no-archive", "all", file("three.rad")}).status, 0);
  const RunResult failed = radlink({"--port", file("no-such-tty"), "all", file("four.rad")});
  ASSERT_EQ(failed.status, 2) << failed.err.toStdString();

  rad::archive::Archive a(rad::archive::openSqlite(defaultArchive().toStdString(), false));
  const auto files = a.files(std::nullopt);
  ASSERT_EQ(files.size(), 1u);
  const auto attempts = a.attempts(std::nullopt);
  ASSERT_EQ(attempts.size(), 3u);
  using Result = rad::archive::DownloadAttempt::Result;
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    const rad::archive::DownloadAttempt& t = attempts[static_cast<std::size_t>(i)];
    EXPECT_EQ(t.result, i == 0 ? Result::NewData : Result::NothingNew);
    EXPECT_EQ(t.exitStatus, 0);
    EXPECT_EQ(QString::fromStdString(t.port), sim.tty);
    EXPECT_EQ(t.instrument, files[0].instrument);
    EXPECT_EQ(t.sha256, files[0].sha256);
    ASSERT_TRUE(t.clockOffsetS.has_value());
    EXPECT_NEAR(double(*t.clockOffsetS), -600, 1);
    EXPECT_NEAR(double(t.attemptedAt), double(QDateTime::currentSecsSinceEpoch()), 60);
  }
  EXPECT_EQ(attempts[2].result, Result::Failed);
  EXPECT_EQ(attempts[2].exitStatus, 2);
  EXPECT_EQ(QString::fromStdString(attempts[2].port), file("no-such-tty"));
  EXPECT_FALSE(attempts[2].instrument.has_value());
  EXPECT_FALSE(attempts[2].clockOffsetS.has_value());
  EXPECT_TRUE(attempts[2].sha256.empty());
}

// An archive that cannot be used keeps the download and ends with its own status; a
// download that was cut keeps the status that says so.
TEST_F(RadlinkOverPty, AFailedAddKeepsTheFileAndHasItsOwnStatus) {
  const QString fifo = file("fifo.sqlite"), folder = file("folder.sqlite");
  ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
  ASSERT_TRUE(QDir().mkdir(folder));
  const QString junk = file("junk.sqlite");
  {
    QFile f(junk);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(8192, 'x'));
  }
  const QByteArray memory = toByteArray(rad::programs::orissim::defaultMemory());
  // A server that never answers is given up on after the connect timeout; the
  // password of an address libpq cannot use reaches neither message nor JSON.
  const rad::archive::test::SilentServer silent;
  ASSERT_NE(silent.port(), 0);
  const QString silentDb = QString::fromStdString(silent.uri("st1:S3cr3tPW"));
  const struct {
    QStringList simArgs, args;
    QString db;
    QString reason;
    int status;
    QString kept;  // the file the message names
    QByteArray bytes;
  } table[] = {
      {{}, {"all", file("kept.rad")}, fifo, "канал (FIFO)", 8, file("kept.rad"), memory},
      {{}, {"all", file("kept.rad")}, folder, "папка", 8, file("kept.rad"), memory},
      {{}, {"all", file("kept.rad")}, junk, "повреждён или это не архив", 8, file("kept.rad"), memory},
      {{}, {"all", file("kept.rad")}, silentDb, "не ответил за 5 с", 8, file("kept.rad"), memory},
      {{},
       {"all", file("kept.rad")},
       "postgresql://st1:S3cr3tPW@[::1/radon",
       "записан неверно",
       8,
       file("kept.rad"),
       memory},
      // The stream stalls after 1000 bytes: the cut download's 5, not the archive's 8.
      {{"--truncate", "1001"},
       {"--timeout", "2", "all", file("cut.rad")},
       folder,
       "папка",
       5,
       file("cut.rad.partial"),
       memory.left(1000)},
  };
  for (const auto& k : table) {
    SCOPED_TRACE((k.db + " " + k.simArgs.join(' ')).toStdString());
    Simulator sim(k.simArgs);
    ASSERT_FALSE(sim.tty.isEmpty());
    const RunResult r = radlink(QStringList{"--port", sim.tty, "--json", "--db", k.db, "--force"} + k.args);
    EXPECT_EQ(r.status, k.status) << r.err.toStdString();
    EXPECT_EQ(r.json()["exit_status"].toInt(), k.status);
    EXPECT_FALSE(r.json()["archive"].toObject()["added"].toBool());
    EXPECT_TRUE(r.json()["archive"].toObject()["error"].toString().contains(k.reason)) << r.out.toStdString();
    EXPECT_TRUE(r.err.contains("В архив не добавлено")) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains("«" + k.kept + "» сохранён")) << r.err.toStdString();
    // The library's words, where there are any, on the last line of both.
    const QString error = r.json()["archive"].toObject()["error"].toString();
    if (const qsizetype detail = error.indexOf("\nПодробности: "); detail >= 0) {
      EXPECT_TRUE(r.err.endsWith("«" + k.kept + "» сохранён." + error.mid(detail) + "\n")) << r.err.toStdString();
    }
    EXPECT_EQ(readAll(k.kept), k.bytes);
    EXPECT_FALSE((r.out + r.err).contains("S3cr3t")) << r.out.toStdString() << r.err.toStdString();
    // The download's own bound (its timeout + 20 s), then the connect timeout.
    EXPECT_LT(r.ms, (5 + 20 + rad::archive::kPgConnectTimeoutS + 5) * 1000);
  }
  EXPECT_TRUE(QFileInfo(folder).isDir());
  EXPECT_FALSE(QFileInfo(fifo).isFile());
}

// The one table of archives that are not the programs' own or are damaged
// (archive/tests/damaged_archives.h): the download is kept, the archive refuses it
// with radlink's status for an archive and says why, and its file is as it was.
TEST_F(RadlinkOverPty, AnArchiveNotItsOwnOrDamagedKeepsTheDownload) {
  // Read-only cases run as an ordinary user, who may use the pty, the download's
  // folder and the archives' folders of this test.
  program = QString::fromStdString(rad::test::runnableByNobody(RADLINK));
  ASSERT_FALSE(program.isEmpty()) << "no copy of radlink that nobody may run";
  namespace fs = std::filesystem;
  fs::permissions(dir.path().toStdString(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                                fs::perms::others_read | fs::perms::others_exec);
  const fs::path out = dir.filePath("out").toStdString();
  fs::create_directories(out);
  fs::permissions(out, fs::perms::all);
  const QByteArray memory = toByteArray(rad::programs::orissim::defaultMemory());
  Simulator sim({});
  ASSERT_FALSE(sim.tty.isEmpty());
  fs::permissions(sim.tty.toStdString(), fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                                             fs::perms::group_write | fs::perms::others_read | fs::perms::others_write);
  const auto& table = rad::archive::test::damagedArchives();
  for (std::size_t i = 0; i < table.size(); ++i) {
    const auto& c = table[i];
    SCOPED_TRACE(c.what);
    const std::string archive =
        rad::archive::test::makeDamagedArchive(dir.filePath(QString("case%1").arg(i)).toStdString(), c);
    const std::string before = rad::archive::test::fileBytes(archive);
    const QString kept = QString::fromStdString((out / ("kept" + std::to_string(i) + ".rad")).string());
    const RunResult r =
        radlink({"--port", sim.tty, "--json", "--db", QString::fromStdString(archive), "all", kept}, {},
                c.readOnly ? std::function<void()>(rad::test::becomeOrdinaryUser) : std::function<void()>());
    EXPECT_EQ(r.status, 8) << r.err.toStdString();
    EXPECT_EQ(r.json()["exit_status"].toInt(), 8);
    EXPECT_FALSE(r.json()["archive"].toObject()["added"].toBool());
    EXPECT_TRUE(r.json()["archive"].toObject()["error"].toString().contains(QString::fromStdString(c.words)))
        << r.out.toStdString();
    EXPECT_TRUE(r.err.contains("«" + kept + "» сохранён")) << r.err.toStdString();
    EXPECT_EQ(readAll(kept), memory);
    EXPECT_EQ(rad::archive::test::fileBytes(archive), before);
    rad::archive::test::mendFolder(archive);
  }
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

// A path that is no serial line, or a mapping that cannot be trusted, is refused in
// Russian, saying what was wrong; nothing falls back to another device.
TEST_F(RadlinkOverPty, PortsThatAreNoSerialLineOrNotTrusted) {
  const QString fifo = file("fifo"), plain = file("plain.txt");
  ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
  {
    QFile f(plain);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("x");
  }
  struct Case {
    QStringList args;
    QByteArray ini;
    QStringList says;
  };
  const Case table[] = {
      {{"--port", fifo, "status"}, {}, {"канал (FIFO), а не последовательный порт"}},
      {{"--port", plain, "status"}, {}, {"обычный файл, а не последовательный порт"}},
      {{"--port", "/dev/null", "status"}, {}, {"/dev/null: устройство не является последовательным портом"}},
      {{"--port", "COM1", "clear", "--yes"},
       "[ports]\nCOM1=/dev/x,y\n",
       {"Порт COM1 не назначен", iniPath(), "«COM1»"}},
      {{"--port", "COM1", "clear", "--yes"}, "[ports]\nCOM1=@Invalid()\n", {iniPath(), "«COM1»", "«@…»"}},
      {{"--port", "COM2", "status"},
       "[ports]\nCOM2=@Variant(\\0\\0\\0\\x7f\\0\\0\\0\\x6mytype)\n",
       {iniPath(), "«COM2»"}},
      {{"--port", "COM3", "status"},
       "[ports]\nCOM1=/dev/ttyS0\nServicePassword=\"x\"\n",
       {"Порт COM3 не назначен", "неизвестная запись «ServicePassword» в разделе [ports]"}},
  };
  const QRegularExpression english("[A-Za-z]{2,} [A-Za-z]{2,}");
  for (const Case& k : table) {
    SCOPED_TRACE(k.args.join(' ').toStdString());
    QFile::remove(iniPath());
    if (!k.ini.isEmpty()) {
      ASSERT_NO_FATAL_FAILURE(writeIni(k.ini));
    }
    const RunResult r = radlink(k.args);
    EXPECT_EQ(r.status, 2) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains("Невозможно установить связь")) << r.err.toStdString();
    for (const QString& s : k.says) EXPECT_TRUE(r.err.contains(s)) << s.toStdString() << "\n" << r.err.toStdString();
    EXPECT_FALSE(r.err.contains(english)) << r.err.toStdString();
  }
}

// Two programs that reach one device by two names (a link and /dev/pts/N): the device
// itself is locked, so the second is refused as busy and the first download ends whole.
TEST_F(RadlinkOverPty, OneDeviceByTwoNamesIsOpenedOnce) {
  Simulator sim({"--line-speed"});
  ASSERT_FALSE(sim.tty.isEmpty());
  const QString link = file("oris");
  ASSERT_TRUE(QFile::link(sim.tty, link));
  QProcess first;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("XDG_CONFIG_HOME", dir.filePath("config"));
  env.insert("XDG_DATA_HOME", dir.filePath("data"));
  env.remove("RADON_ARCHIVE");
  first.setProcessEnvironment(env);
  first.start(RADLINK, {"--port", link, "all", file("whole.rad")});
  QElapsedTimer t;
  t.start();
  while (QFileInfo(file("whole.rad.partial")).size() < 100 && t.elapsed() < 20000) QTest::qWait(50);
  ASSERT_GE(QFileInfo(file("whole.rad.partial")).size(), 100);
  for (const QString& name : {sim.tty, link}) {
    const RunResult second = radlink({"--port", name, "status"});
    EXPECT_EQ(second.status, 2) << second.err.toStdString();
    EXPECT_TRUE(second.err.contains("занято другой программой")) << second.err.toStdString();
  }
  ASSERT_TRUE(first.waitForFinished(30000));
  EXPECT_EQ(first.exitCode(), 0) << first.readAllStandardError().toStdString();
  EXPECT_EQ(QFileInfo(file("whole.rad")).size(), 8195);
}

TEST_F(RadlinkOverPty, WrongUseSendsNothing) {
  Simulator sim({"--log", log()});
  ASSERT_FALSE(sim.tty.isEmpty());
  struct Case {
    QStringList args;
    QByteArray input;
    QString message;
  };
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

// Whatever fails on the port or the instrument says which device it was, in the
// message and as --json's `device`.
TEST_F(RadlinkOverPty, EveryFailureOnTheLineNamesItsDevice) {
  const QString unplugged = file("unplugged");
  struct Case {
    QStringList simArgs;  // empty: no simulator
    QString port;         // COM2 maps to the simulator's terminal, else to `unplugged`
    QStringList args;
    int status;
    QString message;
  };
  const Case table[] = {
      {{}, "COM2", {"status"}, 2, "Невозможно установить связь"},
      {{}, unplugged, {"status"}, 2, "Невозможно установить связь"},
      {{"--no-answer"}, "COM2", {"status"}, 3, "На выбранном Вами порту отсутствует прибор ОРИС"},
      {{"--drop", "N"}, "COM2", {"status"}, 4, "Прибор не отвечает"},
      {{"--drop", "L"}, "COM2", {"activity"}, 4, "Прибор не отвечает"},
      {{"--truncate", "101"}, "COM2", {"all", file("cut.rad")}, 5, "Прибор не отвечает"},
  };
  for (const Case& k : table) {
    SCOPED_TRACE((k.simArgs.join(' ') + " " + k.args.join(' ')).toStdString());
    std::unique_ptr<Simulator> sim;
    if (!k.simArgs.isEmpty()) sim = std::make_unique<Simulator>(k.simArgs);
    const QString device = sim ? sim->tty : unplugged;
    mapPort(2, device);
    const RunResult r = radlink(QStringList{"--port", k.port, "--timeout", "1", "--json"} + k.args);
    EXPECT_EQ(r.status, k.status) << r.err.toStdString();
    const QString named = k.port == "COM2" ? "(порт COM2, устройство " + device + ")" : "(устройство " + device + ")";
    const QString first = r.err.section('\n', 0, 0);
    EXPECT_TRUE(first.startsWith(k.message) && first.endsWith(named)) << r.err.toStdString();
    EXPECT_EQ(r.json()["port"].toString(), k.port);
    EXPECT_EQ(r.json()["device"].toString(), device);
    EXPECT_TRUE(r.json()["error"].toString().contains(named)) << r.out.toStdString();
  }
  // A COM port without a device: named as such, and `device` is null.
  writeIni("[ports]\nCOM3=@Invalid()\n");
  const RunResult unassigned = radlink({"--port", "COM3", "--json", "status"});
  EXPECT_EQ(unassigned.status, 2);
  EXPECT_TRUE(unassigned.err.contains("(порт COM3, устройство не назначено)")) << unassigned.err.toStdString();
  EXPECT_TRUE(unassigned.json()["device"].isNull()) << unassigned.out.toStdString();
  // A file that cannot be written is no failure of the line.
  Simulator sim({});
  const RunResult file = radlink({"--port", sim.tty, "all", dir.filePath("no-such-folder/x.rad")});
  EXPECT_EQ(file.status, 6);
  EXPECT_FALSE(file.err.contains("устройство " + sim.tty)) << file.err.toStdString();
}

// `ports`: COM1..COM4 as radcomm.ini maps them, whether each can be used, and the USB
// adapters; nothing is sent to any device.
TEST_F(RadlinkOverPty, PortsListsTheDevicesAndWhetherTheyCanBeUsed) {
  Simulator sim({"--log", log()});
  ASSERT_FALSE(sim.tty.isEmpty());
  const QString link = file("oris"), missing = file("missing"), plain = file("plain.txt");
  ASSERT_TRUE(QFile::link(sim.tty, link));
  {
    QFile f(plain);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  }
  writeIni(QString("[ports]\nCOM1=%1\nCOM2=%2\nCOM3=%3\nCOM4=\n").arg(link, missing, plain).toUtf8());
  const RunResult json = radlink({"--json", "ports"});
  ASSERT_EQ(json.status, 0) << json.err.toStdString();
  const QJsonObject o = json.json();
  EXPECT_EQ(o["command"].toString(), "ports");
  EXPECT_TRUE(o["ok"].toBool());
  EXPECT_EQ(o["settings_file"].toString(), iniPath());
  EXPECT_TRUE(o["usb_adapters"].isArray());
  const QJsonArray ports = o["ports"].toArray();
  ASSERT_EQ(ports.size(), 4);
  struct Expected {
    QString device, state;
    bool configured, exists, accessible;
  };
  const Expected expected[] = {
      {link, "ready", true, true, true},
      {missing, "missing", true, false, false},
      {plain, "not_a_device", true, true, false},
      {{}, {}, false, false, false},  // a default: whatever this machine has
  };
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i + 1);
    const QJsonObject p = ports[i].toObject();
    const Expected& e = expected[i];
    EXPECT_EQ(p["port"].toString(), QString("COM%1").arg(i + 1));
    for (const char* key : {"configured", "exists", "accessible"}) EXPECT_TRUE(p[key].isBool()) << key;
    EXPECT_EQ(p["configured"].toBool(), e.configured);
    if (e.state.isEmpty()) continue;
    EXPECT_EQ(p["device"].toString(), e.device);
    EXPECT_EQ(p["state"].toString(), e.state);
    EXPECT_EQ(p["exists"].toBool(), e.exists);
    EXPECT_EQ(p["accessible"].toBool(), e.accessible);
    EXPECT_EQ(p["problem"].isNull(), e.accessible);
  }
  EXPECT_EQ(ports[0].toObject()["resolved"].toString(), sim.tty);

  const RunResult plainRun = radlink({"ports"});
  ASSERT_EQ(plainRun.status, 0);
  for (const QString& line : {"COM1: " + link + " → " + sim.tty + " (из radcomm.ini): доступен для чтения и записи",
                              "COM2: " + missing + " (из radcomm.ini): нет такого устройства",
                              "COM3: " + plain + " (из radcomm.ini): не символьное устройство: это обычный файл"})
    EXPECT_TRUE(plainRun.out.contains(line)) << plainRun.out.toStdString();
  EXPECT_TRUE(plainRun.out.contains("Переходники USB")) << plainRun.out.toStdString();

  // A settings file that cannot be trusted assigns nothing, and says why for each port.
  writeIni("[ports]\nCOM1=/dev/x,y\n");
  const RunResult broken = radlink({"--json", "ports"});
  EXPECT_EQ(broken.status, 0);
  for (const QJsonValue& v : broken.json()["ports"].toArray()) {
    EXPECT_EQ(v.toObject()["state"].toString(), "not_assigned");
    EXPECT_TRUE(v.toObject()["device"].isNull());
    EXPECT_TRUE(v.toObject()["problem"].toString().contains(iniPath()));
  }
  EXPECT_EQ(readAll(log()), "");
}

// An existing file is replaced only with --force, and the refusal comes before the
// instrument is asked anything; an empty file may be replaced.
TEST_F(RadlinkOverPty, AnExistingFileIsReplacedOnlyWithForce) {
  Simulator sim({"--log", log()});
  ASSERT_FALSE(sim.tty.isEmpty());
  const QByteArray memory = toByteArray(rad::programs::orissim::defaultMemory());
  const QString kept = file("kept.rad"), empty = file("empty.rad");
  auto put = [](const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
  };
  put(kept, "yesterday's");
  put(empty, "");
  const RunResult refused = radlink({"--port", sim.tty, "--json", "all", kept});
  EXPECT_EQ(refused.status, 1) << refused.err.toStdString();
  EXPECT_TRUE(refused.err.contains("уже существует и не пуст")) << refused.err.toStdString();
  EXPECT_TRUE(refused.err.contains("--force")) << refused.err.toStdString();
  EXPECT_EQ(refused.json()["exit_status"].toInt(), 1);
  EXPECT_EQ(readAll(kept), "yesterday's");
  EXPECT_EQ(readAll(log()), "");  // the instrument was not even asked whether it is there

  const RunResult forced = radlink({"--port", sim.tty, "--force", "all", kept});
  EXPECT_EQ(forced.status, 0) << forced.err.toStdString();
  EXPECT_EQ(readAll(kept), memory);
  const RunResult intoEmpty = radlink({"--port", sim.tty, "all", empty});
  EXPECT_EQ(intoEmpty.status, 0) << intoEmpty.err.toStdString();
  EXPECT_EQ(readAll(empty), memory);
  EXPECT_EQ(QDir(dir.path()).entryList({"*.partial"}, QDir::Files | QDir::Hidden), QStringList());
}

}  // namespace

// Standard output that refuses the words (a full disk, /dev/full) is no success: every
// command that prints says so and ends with exit 6; a download's file is saved all the same.
TEST_F(RadlinkOverPty, AStandardOutputThatCannotBeWrittenIsNoSuccess) {
  Simulator sim({});
  ASSERT_FALSE(sim.tty.isEmpty());
  const auto intoFull = [] {
    const int full = ::open("/dev/full", O_WRONLY);
    if (full >= 0) ::dup2(full, STDOUT_FILENO);
  };
  const QStringList table[] = {
      {"--version"},
      {"--help"},
      {"ports"},
      {"--json", "ports"},
      {"--port", sim.tty, "status"},
      {"--port", sim.tty, "--json", "status"},
      {"--port", sim.tty, "activity"},
      {"--port", sim.tty, "--no-archive", "last", file("last.rad")},
      {"--port", sim.tty, "--json", "all", file("all.rad")},
  };
  for (const QStringList& args : table) {
    SCOPED_TRACE(args.join(' ').toStdString());
    const RunResult r = radlink(args, {}, intoFull);
    EXPECT_EQ(r.status, 6) << r.err.toStdString();
    EXPECT_TRUE(r.err.endsWith("Ошибка записи в стандартный вывод\n")) << r.err.toStdString();
  }
  EXPECT_GT(readAll(file("all.rad")).size(), 0);
  EXPECT_EQ(archivedFiles(defaultArchive()).size(), 1u);
}

// A download's file whose name is no UTF-8 is named in the JSON by its bytes as well,
// which open the file; a name of UTF-8 comes as it is.
TEST_F(RadlinkOverPty, AFileNameThatIsNoUtf8ComesWithBytesThatOpenIt) {
  Simulator sim({});
  ASSERT_FALSE(sim.tty.isEmpty());
  const std::string odd = dir.path().toStdString() + "/all-\xff.rad";
  const auto remove = qScopeGuard([&] { ::unlink(odd.c_str()); });
  const RunResult r = radlinkBytes({"--port", sim.tty.toStdString(), "--json", "--no-archive", "all", odd});
  ASSERT_EQ(r.status, 0) << r.err.toStdString();
  const QJsonObject json = r.json();
  const std::string name = QByteArray::fromBase64(json["file_bytes"].toString().toLatin1()).toStdString();
  EXPECT_EQ(name, odd);
  std::ifstream in(name, std::ios::binary);  // as a script opens it: by the bytes
  const std::string got{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  EXPECT_EQ(got.size(), 8195u);

  const RunResult plain = radlink({"--port", sim.tty, "--json", "--no-archive", "all", file("all.rad")});
  ASSERT_EQ(plain.status, 0) << plain.err.toStdString();
  EXPECT_EQ(plain.json()["file"].toString(), file("all.rad"));
  EXPECT_FALSE(plain.json().contains("file_bytes"));
  EXPECT_EQ(readAll(file("all.rad")).toStdString(), got);
}

// A port name given on the command line reaches the messages with its control
// characters and its bytes that are no UTF-8 made printable: wrong use, and a device
// that cannot be opened. A device whose path is no UTF-8 is refused, not opened under
// the name Qt's text of it gives.
TEST_F(RadlinkOverPty, APortNameReachesTheMessagesPrintable) {
  Simulator sim({});
  ASSERT_FALSE(sim.tty.isEmpty());
  const std::string folder = dir.path().toStdString() + "/";
  ASSERT_EQ(::symlink(sim.tty.toStdString().c_str(), (folder + "tty\xff").c_str()), 0);
  // QTemporaryDir goes by names as text and would not find this one.
  const auto unlink = qScopeGuard([&] { ::unlink((folder + "tty\xff").c_str()); });
  const struct {
    std::string port, shown;
    int status;
  } table[] = {
      {"COM\x1b[2J", "COM?[2J", 1},
      {folder + "no-such-tty\x1b[31m", "no-such-tty?[31m", 2},
      {"COM\xff", "COM?", 1},
      {folder + "no-such-tty\xff\xfe", "no-such-tty??", 2},
      {folder + "tty\xff", "tty?: в пути есть байты не в кодировке UTF-8", 2},
  };
  for (const auto& c : table) {
    for (const bool json : {false, true}) {
      SCOPED_TRACE(c.shown + (json ? " --json" : ""));
      std::vector<std::string> args{"--port", c.port, "status"};
      if (json) args.insert(args.begin(), "--json");
      const RunResult r = radlinkBytes(args);
      EXPECT_EQ(r.status, c.status) << r.err.toStdString();
      EXPECT_TRUE(r.err.contains(QString::fromStdString(c.shown))) << r.err.toStdString();
      EXPECT_FALSE(r.err.contains('\x1b')) << r.err.toStdString();
      // A raw 0xFF reads as U+FFFD here, as does Qt's own text of the name.
      EXPECT_FALSE(r.err.contains(QChar(0xFFFD))) << r.err.toStdString();
    }
  }
}
