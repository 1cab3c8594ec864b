// Full graph renders at two sizes against what a cursor move costs on the same series:
// one pixel column rendered alone, and the move in the widget with its repaint. The
// series has 2000 measurements (a file's size), or 100 000 as a file-like series and
// as a history with gaps, series boundaries and conflicts; the ratios the drawing is
// held to are printed after the table.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>

#include "bench/synthetic_series.h"
#include "viewer/graph/ui/graph_render.h"
#include "viewer/graph/ui/graph_widget.h"

namespace {

enum Kind : int64_t { kFileLike = 0, kHistory = 1 };

std::unique_ptr<rad::measurement::DecodedSeries> makeSeries(int n, int64_t kind) {
  if (kind == kHistory) return std::make_unique<rad::measurement::DecodedSeries>(rad::bench::syntheticHistory(n));
  auto s = std::make_unique<rad::measurement::DecodedSeries>();
  rad::bench::fillSynthetic(*s, n);
  return s;
}

// The series shown whole, grid on, in an area of the benchmark's first two arguments;
// the third is the number of measurements, the fourth the kind of series.
struct Scene {
  int w, h, n;
  std::unique_ptr<rad::measurement::DecodedSeries> s;
  rad::viewer::graph::ViewState v;
  explicit Scene(const benchmark::State& state)
      : w(static_cast<int>(state.range(0))),
        h(static_cast<int>(state.range(1))),
        n(static_cast<int>(state.range(2))),
        s(makeSeries(n, state.range(3))) {
    rad::viewer::graph::startSeriesView(v, *s, w, h);
    rad::viewer::graph::chooseAxisSteps(v, *s);
    v.gridOn = -1;
  }
};

void sizes(benchmark::internal::Benchmark* b) {
  b->Args({707, 328, 2000, kFileLike})->Args({1920, 1080, 2000, kFileLike});
  b->Args({1920, 1080, 100000, kFileLike})->Args({1920, 1080, 100000, kHistory});
  b->ArgNames({"w", "h", "n", "history"})->Unit(benchmark::kMicrosecond);
}

// A whole render with the cursor line. `keep`: the zoom's summary kept as the graph box
// keeps it (an exposure, a colour, the grid); otherwise made afresh from every visible
// measurement, as at the first render of a new zoom.
void render(benchmark::State& state, bool keep) {
  Scene sc(state);
  const auto& [w, h, n, s, v] = sc;
  QImage img(w, h, QImage::Format_RGB32);
  const rad::viewer::graph::GraphColors c;
  rad::viewer::graph::ColumnSummary kept;
  for (auto _ : state) {
    if (!keep) kept.clear();
    QPainter p(&img);
    rad::viewer::graph::renderGraph(p, img.size(), s.get(), v, c, false, &kept);
    rad::viewer::graph::drawCursorLine(p, img.size(), *s, v, c);
    p.end();
    benchmark::DoNotOptimize(img.constBits());
  }
  if (keep && kept.builds() != 1) state.SkipWithError("the summary was made again");
}
void fullRender(benchmark::State& state) { render(state, true); }
void zoomRender(benchmark::State& state) { render(state, false); }
BENCHMARK(fullRender)->Apply(sizes);
BENCHMARK(zoomRender)->Apply(sizes);

// The graph rendered into one pixel column only: what each of a cursor move's two
// columns costs, without the window system around it.
void columnRender(benchmark::State& state) {
  Scene sc(state);
  const auto& [w, h, n, s, v] = sc;
  QImage img(w, h, QImage::Format_RGB32);
  const rad::viewer::graph::GraphColors c;
  int x = 0;
  for (auto _ : state) {
    QPainter p(&img);
    p.setClipRect(QRect(x, 0, 1, h));
    rad::viewer::graph::renderGraph(p, img.size(), s.get(), v, c, false);
    p.end();
    x = (x + 37) % w;
    benchmark::DoNotOptimize(img.constBits());
  }
}
BENCHMARK(columnRender)->Apply(sizes);

// Moving the cursor one measurement in the widget, including the repaint it causes.
void cursorMove(benchmark::State& state) {
  Scene sc(state);
  auto& [w, h, n, s, v] = sc;
  rad::viewer::graph::GraphWidget box;
  box.resize(w, h);
  box.setSeries(s.get(), &v);
  box.show();
  // Let the first exposure render the graph before timing moves.
  for (int i = 0; i < 1000 && box.renderCount() == 0; ++i) QApplication::processEvents();
  const int renders = box.renderCount();
  if (renders == 0) state.SkipWithError("the box was never painted");
  const auto count = s->measCount;
  for (auto _ : state) {
    v.cursorIndex = v.cursorIndex % count + 1;
    box.moveCursorMark();
    QApplication::processEvents();
  }
  if (box.renderCount() != renders) state.SkipWithError("a cursor move rendered the graph");
}
BENCHMARK(cursorMove)->Apply(sizes);

// The console table, then the ratios of the same run side by side.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    // CPU time, and with --benchmark_repetitions the quickest repetition: on a shared
    // machine the wall clock also counts what else ran.
    for (const Run& r : runs) {
      if (r.error_occurred || r.run_type != Run::RT_Iteration) continue;
      const std::string name = r.run_name.function_name + "/" + r.run_name.args;
      const double t = r.GetAdjustedCPUTime();
      auto [it, added] = times_.try_emplace(name, t);
      if (!added) it->second = std::min(it->second, t);
    }
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    auto t = [&](const std::string& name) {
      auto it = times_.find(name);
      return it == times_.end() ? -1.0 : it->second;
    };
    const std::string big = "/w:1920/h:1080/n:";
    const double full2000 = t("fullRender" + big + "2000/history:0");
    const double zoom2000 = t("zoomRender" + big + "2000/history:0");
    std::printf(
        "\nAt 1920 x 1080, CPU time, quickest of the repetitions (goal: 100 000 within 1.5 x of 2000; a cursor move "
        "under 1/20 of a full render):\n");
    for (const char* which : {"100000/history:0", "100000/history:1"}) {
      const double full = t("fullRender" + big + which), move = t("cursorMove" + big + which);
      const double zoom = t("zoomRender" + big + which);
      std::printf("  %-18s full render %8.0f us = %.2f x of 2000 (%.0f us); cursor move %6.0f us = 1/%.0f of it\n",
                  which, full, full / full2000, full2000, move, full / move);
      std::printf("  %-18s first render at a zoom %8.0f us = %.2f x of 2000 (%.0f us)\n", "", zoom, zoom / zoom2000,
                  zoom2000);
    }
  }

 private:
  std::map<std::string, double> times_;
};

}  // namespace

int main(int argc, char** argv) {
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
