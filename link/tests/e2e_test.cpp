// radcomm against the simulated instrument through QSerialPort on a pseudo-terminal.
#include <gtest/gtest.h>

#include <QDateTime>
#include <QFileInfo>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <optional>

#include "archive/core/archive.h"
#include "link/tests/fakes.h"
#include "link/tests/scratch_data_home.h"
#include "link/tests/simulator_process.h"
#include "link/tests/window_on_ports.h"
#include "link/ui/link_window.h"
#include "measurement/series_index.h"
#include "programs/orissim/instrument.h"

namespace {

using rad::link::test::FakeDialogs;
using rad::link::ui::LinkWindow;

using rad::link::test::readAll;
using rad::link::test::Simulator;
using rad::link::test::toByteArray;

struct RadcommEndToEnd : ::testing::Test {
  QTemporaryDir dir;
  rad::link::test::ScratchDataHome dataHome{dir.filePath("data")};
  FakeDialogs dialogs;
  std::unique_ptr<LinkWindow> w;
  int64_t replyTimeoutMs = rad::link::session::kDefaultReplyTimeoutMs;
  int clockIntervalMs = 0;  // 0: windowOnPorts' timers

  void openWindow(const QStringList& devices) {
    rad::link::ui::LinkWindowOptions o;
    ASSERT_NO_FATAL_FAILURE(rad::link::test::windowOnPorts(dir, devices, &dialogs, o));
    o.replyTimeoutMs = replyTimeoutMs;
    if (clockIntervalMs > 0) o.clockIntervalMs = clockIntervalMs;
    w = std::make_unique<LinkWindow>(o);
    w->show();
  }
  QString text(const char* name) { return w->findChild<QLineEdit*>(name)->text(); }
  QPushButton* button(const char* name) { return w->findChild<QPushButton*>(name); }
  void startSession(int com) {
    w->findChild<QToolButton*>(QString("com%1Button").arg(com).toLatin1())->setChecked(true);
    button("connectButton")->click();
  }
  bool established() {
    return QTest::qWaitFor([&] { return button("lastSeriesButton")->isEnabled(); }, 10000);
  }
  QString defaultArchive() const { return dir.filePath("data/radon/archive.sqlite"); }
  // True once panel 2 says `text` (the archive's word comes after the file's).
  bool archived(const QString& text) {
    return QTest::qWaitFor([&] { return w->panelText(2) == text; }, 5000);
  }
  // A download into `name`; true once the status bar says where it went.
  bool download(const char* which, const QString& name) {
    dialogs.saveFile = dir.filePath(name).toStdString();
    button(which)->click();
    return QTest::qWaitFor([&] { return w->panelText(2).startsWith("Сохранено в «" + name + "»"); }, 15000);
  }
};

TEST_F(RadcommEndToEnd, SessionClockAndBothDownloads) {
  const QString image = dir.filePath("memory.rad");
  {
    QProcess write;
    write.start(ORISSIM, {"--write-image", image});
    ASSERT_TRUE(write.waitForFinished(10000));
  }
  // Replies come in pieces of 5 bytes, and the instrument's clock is 30 minutes ahead.
  Simulator sim({"--image", image, "--split", "5", "--split-gap", "1", "--clock-offset", "1800", "--log",
                 dir.filePath("commands.log")});
  ASSERT_FALSE(sim.tty.isEmpty());
  openWindow({"/dev/ttyS0", sim.tty});
  startSession(2);
  ASSERT_TRUE(established()) << w->panelText(0).toStdString();
  EXPECT_EQ(w->panelText(0), "Соединение установлено");
  EXPECT_EQ(w->findChild<QLabel*>("instrumentNumber")->text(), "Номер прибора: 01234");
  EXPECT_EQ(w->findChild<QLabel*>("sensitivity")->text(), "Чувствительность: 1.25 *10e-5 м^3/(c*Бк)");
  EXPECT_EQ(text("instrumentDay").size(), 2);

  // The instrument's clock runs 30 minutes ahead of the computer's.
  ASSERT_TRUE(
      QTest::qWaitFor([&] { return !text("instrumentHour").isEmpty() && !text("computerHour").isEmpty(); }, 5000));
  QTest::qWait(300);
  const int comp =
      text("computerHour").toInt() * 3600 + text("computerMinute").toInt() * 60 + text("computerSecond").toInt();
  const int ser =
      text("instrumentHour").toInt() * 3600 + text("instrumentMinute").toInt() * 60 + text("instrumentSecond").toInt();
  const int ahead = ((ser - comp) % 86400 + 86400) % 86400;
  EXPECT_NEAR(ahead, 1800, 2);

  const QByteArray imageBytes = readAll(image);
  const std::vector<uint8_t> memory(imageBytes.begin(), imageBytes.end());
  ASSERT_EQ(memory.size(), 8195u);
  const rad::programs::orissim::Instrument reference(memory);

  ASSERT_TRUE(download("lastSeriesButton", "last.rad"));
  EXPECT_EQ(readAll(dir.filePath("last.rad")), toByteArray(reference.lastSeries()));
  EXPECT_TRUE(archived("Сохранено в «last.rad»: 254 байта. Добавлено в архив: 48 новых измерений."))
      << w->panelText(2).toStdString();
  ASSERT_TRUE(download("allDataButton", "all.rad"));
  EXPECT_EQ(readAll(dir.filePath("all.rad")), toByteArray(memory));
  EXPECT_EQ(w->panelText(1), "");
  // The whole memory holds the last series again: only the other measurements are new.
  EXPECT_TRUE(archived("Сохранено в «all.rad»: 8195 байт. Добавлено в архив: 28 новых измерений."))
      << w->panelText(2).toStdString();
  {
    rad::archive::Archive archive(rad::archive::openSqlite(defaultArchive().toStdString(), false));
    const auto files = archive.files(std::nullopt);
    ASSERT_EQ(files.size(), 2u);
    for (const rad::archive::FileInfo& f : files) {
      EXPECT_EQ(QString::fromStdString(f.provenance.port), sim.tty);
      ASSERT_TRUE(f.provenance.clockOffsetS.has_value());
      EXPECT_NEAR(double(*f.provenance.clockOffsetS), 1800, 2);
      EXPECT_FALSE(f.provenance.incomplete);
    }
    EXPECT_EQ(archive.measurements(1234, std::nullopt, std::nullopt).size(), 76u);
  }

  // The viewer's reader takes the whole-memory file back.
  rad::measurement::SeriesIndex index;
  rad::measurement::readSeriesIndex(dir.filePath("all.rad").toStdString(), index);
  EXPECT_EQ(index.instrumentNumber, 1234);
  EXPECT_EQ(index.sensitivity, 125);
  EXPECT_EQ(index.seriesCount, 3);
  EXPECT_EQ(index.seriesRecCount(3), 49);

  button("connectButton")->click();
  EXPECT_TRUE(QTest::qWaitFor([&] { return w->panelText(0) == "Соединение не установлено"; }, 5000));
  EXPECT_TRUE(QTest::qWaitFor([&] { return readAll(dir.filePath("commands.log")).contains("P ss\nA ss\n"); }, 5000));
  const QByteArray log = readAll(dir.filePath("commands.log"));
  EXPECT_TRUE(log.startsWith("@\nN\nE\nD\nT\n")) << log.left(40).toStdString();
  EXPECT_TRUE(dialogs.informs.empty());
  EXPECT_TRUE(dialogs.errors.empty());
}

// The simulator's clock counts the computer's whole seconds, as the link reads them, so
// a time reply asked for and read within one second of the computer's clock gives the
// offset exactly. One whose request and reading fall on two sides of a second's turn
// cannot tell which second the simulator read its clock in, and is asked again.
TEST_F(RadcommEndToEnd, TheClockOffsetOverTheLineIsExact) {
  clockIntervalMs = 24 * 3600 * 1000;  // only the test asks for the time
  for (const int offset : {-3600, -1, 0, 1, 37}) {
    SCOPED_TRACE(offset);
    Simulator sim({"--clock-offset=" + QString::number(offset)});
    ASSERT_FALSE(sim.tty.isEmpty());
    openWindow({sim.tty});
    int judged = 0;
    for (int attempt = 0; attempt < 30 && judged < 3; ++attempt) {
      startSession(1);
      ASSERT_TRUE(established()) << w->panelText(0).toStdString();
      std::optional<rad::link::session::Outcome> told;
      qint64 after = 0;
      const qint64 before = QDateTime::currentMSecsSinceEpoch() / 1000;
      w->controller().learnClock([&](const rad::link::session::Outcome& o) {
        after = QDateTime::currentMSecsSinceEpoch() / 1000;
        told = o;
      });
      ASSERT_TRUE(QTest::qWaitFor([&] { return told.has_value(); }, 10000));
      ASSERT_EQ(told->end, rad::link::session::Outcome::End::Done);
      if (before == after) {
        ++judged;
        EXPECT_EQ(rad::link::session::clockOffsetSeconds(w->controller().clockOffset()), offset);
      }
      button("connectButton")->click();  // the next session reads the clock afresh
      ASSERT_FALSE(w->controller().sessionOpen());
    }
    EXPECT_EQ(judged, 3);
    w.reset();
  }
}

// AddToArchive=false in radcomm.ini keeps downloads out of the archive; an archive
// that cannot be used is named in the status bar, and the file stays.
TEST_F(RadcommEndToEnd, TheArchiveSettingAndAFailedAdd) {
  Simulator sim({});
  ASSERT_FALSE(sim.tty.isEmpty());
  openWindow({sim.tty});
  auto writeIni = [&](const QByteArray& top) {
    QFile ini(dir.filePath("radcomm.ini"));
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
    ini.write(top + "[ports]\nCOM1=" + sim.tty.toUtf8() + "\n");
  };
  writeIni("AddToArchive=false\n");
  startSession(1);
  ASSERT_TRUE(established());
  ASSERT_TRUE(download("allDataButton", "off.rad"));
  QTest::qWait(300);
  EXPECT_EQ(w->panelText(2), "Сохранено в «off.rad»: 8195 байт.");
  EXPECT_FALSE(QFile::exists(defaultArchive()));

  writeIni("");
  qputenv("RADON_ARCHIVE", dir.path().toUtf8());  // a folder
  ASSERT_TRUE(download("allDataButton", "kept.rad"));
  EXPECT_TRUE(archived("Сохранено в «kept.rad»: 8195 байт. Не добавлено в архив: Архив " + dir.path() +
                       " не открывается: это папка."))
      << w->panelText(2).toStdString();
  EXPECT_EQ(readAll(dir.filePath("kept.rad")), toByteArray(rad::programs::orissim::defaultMemory()));
  // The panel has one line: the Russian words, not the library's under them.
  const QString junk = dir.filePath("junk.sqlite");
  {
    QFile f(junk);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(8192, 'x'));
  }
  qputenv("RADON_ARCHIVE", junk.toUtf8());
  ASSERT_TRUE(download("allDataButton", "junk.rad"));
  EXPECT_TRUE(archived("Сохранено в «junk.rad»: 8195 байт. Не добавлено в архив: Архив " + junk +
                       " повреждён или это не архив: файл не база SQLite. Он не изменён. Проверьте, тот ли файл назван "
                       "архивом."))
      << w->panelText(2).toStdString();
  EXPECT_FALSE(QFile::exists(defaultArchive()));
  EXPECT_TRUE(dialogs.errors.empty());
}

