// radcomm under a long run against the simulated instrument on a pseudo-terminal:
// many downloads through split replies and line noise, sessions ended inside every
// kind of wait, and an instrument that vanishes. Every loop is bounded in count and time.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <functional>

#include "files/printable_name.h"
#include "files/texts/file_texts.h"
#include "link/tests/fakes.h"
#include "link/tests/scratch_data_home.h"
#include "link/tests/simulator_process.h"
#include "link/tests/window_on_ports.h"
#include "link/ui/link_window.h"
#include "programs/orissim/instrument.h"

namespace {

using rad::link::test::FakeDialogs;
using rad::link::ui::LinkWindow;

constexpr const char* kCommandButtons[] = {
    "lastSeriesButton",    "allDataButton",        "syncTimeButton",    "syncDateButton",  "showActivityButton",
    "stopMeasuringButton", "startMeasuringButton", "clearMemoryButton", "setNumberButton", "setSensitivityButton"};

using rad::link::test::readAll;
using rad::link::test::Simulator;
using rad::link::test::toByteArray;

// A memory whose header holds the markers of both streams as plain values: number
// 0xF1F8 (61944), sensitivity 0x0092 (146). A receiver that ends or starts on them
// too early cuts or shifts the file.
std::vector<uint8_t> markerHeavyMemory() {
  auto m = rad::programs::orissim::defaultMemory();
  m[0] = 0xF8;
  m[1] = 0xF1;
  m[2] = 0x92;
  m[3] = 0x00;
  return m;
}

struct RadcommSoak : ::testing::Test {
  QTemporaryDir dir;
  rad::link::test::ScratchDataHome dataHome{dir.filePath("data")};
  FakeDialogs dialogs;
  std::unique_ptr<LinkWindow> w;
  QTimer watcher;   // acts from inside the window's nested waits
  QTimer deadline;  // a wait that never ends fails the test instead of hanging it

  void openComPort(const QString& device, int presenceMs = 100, int deadlineMs = 30000) {
    rad::link::ui::LinkWindowOptions o;
    ASSERT_NO_FATAL_FAILURE(rad::link::test::windowOnPorts(dir, {device}, &dialogs, o));
    o.presenceIntervalMs = presenceMs;
    dialogs.confirm = true;  // «Очистить ОЗУ» asks first
    w = std::make_unique<LinkWindow>(o);
    w->show();
    deadline.disconnect();
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, [this] {
      ADD_FAILURE() << "still running after the deadline: the window is closed to end its waits";
      if (w) w->close();
    });
    deadline.start(deadlineMs);
  }
  void TearDown() override {
    deadline.stop();
    watcher.stop();
    if (w) w->close();
    w.reset();
  }
  QPushButton* button(const char* name) { return w->findChild<QPushButton*>(name); }
  QString text(const char* name) {
    if (auto* e = w->findChild<QLineEdit*>(name)) return e->text();
    return w->findChild<QLabel*>(name)->text();
  }
  const rad::link::protocol::Protocol& proto() { return w->controller().protocol(); }
  void startSession() {
    w->findChild<QToolButton*>("com1Button")->setChecked(true);
    button("connectButton")->click();
  }
  bool established() {
    return QTest::qWaitFor([&] { return button("lastSeriesButton")->isEnabled(); }, 10000);
  }
  // The idle window: caption back, port buttons usable, command buttons not.
  ::testing::AssertionResult idle() {
    if (button("connectButton")->text() != "Начать сеанс связи")
      return ::testing::AssertionFailure() << "caption " << button("connectButton")->text().toStdString();
    if (w->panelText(0) != "Соединение не установлено")
      return ::testing::AssertionFailure() << "panel 0 " << w->panelText(0).toStdString();
    for (int i = 1; i <= 4; ++i)
      if (!w->findChild<QToolButton*>(QString("com%1Button").arg(i))->isEnabled())
        return ::testing::AssertionFailure() << "COM" << i << " disabled";
    for (const char* b : kCommandButtons)
      if (button(b)->isEnabled()) return ::testing::AssertionFailure() << b << " enabled";
    if (w->controller().sessionOpen() || w->controller().download().isOpen())
      return ::testing::AssertionFailure() << "session or file still open";
    return ::testing::AssertionSuccess();
  }
  // Runs `act` once `when` holds, polled every 10 ms from the event loop, so also
  // while a handler of the window waits for a reply.
  void actWhen(std::function<bool()> when, std::function<void()> act) {
    watcher.disconnect();
    watcher.setInterval(10);
    QObject::connect(&watcher, &QTimer::timeout, [this, when = std::move(when), act = std::move(act)] {
      if (!when()) return;
      watcher.stop();
      act();
    });
    watcher.start();
  }
  bool actDone(int ms = 10000) {
    return QTest::qWaitFor([&] { return !watcher.isActive(); }, ms);
  }
  // A download; true once the status bar says where it went.
  bool download(const char* which, const QString& path) {
    dialogs.saveFile = path.toStdString();
    button(which)->click();
    const QString saved = "Сохранено в «" + QFileInfo(path).fileName() + "»";
    return QTest::qWaitFor([&] { return w->panelText(2).startsWith(saved); }, 20000);
  }
  // A command runs on from its click; the texts it leaves are read once it is over.
  void operationOver() {
    (void)QTest::qWaitFor([&] { return !w->controller().busy(); }, 5000);
  }
  bool activityShown() {
    return QTest::qWaitFor([&] { return text("lastActivity") == "Последнее значение ОА:   123 Бк/м^3"; }, 5000);
  }
  ::testing::AssertionResult idleSoon() {
    (void)QTest::qWaitFor([&] { return bool(idle()); }, 5000);
    return idle();
  }
};

