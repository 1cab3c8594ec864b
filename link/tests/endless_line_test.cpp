// A line that never stops sending, through the real serial port on a pseudo-terminal:
// radcomm's memory must stay bounded and an endless last-series stream must end.
#include <gtest/gtest.h>

#include <QEventLoop>

#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <chrono>
#include <fstream>

#include "link/tests/endless_instrument.h"
#include "link/tests/fakes.h"
#include "link/tests/scratch_data_home.h"
#include "link/tests/window_on_ports.h"
#include "link/ui/link_window.h"

namespace {

using rad::link::test::FakeDialogs;

// AddressSanitizer keeps freed memory in quarantine, so the resident size says
// nothing about our buffers there; the ordinary build checks it.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kResidentSizeMeaningful = false;
#else
constexpr bool kResidentSizeMeaningful = true;
#endif

long residentKb() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
  return -1;
}

// Some megabytes a second, thousands of times the line's speed, yet leaving the other
// programs on a shared machine their share.
rad::link::test::EndlessInstrument flooding(std::string flood, std::string start, char fill) {
  return {std::move(flood), std::move(start), fill, 4096, std::chrono::microseconds(500)};
}

struct EndlessLine : ::testing::Test {
  QTemporaryDir dir;
  rad::link::test::ScratchDataHome dataHome{dir.filePath("data")};
  FakeDialogs dialogs;
  std::unique_ptr<rad::link::ui::LinkWindow> w;

  void openComPort(const std::string& tty, bool connect = true,
                   int64_t replyTimeoutMs = rad::link::session::kDefaultReplyTimeoutMs) {
    rad::link::ui::LinkWindowOptions o;
    ASSERT_NO_FATAL_FAILURE(rad::link::test::windowOnPorts(dir, {QString::fromStdString(tty)}, &dialogs, o));
    o.replyTimeoutMs = replyTimeoutMs;
    w = std::make_unique<rad::link::ui::LinkWindow>(o);
    w->show();
    w->findChild<QToolButton*>("com1Button")->setChecked(true);
    if (connect) w->findChild<QPushButton*>("connectButton")->click();
  }
  QPushButton* button(const char* name) { return w->findChild<QPushButton*>(name); }
};

TEST_F(EndlessLine, ANumberReplyWithoutItsEndByteKeepsMemoryBounded) {
  auto line = flooding("N", "Serial N: ", 'x');
  ASSERT_FALSE(line.tty.empty());
  openComPort(line.tty, false);
  QTest::qWait(300);  // the window settles before the baseline
  const long before = residentKb();
  long grown = -1;
  bool waiting = false;
  // The fetch waits on the number reply; the measurement and the end of the session
  // are taken while it does. The loop runs without the pauses of a polled wait, so the
  // line is read as fast as the window reads it.
  QEventLoop loop;
  QTimer::singleShot(10000, &loop, &QEventLoop::quit);
  QTimer::singleShot(3000, [&] {
    grown = residentKb() - before;
    waiting = !button("lastSeriesButton")->isEnabled() && w->panelText(0) == "Получаю параметры...";
    if (waiting) button("connectButton")->click();  // ends the wait and the session
    loop.quit();
  });
  button("connectButton")->click();
  loop.exec();
  ASSERT_GE(grown, 0);
  std::cout << "[ figures  ] endless number reply: " << line.sent / 1024 << " kB received in 3 s, resident +" << grown
            << " kB\n";
  EXPECT_TRUE(waiting);
  EXPECT_GT(line.sent, 1024 * 1024);  // thousands of times what any reply needs
  if (kResidentSizeMeaningful) {
    EXPECT_LT(grown, 4 * 1024);
  }
  EXPECT_EQ(w->panelText(0), "Соединение не установлено");
}

TEST_F(EndlessLine, AnEndlessLastSeriesStreamEndsAtTheReadLimit) {
  auto line = flooding("P ss", "\xF0", '\0');
  ASSERT_FALSE(line.tty.empty());
  openComPort(line.tty);
  ASSERT_TRUE(QTest::qWaitFor([&] { return button("lastSeriesButton")->isEnabled(); }, 10000));
  const long before = residentKb();
  const QString file = dir.filePath("endless.rad");
  dialogs.saveFile = file.toStdString();
  button("lastSeriesButton")->click();
  ASSERT_TRUE(QTest::qWaitFor([&] { return button("lastSeriesButton")->isEnabled(); }, 10000));
  QTest::qWait(1000);  // the flood goes on; it is discarded
  const long grown = residentKb() - before;
  std::cout << "[ figures  ] endless last series: " << line.sent / 1024 << " kB sent, resident +" << grown << " kB\n";
  EXPECT_EQ(QFileInfo(file + ".partial").size(), 8196);
  EXPECT_FALSE(QFileInfo::exists(file));
  ASSERT_EQ(dialogs.informs.size(), 1u);
  EXPECT_NE(dialogs.informs[0].find("в нём 8196 байт"), std::string::npos) << dialogs.informs[0];
  // The cut stays in view; the archive keeps the bytes only as an incomplete file.
  EXPECT_TRUE(w->panelText(2).endsWith("неполный: в нём 8196 байт. Добавлено в архив как неполный файл."))
      << w->panelText(2).toStdString();
  if (kResidentSizeMeaningful) {
    EXPECT_LT(grown, 4 * 1024);
  }
}

// A reply trickled a byte every 0.1 s that never ends is never silent: the window's
// wait ends at its deadline with a message saying bytes came, and the session stays.
TEST_F(EndlessLine, ATrickledReplyEndsAtItsDeadline) {
  rad::link::test::EndlessInstrument line("E", "Sensitivity ", 'x', 1, std::chrono::milliseconds(100));
  ASSERT_FALSE(line.tty.empty());
  // The wait runs inside a timer tick; a wait that never ended would hold this test
  // there, so the session is ended from within it after 15 s.
  openComPort(line.tty, false, 500);
  bool gaveUp = false;
  QTimer::singleShot(15000, w.get(), [&] {
    if (!dialogs.informs.empty()) return;
    gaveUp = true;
    button("connectButton")->click();
  });
  button("connectButton")->click();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !dialogs.informs.empty() || gaveUp; }, 20000));
  ASSERT_FALSE(gaveUp) << "the wait did not end by itself";
  EXPECT_EQ(dialogs.informs[0], rad::link::texts::unfinishedReplyText(2500, false));
  EXPECT_NE(dialogs.informs[0].find("хотя байты приходили"), std::string::npos);
  EXPECT_GT(line.sent, 10);  // bytes kept coming all along
  EXPECT_TRUE(button("lastSeriesButton")->isEnabled());
  EXPECT_EQ(w->panelText(0), "Соединение установлено");
}

}  // namespace
