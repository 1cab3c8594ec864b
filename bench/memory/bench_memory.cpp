// Memory of the viewer: radplot's main window with its secondary windows, shown and
// painted offscreen, first empty, then with the largest possible file open (one series
// of 1637 records filling the file) and its graph painted, then an instrument's history
// of 100 000 measurements in its graph and table. Prints VmHWM (peak) and VmRSS of each
// state from /proc/self/status, and what the file and the history added.
#include <malloc.h>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>

#include "bench/synthetic_series.h"
#include "measurement/rad_writer.h"
#include "programs/radgen/sample_set.h"
#include "viewer/data/text/decode_text.h"
#include "viewer/graph/core/view_state.h"
#include "viewer/graph/ui/graph_widget.h"
#include "viewer/reports/ui/table_window.h"
#include "viewer/shell/main_window.h"
#include "viewer/shell/viewer_dialogs.h"

namespace {

// Every dialog is cancelled: the measurement asks nothing of a person.
class CancelAll : public rad::viewer::shell::ViewerDialogs {
 public:
  int errors = 0;
  QString openFile(QWidget*, const QString&, const QString&) override { return {}; }
  QString saveFile(QWidget*, const QString&, const QString&, const QString&) override { return {}; }
  void error(QWidget*, const QString& text) override {
    ++errors;
    std::fprintf(stderr, "error box: %s\n", text.toUtf8().constData());
  }
  void exception(QWidget*, const QString& text) override { error(nullptr, text); }
  bool confirm(QWidget*, const QString&) override { return false; }
  bool exec(QDialog&) override { return false; }
  std::optional<QColor> pickColor(QWidget*, const QColor&) override { return std::nullopt; }
  bool printerSetup(QWidget*, QPrinter&) override { return false; }
};

struct Rss {
  long hwmKb = -1, rssKb = -1;
  long anonKb = -1, fileKb = -1;  // RssAnon (heap, stacks) and RssFile (code and data of the libraries)
  long heapKb = -1;               // bytes malloc has handed out and not taken back
  long heldKb = -1;               // bytes malloc holds from the system (in use or free)
};

Rss readRss() {
  Rss r;
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("VmHWM:", 0) == 0) r.hwmKb = std::atol(line.c_str() + 6);
    if (line.rfind("VmRSS:", 0) == 0) r.rssKb = std::atol(line.c_str() + 6);
    if (line.rfind("RssAnon:", 0) == 0) r.anonKb = std::atol(line.c_str() + 8);
    if (line.rfind("RssFile:", 0) == 0) r.fileKb = std::atol(line.c_str() + 8);
  }
  const struct mallinfo2 m = mallinfo2();
  r.heapKb = long(m.uordblks / 1024);
  r.heldKb = long((m.arena + m.hblkhd) / 1024);
  return r;
}

// One series whose records fill the file: 4 + 3 + 1637 x 5 + 2 = 8194 bytes.
std::vector<uint8_t> largestFile(int measurements = 1636) {
  rad::programs::radgen::Rng rng(11);
  const auto stamps = rad::programs::radgen::simulateSeries({2005, 3, 1, 0, 0, 0}, measurements, 300,
                                                            rad::programs::radgen::kSampleSensitivity, rng);
  rad::measurement::RadWriter w(rad::programs::radgen::kSampleInstrument, rad::programs::radgen::kSampleSensitivity);
  rad::programs::radgen::writeSeries(w, 1, stamps);
  return w.bytes();
}

// Lets the windows show and paint; every paint of the graph area happens here.
void settle(QWidget& w) {
  (void)QTest::qWaitForWindowExposed(&w, 5000);
  for (int i = 0; i < 20; ++i) {
    QApplication::processEvents();
    QTest::qWait(10);
  }
  w.repaint();
  QApplication::processEvents();
}

}  // namespace