// The window protects the archive it adds to: chosen as the file, by a link or as a
// file SQLite keeps beside it, it is refused in a box and the instrument is not asked.
TEST_F(RadcommEndToEnd, TheArchiveIsNoDownloadTarget) {
  Simulator sim({"--log", dir.filePath("commands.log")});
  ASSERT_FALSE(sim.tty.isEmpty());
  openWindow({sim.tty});
  startSession(1);
  ASSERT_TRUE(established());
  ASSERT_TRUE(download("lastSeriesButton", "first.rad"));  // the archive is made
  ASSERT_TRUE(archived("Сохранено в «first.rad»: 254 байта. Добавлено в архив: 48 новых измерений."))
      << w->panelText(2).toStdString();
  const QByteArray archive = readAll(defaultArchive());
  ASSERT_FALSE(archive.isEmpty());
  ASSERT_TRUE(QFile::link(defaultArchive(), dir.filePath("link.rad")));
  const std::pair<QString, const char*> cases[] = {{defaultArchive(), "это сам архив"},
                                                   {dir.filePath("link.rad"), "это сам архив"},
                                                   {defaultArchive() + "-journal", "служебный файл архива"}};
  for (const auto& [chosen, why] : cases) {
    dialogs.errors.clear();
    dialogs.saveFile = chosen.toStdString();
    button("allDataButton")->click();
    EXPECT_EQ(dialogs.errors,
              std::vector<std::string>{"Файл «" + chosen.toStdString() + "» — " + why + "; выберите другое имя."});
    EXPECT_TRUE(button("allDataButton")->isEnabled());
  }
  EXPECT_EQ(readAll(defaultArchive()), archive);
  EXPECT_FALSE(QFile::exists(defaultArchive() + "-journal"));
  EXPECT_FALSE(QFile::exists(defaultArchive() + ".partial"));
  // No whole-memory command reached the instrument: the log is complete once the last
  // series after the refusals has come.
  ASSERT_TRUE(download("lastSeriesButton", "second.rad"));
  const QByteArray log = readAll(dir.filePath("commands.log"));
  EXPECT_FALSE(log.contains("\nA ")) << log.toStdString();
}

