// A line that never stops sending, through the real serial port on a pseudo-terminal:
// radcomm's memory must stay bounded and an endless last-series stream must end.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <atomic>
#include <chrono>
#include <fstream>
#include <thread>

#include "fakes.h"
#include "instrument.h"
#include "link_window.h"
#include "window_on_ports.h"

namespace {

using rad::link::testing::FakeDialogs;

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

// The instrument's side of the line: the simulator answers every command, except
// that the command `flood` is answered by `start` and then endless `fill` bytes.
struct FloodingInstrument {
  int master = -1, slave = -1;
  std::string tty;
  std::atomic<bool> stop{false};
  std::atomic<long long> sent{0};
  std::thread thread;

  FloodingInstrument(std::string flood, std::string start, char fill) {
    char name[256] = {};
    if (::openpty(&master, &slave, name, nullptr, nullptr) != 0) return;
    tty = name;
    thread = std::thread([this, flood, start, fill] {
      orissim::Instrument instrument;
      std::string line, out;
      bool flooding = false;
      const std::string chunk(4096, fill);
      while (!stop) {
        pollfd p{master, short(POLLIN | (flooding || !out.empty() ? POLLOUT : 0)), 0};
        if (::poll(&p, 1, 10) <= 0) continue;
        if (p.revents & POLLIN) {
          char buf[256];
          const ssize_t n = ::read(master, buf, sizeof buf);
          for (ssize_t i = 0; i < n; ++i) {
            if (buf[i] != '\r') {
              line += buf[i];
              continue;
            }
            if (line == flood) {
              out += start;
              flooding = true;
            } else {
              for (const auto& r : instrument.command(line, std::time(nullptr))) out += r.bytes;
            }
            line.clear();
          }
        }
        if (p.revents & POLLOUT) {
          if (out.empty() && flooding) out = chunk;
          const ssize_t w = ::write(master, out.data(), out.size());
          if (w > 0) {
            out.erase(0, std::size_t(w));
            if (flooding) sent += w;
          }
          // Some megabytes a second, thousands of times the line's speed, yet leaving
          // the other programs on a shared machine their share.
          if (flooding) std::this_thread::sleep_for(std::chrono::microseconds(500));
        }
      }
    });
  }
  ~FloodingInstrument() {
    stop = true;
    if (thread.joinable()) thread.join();
    ::close(master);
    ::close(slave);
  }
};

struct EndlessLine : ::testing::Test {
  QTemporaryDir dir;
  FakeDialogs dialogs;
  std::unique_ptr<radcomm::LinkWindow> w;

  void openComPort(const std::string& tty, bool connect = true) {
    radcomm::LinkWindowOptions o;
    ASSERT_NO_FATAL_FAILURE(
        rad::link::testing::windowOnPorts(dir, {QString::fromStdString(tty)}, &dialogs, o));
    w = std::make_unique<radcomm::LinkWindow>(o);
    w->show();
    w->findChild<QToolButton*>("com1Button")->setChecked(true);
    if (connect) w->findChild<QPushButton*>("connectButton")->click();
  }
  QPushButton* button(const char* name) { return w->findChild<QPushButton*>(name); }
};

TEST_F(EndlessLine, ANumberReplyWithoutItsEndByteKeepsMemoryBounded) {
  FloodingInstrument line("N", "Serial N: ", 'x');
  ASSERT_FALSE(line.tty.empty());
  openComPort(line.tty, false);
  QTest::qWait(300);  // the window settles before the baseline
  const long before = residentKb();
  long grown = -1;
  bool waiting = false;
  // The fetch waits on the number reply inside a timer tick, so the measurement and
  // the end of the session are taken from within that wait.
  QTimer::singleShot(3000, [&] {
    grown = residentKb() - before;
    waiting = !button("lastSeriesButton")->isEnabled() && w->panelText(0) == "Получаю параметры...";
    if (waiting) button("connectButton")->click();  // ends the wait and the session
  });
  button("connectButton")->click();
  ASSERT_TRUE(QTest::qWaitFor([&] { return grown >= 0; }, 10000));
  std::cout << "[ figures  ] endless number reply: " << line.sent / 1024 << " kB received in 3 s, resident +"
            << grown << " kB\n";
  EXPECT_TRUE(waiting);
  EXPECT_GT(line.sent, 1024 * 1024);  // thousands of times what any reply needs
  if (kResidentSizeMeaningful) {
    EXPECT_LT(grown, 4 * 1024);
  }
  EXPECT_EQ(w->panelText(0), "Соединение не установлено");
}

TEST_F(EndlessLine, AnEndlessLastSeriesStreamEndsAtTheReadLimit) {
  FloodingInstrument line("P ss", "\xF0", '\0');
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
  EXPECT_EQ(QFileInfo(file).size(), 8196);
  ASSERT_EQ(dialogs.informs.size(), 1u);
  EXPECT_NE(dialogs.informs[0].find("в нём 8196 байт"), std::string::npos) << dialogs.informs[0];
  EXPECT_TRUE(w->panelText(2).endsWith("неполный: в нём 8196 байт.")) << w->panelText(2).toStdString();
  if (kResidentSizeMeaningful) {
    EXPECT_LT(grown, 4 * 1024);
  }
}

}  // namespace
