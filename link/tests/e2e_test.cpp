// radcomm against the simulated instrument through QSerialPort on a pseudo-terminal.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include "simulator_process.h"
#include "fakes.h"
#include "instrument.h"
#include "link_window.h"
#include "series_index.h"
#include "window_on_ports.h"

namespace {

using rad::link::testing::FakeDialogs;
using radcomm::LinkWindow;

using rad::link::testing::toByteArray;
using rad::link::testing::readAll;
using rad::link::testing::Simulator;

struct RadcommEndToEnd : ::testing::Test {
  QTemporaryDir dir;
  FakeDialogs dialogs;
  std::unique_ptr<LinkWindow> w;
  int64_t replyTimeoutMs = rad::link::kDefaultReplyTimeoutMs;

  void openWindow(const QStringList& devices) {
    radcomm::LinkWindowOptions o;
    ASSERT_NO_FATAL_FAILURE(rad::link::testing::windowOnPorts(dir, devices, &dialogs, o));
    o.replyTimeoutMs = replyTimeoutMs;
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
  // A download into `name`; true once the command buttons are back.
  bool download(const char* which, const QString& name) {
    dialogs.saveFile = dir.filePath(name).toStdString();
    button(which)->click();
    if (button("lastSeriesButton")->isEnabled()) return false;
    return QTest::qWaitFor([&] { return button("lastSeriesButton")->isEnabled(); }, 15000);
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
  Simulator sim({"--image", image, "--split", "5", "--split-gap", "1", "--clock-offset", "1800",
                 "--log", dir.filePath("commands.log")});
  ASSERT_FALSE(sim.tty.isEmpty());
  openWindow({"/dev/ttyS0", sim.tty});
  startSession(2);
  ASSERT_TRUE(established()) << w->panelText(0).toStdString();
  EXPECT_EQ(w->panelText(0), "Соединение установлено");
  EXPECT_EQ(w->findChild<QLabel*>("instrumentNumber")->text(), "Номер прибора: 01234");
  EXPECT_EQ(w->findChild<QLabel*>("sensitivity")->text(), "Чувствительность: 1.25 *10e-5 м^3/(c*Бк)");
  EXPECT_EQ(text("instrumentDay").size(), 2);

  // The instrument's clock runs 30 minutes ahead of the computer's.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !text("instrumentHour").isEmpty() && !text("computerHour").isEmpty(); }, 5000));
  QTest::qWait(300);
  const int comp = text("computerHour").toInt() * 3600 + text("computerMinute").toInt() * 60 + text("computerSecond").toInt();
  const int ser = text("instrumentHour").toInt() * 3600 + text("instrumentMinute").toInt() * 60 + text("instrumentSecond").toInt();
  const int ahead = ((ser - comp) % 86400 + 86400) % 86400;
  EXPECT_NEAR(ahead, 1800, 2);

  const QByteArray imageBytes = readAll(image);
  const std::vector<uint8_t> memory(imageBytes.begin(), imageBytes.end());
  ASSERT_EQ(memory.size(), 8195u);
  const orissim::Instrument reference(memory);

  ASSERT_TRUE(download("lastSeriesButton", "last.rad"));
  EXPECT_EQ(readAll(dir.filePath("last.rad")), toByteArray(reference.lastSeries()));
  ASSERT_TRUE(download("allDataButton", "all.rad"));
  EXPECT_EQ(readAll(dir.filePath("all.rad")), toByteArray(memory));
  EXPECT_EQ(w->panelText(1), "");
  EXPECT_EQ(w->panelText(2), "Сохранено в «all.rad»: 8195 байт.");

  // The viewer's reader takes the whole-memory file back.
  rad::SeriesIndex index;
  rad::readSeriesIndex(dir.filePath("all.rad").toStdString(), index);
  EXPECT_EQ(index.instrumentNumber, 1234);
  EXPECT_EQ(index.sensitivity, 125);
  EXPECT_EQ(index.seriesCount, 3);
  EXPECT_EQ(index.seriesRecCount(3), 49);

  button("connectButton")->click();
  EXPECT_EQ(w->panelText(0), "Соединение не установлено");
  QTest::qWait(100);
  const QByteArray log = readAll(dir.filePath("commands.log"));
  EXPECT_TRUE(log.startsWith("@\nN\nE\nD\nT\n")) << log.left(40).toStdString();
  EXPECT_TRUE(log.contains("P ss\nA ss\n"));
  EXPECT_TRUE(dialogs.informs.empty());
  EXPECT_TRUE(dialogs.errors.empty());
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
  QTest::qWait(100);
  EXPECT_FALSE(button("lastSeriesButton")->isEnabled());
  button("connectButton")->click();  // "Завершить сеанс"
  EXPECT_EQ(button("connectButton")->text(), "Начать сеанс связи");
  EXPECT_TRUE(w->panelText(2).startsWith("Передача данных прервана.")) << w->panelText(2).toStdString();
  const auto memory = orissim::defaultMemory();
  EXPECT_EQ(readAll(dir.filePath("cut.rad")), toByteArray(memory).left(1000));
  EXPECT_EQ(dialogs.informs, std::vector<std::string>{"Передача данных прервана. Файл «" +
                                                      dir.filePath("cut.rad").toStdString() +
                                                      "» неполный: в нём 1000 байт."});
  // The port is free again: a new session opens on it.
  startSession(1);
  EXPECT_TRUE(established());
  EXPECT_EQ(dialogs.informs.size(), 1u);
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
  EXPECT_EQ(dialogs.informs[0], "Прибор не отвечает: за 1 с не получено ни одного байта.");
  EXPECT_TRUE(button("lastSeriesButton")->isEnabled());
  EXPECT_EQ(button("connectButton")->text(), "Завершить сеанс");
  // The same session answers the next command.
  button("showActivityButton")->click();
  EXPECT_EQ(w->findChild<QLabel*>("lastActivity")->text(), "Последнее значение ОА:   123 Бк/м^3");
  EXPECT_EQ(dialogs.informs.size(), 1u);
}

TEST_F(RadcommEndToEnd, SilentInstrumentAndMissingDevice) {
  Simulator sim({"--no-answer"});
  ASSERT_FALSE(sim.tty.isEmpty());
  openWindow({sim.tty, dir.filePath("no-such-tty")});
  startSession(2);
  ASSERT_EQ(dialogs.informs.size(), 1u);
  EXPECT_NE(dialogs.informs[0].find("Невозможно установить связь"), std::string::npos);
  EXPECT_NE(dialogs.informs[0].find("no-such-tty"), std::string::npos);
  startSession(1);
  ASSERT_TRUE(QTest::qWaitFor([&] { return dialogs.informs.size() == 2; }, 5000));
  EXPECT_EQ(dialogs.informs[1], "На выбранном Вами порту отсутствует прибор ОРИС");
}

}  // namespace