TEST_F(RadcommEndToEnd, TruncatedStreamEndedByTheUserKeepsTheBytesReceived) {
  // 0xF1 and 1000 data bytes, then silence; COM1 names the simulator's symbolic link.
  Simulator sim({"--truncate", "1001", "--link", dir.filePath("oris")});
  ASSERT_FALSE(sim.tty.isEmpty());
  openWindow({dir.filePath("oris")});
  startSession(1);
  ASSERT_TRUE(established());
  dialogs.saveFile = dir.filePath("cut.rad").toStdString();
  button("allDataButton")->click();
  ASSERT_TRUE(QTest::qWaitFor([&] { return w->panelText(1) == "12 %"; }, 5000)) << w->panelText(1).toStdString();
  EXPECT_FALSE(button("lastSeriesButton")->isEnabled());
  button("connectButton")->click();  // "Завершить сеанс"
  ASSERT_TRUE(QTest::qWaitFor([&] { return button("connectButton")->text() == "Начать сеанс связи"; }, 5000));
  EXPECT_TRUE(w->panelText(2).startsWith("Передача данных прервана.")) << w->panelText(2).toStdString();
  const auto memory = rad::programs::orissim::defaultMemory();
  EXPECT_EQ(readAll(dir.filePath("cut.rad.partial")), toByteArray(memory).left(1000));
  EXPECT_FALSE(QFile::exists(dir.filePath("cut.rad")));
  EXPECT_EQ(dialogs.informs,
            std::vector<std::string>{"Передача данных прервана. Файл «" + dir.filePath("cut.rad").toStdString() +
                                     ".partial» неполный: в нём 1000 байт."});
  // The port is free again: a new session opens on it.
  startSession(1);
  EXPECT_TRUE(established());
  EXPECT_EQ(dialogs.informs.size(), 1u);
}

