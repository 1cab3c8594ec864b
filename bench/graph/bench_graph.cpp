// Full graph renders at two sizes against what a cursor move costs on the same series:
// one pixel column rendered alone, and the move in the widget with its repaint.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <cstdlib>
#include <memory>

#include "bench/synthetic_series.h"
#include "viewer/graph/ui/graph_render.h"
#include "viewer/graph/ui/graph_widget.h"

namespace {

std::unique_ptr<rad::viewer::data::DecodedSeries> series2000() {
  auto s = std::make_unique<rad::viewer::data::DecodedSeries>();
  rad::bench::fillSynthetic(*s, 2000);
  return s;
}

// The series shown whole, grid on, in an area of the benchmark's two arguments.
struct Scene {
  int w, h;
  std::unique_ptr<rad::viewer::data::DecodedSeries> s = series2000();
  rad::viewer::graph::ViewState v;
  explicit Scene(const benchmark::State& state)
      : w(static_cast<int>(state.range(0))), h(static_cast<int>(state.range(1))) {
    rad::viewer::graph::startSeriesView(v, *s, w, h);
    rad::viewer::graph::chooseAxisSteps(v, *s);
    v.gridOn = -1;
  }
};

void fullRender(benchmark::State& state) {
  Scene sc(state);
  const auto& [w, h, s, v] = sc;
  QImage img(w, h, QImage::Format_RGB32);
  const rad::viewer::graph::GraphColors c;
  for (auto _ : state) {
    QPainter p(&img);
    rad::viewer::graph::renderGraph(p, img.size(), s.get(), v, c, false);
    rad::viewer::graph::drawCursorLine(p, img.size(), *s, v, c);
    p.end();
    benchmark::DoNotOptimize(img.constBits());
  }
}
BENCHMARK(fullRender)->Args({707, 328})->Args({1920, 1080})->Unit(benchmark::kMicrosecond);

// The graph rendered into one pixel column only: what each of a cursor move's two
// columns costs, without the window system around it.
void columnRender(benchmark::State& state) {
  Scene sc(state);
  const auto& [w, h, s, v] = sc;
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
BENCHMARK(columnRender)->Args({707, 328})->Args({1920, 1080})->Unit(benchmark::kMicrosecond);

// Moving the cursor one measurement in the widget, including the repaint it causes.
void cursorMove(benchmark::State& state) {
  Scene sc(state);
  auto& [w, h, s, v] = sc;
  rad::viewer::graph::GraphWidget box;
  box.resize(w, h);
  box.setSeries(s.get(), &v);
  box.show();
  // Let the first exposure render the graph before timing moves.
  for (int i = 0; i < 1000 && box.renderCount() == 0; ++i) QApplication::processEvents();
  const int renders = box.renderCount();
  if (renders == 0) state.SkipWithError("the box was never painted");
  for (auto _ : state) {
    v.cursorIndex = static_cast<uint16_t>(v.cursorIndex % 2000 + 1);
    box.moveCursorMark();
    QApplication::processEvents();
  }
  if (box.renderCount() != renders) state.SkipWithError("a cursor move rendered the graph");
}
BENCHMARK(cursorMove)->Args({707, 328})->Args({1920, 1080})->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