TEST_F(RadcommSoak, FiftyDownloadsThroughSplitRepliesAndLineNoise) {
  const auto memory = markerHeavyMemory();
  const QString image = dir.filePath("memory.rad");
  {
    QFile f(image);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(toByteArray(memory));
  }
  const rad::programs::orissim::Instrument reference(memory);
  const QByteArray wantAll = toByteArray(memory), wantLast = toByteArray(reference.lastSeries());
  ASSERT_EQ(wantLast.size(), 4 + 3 + 49 * 5 + 2);

  // Pieces of 13 bytes, up to 6 bytes of noise before every reply.
  Simulator sim(
      {"--image", image, "--split", "13", "--split-gap", "1", "--junk", "6", "--log", dir.filePath("commands.log")});
  ASSERT_FALSE(sim.tty.isEmpty());
  openComPort(sim.tty, 100, 170'000);
  startSession();
  ASSERT_TRUE(established()) << w->panelText(0).toStdString();
  EXPECT_EQ(text("instrumentNumber"), "Номер прибора: 61944");
  EXPECT_EQ(text("sensitivity"), "Чувствительность: 1.46 *10e-5 м^3/(c*Бк)");

  QElapsedTimer clock;
  clock.start();
  int whole = 0;
  for (int i = 0; i < 50 && clock.elapsed() < 120'000; ++i) {
    const bool all = i % 3 == 2;
    whole += all;
    const QString path = dir.filePath(QString("d%1.rad").arg(i));
    ASSERT_TRUE(download(all ? "allDataButton" : "lastSeriesButton", path))
        << "download " << i << " " << w->panelText(1).toStdString();
    ASSERT_EQ(readAll(path), all ? wantAll : wantLast) << "download " << i;
    if (i % 10 == 9) {
      // A text reply between downloads, read by position through the noise.
      button("showActivityButton")->click();
      operationOver();
      ASSERT_TRUE(activityShown()) << text("lastActivity").toStdString();
      ASSERT_TRUE(QTest::qWaitFor([&] { return text("meanActivity") == "Среднее значение ОА:    98 Бк/м^3"; }, 5000));
    }
  }
  const double seconds = double(clock.elapsed()) / 1000;
  RecordProperty("soak_download_seconds", QString::number(seconds, 'f', 1).toStdString());
  std::printf("50 downloads (%d whole-memory) in %.1f s\n", whole, seconds);

  // The clock learnt from a noisy time reply is the computer's (no offset).
  ASSERT_TRUE(QTest::qWaitFor([&] { return !text("instrumentHour").isEmpty(); }, 3000));
  QTest::qWait(250);
  const int comp =
      text("computerHour").toInt() * 3600 + text("computerMinute").toInt() * 60 + text("computerSecond").toInt();
  const int ser =
      text("instrumentHour").toInt() * 3600 + text("instrumentMinute").toInt() * 60 + text("instrumentSecond").toInt();
  EXPECT_LE(std::abs(((ser - comp) % 86400 + 86400 + 43200) % 86400 - 43200), 2);
  EXPECT_TRUE(dialogs.informs.empty()) << dialogs.informs.front();
  EXPECT_TRUE(dialogs.errors.empty()) << dialogs.errors.front();
  button("connectButton")->click();
  EXPECT_TRUE(idleSoon());
  const auto downloads = [&] {
    const QByteArray log = readAll(dir.filePath("commands.log"));
    return log.count("P ss\n") + log.count("A ss\n");
  };
  EXPECT_TRUE(QTest::qWaitFor([&] { return downloads() == 50; }, 5000)) << downloads();
}

// A session ended inside each kind of wait: the window is idle at once, and the same
// port gives a new working session.
struct EndedWait {
  const char* name;
  QStringList simArgs;   // the wait never ends: its reply is dropped
  const char* button;    // the operation that waits; nullptr: the session start
  const char* sentLine;  // the command the wait is for, as the simulator logs it
  uint8_t pending;       // pendingCommand while waiting
};

TEST_F(RadcommSoak, SessionEndedInsideEveryKindOfWait) {
  const EndedWait cases[] = {
      {"presence countdown", {"--drop", "@"}, nullptr, "@", 0},
      {"number fetch", {"--drop", "N"}, nullptr, "N", 3},
      {"sensitivity fetch", {"--drop", "E"}, nullptr, "E", 4},
      {"date fetch", {"--drop", "D"}, nullptr, "D", 5},
      {"activity values", {"--drop", "L"}, "showActivityButton", "L", 9},
      {"stop measuring", {"--drop", "R"}, "stopMeasuringButton", "R", 11},
      {"clear memory, first step", {"--drop", "Z"}, "clearMemoryButton", "Z", 13},
      {"clear memory, confirmation", {"--drop", ""}, "clearMemoryButton", "", 13},
  };
  for (const EndedWait& c : cases) {
    SCOPED_TRACE(c.name);
    const QString log = dir.filePath(QString("%1.log").arg(c.name));
    Simulator sim(QStringList(c.simArgs) << "--log" << log);
    ASSERT_FALSE(sim.tty.isEmpty());
    openComPort(sim.tty, 150);
    dialogs.informs.clear();
    dialogs.errors.clear();
    bool waiting = false;
    auto logged = [&] {
      const QList<QByteArray> lines = readAll(log).split('\n');
      return lines.size() > 1 && lines[lines.size() - 2] == c.sentLine;
    };
    actWhen(
        [&] {
          return logged() && proto().awaitingReply() && proto().pendingCommand() == c.pending &&
                 (c.pending != 0 || w->panelText(1) == "* * * *");
        },
        [&] {
          waiting = w->controller().sessionOpen() && !button("lastSeriesButton")->isEnabled();
          button("connectButton")->click();
        });
    if (c.button) {
      startSession();
      ASSERT_TRUE(established());
      button(c.button)->click();
    } else {
      startSession();
    }
    ASSERT_TRUE(actDone());
    EXPECT_TRUE(waiting);
    EXPECT_TRUE(idleSoon());
    EXPECT_EQ(w->panelText(1), "");
    // Nothing is left to act late on the idle window: no countdown or clock tick runs.
    EXPECT_FALSE(w->findChild<QTimer*>("presenceTimer")->isActive());
    EXPECT_FALSE(w->findChild<QTimer*>("clockTimer")->isActive());
    EXPECT_TRUE(dialogs.informs.empty()) << dialogs.informs.front();
    EXPECT_TRUE(dialogs.errors.empty()) << dialogs.errors.front();
    // Responsive: the same port opens again, and the instrument answers an operation.
    startSession();
    ASSERT_TRUE(established()) << w->panelText(0).toStdString();
    button("showActivityButton")->click();
    EXPECT_TRUE(activityShown()) << text("lastActivity").toStdString();
    EXPECT_TRUE(QTest::qWaitFor([&] { return button("lastSeriesButton")->isEnabled(); }, 5000));
    button("connectButton")->click();
    EXPECT_TRUE(idleSoon());
    w.reset();
  }
}

TEST_F(RadcommSoak, SessionEndedInsideBothDownloadsKeepsExactlyTheBytesReceived) {
  const auto memory = rad::programs::orissim::defaultMemory();
  const QByteArray wantAll = toByteArray(memory),
                   wantLast = toByteArray(rad::programs::orissim::Instrument(memory).lastSeries());
  struct Case {
    const char* name;
    const char* button;
    QByteArray command;  // as the simulator logs it
    QStringList simArgs;
    QByteArray want;
    qint64 endAfter;  // bytes in the file when the session is ended
  };
  const Case cases[] = {
      {"last series", "lastSeriesButton", "P ss", {"--split", "3", "--split-gap", "15"}, wantLast, 60},
      {"whole memory", "allDataButton", "A ss", {"--split", "40", "--split-gap", "5"}, wantAll, 2000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QString sentLog = dir.filePath(QString(c.button) + "-sent.log");
    Simulator sim(QStringList(c.simArgs) << "--sent-log" << sentLog);
    ASSERT_FALSE(sim.tty.isEmpty());
    openComPort(sim.tty);
    startSession();
    ASSERT_TRUE(established());
    const QString path = dir.filePath(QString(c.button) + ".rad"), partial = path + ".partial";
    dialogs.saveFile = path.toStdString();
    button(c.button)->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFileInfo(partial).size() >= c.endAfter; }, 10000));
    // Taken and ended with no event in between: what was written is all there is.
    const qint64 written = QFileInfo(partial).size();
    const uint16_t counted = proto().transferCount();
    button("connectButton")->click();
    EXPECT_TRUE(idleSoon());
    EXPECT_TRUE(
        w->panelText(2).endsWith(QString::fromStdString("неполный: в нём " + rad::files::byteCount(written) + ".")))
        << w->panelText(2).toStdString();
    const QByteArray file = readAll(partial);
    EXPECT_EQ(file.size(), written);
    EXPECT_FALSE(QFile::exists(path));
    ASSERT_EQ(dialogs.informs.size(), 1u);
    EXPECT_NE(dialogs.informs[0].find("неполный: в нём " + std::to_string(written) + " байт"), std::string::npos)
        << dialogs.informs[0];
    dialogs.informs.clear();
    if (c.want == wantAll) {
      EXPECT_EQ(file.size(), counted);
    }
    EXPECT_LT(file.size(), c.want.size());
    EXPECT_EQ(file, c.want.left(file.size()));
    // The rest of the stream still goes out on the line; once it has, the file is as
    // the session left it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return readAll(sentLog).contains(c.command + "\n"); }, 20000));
    EXPECT_EQ(readAll(partial), file);
    // A new session downloads the whole stream again, once asked to replace the partial file.
    startSession();
    ASSERT_TRUE(established());
    dialogs.yes = true;
    ASSERT_TRUE(download(c.button, path));
    EXPECT_EQ(dialogs.yesNoAsked, std::vector<std::string>{rad::link::texts::replaceLeftoverText(
                                      {partial.toStdString(), static_cast<uint64_t>(written)})});
    dialogs.yesNoAsked.clear();
    EXPECT_EQ(readAll(path), c.want);
    EXPECT_FALSE(QFile::exists(partial));
    EXPECT_TRUE(dialogs.informs.empty()) << dialogs.informs.front();
    EXPECT_TRUE(dialogs.errors.empty()) << dialogs.errors.front();
    button("connectButton")->click();
    w.reset();
  }
}