// «Последняя серия» of a cleared memory: «Нет данных», and while its box stays open past
// the silence limit the download is over already: no box says it was cut, and the
// status bar no longer says data are coming.
TEST_F(RadcommEndToEnd, TheNoDataBoxHeldOpenIsTheOnlyBox) {
  Simulator sim({"--empty"});
  ASSERT_FALSE(sim.tty.isEmpty());
  replyTimeoutMs = 500;
  openWindow({sim.tty});
  startSession(1);
  ASSERT_TRUE(established());
  QStringList panelsWhileOpen;
  dialogs.whileOpen = [&] {
    panelsWhileOpen << w->panelText(2);
    QTest::qWait(1500);  // three times the silence limit, the watchdog ticking
  };
  dialogs.saveFile = dir.filePath("none.rad").toStdString();
  button("lastSeriesButton")->click();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !dialogs.informs.empty(); }, 5000));
  QTest::qWait(200);
  EXPECT_EQ(dialogs.informs, std::vector<std::string>{"Нет данных"});
  EXPECT_TRUE(dialogs.errors.empty());
  EXPECT_EQ(panelsWhileOpen, QStringList{""});
  EXPECT_TRUE(button("lastSeriesButton")->isEnabled());
  // The instrument said all it holds: the empty file has its name.
  EXPECT_TRUE(QFile::exists(dir.filePath("none.rad")));
  EXPECT_FALSE(QFile::exists(dir.filePath("none.rad.partial")));
  EXPECT_EQ(QFileInfo(dir.filePath("none.rad")).size(), 0);
}

