#include "view_state.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace rad {

int64_t RoundHalfEven(double v) {
  if (std::isnan(v)) return 0;
  constexpr double kLimit = 4.0e18;  // well inside int64, far beyond any pixel
  if (v >= kLimit) return static_cast<int64_t>(kLimit);
  if (v <= -kLimit) return -static_cast<int64_t>(kLimit);
  return static_cast<int64_t>(std::nearbyint(v));  // default mode: to nearest, ties to even
}

bool HasVisibleRegion(const ViewState& v, const DecodedSeries& s) {
  return s.MeasCount > 0 && v.FirstVisible >= 1 && v.VisibleCount >= 1 &&
         LastVisible(v) <= static_cast<int>(s.MeasCount);
}

int LastVisible(const ViewState& v) { return int{v.FirstVisible} + int{v.VisibleCount} - 1; }

int64_t VisibleSpan(const ViewState& v, const DecodedSeries& s) {
  if (!HasVisibleRegion(v, s)) return 0;
  return s.ElapsedSec[static_cast<std::size_t>(LastVisible(v))] - s.ElapsedSec[v.FirstVisible - 1u];
}

int64_t MaxActivityIn(const DecodedSeries& s, int a, int b) {
  a = std::max(a, 1);
  b = std::min(b, int{s.MeasCount});
  if (a > b) return 0;
  int64_t m = s.Activity[static_cast<std::size_t>(a)];
  for (int i = a + 1; i <= b; ++i) m = std::max(m, s.Activity[static_cast<std::size_t>(i)]);
  return m;
}

float ScaleFor(int64_t pixels, int64_t quantity) {
  if (quantity <= 0) return 0.0f;
  return static_cast<float>(static_cast<double>(pixels) / static_cast<double>(quantity));
}

int64_t PlotHeight(const ViewState& v, int height, int topMargins) {
  return int64_t{height} - v.BottomMargin - int64_t{topMargins} * v.TopMargin;
}

void UpdateTimeScale(ViewState& v, const DecodedSeries& s, int width) {
  v.HScale = ScaleFor(int64_t{width} - v.LeftMargin - v.RightMargin, VisibleSpan(v, s));
}

void StartSeriesView(ViewState& v, const DecodedSeries& s, int width, int height) {
  v.VScale = ScaleFor(PlotHeight(v, height, 2), s.MaxActivity);
  v.VisibleBase = 0;
  v.VisibleRange = s.MaxActivity;
  v.FirstVisible = 1;
  v.VisibleCount = s.MeasCount;
  v.CursorIndex = 1;
  v.ZoomState = kZoomOff;
  UpdateTimeScale(v, s, width);
}

TimeSteps ChooseTimeSteps(int64_t spanSec) {
  TimeSteps r;
  int64_t s = spanSec;
  // Each unit is climbed only while the count in the smaller one is too large.
  struct Climb {
    int64_t above, divisor;
  };
  static constexpr Climb kClimbs[] = {{240, 60}, {240, 60}, {120, 24}, {93, 31}, {48, 12}};
  for (const Climb& c : kClimbs) {
    if (s <= c.above) break;
    s = s / c.divisor + 1;
    ++r.Kind;
  }
  static constexpr int64_t kRows[5][6] = {
      {1, 5, 10, 15, 20, 30}, {1, 5, 10, 15, 20, 30}, {1, 2, 3, 4, 6, 12},
      {1, 2, 3, 4, 6, 12},    {1, 2, 3, 4, 6, 9},
  };
  if (r.Kind < kUnitYears) {
    for (int64_t e : kRows[r.Kind]) {
      r.Step = e;
      if (s / e <= 10) return r;
    }
    return r;  // unreachable for the bounds above; the row's last entry
  }
  // Years: 1, 2, 3, 4, 5, 6, then the same row times 10, 100, ...
  static constexpr int64_t kYears[] = {1, 2, 3, 4, 5, 6};
  for (int64_t decade = 1; decade <= std::numeric_limits<int64_t>::max() / 60; decade *= 10) {
    for (int64_t e : kYears) {
      r.Step = e * decade;
      if (s / r.Step <= 10) return r;
    }
  }
  return r;
}

int64_t ChooseActivityStep(int64_t range) {
  if (range <= 6) return 1;
  // 5, 10, 50, 100, 500, 1000 and on in the same pattern, each times 1..10.
  int64_t fives = 5;
  for (int guard = 0; guard < 19; ++guard) {
    for (int64_t b : {fives, fives * 2}) {
      for (int64_t j = 1; j <= 10; ++j) {
        if (range / (j * b) <= 8) return j * b;
      }
    }
    if (fives > std::numeric_limits<int64_t>::max() / 200) break;
    fives *= 10;
  }
  return range;  // only for ranges near the int64 limit
}

void ChooseAxisSteps(ViewState& v, const DecodedSeries& s) {
  const TimeSteps t = ChooseTimeSteps(VisibleSpan(v, s));
  v.TimeUnitKind = t.Kind;
  v.TimeStep = t.Step;
  v.ActivityStep = ChooseActivityStep(v.VisibleRange);
}

int64_t TimeToX(const ViewState& v, const DecodedSeries& s, int64_t t) {
  const int64_t origin = v.FirstVisible >= 1 && v.FirstVisible <= s.MeasCount
                             ? s.ElapsedSec[v.FirstVisible - 1u]
                             : 0;
  return RoundHalfEven(static_cast<double>(t - origin) * static_cast<double>(v.HScale)) + v.LeftMargin;
}

int64_t ActivityHeight(const ViewState& v, int64_t activity) {
  return RoundHalfEven(static_cast<double>(activity) * static_cast<double>(v.VScale));
}