// The instrument vanishes (its process killed: the terminal hangs up) while idle,
// inside an operation's wait and in the middle of a download.
TEST_F(RadcommSoak, VanishedInstrumentGivesAMessageAndAnIdleWindow) {
  const auto memory = rad::programs::orissim::defaultMemory();
  enum class When { Idle, OperationWait, Download };
  const struct {
    const char* name;
    When when;
  } cases[] = {{"idle session", When::Idle}, {"operation wait", When::OperationWait}, {"download", When::Download}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The port is a device node of the test's own, as udev makes one for an adapter: once
    // the instrument is gone the node goes too. A freed /dev/pts/N may meanwhile belong
    // to another test's instrument.
    const QString node = dir.filePath("ttyUSB0");
    auto sim =
        std::make_unique<Simulator>(QStringList{"--drop", "L", "--split", "40", "--split-gap", "5", "--link", node});
    ASSERT_FALSE(sim->tty.isEmpty());
    openComPort(node);
    dialogs.errors.clear();
    dialogs.informs.clear();
    startSession();
    ASSERT_TRUE(established());
    const QString path = dir.filePath("vanished.rad");
    auto kill = [&] {
      sim->process.kill();
      sim->process.waitForFinished(5000);
      QFile::remove(node);
    };
    if (c.when == When::Idle) {
      kill();
    } else if (c.when == When::OperationWait) {
      actWhen(
          [&] {
            return proto().awaitingReply() && proto().pendingCommand() == rad::link::protocol::cmd::kLastActivity;
          },
          kill);
      button("showActivityButton")->click();
      ASSERT_TRUE(actDone());
    } else {
      dialogs.saveFile = path.toStdString();
      button("allDataButton")->click();
      ASSERT_TRUE(QTest::qWaitFor([&] { return QFileInfo(path + ".partial").size() >= 1000; }, 10000));
      kill();
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return !dialogs.errors.empty(); }, 5000)) << "no message";
    EXPECT_EQ(dialogs.errors.size(), 1u);
    const std::string lost = "Связь с устройством " + node.toStdString() + " прервана: устройство отключено.";
    EXPECT_TRUE(idleSoon());
    if (c.when != When::Download) {
      EXPECT_EQ(dialogs.errors[0], lost);
    } else {
      const QByteArray file = readAll(path + ".partial");
      EXPECT_EQ(dialogs.errors[0], lost + "\nПередача данных прервана. Файл «" + path.toStdString() +
                                       ".partial» неполный: в нём " + rad::files::byteCount(uint64_t(file.size())) +
                                       ".");
      EXPECT_FALSE(QFile::exists(path));
      EXPECT_GE(file.size(), 1000);
      EXPECT_LT(file.size(), 8195);
      EXPECT_EQ(file, toByteArray(memory).left(file.size()));
    }
    // Still responsive: the vanished device cannot be opened again, and says so.
    startSession();
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialogs.informs.size() == 1; }, 5000));
    EXPECT_TRUE(idle());
    EXPECT_NE(dialogs.informs[0].find("Невозможно установить связь"), std::string::npos);
    w.reset();
  }
}

}  // namespace