// A download cut off by closing the window («Выход» or the close box, answered «OK»):
// its bytes stay in FILE.partial, the FILE the save dialog offered to replace is as it
// was, and the archive has the cut file as incomplete. The next download into FILE
// asks before it replaces those bytes: «Нет» leaves both files and sends nothing; after
// «Да» the complete download takes the name and leaves no partial file.
TEST_F(RadcommEndToEnd, OnlyACompleteDownloadTakesItsFilesName) {
  const QString file = dir.filePath("fourth.rad");
  {
    QFile old(file);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("old");
  }
  const QByteArray memory = toByteArray(rad::programs::orissim::defaultMemory());
  {
    Simulator sim({"--truncate", "1916"});  // 0xF1 and 1915 bytes, then silence
    ASSERT_FALSE(sim.tty.isEmpty());
    openWindow({sim.tty});
    startSession(1);
    ASSERT_TRUE(established());
    dialogs.saveFile = file.toStdString();
    button("allDataButton")->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return w->controller().download().bytes() == 1915; }, 5000));
    dialogs.confirm = true;
    w->close();
    EXPECT_FALSE(w->isVisible());
    EXPECT_EQ(dialogs.questions, std::vector<std::string>{rad::link::texts::kExitQuestion});
    EXPECT_EQ(readAll(file), "old");
    EXPECT_EQ(readAll(file + ".partial"), memory.left(1915));
    rad::archive::Archive archive(rad::archive::openSqlite(defaultArchive().toStdString(), false));
    const auto files = archive.files(std::nullopt);
    ASSERT_EQ(files.size(), 1u);
    EXPECT_TRUE(files[0].provenance.incomplete);
    EXPECT_EQ(files[0].size, 1915);
    EXPECT_EQ(files[0].measurements, 0);
    w.reset();
  }
  const QString log = dir.filePath("commands.log");
  Simulator sim({"--log", log});
  ASSERT_FALSE(sim.tty.isEmpty());
  openWindow({sim.tty});
  startSession(1);
  ASSERT_TRUE(established());
  const std::string question =
      rad::link::texts::replaceLeftoverText({(file + ".partial").toStdString(), uint64_t(1915)});
  dialogs.saveFile = file.toStdString();
  button("allDataButton")->click();
  EXPECT_EQ(dialogs.yesNoAsked, std::vector<std::string>{question});
  EXPECT_TRUE(button("allDataButton")->isEnabled());
  EXPECT_FALSE(w->controller().download().isOpen());
  EXPECT_EQ(readAll(file), "old");
  EXPECT_EQ(readAll(file + ".partial"), memory.left(1915));
  dialogs.yes = true;
  ASSERT_TRUE(download("allDataButton", "fourth.rad"));
  EXPECT_EQ(dialogs.yesNoAsked, (std::vector<std::string>{question, question}));
  // The one whole-memory command on the line is the one answered «Да».
  EXPECT_EQ(readAll(log).count("\nA "), 1) << readAll(log).toStdString();
  EXPECT_EQ(readAll(file), memory);
  EXPECT_FALSE(QFile::exists(file + ".partial"));
  rad::measurement::SeriesIndex index;
  rad::measurement::readSeriesIndex(file.toStdString(), index);
  EXPECT_EQ(index.seriesCount, 3);
  EXPECT_TRUE(dialogs.errors.empty());
}

TEST_F(RadcommEndToEnd, SilentReplyEndsTheWaitNotTheSession) {
  Simulator sim({"--drop", "L"});
  ASSERT_FALSE(sim.tty.isEmpty());
  replyTimeoutMs = 500;
  openWindow({sim.tty});
  startSession(1);
  ASSERT_TRUE(established());
  button("showActivityButton")->click();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !dialogs.informs.empty(); }, 5000));
  // The 500 ms limit is worded as 1 s.
  EXPECT_EQ(dialogs.informs[0], "Прибор не отвечает: за 1 с не получено ни одного байта.");
  EXPECT_TRUE(button("lastSeriesButton")->isEnabled());
  EXPECT_EQ(button("connectButton")->text(), "Завершить сеанс");
  // The same session answers the next command.
  button("showActivityButton")->click();
  EXPECT_TRUE(QTest::qWaitFor(
      [&] { return w->findChild<QLabel*>("lastActivity")->text() == "Последнее значение ОА:   123 Бк/м^3"; }, 5000))
      << w->findChild<QLabel*>("lastActivity")->text().toStdString();
  // Still one message: the second request was answered, so it added no complaint.
  EXPECT_EQ(dialogs.informs.size(), 1u);
}

