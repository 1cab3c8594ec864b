#include "viewer/graph/core/plot.h"

#include <cmath>

#include "measurement/history.h"
#include "measurement/time_record.h"

namespace rad::viewer::graph {

// Pixel y grows downwards, so the axis lies bottomMargin above the lower edge: height 451 with
// margin 51 gives axisY 400.
StepLineGeometry screenStepLine(const ViewState& v, int height) {
  return {v.leftMargin, int64_t{height} - v.bottomMargin, v.hScale, v.vScale, true};
}

namespace {

// roundHalfEven without its library call where the value is well inside 2^51: adding
// and taking away 1.5 x 2^52 rounds to the nearest, halves to even, in the default
// mode (IEEE arithmetic, which the compiler keeps without -ffast-math).
inline int64_t roundNear(double v) {
  // Within the limit the sum lies between 2^52 and 2^53, where neighbouring doubles are 1 apart,
  // so the addition itself drops the fraction: 2.5 gives 2, 3.5 gives 4.
  constexpr double kMagic = 6755399441055744.0, kLimit = 2251799813685248.0;
  // NaN fails both comparisons and goes to roundHalfEven, which turns it into 0.
  if (v > -kLimit && v < kLimit) return static_cast<int64_t>((v + kMagic) - kMagic);
  return roundHalfEven(v);
}

// The walk behind forEachStepSegment, handing each segment to `draw` directly: the
// summary merges a hundred thousand of them without a call through std::function.
template <class Draw>
void walkStepLine(const measurement::DecodedSeries& s, const ViewState& v, const StepLineGeometry& g, XWindow window,
                  Draw&& draw) {
  if (!hasVisibleRegion(v, s)) return;
  const auto first = static_cast<std::size_t>(v.firstVisible);
  const auto last = static_cast<std::size_t>(lastVisible(v));
  const int64_t origin = s.elapsedSec[first - 1];
  auto xAt = [&](std::size_t i) {
    return roundNear(static_cast<double>(s.elapsedSec[i] - origin) * static_cast<double>(g.hScale)) + g.left;
  };
  auto heightOf = [&](int64_t a) { return roundNear(static_cast<double>(a) * static_cast<double>(g.vScale)); };
  const int64_t lo = heightOf(v.visibleBase);
  const int64_t hi = heightOf(v.visibleBase + v.visibleRange);
  // A level above the range goes to the very top of the area, over the frame.
  auto levelY = [&](std::size_t i) {
    const int64_t h = heightOf(s.activity[i]);
    return g.axisY - (h < lo ? 0 : h > hi ? g.axisY : h - lo);
  };

  // Measurement i draws between xAt(i - 1) and xAt(i), and elapsed time never falls,
  // so with a positive scale the ones a window can see are found by bisection.
  const bool ordered = g.hScale > 0;
  std::size_t i = first;
  if (ordered && window.from > g.left) {
    std::size_t n = last - first + 1;
    while (n > 0) {
      const std::size_t half = n / 2;
      if (xAt(i + half) < window.from) {
        i += half + 1;
        n -= half + 1;
      } else {
        n = half;
      }
    }
  }
  // A history's measurements may begin after a gap (the line breaks there and goes on
  // where the next begins) or repeat the interval before (not drawn).
  const bool history = s.isHistory();
  auto flagsOf = [&](std::size_t k) { return history ? s.history.flags[k] : uint8_t{0}; };
  auto startX = [&](std::size_t k) {
    if (!history || !(flagsOf(k) & measurement::HistoryMarks::kAfterGap)) return xAt(k - 1);
    return roundNear(static_cast<double>(measurement::startSec(s, k) - origin) * static_cast<double>(g.hScale)) +
           g.left;
  };
  auto breaksAt = [&](std::size_t k) { return breaksLine(s, k, g.hScale); };
  // The level the line stands at before i: the last drawn measurement's.
  auto levelBefore = [&](std::size_t k) {
    while (k > first && (flagsOf(k - 1) & measurement::HistoryMarks::kCopy)) --k;
    return k == first ? g.axisY : levelY(k - 1);
  };
  int64_t px = i == first ? startX(i) : xAt(i - 1), py = levelBefore(i);
  auto lineTo = [&](int64_t x, int64_t y, bool marked) {
    if (window.reaches(px, x)) draw({px, py, x, y, marked && g.marks});
    px = x;
    py = y;
  };
  const bool bounded = ordered && window.to != XWindow{}.to;
  for (int64_t prevEnd = xAt(i - 1); i <= last && (!bounded || prevEnd <= window.to); ++i) {
    const uint8_t flags = flagsOf(i);
    const int64_t xe = xAt(i);
    if (!(flags & measurement::HistoryMarks::kCopy)) {
      const int64_t h = heightOf(s.activity[i]);
      const int64_t y = g.axisY - (h < lo ? 0 : h > hi ? g.axisY : h - lo);  // levelY(i)
      if (i > first && (flags & measurement::HistoryMarks::kAfterGap) && breaksAt(i)) {
        px = startX(i);  // nothing is drawn across the gap, and the line never falls to the axis
        py = y;
      }
      lineTo(px, y, i == first && first > 1);
      lineTo(xe, y, h > hi);  // clipped at the top
    }
    if (i == last) lineTo(xe, g.axisY - heightOf(s.activity[i + 1]), last != s.measCount);
    prevEnd = xe;
  }
}

}  // namespace

bool breaksLine(const measurement::DecodedSeries& s, std::size_t i, float hScale) {
  if (!s.isHistory() || !(s.history.flags[i] & measurement::HistoryMarks::kAfterGap)) return false;
  const int64_t gap = measurement::startSec(s, i) - s.elapsedSec[i - 1];
  return static_cast<double>(gap) * static_cast<double>(hScale) >= kMinGapPx;
}

void forEachStepSegment(const measurement::DecodedSeries& s, const ViewState& v, const StepLineGeometry& g,
                        XWindow window, const std::function<void(const PlotSegment&)>& draw) {
  walkStepLine(s, v, g, window, draw);
}

// Collects unmarked verticals of one column: at x 10, y 0..50 followed by 30..80 becomes 0..80.
// Ranges that just touch count as overlapping, while a separate range starts a new run so that the
// space between stays empty.
void ColumnMerger::add(const PlotSegment& seg) {
  if (!seg.marked && seg.x1 == seg.x2) {
    const int64_t lo = std::min(seg.y1, seg.y2), hi = std::max(seg.y1, seg.y2);
    if (open_ && x_ == seg.x1 && lo <= hi_ && hi >= lo_) {
      lo_ = std::min(lo_, lo);
      hi_ = std::max(hi_, hi);
      merged_ = true;
      return;
    }
    flush();
    open_ = true;
    merged_ = false;
    first_ = seg;
    x_ = seg.x1;
    lo_ = lo;
    hi_ = hi;
    return;
  }
  // The open run goes out first, which keeps the drawing order where a marked segment overpaints
  // it.
  flush();
  draw_(seg);
}

// Clears open_ before drawing, so a second call hands out nothing. A merged run can be unmarked
// without loss because add() lets no marked segment in.
void ColumnMerger::flush() {
  if (!open_) return;
  open_ = false;
  // A lone segment goes out as it came: a vector picture of a sparse line is unchanged.
  draw_(merged_ ? PlotSegment{x_, lo_, x_, hi_, false} : first_);
}

void forEachSummarySegment(const measurement::DecodedSeries& s, const ViewState& v, const StepLineGeometry& g,
                           XWindow window, const std::function<void(const PlotSegment&)>& draw) {
  ColumnMerger merger(draw);
  walkStepLine(s, v, g, window, [&merger](const PlotSegment& seg) { merger.add(seg); });
  merger.flush();
}

const std::vector<PlotSegment>& ColumnSummary::of(const measurement::DecodedSeries& s, const ViewState& v,
                                                  const StepLineGeometry& g) {
  const Key key{&s,
                s.elapsedSec.data(),
                s.activity.data(),
                s.measCount,
                v.firstVisible,
                v.visibleCount,
                v.visibleBase,
                v.visibleRange,
                g.left,
                g.axisY,
                g.hScale,
                g.vScale,
                g.marks};
  if (valid_ && key == key_) return segments_;
  segments_.clear();
  forEachSummarySegment(s, v, g, {}, [this](const PlotSegment& seg) { segments_.push_back(seg); });
  segments_.shrink_to_fit();
  key_ = key;
  valid_ = true;
  ++builds_;
  return segments_;
}

void forEachHistoryMark(const measurement::DecodedSeries& s, const ViewState& v, const StepLineGeometry& g,
                        XWindow window, const std::function<void(const HistoryMark&)>& draw) {
  using measurement::HistoryMarks;
  if (!s.isHistory() || !hasVisibleRegion(v, s)) return;
  const auto first = static_cast<std::size_t>(v.firstVisible);
  const auto last = static_cast<std::size_t>(lastVisible(v));
  const int64_t origin = s.elapsedSec[first - 1], end = s.elapsedSec[last];
  auto xOf = [&](int64_t sec) {
    return roundHalfEven(static_cast<double>(sec - origin) * static_cast<double>(g.hScale)) + g.left;
  };
  const bool ordered = g.hScale > 0;
  // The time `px` columns left of the window: nothing that ends before it reaches in.
  auto timeBefore = [&](int64_t px) {
    return origin +
           static_cast<int64_t>(static_cast<double>(window.from - g.left - px) / static_cast<double>(g.hScale));
  };

  std::size_t i = first;
  if (ordered && window.from > g.left) {  // the first measurement ending inside the window
    const int64_t t = timeBefore(1);
    i = static_cast<std::size_t>(std::lower_bound(s.elapsedSec.begin() + static_cast<std::ptrdiff_t>(first),
                                                  s.elapsedSec.begin() + static_cast<std::ptrdiff_t>(last) + 1, t) -
                                 s.elapsedSec.begin());
    i = std::max(first, i);
  }
  const std::size_t reaching = i;  // nothing before it ends inside the window
  for (; i <= last; ++i) {
    if (!(s.history.flags[i] & HistoryMarks::kSeriesStart)) continue;
    const int64_t x = xOf(measurement::startSec(s, i));
    if (ordered && x > window.to) break;
    if (i > 1 && window.reaches(x, x)) draw({HistoryMark::SeriesStart, x, x});
  }

  const std::vector<HistoryMarks::Span>& spans = s.history.conflicts;
  int64_t after = origin;  // spans ending by then lie left of what is seen
  if (ordered && window.from > g.left) after = std::max(after, timeBefore(2 * kMinConflictMarkPx));
  auto k = std::upper_bound(spans.begin(), spans.end(), after,
                            [](int64_t t, const HistoryMarks::Span& sp) { return t < sp.to; });
  const int64_t lo = g.left, hi = std::max(lo, xOf(end));
  HistoryMark pending{HistoryMark::Conflict, 0, 0};
  bool havePending = false;
  for (; k != spans.end() && k->from < end; ++k) {
    if (k->to <= origin) continue;
    int64_t x1 = xOf(std::max(k->from, origin)), x2 = xOf(std::min(k->to, end));
    if (ordered && x1 - kMinConflictMarkPx > window.to) break;
    if (x2 - x1 + 1 < kMinConflictMarkPx) {  // widened about its middle, kept inside the frame
      x1 = (x1 + x2) / 2 - kMinConflictMarkPx / 2;
      x2 = x1 + kMinConflictMarkPx - 1;
      const int64_t shift = x1 < lo ? lo - x1 : x2 > hi ? hi - x2 : 0;
      x1 = std::max(x1 + shift, lo);
      x2 = std::min(x2 + shift, hi);
    }
    if (havePending && x1 <= pending.x2 + 1) {
      pending.x2 = std::max(pending.x2, x2);
      continue;
    }
    if (havePending && window.reaches(pending.x1, pending.x2)) draw(pending);
    pending = {HistoryMark::Conflict, x1, x2};
    havePending = true;
  }
  if (havePending && window.reaches(pending.x1, pending.x2)) draw(pending);

  // The gaps the line breaks at, placed as the line places its ends (see walkStepLine).
  auto lineX = [&](int64_t sec) {
    return roundNear(static_cast<double>(sec - origin) * static_cast<double>(g.hScale)) + g.left;
  };
  const std::vector<HistoryMarks::Start>& starts = s.history.starts;
  auto st = std::lower_bound(starts.begin(), starts.end(), std::max(first + 1, reaching),
                             [](const HistoryMarks::Start& a, std::size_t k) { return a.index < k; });
  for (; st != starts.end() && st->index <= last; ++st) {
    const std::size_t k = st->index;
    if ((s.history.flags[k] & HistoryMarks::kCopy) || !breaksLine(s, k, g.hScale)) continue;
    const int64_t x1 = lineX(s.elapsedSec[k - 1]), x2 = lineX(st->sec);
    if (ordered && x1 > window.to) break;
    if (window.reaches(x1, x2)) draw({HistoryMark::Gap, x1, x2});
  }
}

std::vector<PlotSegment> stepLine(const measurement::DecodedSeries& s, const ViewState& v, const StepLineGeometry& g) {
  std::vector<PlotSegment> out;
  if (hasVisibleRegion(v, s)) out.reserve(2 * static_cast<std::size_t>(v.visibleCount) + 1);
  forEachStepSegment(s, v, g, {}, [&out](const PlotSegment& seg) { out.push_back(seg); });
  return out;
}

int64_t GraphPage::titleY() const { return roundHalfEven(static_cast<double>(frameTop) * 0.3); }

GraphPage layoutGraphPage(int64_t pw, int64_t ph, const ViewState& v, const measurement::DecodedSeries& s) {
  GraphPage p;
  p.pageWidth = pw;
  p.pageHeight = ph;
  p.rightMargin = static_cast<int64_t>(std::trunc(static_cast<double>(pw) * 0.04));
  p.left = 3 * p.rightMargin;
  p.frameTop = static_cast<int64_t>(std::trunc(static_cast<double>(ph) * 0.05));
  p.bottom = 3 * p.frameTop;
  p.tick = static_cast<int64_t>(std::trunc(static_cast<double>(p.rightMargin) * 0.3));
  p.hScale = scaleFor(pw - p.left - p.rightMargin, visibleSpan(v, s));
  p.vScale = scaleFor(ph - p.bottom - 2 * p.frameTop, v.visibleRange);
  return p;
}

std::optional<int64_t> pageActivityY(const GraphPage& p, const ViewState& v, double activity) {
  const double vs = static_cast<double>(p.vScale);
  const int64_t h = roundHalfEven(activity * vs);
  const int64_t lo = roundHalfEven(static_cast<double>(v.visibleBase) * vs);
  const int64_t hi = roundHalfEven(static_cast<double>(v.visibleBase + v.visibleRange) * vs);
  if (!(activity >= static_cast<double>(v.visibleBase)) || h > hi) return std::nullopt;
  return p.axisY() - (h - lo);
}

// On a page 3000 wide, a whole title of width 400 starts at 1300. For a part of the series, a
// series title of width 400 starts at 1100, so the range text begins at the middle.
int64_t printTitleX(const GraphPage& p, const PrintTitle& t, int64_t textWidth, int64_t seriesTitleWidth) {
  if (t.wholeSeries) return p.pageWidth / 2 - roundHalfEven(static_cast<double>(textWidth) * 0.5);
  return p.pageWidth / 2 - seriesTitleWidth;
}

}  // namespace rad::viewer::graph
