// The graph's view arithmetic over decoded series of any file: the first view,
// step line, axis ticks and labels, cursor moves, picks, zoom and the printed page.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "measurement/decode.h"
#include "measurement/series_index.h"
#include "tests/fuzz/check.h"
#include "viewer/data/text/decode_text.h"
#include "viewer/graph/core/axes.h"
#include "viewer/graph/core/plot.h"
#include "viewer/graph/core/view_state.h"
#include "viewer/graph/text/graph_text.h"

using namespace rad;

namespace {

// The last two leave no room inside the margins: nothing may break, but the scales
// there follow the plain formulas (negative), so the geometry checks skip them.
struct Size {
  int w, h;
  bool roomy;
};
constexpr Size kSizes[] = {{707, 328, true}, {1920, 1080, true}, {90, 60, false}, {1, 1, false}};
constexpr std::size_t kMaxSeriesPerInput = 6;  // keeps a run short; the rest adds little

// Run again after each step that may change the view. The cursor has to stay inside the visible
// region and both scales have to be finite at every size; only their sign is left open where the
// margins take all the room.
void checkRegion(const viewer::graph::ViewState& v, const measurement::DecodedSeries& s, Size size) {
  FUZZ_CHECK(viewer::graph::hasVisibleRegion(v, s));
  FUZZ_CHECK(v.cursorIndex >= v.firstVisible && static_cast<int>(v.cursorIndex) <= viewer::graph::lastVisible(v));
  FUZZ_CHECK(std::isfinite(v.hScale) && std::isfinite(v.vScale));
  if (size.roomy) FUZZ_CHECK(v.hScale >= 0.0f && v.vScale >= 0.0f);
}

// Reads the view without changing it. The whole step line is built once and then serves as the
// reference for the partial repaints further down, so its own shape is checked first.
void checkDrawing(const viewer::graph::ViewState& v, const measurement::DecodedSeries& s, Size size) {
  const viewer::graph::StepLineGeometry g = viewer::graph::screenStepLine(v, size.h);
  const auto line = viewer::graph::stepLine(s, v, g);
  // Two segments for each visible measurement and one closing step: 3 visible measurements give 7
  // segments.
  FUZZ_CHECK(line.size() == 2u * v.visibleCount + 1u);
  // The end of the previous segment. It starts at the left end of the time axis, so the first
  // segment must begin there too.
  int64_t px = g.left, py = g.axisY;
  // Margins wider than the window would give a negative width, so it is held at 0.
  const int64_t plotWidth = std::max<int64_t>(int64_t{size.w} - v.leftMargin - v.rightMargin, 0);
  for (std::size_t i = 0; i < line.size(); ++i) {
    const viewer::graph::PlotSegment& seg = line[i];
    // One unbroken line, left to right, never past the frame's right edge; only the
    // closing step to the measurement after the region may leave the frame at the top.
    FUZZ_CHECK(seg.x1 == px && seg.y1 == py);
    if (size.roomy) {
      FUZZ_CHECK(seg.x2 >= seg.x1);
      FUZZ_CHECK(seg.x2 <= g.left + plotWidth + 1);
      FUZZ_CHECK(seg.y2 <= g.axisY);
      if (i + 1 < line.size()) FUZZ_CHECK(seg.y2 >= 0);
    }
    px = seg.x2, py = seg.y2;
  }
  // A repaint of a few columns draws exactly the segments of the whole line that reach them.
  const int64_t cursorX = viewer::graph::cursorXOf(v, s, v.cursorIndex);
  // The columns around the cursor, the left edge of the frame, a strip in the middle and the right
  // edge. In the window 1 pixel wide the last two become 0 to 40 and -7 to 9, so repaint areas
  // that stick out of the window are covered as well.
  for (const viewer::graph::XWindow w :
       {viewer::graph::XWindow{cursorX - 1, cursorX + 1}, viewer::graph::XWindow{g.left - 3, g.left + 1},
        viewer::graph::XWindow{size.w / 2, size.w / 2 + 40}, viewer::graph::XWindow{size.w - 8, size.w + 8}}) {
    // Filtering the full line keeps its order, so the comparison below also fails when the right
    // segments are drawn in another order.
    std::vector<viewer::graph::PlotSegment> expected, seen;
    for (const viewer::graph::PlotSegment& seg : line)
      if (w.reaches(seg.x1, seg.x2)) expected.push_back(seg);
    viewer::graph::forEachStepSegment(s, v, g, w,
                                      [&seen](const viewer::graph::PlotSegment& seg) { seen.push_back(seg); });
    FUZZ_CHECK(seen.size() == expected.size());
    for (std::size_t i = 0; i < seen.size() && i < expected.size(); ++i)
      FUZZ_CHECK(seen[i].x1 == expected[i].x1 && seen[i].y1 == expected[i].y1 && seen[i].x2 == expected[i].x2 &&
                 seen[i].y2 == expected[i].y2 && seen[i].marked == expected[i].marked);
  }

  const auto ticks = viewer::graph::activityTicks(v, g.axisY, v.vScale);
  FUZZ_CHECK(ticks.size() <= viewer::graph::kMaxActivityTicks);
  for (std::size_t i = 1; i < ticks.size(); ++i) FUZZ_CHECK(ticks[i].value > ticks[i - 1].value);

  // For the window 1 pixel wide this is -29, so any label returned there must still respect a
  // limit left of the window.
  const int64_t xLimit = int64_t{size.w} - 30;
  const auto labels = viewer::graph::timeAxisLabels(s, v, v.hScale, v.leftMargin, xLimit);
  FUZZ_CHECK(labels.size() <= viewer::graph::kMaxTimeLabels);
  for (std::size_t i = 0; i < labels.size(); ++i) {
    FUZZ_CHECK(labels[i].x <= xLimit);
    FUZZ_CHECK(labels[i].offset > 0);
    // Two labels may share a column but never an offset, hence the strict comparison for one and
    // the loose one for the other.
    if (i > 0) FUZZ_CHECK(labels[i].offset > labels[i - 1].offset && labels[i].x >= labels[i - 1].x);
    FUZZ_CHECK(rad::fuzz::isUtf8(labels[i].line1) && rad::fuzz::isUtf8(labels[i].line2));
  }
}

// Picks are tried from far left to far right of the window. The first function may answer with any
// measurement of the series, the second only with one of the visible region.
void checkPicks(const viewer::graph::ViewState& v, const measurement::DecodedSeries& s, Size size) {
  int xs[] = {-1000,        0, int{v.leftMargin}, int{v.leftMargin} + 1, size.w / 2, size.w - v.rightMargin, size.w,
              size.w + 1000};
  // The list is in order only when the window is wider than its margins. In a tiny window the
  // right margin's edge can fall left of the left margin, and the check against the previous pick
  // would then fail without cause.
  std::sort(std::begin(xs), std::end(xs));
  // Below the first valid measurement, 1, so the first pick always passes the order check.
  int previous = 0;
  for (const int x : xs) {
    const int p = viewer::graph::pickMeasurement(v, s, x);
    FUZZ_CHECK(p >= 1 && p <= static_cast<int>(s.measCount));
    FUZZ_CHECK(p >= previous);  // further right never picks an earlier measurement
    previous = p;
    const int q = viewer::graph::pickVisibleMeasurement(v, s, x);
    FUZZ_CHECK(q >= static_cast<int>(v.firstVisible) && q <= viewer::graph::lastVisible(v));
  }
}

// One series in one window size, taken through a whole session: first view, cursor moves, zoom,
// print and reset. Each step works on the view the step before left behind, so the order matters;
// h decides where the zoom presses land.
void exercise(const measurement::DecodedSeries& s, Size size, uint32_t h) {
  viewer::graph::ViewState v;
  viewer::graph::startSeriesView(v, s, size.w, size.h);
  viewer::graph::chooseAxisSteps(v, s);
  FUZZ_CHECK(v.firstVisible == 1 && v.visibleCount == s.measCount && v.cursorIndex == 1);
  checkRegion(v, s, size);
  checkDrawing(v, s, size);
  checkPicks(v, s, size);

  // At either end of the region a further move must report the edge and leave the cursor where it
  // was.
  viewer::graph::moveLast(v, s, size.w);
  FUZZ_CHECK(static_cast<int>(v.cursorIndex) == viewer::graph::lastVisible(v));
  FUZZ_CHECK(viewer::graph::moveNext(v, s, size.w) == viewer::graph::EdgeMessage::LastInRegion &&
             static_cast<int>(v.cursorIndex) == viewer::graph::lastVisible(v));
  viewer::graph::moveFirst(v, s, size.w);
  FUZZ_CHECK(viewer::graph::movePrevious(v, s, size.w) == viewer::graph::EdgeMessage::FirstInRegion &&
             v.cursorIndex == 1);
  // The cursor is back on 1 here, so one move reaches 2. A series with a single measurement is
  // already at its edge and is left out.
  if (s.measCount > 1)
    FUZZ_CHECK(viewer::graph::moveNext(v, s, size.w) == viewer::graph::EdgeMessage::None && v.cursorIndex == 2);
  checkRegion(v, s, size);

  // Zoom by two presses, wherever they land, then back to the whole series.
  v.zoomState = viewer::graph::kZoomArmed;
  // Presses fall from -20 to size.w + 19, so they can miss the window on both sides. With a width
  // of 707 the remainder is 0 to 746 and the press lies at -20 to 726. The second press takes
  // other bits of h and may land left of the first.
  const int x1 = static_cast<int>(h % static_cast<uint32_t>(size.w + 40)) - 20;
  const int x2 = static_cast<int>((h >> 11) % static_cast<uint32_t>(size.w + 40)) - 20;
  FUZZ_CHECK(viewer::graph::pressOnGraph(v, s, x1, size.w, size.h) == viewer::graph::PressOutcome::ZoomFirstCorner);
  FUZZ_CHECK(viewer::graph::pressOnGraph(v, s, x2, size.w, size.h) == viewer::graph::PressOutcome::Zoomed);
  FUZZ_CHECK(v.zoomState == viewer::graph::kZoomOff && v.cursorIndex == v.firstVisible);
  // Zooming also sets the range to the highest activity among the visible measurements, not that
  // of the whole series.
  FUZZ_CHECK(v.visibleRange == viewer::graph::maxActivityIn(s, v.firstVisible, viewer::graph::lastVisible(v)));
  checkRegion(v, s, size);
  checkDrawing(v, s, size);
  checkPicks(v, s, size);
  // Zoom went off with the second press, so the same place now only moves the cursor or does
  // nothing.
  const auto press = viewer::graph::pressOnGraph(v, s, x1, size.w, size.h);
  FUZZ_CHECK(press == viewer::graph::PressOutcome::CursorPicked || press == viewer::graph::PressOutcome::Ignored);
  checkRegion(v, s, size);

  // The page has its own fixed size, so its scales may not be negative even when the view comes
  // from a window without room.
  const viewer::graph::GraphPage page = viewer::graph::layoutGraphPage(7016, 4961, v, s);
  FUZZ_CHECK(std::isfinite(page.hScale) && page.hScale >= 0.0f && std::isfinite(page.vScale) && page.vScale >= 0.0f);
  FUZZ_CHECK(page.pageWidth == 7016 && page.pageHeight == 4961);
  const viewer::graph::PrintTitle title = viewer::graph::makePrintTitle(s, v);
  FUZZ_CHECK(rad::fuzz::isUtf8(title.text) && title.text.compare(0, title.seriesTitle.size(), title.seriesTitle) == 0);

  // Must undo the zoom and show every measurement again.
  viewer::graph::initialView(v, s, size.w, size.h);
  FUZZ_CHECK(v.firstVisible == 1 && v.visibleCount == s.measCount);
  checkRegion(v, s, size);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  // Allocated once and reused by later runs, which is why both objects are reset before they are
  // filled.
  static auto index = std::make_unique<measurement::SeriesIndex>();
  static auto series = std::make_unique<measurement::DecodedSeries>();
  *index = measurement::SeriesIndex{};
  measurement::parseSeriesIndex(data, size, *index);
  uint32_t h = 2166136261u;
  for (std::size_t i = 0; i < size; ++i) h = (h ^ data[i]) * 16777619u;

  std::size_t shown = 0;
  // Series are numbered from 1. Only decoded ones count towards the limit, so damaged series at
  // the start of a file do not use it up.
  for (std::size_t k = 1; k <= index->seriesCount && shown < kMaxSeriesPerInput; ++k) {
    *series = measurement::DecodedSeries{};
    if (viewer::data::decodeSeries(*index, k, "fuzz.rad", *series).status != measurement::DecodeStatus::Ok) continue;
    ++shown;
    // Mixing in k gives each series its own zoom presses, while repeated runs of one input stay
    // identical.
    for (const Size& sz : kSizes) exercise(*series, sz, h ^ static_cast<uint32_t>(k));
  }
  return 0;
}