int64_t CursorXOf(const ViewState& v, const DecodedSeries& s, int c) {
  if (c < 1 || c > int{s.MeasCount} || v.FirstVisible < 1 || v.FirstVisible > s.MeasCount)
    return v.LeftMargin;
  const auto i = static_cast<std::size_t>(c);
  const double mid = static_cast<double>(s.ElapsedSec[i] - s.ElapsedSec[v.FirstVisible - 1u]) -
                     static_cast<double>(s.ElapsedSec[i] - s.ElapsedSec[i - 1]) * 0.5;
  return RoundHalfEven(mid * static_cast<double>(v.HScale)) + v.LeftMargin;
}

int PickMeasurement(const ViewState& v, const DecodedSeries& s, int x) {
  if (s.MeasCount == 0) return 0;
  if (!(v.HScale > 0.0f) || v.FirstVisible < 1 || v.FirstVisible > s.MeasCount)
    return std::clamp(int{v.FirstVisible}, 1, int{s.MeasCount});
  const int64_t t = RoundHalfEven(static_cast<double>(x - int{v.LeftMargin}) / static_cast<double>(v.HScale)) +
                    s.ElapsedSec[v.FirstVisible - 1u];
  for (int i = 1; i <= s.MeasCount; ++i)
    if (s.ElapsedSec[static_cast<std::size_t>(i)] >= t) return i;
  return s.MeasCount;
}

int PickVisibleMeasurement(const ViewState& v, const DecodedSeries& s, int x) {
  const int p = PickMeasurement(v, s, x);
  if (!HasVisibleRegion(v, s)) return p;
  return std::clamp(p, int{v.FirstVisible}, LastVisible(v));
}

void ApplyZoom(ViewState& v, const DecodedSeries& s, int a, int b, int width, int height) {
  if (s.MeasCount == 0) return;
  a = std::clamp(a, 1, int{s.MeasCount});
  b = std::clamp(b, 1, int{s.MeasCount});
  if (a > b) std::swap(a, b);
  v.FirstVisible = static_cast<uint16_t>(a);
  v.VisibleCount = static_cast<uint16_t>(b - a + 1);
  const int64_t m = MaxActivityIn(s, a, b);
  v.VScale = ScaleFor(PlotHeight(v, height, 2), m);
  v.VisibleRange = m;
  UpdateTimeScale(v, s, width);
  v.CursorIndex = v.FirstVisible;
  v.ZoomState = kZoomOff;
  ChooseAxisSteps(v, s);
}

void InitialView(ViewState& v, const DecodedSeries& s, int width, int height) {
  v.ZoomState = kZoomOff;
  v.VisibleCount = s.MeasCount;
  v.FirstVisible = 1;
  UpdateTimeScale(v, s, width);
  v.VisibleRange = s.MaxActivity;
  v.VScale = ScaleFor(PlotHeight(v, height, 2), s.MaxActivity);
  ChooseAxisSteps(v, s);
}

void ResizeView(ViewState& v, const DecodedSeries& s, int width, int height) {
  if (s.MeasCount == 0) return;
  UpdateTimeScale(v, s, width);
  v.VScale = ScaleFor(PlotHeight(v, height, 1), s.MaxActivity);
}

PressOutcome PressOnGraph(ViewState& v, const DecodedSeries& s, int x, int width, int height) {
  if (s.MeasCount == 0) return PressOutcome::Ignored;
  switch (v.ZoomState) {
    case kZoomArmed:
      v.ZoomStart = PickMeasurement(v, s, x);
      v.ZoomState = kZoomSecondCorner;
      return PressOutcome::ZoomFirstCorner;
    case kZoomSecondCorner:
      ApplyZoom(v, s, v.ZoomStart, PickMeasurement(v, s, x), width, height);
      return PressOutcome::Zoomed;
    default:
      if (x < v.LeftMargin || x > width - v.RightMargin) return PressOutcome::Ignored;
      v.CursorIndex = static_cast<uint16_t>(PickVisibleMeasurement(v, s, x));
      return PressOutcome::CursorPicked;
  }
}

std::string_view EdgeMessageText(EdgeMessage m) {
  switch (m) {
    case EdgeMessage::LastInRegion: return kLastInRegionText;
    case EdgeMessage::FirstInRegion: return kFirstInRegionText;
    case EdgeMessage::None: break;
  }
  return {};
}

EdgeMessage MoveNext(ViewState& v, const DecodedSeries& s, int width) {
  EdgeMessage m = EdgeMessage::None;
  if (v.CursorIndex < LastVisible(v)) {
    ++v.CursorIndex;
  } else {
    m = EdgeMessage::LastInRegion;
    v.CursorIndex = static_cast<uint16_t>(std::max(LastVisible(v), 0));
  }
  UpdateTimeScale(v, s, width);
  return m;
}

EdgeMessage MovePrevious(ViewState& v, const DecodedSeries& s, int width) {
  EdgeMessage m = EdgeMessage::None;
  if (v.CursorIndex > v.FirstVisible) {
    --v.CursorIndex;
  } else {
    m = EdgeMessage::FirstInRegion;
    v.CursorIndex = v.FirstVisible;
  }
  UpdateTimeScale(v, s, width);
  ChooseAxisSteps(v, s);
  return m;
}

void MoveFirst(ViewState& v, const DecodedSeries& s, int width) {
  v.CursorIndex = v.FirstVisible;
  UpdateTimeScale(v, s, width);
}

void MoveLast(ViewState& v, const DecodedSeries& s, int width) {
  v.CursorIndex = static_cast<uint16_t>(std::max(LastVisible(v), 0));
  UpdateTimeScale(v, s, width);
}

}  // namespace rad