int main(int argc, char** argv) {
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication app(argc, argv);
  rad::viewer::shell::installViewerFonts();
  QTemporaryDir dir;
  const QString path = dir.filePath("largest.rad"), smallPath = dir.filePath("small.rad");
  const auto bytes = largestFile();
  const auto smallBytes = largestFile(1);
  for (const auto& [name, data] : {std::pair{path, &bytes}, {smallPath, &smallBytes}}) {
    QFile f(name);
    if (!f.open(QIODevice::WriteOnly)) return 1;
    f.write(reinterpret_cast<const char*>(data->data()), qint64(data->size()));
  }

  CancelAll dialogs;
  rad::viewer::shell::MainWindow window(dialogs);
  window.show();
  window.createSecondaryWindows();
  settle(window);
  const Rss empty = readRss();

  // A one-measurement file first: what any file costs (code run for the first time,
  // glyphs), apart from what the largest one's data adds.
  window.openFromBytes(QFile::encodeName(smallPath).toStdString());
  settle(window);
  const Rss small = readRss();

  window.openFromBytes(QFile::encodeName(path).toStdString());
  settle(window);
  const Rss open = readRss();
  const int measurements = window.series().measCount;
  // The same file opened again: what stays once every code path has run once.
  const int reopen = std::getenv("RAD_MEMORY_REOPEN") ? std::atoi(std::getenv("RAD_MEMORY_REOPEN")) : 5;
  for (int i = 0; i < reopen; ++i) {
    window.openFromBytes(QFile::encodeName(path).toStdString());
    settle(window);
  }
  const Rss again = readRss();

  std::printf("radplot memory, offscreen (file of %zu bytes, one series of %d measurements)\n", bytes.size(),
              measurements);
  std::printf("  %-34s VmHWM %7ld kB   VmRSS %7ld kB\n", "empty window shown:", empty.hwmKb, empty.rssKb);
  std::printf("  %-34s VmHWM %7ld kB   VmRSS %7ld kB\n", "one-measurement file open:", small.hwmKb, small.rssKb);
  std::printf("  %-34s VmHWM %7ld kB   VmRSS %7ld kB\n", "largest file open, graph painted:", open.hwmKb, open.rssKb);
  std::printf("  %-34s VmHWM %+7ld kB   VmRSS %+7ld kB\n", "added by the file:", open.hwmKb - empty.hwmKb,
              open.rssKb - empty.rssKb);
  std::printf(
      "    of which: RssAnon %+ld kB (malloc: %+ld kB in use, %+ld kB held), RssFile %+ld kB (library pages run for "
      "the first time)\n",
      open.anonKb - empty.anonKb, open.heapKb - empty.heapKb, open.heldKb - empty.heldKb, open.fileKb - empty.fileKb);
  std::printf(
      "    of which the largest file's data, beyond the one-measurement file: "
      "VmRSS %+ld kB (malloc %+ld kB in use)\n",
      open.rssKb - small.rssKb, open.heapKb - small.heapKb);
  std::printf("  after opening it %d times more:%*s VmHWM %7ld kB   VmRSS %7ld kB\n", reopen, reopen < 10 ? 4 : 3, "",
              again.hwmKb, again.rssKb);

  // An instrument's history of 100 000 measurements shown in the same window's graph and
  // table (as the archive view shows one), the graph painted and the table scrolled through.
  {
    const auto history = std::make_unique<rad::measurement::DecodedSeries>(rad::bench::syntheticHistory(100000));
    rad::viewer::graph::ViewState view;
    rad::viewer::graph::GraphWidget* box = window.graphWidget();
    rad::viewer::graph::startSeriesView(view, *history, box->width(), box->height());
    rad::viewer::graph::chooseAxisSteps(view, *history);
    rad::viewer::data::MeasurementTable table;
    table.fill(*history);
    box->setSeries(history.get(), &view);
    window.tableWindow()->setTable(&table);
    window.tableWindow()->show();
    window.tableWindow()->setCurrentRow(static_cast<int>(history->measCount));
    settle(window);
    const Rss big = readRss();
    std::printf("  %-34s VmHWM %7ld kB   VmRSS %7ld kB\n", "history of 100 000 shown:", big.hwmKb, big.rssKb);
    std::printf(
        "    over the empty window: VmRSS %+ld kB (goal < +20 MB); over the files before it: %+ld kB "
        "(malloc %+ld kB in use)\n",
        big.rssKb - empty.rssKb, big.rssKb - again.rssKb, big.heapKb - again.heapKb);
    box->setSeries(nullptr, nullptr);
    window.tableWindow()->setTable(nullptr);
  }
  if (measurements != 1636 || dialogs.errors) {
    std::fprintf(stderr, "the largest series was not shown\n");
    return 1;
  }
  return 0;
}
