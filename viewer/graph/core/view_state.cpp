/*
 * Turns a decoded series and a paint-box size into the numbers a graph is drawn with, and moves
 * the view as the user zooms, picks and steps. The callers hold the ViewState; nothing is kept
 * here between calls. The region (firstVisible, visibleCount) comes first: visibleSpan reads it,
 * updateTimeScale derives hScale from that span, and chooseAxisSteps needs both the span and
 * visibleRange. Operations that change the region therefore set it before they refresh the scales.
 * Measurements count from 1, and elapsedSec[i - 1] is where measurement i begins on the line, so
 * entry 0 is the start of the series.
 */
#include "viewer/graph/core/view_state.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "measurement/history.h"

namespace rad::viewer::graph {

// Ties go to the even neighbour: 2.5 gives 2 and 3.5 gives 4. NaN and huge values are caught first
// because converting a double that does not fit int64 is undefined.
int64_t roundHalfEven(double v) {
  if (std::isnan(v)) return 0;
  constexpr double kLimit = 4.0e18;  // well inside int64, far beyond any pixel
  if (v >= kLimit) return static_cast<int64_t>(kLimit);
  if (v <= -kLimit) return -static_cast<int64_t>(kLimit);
  return static_cast<int64_t>(std::nearbyint(v));  // default mode: to nearest, ties to even
}

// Guards the indexing done elsewhere: with firstVisible at least 1, elapsedSec[firstVisible - 1]
// exists, and the last bound keeps activity and elapsedSec reads within measCount.
bool hasVisibleRegion(const ViewState& v, const measurement::DecodedSeries& s) {
  return s.measCount > 0 && v.firstVisible >= 1 && v.visibleCount >= 1 &&
         lastVisible(v) <= static_cast<int>(s.measCount);
}

int lastVisible(const ViewState& v) { return static_cast<int>(v.firstVisible) + static_cast<int>(v.visibleCount) - 1; }

int64_t visibleSpan(const ViewState& v, const measurement::DecodedSeries& s) {
  if (!hasVisibleRegion(v, s)) return 0;
  // Measured from the end of the measurement before the region, so the first visible one counts
  // with its whole width.
  return s.elapsedSec[static_cast<std::size_t>(lastVisible(v))] - s.elapsedSec[v.firstVisible - 1u];
}

int64_t maxActivityIn(const measurement::DecodedSeries& s, int a, int b) {
  a = std::max(a, 1);
  b = std::min(b, static_cast<int>(s.measCount));
  // Also covers an empty series, where b becomes 0 while a is at least 1.
  if (a > b) return 0;
  int64_t m = s.activity[static_cast<std::size_t>(a)];
  for (int i = a + 1; i <= b; ++i) m = std::max(m, s.activity[static_cast<std::size_t>(i)]);
  return m;
}

float scaleFor(int64_t pixels, int64_t quantity) {
  if (quantity <= 0) return 0.0f;
  return static_cast<float>(static_cast<double>(pixels) / static_cast<double>(quantity));
}

int64_t plotHeight(const ViewState& v, int height, int topMargins) {
  return int64_t{height} - v.bottomMargin - int64_t{topMargins} * v.topMargin;
}

void updateTimeScale(ViewState& v, const measurement::DecodedSeries& s, int width) {
  v.hScale = scaleFor(int64_t{width} - v.leftMargin - v.rightMargin, visibleSpan(v, s));
}

void startSeriesView(ViewState& v, const measurement::DecodedSeries& s, int width, int height) {
  // Two top margins keep the peak off the upper edge. With height 400 and the default margins the
  // plot is 400 - 51 - 10 = 339 pixels; a maximum of 678 gives a scale of 0.5, and the peak stands
  // at y 10.
  v.vScale = scaleFor(plotHeight(v, height, 2), s.maxActivity);
  v.visibleBase = 0;
  v.visibleRange = s.maxActivity;
  v.firstVisible = 1;
  v.visibleCount = s.measCount;
  v.cursorIndex = 1;
  v.zoomState = kZoomOff;
  updateTimeScale(v, s, width);
}

// A day shows the path: 86400 s becomes 1441 minutes, then 25 hours, which is within 120, so the
// unit is hours. Steps 1 and 2 give 25 and 12 intervals; 3 gives 8 and is taken.
TimeSteps chooseTimeSteps(int64_t spanSec) {
  TimeSteps r;
  int64_t s = spanSec;
  // Each unit is climbed only while the count in the smaller one is too large.
  struct Climb {
    // The largest count still kept in this unit, and how many of it make one of the next.
    int64_t above, divisor;
  };
  // One entry per climb, in the order of TimeUnitKinds, because r.kind goes up by one with each;
  // five climbs end at years.
  static constexpr Climb kClimbs[] = {{240, 60}, {240, 60}, {120, 24}, {93, 31}, {48, 12}};
  for (const Climb& c : kClimbs) {
    if (s <= c.above) break;
    // The added 1 counts a begun unit as a whole one.
    s = s / c.divisor + 1;
    ++r.kind;
  }
  static constexpr int64_t kRows[5][6] = {
      {1, 5, 10, 15, 20, 30}, {1, 5, 10, 15, 20, 30}, {1, 2, 3, 4, 6, 12}, {1, 2, 3, 4, 6, 12}, {1, 2, 3, 4, 6, 9},
  };
  if (r.kind < kUnitYears) {
    for (int64_t e : kRows[r.kind]) {
      r.step = e;
      if (s / e <= 10) return r;
    }
    return r;  // unreachable for the bounds above; the row's last entry
  }
  // Years: 1, 2, 3, 4, 5, 6, then the same row times 10, 100, ...
  static constexpr int64_t kYears[] = {1, 2, 3, 4, 5, 6};
  // The bound keeps 6 x decade, and the next decade, inside int64. For 75 years the first row ends
  // at 75 / 6 = 12, still too many, and 10 gives 7.
  for (int64_t decade = 1; decade <= std::numeric_limits<int64_t>::max() / 60; decade *= 10) {
    for (int64_t e : kYears) {
      r.step = e * decade;
      if (s / r.step <= 10) return r;
    }
  }
  return r;
}

// Finds the smallest candidate that leaves at most 8 whole steps in the range. For 500, the
// multiples of 5 end at 50 with 10 steps; the multiples of 10 then reach 60, which gives 8.
int64_t chooseActivityStep(int64_t range) {
  if (range <= 6) return 1;
  // 5, 10, 50, 100, 500, 1000 and on in the same pattern, each times 1..10.
  int64_t fives = 5;
  for (int guard = 0; guard < 19; ++guard) {
    for (int64_t b : {fives, fives * 2}) {
      for (int64_t j = 1; j <= 10; ++j) {
        if (range / (j * b) <= 8) return j * b;
      }
    }
    // The next round's largest candidate is 200 x fives, so the loop stops before that could
    // overflow.
    if (fives > std::numeric_limits<int64_t>::max() / 200) break;
    fives *= 10;
  }
  return range;  // only for ranges near the int64 limit
}

void chooseAxisSteps(ViewState& v, const measurement::DecodedSeries& s) {
  const TimeSteps t = chooseTimeSteps(visibleSpan(v, s));
  v.timeUnitKind = t.kind;
  v.timeStep = t.step;
  v.activityStep = chooseActivityStep(v.visibleRange);
}

// Rounds as the step line does, so with the screen geometry a tick falls on the same column as the
// line's corner at that time.
int64_t timeToX(const ViewState& v, const measurement::DecodedSeries& s, int64_t t) {
  const int64_t origin = v.firstVisible >= 1 && v.firstVisible <= s.measCount ? s.elapsedSec[v.firstVisible - 1u] : 0;
  return roundHalfEven(static_cast<double>(t - origin) * static_cast<double>(v.hScale)) + v.leftMargin;
}

int64_t activityHeight(const ViewState& v, int64_t activity) {
  return roundHalfEven(static_cast<double>(activity) * static_cast<double>(v.vScale));
}

// A measurement ending 7200 s after the region's start with an exposure of 3600 s has its middle
// at 5400 s; at 0.125 pixels per second and a left margin of 65 that is x 740.
int64_t cursorXOf(const ViewState& v, const measurement::DecodedSeries& s, int c) {
  if (c < 1 || c > static_cast<int>(s.measCount) || v.firstVisible < 1 || v.firstVisible > s.measCount)
    return v.leftMargin;
  const auto i = static_cast<std::size_t>(c);
  // The middle of its own interval: a copy beside the line has its own, kept inside the
  // visible time, which it may outreach.
  double mid = static_cast<double>(measurement::endSec(s, i) - s.elapsedSec[v.firstVisible - 1u]) -
               static_cast<double>(measurement::exposureSec(s, i)) * 0.5;
  if (measurement::historyFlags(s, i) & measurement::HistoryMarks::kCopy)
    mid = std::clamp(mid, 0.0, static_cast<double>(visibleSpan(v, s)));
  return roundHalfEven(mid * static_cast<double>(v.hScale)) + v.leftMargin;
}

int pickMeasurement(const ViewState& v, const measurement::DecodedSeries& s, int x) {
  if (s.measCount == 0) return 0;
  // A scale of 0 cannot be divided by, and a box narrower than its margins gives a negative one,
  // which would reverse the search.
  if (!(v.hScale > 0.0f) || v.firstVisible < 1 || v.firstVisible > s.measCount)
    return std::clamp(static_cast<int>(v.firstVisible), 1, static_cast<int>(s.measCount));
  const int64_t t = roundHalfEven(static_cast<double>(x - int{v.leftMargin}) / static_cast<double>(v.hScale)) +
                    s.elapsedSec[v.firstVisible - 1u];
  // Elapsed time never falls: the first i with elapsedSec[i] >= t by bisection.
  const auto begin = s.elapsedSec.begin() + 1, end = begin + s.measCount;
  const auto it = std::lower_bound(begin, end, t);
  // The search begins at entry 1, hence the added 1. An x left of the frame gives measurement 1,
  // and a time past the end gives the last.
  return it == end ? static_cast<int>(s.measCount) : static_cast<int>(it - begin) + 1;
}

int pickVisibleMeasurement(const ViewState& v, const measurement::DecodedSeries& s, int x) {
  const int p = pickMeasurement(v, s, x);
  // Without a region the upper limit could lie below the lower one, which std::clamp does not
  // allow.
  if (!hasVisibleRegion(v, s)) return p;
  return std::clamp(p, static_cast<int>(v.firstVisible), lastVisible(v));
}

void applyZoom(ViewState& v, const measurement::DecodedSeries& s, int a, int b, int width, int height) {
  // An empty series would make the clamps below run from 1 to 0, which is undefined.
  if (s.measCount == 0) return;
  a = std::clamp(a, 1, static_cast<int>(s.measCount));
  b = std::clamp(b, 1, static_cast<int>(s.measCount));
  if (a > b) std::swap(a, b);
  v.firstVisible = static_cast<uint32_t>(a);
  v.visibleCount = static_cast<uint32_t>(b - a + 1);
  const int64_t m = maxActivityIn(s, a, b);
  v.vScale = scaleFor(plotHeight(v, height, 2), m);
  v.visibleRange = m;
  // Needs the new region, set above; the steps chosen at the end need the new visibleRange as
  // well.
  updateTimeScale(v, s, width);
  v.cursorIndex = v.firstVisible;
  v.zoomState = kZoomOff;
  chooseAxisSteps(v, s);
}

void initialView(ViewState& v, const measurement::DecodedSeries& s, int width, int height) {
  v.zoomState = kZoomOff;
  v.visibleCount = s.measCount;
  v.firstVisible = 1;
  updateTimeScale(v, s, width);
  v.visibleRange = s.maxActivity;
  v.vScale = scaleFor(plotHeight(v, height, 2), s.maxActivity);
  chooseAxisSteps(v, s);
}

// The axis steps stay as they are: they depend on the span and the range, not on pixels.
void resizeView(ViewState& v, const measurement::DecodedSeries& s, int width, int height) {
  if (s.measCount == 0) return;
  updateTimeScale(v, s, width);
  v.vScale = scaleFor(plotHeight(v, height, 1), s.maxActivity);
}

PressOutcome pressOnGraph(ViewState& v, const measurement::DecodedSeries& s, int x, int width, int height) {
  if (s.measCount == 0) return PressOutcome::Ignored;
  switch (v.zoomState) {
    // The two zoom presses are not tested against the frame: a press in a margin picks the nearest
    // end of the series. Only the index is stored, so a resize between the presses does no harm.
    case kZoomArmed:
      v.zoomStart = pickMeasurement(v, s, x);
      v.zoomState = kZoomSecondCorner;
      return PressOutcome::ZoomFirstCorner;
    case kZoomSecondCorner:
      applyZoom(v, s, v.zoomStart, pickMeasurement(v, s, x), width, height);
      return PressOutcome::Zoomed;
    default:
      if (x < v.leftMargin || x > width - v.rightMargin) return PressOutcome::Ignored;
      v.cursorIndex = static_cast<uint32_t>(pickVisibleMeasurement(v, s, x));
      return PressOutcome::CursorPicked;
  }
}

// With measurements 3 to 6 visible, picking 9 puts the cursor on 6 and returns LastInRegion.
EdgeMessage pickMeasurement(ViewState& v, int measurement) {
  const int last = lastVisible(v);
  if (measurement < static_cast<int>(v.firstVisible)) {
    v.cursorIndex = v.firstVisible;
    return EdgeMessage::FirstInRegion;
  }
  if (measurement > last) {
    v.cursorIndex = static_cast<uint32_t>(last);
    return EdgeMessage::LastInRegion;
  }
  v.cursorIndex = static_cast<uint32_t>(measurement);
  return EdgeMessage::None;
}

EdgeMessage moveNext(ViewState& v, const measurement::DecodedSeries& s, int width) {
  EdgeMessage m = EdgeMessage::None;
  if (static_cast<int>(v.cursorIndex) < lastVisible(v)) {
    ++v.cursorIndex;
  } else {
    m = EdgeMessage::LastInRegion;
    // lastVisible is -1 for a default ViewState; the limit of 0 keeps that from wrapping to a huge
    // unsigned index.
    v.cursorIndex = static_cast<uint32_t>(std::max(lastVisible(v), 0));
  }
  updateTimeScale(v, s, width);
  return m;
}

EdgeMessage movePrevious(ViewState& v, const measurement::DecodedSeries& s, int width) {
  EdgeMessage m = EdgeMessage::None;
  if (v.cursorIndex > v.firstVisible) {
    --v.cursorIndex;
  } else {
    m = EdgeMessage::FirstInRegion;
    v.cursorIndex = v.firstVisible;
  }
  updateTimeScale(v, s, width);
  chooseAxisSteps(v, s);
  return m;
}

void moveFirst(ViewState& v, const measurement::DecodedSeries& s, int width) {
  v.cursorIndex = v.firstVisible;
  updateTimeScale(v, s, width);
}

void moveLast(ViewState& v, const measurement::DecodedSeries& s, int width) {
  v.cursorIndex = static_cast<uint32_t>(std::max(lastVisible(v), 0));
  updateTimeScale(v, s, width);
}

// The steps are chosen separately because startSeriesView leaves them alone, and after it because
// they read the region and range it sets.
ViewState firstSeriesView(const measurement::DecodedSeries& s, int width, int height) {
  ViewState v;
  startSeriesView(v, s, width, height);
  chooseAxisSteps(v, s);
  return v;
}

}  // namespace rad::viewer::graph
