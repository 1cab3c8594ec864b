// Download figures: the receiver alone, and a whole-memory download from the
// simulator at the line's pace through QSerialPort.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <cstdlib>

#include "link/protocol/protocol.h"
#include "link/ui/link_window.h"
#include "programs/orissim/instrument.h"

namespace {

// Two benchmarks time a whole-memory download at different depths. The first feeds a prepared
// stream straight into the receiver, with the struct below taking its events, so no port or window
// is in the figure. The second starts the simulator as a process, points the window at its
// terminal, presses the buttons and clocks the transfer itself. Both check the size that arrived,
// so a broken download is flagged as an error.
struct Sink : rad::link::protocol::ProtocolEvents {
  std::vector<uint8_t> file;
  int progress = -1;
  void downloadProgress(int percent) override { progress = percent; }
  bool writeData(const uint8_t* d, std::size_t n) override {
    file.insert(file.end(), d, d + n);
    return true;
  }
  void dataWriteFailed() override {}
  void noDataToDownload() override {}
  void transferDone() override {}
};

// The whole-memory receiver fed in arrivals of 2048 bytes, progress included.
void benchReceiverWholeMemory(benchmark::State& state) {
  const auto memory = rad::programs::orissim::defaultMemory();
  // 0xF1 precedes the memory on the line but does not belong in the file, which must end one byte
  // shorter than the stream.
  std::vector<uint8_t> stream = {0xF1};
  stream.insert(stream.end(), memory.begin(), memory.end());
  const std::size_t arrival = std::size_t(state.range(0));
  Sink sink;
  sink.file.reserve(8195);
  for (auto _ : state) {
    rad::link::protocol::Protocol p;
    p.expect(rad::link::protocol::cmd::kAllData);
    sink.file.clear();
    // The last piece is cut to what is left: 8196 bytes in arrivals of 2048 make four full pieces
    // and one of 4.
    for (std::size_t i = 0; i < stream.size(); i += arrival)
      p.decode(stream.data() + i, std::min(arrival, stream.size() - i), {}, sink);
    benchmark::DoNotOptimize(sink.file.data());
  }
  if (sink.file.size() != memory.size() || sink.progress != 100) state.SkipWithError("wrong download");
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(stream.size()));
  // 9600 / 11 is about 873 bytes a second, so the rate tells how many times faster than the line
  // the receiver runs.
  state.counters["x_line_rate"] = benchmark::Counter(double(state.iterations()) * double(stream.size()) / (9600.0 / 11),
                                                     benchmark::Counter::kIsRate);
}
BENCHMARK(benchReceiverWholeMemory)->Arg(2048)->Arg(1);

class NoDialogs : public rad::link::session::Dialogs {
 public:
  std::string path;
  void inform(const std::string&) override {}
  void error(const std::string&) override {}
  bool askConfirmation(const std::string&) override { return true; }
  bool askYesNo(const std::string&) override { return true; }
  std::optional<std::string> askText(const std::string&, const std::string&, const std::string&, bool) override {
    return std::nullopt;
  }
  std::optional<std::string> askSaveFile(const std::string&) override { return path; }
};

// radcomm's window, the real serial port, the simulator at 9600 baud, 11 bits a byte.
void benchWholeMemoryAtLineSpeed(benchmark::State& state) {
  QTemporaryDir dir;
  QProcess sim;
  sim.start(ORISSIM, {"--line-speed"});
  sim.waitForStarted();
  // The first line printed names the terminal; the wait gives up after 5 seconds without output.
  while (!sim.canReadLine() && sim.waitForReadyRead(5000)) {
  }
  const QString tty = QString::fromLocal8Bit(sim.readLine()).trimmed();
  QFile ini(dir.filePath("radcomm.ini"));
  ini.open(QIODevice::WriteOnly);
  // The figure is the download's; and a bench leaves no archive in the home folder.
  ini.write(("AddToArchive=false\n[ports]\nCOM1=" + tty + "\n").toUtf8());
  ini.close();
  NoDialogs dialogs;
  dialogs.path = dir.filePath("all.rad").toStdString();
  rad::link::ui::LinkWindowOptions o;
  // Only a pointer is handed over, so dialogs must outlive the window, as its earlier declaration
  // ensures.
  o.dialogs = &dialogs;
  o.presenceIntervalMs = 100;
  o.settingsFile = ini.fileName();
  rad::link::ui::LinkWindow w(o);
  w.show();
  auto* lastSeriesButton = w.findChild<QPushButton*>("lastSeriesButton");
  w.findChild<QToolButton*>("com1Button")->setChecked(true);
  w.findChild<QPushButton*>("connectButton")->click();
  if (!QTest::qWaitFor([&] { return lastSeriesButton->isEnabled(); }, 10000)) {
    state.SkipWithError("no session with the simulator");
    return;
  }
  double seconds = 0;
  for (auto _ : state) {
    QElapsedTimer t;
    t.start();
    w.findChild<QPushButton*>("allDataButton")->click();
    // Relies on the click having disabled the button: qWaitFor tests its condition first and would
    // return at once on an enabled one.
    if (!QTest::qWaitFor([&] { return lastSeriesButton->isEnabled(); }, 30000))
      state.SkipWithError("download did not finish");
    seconds = double(t.nsecsElapsed()) / 1e9;
    state.SetIterationTime(seconds);
  }
  // That is 9.39 s; a download of 9.60 s would give a deviation of about 2.2 %.
  const double line = 8196.0 * 11 / 9600;
  state.counters["line_s"] = line;
  state.counters["deviation_pct"] = (seconds - line) / line * 100;
  if (QFile(dir.filePath("all.rad")).size() != 8195) state.SkipWithError("file is not 8195 bytes");
  w.close();
  sim.kill();
  sim.waitForFinished();
}
BENCHMARK(benchWholeMemoryAtLineSpeed)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

}  // namespace

int main(int argc, char** argv) {
  // QApplication picks its platform when constructed, so this comes first; a value set by the
  // caller stays.
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