TEST_F(RadcommEndToEnd, SilentInstrumentAndMissingDevice) {
  Simulator sim({"--no-answer"});
  ASSERT_FALSE(sim.tty.isEmpty());
  openWindow({sim.tty, dir.filePath("no-such-tty")});
  // The missing device goes first. Its failed opening leaves no session behind, so the next
  // startSession begins one instead of ending it.
  startSession(2);
  ASSERT_TRUE(QTest::qWaitFor([&] { return dialogs.informs.size() == 1; }, 5000));
  EXPECT_NE(dialogs.informs[0].find("Невозможно установить связь"), std::string::npos);
  EXPECT_NE(dialogs.informs[0].find("no-such-tty"), std::string::npos);
  startSession(1);
  ASSERT_TRUE(QTest::qWaitFor([&] { return dialogs.informs.size() == 2; }, 5000));
  EXPECT_EQ(dialogs.informs[1], "На выбранном Вами порту отсутствует прибор ОРИС");
}

}  // namespace

namespace {

// radcomm.ini is read at each session's start: a mapping edited while the window is
// open counts without a restart.
TEST_F(RadcommEndToEnd, ThePortMappingIsReadAtEachSessionStart) {
  Simulator sim({});
  ASSERT_FALSE(sim.tty.isEmpty());
  const QString missing = dir.filePath("no-such-tty");
  openWindow({missing});
  auto* com1 = w->findChild<QToolButton*>("com1Button");
  EXPECT_EQ(com1->toolTip(), missing);
  startSession(1);
  // Checked without waiting: the refusal must already have been reported when the click returns.
  ASSERT_EQ(dialogs.informs.size(), 1u);
  EXPECT_NE(dialogs.informs[0].find("не найдено"), std::string::npos) << dialogs.informs[0];
  QFile ini(dir.filePath("radcomm.ini"));
  ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
  ini.write(QString("[ports]\nCOM1=%1\n").arg(sim.tty).toUtf8());
  // Flushes the buffered text to disk before the click below makes the window read the file.
  ini.close();
  button("connectButton")->click();
  ASSERT_TRUE(established()) << w->panelText(0).toStdString();
  EXPECT_EQ(com1->toolTip(), sim.tty);
}

// Two windows that reach one device by two names (a link and /dev/pts/N): the device
// itself is locked, so the second is refused as busy rather than stealing bytes.
TEST_F(RadcommEndToEnd, OneDeviceByTwoNamesIsOpenedOnce) {
  Simulator sim({});
  ASSERT_FALSE(sim.tty.isEmpty());
  const QString link = dir.filePath("oris");
  ASSERT_TRUE(QFile::link(sim.tty, link));
  openWindow({link});
  startSession(1);
  ASSERT_TRUE(established()) << w->panelText(0).toStdString();

  // The second window has its own folder, and so its own radcomm.ini, which maps COM1 to the
  // device's real name while the first window uses the link.
  QTemporaryDir otherDir;
  FakeDialogs otherDialogs;
  rad::link::ui::LinkWindowOptions o;
  ASSERT_NO_FATAL_FAILURE(rad::link::test::windowOnPorts(otherDir, {sim.tty}, &otherDialogs, o));
  LinkWindow other(o);
  other.findChild<QToolButton*>("com1Button")->setChecked(true);
  other.findChild<QPushButton*>("connectButton")->click();
  ASSERT_EQ(otherDialogs.informs.size(), 1u);
  EXPECT_NE(otherDialogs.informs[0].find("Устройство " + sim.tty.toStdString() + " занято другой программой."),
            std::string::npos)
      << otherDialogs.informs[0];
  // The first session goes on undisturbed; once it ends, the device is free.
  ASSERT_TRUE(download("allDataButton", "all.rad"));
  EXPECT_EQ(readAll(dir.filePath("all.rad")).size(), 8195);
  button("connectButton")->click();
  // Drops the earlier refusal, so a failure message below can only show what the new attempt
  // reported.
  otherDialogs.informs.clear();
  // The refused attempt opened no session, so this click starts one.
  other.findChild<QPushButton*>("connectButton")->click();
  EXPECT_TRUE(QTest::qWaitFor([&] { return other.findChild<QPushButton*>("lastSeriesButton")->isEnabled(); }, 10000))
      << (otherDialogs.informs.empty() ? "" : otherDialogs.informs[0]);
}

}  // namespace
