// The graph's view arithmetic over decoded series of any file: the first view,
// step line, axis ticks and labels, cursor moves, picks, zoom and the printed page.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "axes.h"
#include "check.h"
#include "decode.h"
#include "plot.h"
#include "series_index.h"
#include "view_state.h"

using namespace rad;

namespace {

// The last two leave no room inside the margins: nothing may break, but the scales
// there follow the plain formulas (negative), so the geometry checks skip them.
struct Size { int w, h; bool roomy; };
constexpr Size kSizes[] = {{707, 328, true}, {1920, 1080, true}, {90, 60, false}, {1, 1, false}};
constexpr std::size_t kMaxSeriesPerInput = 6;  // keeps a run short; the rest adds little

void CheckRegion(const ViewState& v, const DecodedSeries& s, Size size) {
  FUZZ_CHECK(HasVisibleRegion(v, s));
  FUZZ_CHECK(v.CursorIndex >= v.FirstVisible && v.CursorIndex <= LastVisible(v));
  FUZZ_CHECK(std::isfinite(v.HScale) && std::isfinite(v.VScale));
  if (size.roomy) FUZZ_CHECK(v.HScale >= 0.0f && v.VScale >= 0.0f);
}

void CheckDrawing(const ViewState& v, const DecodedSeries& s, Size size) {
  const StepLineGeometry g = ScreenStepLine(v, size.h);
  const auto line = StepLine(s, v, g);
  FUZZ_CHECK(line.size() == 2u * v.VisibleCount + 1u);
  int64_t px = g.Left, py = g.AxisY;
  const int64_t plotWidth = std::max<int64_t>(int64_t{size.w} - v.LeftMargin - v.RightMargin, 0);
  for (std::size_t i = 0; i < line.size(); ++i) {
    const PlotSegment& seg = line[i];
    // One unbroken line, left to right, never past the frame's right edge; only the
    // closing step to the measurement after the region may leave the frame at the top.
    FUZZ_CHECK(seg.X1 == px && seg.Y1 == py);
    if (size.roomy) {
      FUZZ_CHECK(seg.X2 >= seg.X1);
      FUZZ_CHECK(seg.X2 <= g.Left + plotWidth + 1);
      FUZZ_CHECK(seg.Y2 <= g.AxisY);
      if (i + 1 < line.size()) FUZZ_CHECK(seg.Y2 >= 0);
    }
    px = seg.X2, py = seg.Y2;
  }
  // A repaint of a few columns draws exactly the segments of the whole line that reach them.
  const int64_t cursorX = CursorXOf(v, s, v.CursorIndex);
  for (const XWindow w : {XWindow{cursorX - 1, cursorX + 1}, XWindow{g.Left - 3, g.Left + 1},
                          XWindow{size.w / 2, size.w / 2 + 40}, XWindow{size.w - 8, size.w + 8}}) {
    std::vector<PlotSegment> expected, seen;
    for (const PlotSegment& seg : line)
      if (w.Reaches(seg.X1, seg.X2)) expected.push_back(seg);
    ForEachStepSegment(s, v, g, w, [&seen](const PlotSegment& seg) { seen.push_back(seg); });
    FUZZ_CHECK(seen.size() == expected.size());
    for (std::size_t i = 0; i < seen.size() && i < expected.size(); ++i)
      FUZZ_CHECK(seen[i].X1 == expected[i].X1 && seen[i].Y1 == expected[i].Y1 && seen[i].X2 == expected[i].X2 &&
                 seen[i].Y2 == expected[i].Y2 && seen[i].Marked == expected[i].Marked);
  }

  const auto ticks = ActivityTicks(v, g.AxisY, v.VScale);
  FUZZ_CHECK(ticks.size() <= kMaxActivityTicks);
  for (std::size_t i = 1; i < ticks.size(); ++i) FUZZ_CHECK(ticks[i].Value > ticks[i - 1].Value);

  const int64_t xLimit = int64_t{size.w} - 30;
  const auto labels = TimeAxisLabels(s, v, v.HScale, v.LeftMargin, xLimit);
  FUZZ_CHECK(labels.size() <= kMaxTimeLabels);
  for (std::size_t i = 0; i < labels.size(); ++i) {
    FUZZ_CHECK(labels[i].X <= xLimit);
    FUZZ_CHECK(labels[i].Offset > 0);
    if (i > 0) FUZZ_CHECK(labels[i].Offset > labels[i - 1].Offset && labels[i].X >= labels[i - 1].X);
    FUZZ_CHECK(fuzz::IsUtf8(labels[i].Line1) && fuzz::IsUtf8(labels[i].Line2));
  }
}

void CheckPicks(const ViewState& v, const DecodedSeries& s, Size size) {
  int xs[] = {-1000, 0, int{v.LeftMargin}, int{v.LeftMargin} + 1, size.w / 2,
              size.w - v.RightMargin, size.w, size.w + 1000};
  std::sort(std::begin(xs), std::end(xs));
  int previous = 0;
  for (const int x : xs) {
    const int p = PickMeasurement(v, s, x);
    FUZZ_CHECK(p >= 1 && p <= s.MeasCount);
    FUZZ_CHECK(p >= previous);  // further right never picks an earlier measurement
    previous = p;
    const int q = PickVisibleMeasurement(v, s, x);
    FUZZ_CHECK(q >= v.FirstVisible && q <= LastVisible(v));
  }
}

void Exercise(const DecodedSeries& s, Size size, uint32_t h) {
  ViewState v;
  StartSeriesView(v, s, size.w, size.h);
  ChooseAxisSteps(v, s);
  FUZZ_CHECK(v.FirstVisible == 1 && v.VisibleCount == s.MeasCount && v.CursorIndex == 1);
  CheckRegion(v, s, size);
  CheckDrawing(v, s, size);
  CheckPicks(v, s, size);

  MoveLast(v, s, size.w);
  FUZZ_CHECK(v.CursorIndex == LastVisible(v));
  FUZZ_CHECK(MoveNext(v, s, size.w) == EdgeMessage::LastInRegion && v.CursorIndex == LastVisible(v));
  MoveFirst(v, s, size.w);
  FUZZ_CHECK(MovePrevious(v, s, size.w) == EdgeMessage::FirstInRegion && v.CursorIndex == 1);
  if (s.MeasCount > 1) FUZZ_CHECK(MoveNext(v, s, size.w) == EdgeMessage::None && v.CursorIndex == 2);
  CheckRegion(v, s, size);

  // Zoom by two presses, wherever they land, then back to the whole series.
  v.ZoomState = kZoomArmed;
  const int x1 = static_cast<int>(h % static_cast<uint32_t>(size.w + 40)) - 20;
  const int x2 = static_cast<int>((h >> 11) % static_cast<uint32_t>(size.w + 40)) - 20;
  FUZZ_CHECK(PressOnGraph(v, s, x1, size.w, size.h) == PressOutcome::ZoomFirstCorner);
  FUZZ_CHECK(PressOnGraph(v, s, x2, size.w, size.h) == PressOutcome::Zoomed);
  FUZZ_CHECK(v.ZoomState == kZoomOff && v.CursorIndex == v.FirstVisible);
  FUZZ_CHECK(v.VisibleRange == MaxActivityIn(s, v.FirstVisible, LastVisible(v)));
  CheckRegion(v, s, size);
  CheckDrawing(v, s, size);
  CheckPicks(v, s, size);
  const auto press = PressOnGraph(v, s, x1, size.w, size.h);
  FUZZ_CHECK(press == PressOutcome::CursorPicked || press == PressOutcome::Ignored);
  CheckRegion(v, s, size);

  const GraphPage page = LayoutGraphPage(7016, 4961, v, s);
  FUZZ_CHECK(std::isfinite(page.Hs) && page.Hs >= 0.0f && std::isfinite(page.Vs) && page.Vs >= 0.0f);
  FUZZ_CHECK(page.Pw == 7016 && page.Ph == 4961);
  const PrintTitle title = MakePrintTitle(s, v);
  FUZZ_CHECK(fuzz::IsUtf8(title.Text) && title.Text.compare(0, title.SeriesTitle.size(), title.SeriesTitle) == 0);

  InitialView(v, s, size.w, size.h);
  FUZZ_CHECK(v.FirstVisible == 1 && v.VisibleCount == s.MeasCount);
  CheckRegion(v, s, size);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  static auto index = std::make_unique<SeriesIndex>();
  static auto series = std::make_unique<DecodedSeries>();
  *index = SeriesIndex{};
  ParseSeriesIndex(data, size, *index);
  uint32_t h = 2166136261u;
  for (std::size_t i = 0; i < size; ++i) h = (h ^ data[i]) * 16777619u;

  std::size_t shown = 0;
  for (std::size_t k = 1; k <= index->SeriesCount && shown < kMaxSeriesPerInput; ++k) {
    *series = DecodedSeries{};
    if (DecodeSeries(*index, k, "fuzz.rad", *series).status != DecodeStatus::Ok) continue;
    ++shown;
    for (const Size& sz : kSizes) Exercise(*series, sz, h ^ static_cast<uint32_t>(k));
  }
  return 0;
}
