// One instrument-year (8760 hourly measurements) opened from an SQLite archive in the
// viewer's window, from the request to the graph painted: the archive opened for
// reading, the period read, the series made, the view laid out and the graph drawn.
#include <time.h>
#include <unistd.h>

#include <QApplication>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <vector>

#include "archive/core/archive.h"
#include "measurement/calendar.h"
#include "measurement/rad_writer.h"
#include "viewer/graph/ui/graph_widget.h"
#include "viewer/shell/main_window.h"
#include "viewer/shell/viewer_dialogs.h"

namespace {

using Clock = std::chrono::steady_clock;
// Written into the generated files and asked for again in the request; the two must agree for the
// period to be found.
constexpr uint16_t kInstrument = 999;
// Printed beside the result and not enforced: a slower run still exits with 0.
constexpr double kGoalMs = 50;

// A year of hourly measurements in downloads of 60 days, as a station's daily timer leaves it.
void addInstrumentYear(rad::archive::Archive& archive) {
  // Makes seven files, year-1.rad to year-7.rad: six of 1440 hours and one of 120. Each has one
  // stamp more than measurements, and its last stamp opens the next file.
  const int64_t start = rad::measurement::toSeconds({2010, 1, 1, 0, 0, 0});
  for (int from = 0; from < 8760; from += 1440) {
    const int n = std::min(1440, 8760 - from);
    rad::measurement::RadWriter w(kInstrument, 250);
    w.beginBlock(static_cast<uint16_t>(from / 1440 + 1), 2010);
    for (int h = 0; h <= n; ++h) w.record(rad::measurement::fromSeconds(start + 3600 * int64_t{from + h}));
    w.endBlock();
    archive.addFile(std::string(w.bytes().begin(), w.bytes().end()), "year-" + std::to_string(from / 1440 + 1) + ".rad",
                    {}, 0);
  }
}

// Every box answered with nothing: a benchmark has no one to read them.
class SilentDialogs : public rad::viewer::shell::QtViewerDialogs {
 public:
  // A modal box would wait for a click and hang the run, so the text goes to stderr instead.
  void error(QWidget*, const QString& text) override { std::fprintf(stderr, "%s\n", text.toUtf8().constData()); }
};

// Counts the calling thread only, so work done on other threads shows in the wall time but not
// here.
double threadCpu() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

}  // namespace

int main(int argc, char** argv) {
  // Has to happen before QApplication is constructed, which picks its platform then. A value
  // already set is respected.
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication app(argc, argv);
  rad::viewer::shell::installViewerFonts();
  const auto dir = std::filesystem::temp_directory_path() / ("bench_archive_view_" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  const std::string db = (dir / "archive.sqlite").string();
  // The temporary archive is destroyed at the end of this statement, so the database is closed
  // before the window opens it.
  addInstrumentYear(*std::make_unique<rad::archive::Archive>(rad::archive::openSqlite(db, true)));

  SilentDialogs dialogs;
  rad::viewer::shell::MainWindow window(dialogs);
  window.resize(1280, 900);
  window.show();
  // Windows are created and pending events handled ahead of the loop, to keep that one-time work
  // out of the first sample.
  window.createSecondaryWindows();
  QApplication::processEvents();
  const rad::viewer::archive::HistoryRequest request{db, kInstrument, {rad::viewer::archive::Period::All, {}, {}}};

  std::vector<double> wall, cpu;
  std::size_t shown = 0, loaded = 0;
  for (int i = 0; i < 21; ++i) {
    // Taken before the request and compared after it, which proves that a new graph was drawn in
    // this round and an old one was not just shown again.
    const int painted = window.graphWidget()->renderCount();
    const double c0 = threadCpu();
    const auto t0 = Clock::now();
    if (!window.openHistory(request)) return 1;
    // repaint draws before it returns, while update would only queue the painting and leave it
    // outside the timed part.
    window.graphWidget()->repaint();
    wall.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
    cpu.push_back(1000 * (threadCpu() - c0));
    if (window.graphWidget()->renderCount() == painted) {
      std::fprintf(stderr, "the graph was never painted\n");
      return 1;
    }
    shown = window.series().measCount;
    loaded = static_cast<std::size_t>(window.table().rowCount() - 1);
  }
  // Sorted separately, so the two medians at index 10 of 21 need not belong to the same run.
  std::sort(wall.begin(), wall.end());
  std::sort(cpu.begin(), cpu.end());
  std::printf(
      "SQLite: one instrument-year opened in the viewer to the first painted graph (%zu measurements, table of %zu,"
      " graph %d x %d)\n",
      shown, loaded, window.graphWidget()->width(), window.graphWidget()->height());
  std::printf("  median of 21                %7.2f ms wall, fastest %.2f ms, %.2f ms of CPU (goal < %.0f ms)\n",
              wall[10], wall[0], cpu[10], kGoalMs);
  std::filesystem::remove_all(dir);
  return 0;
}
