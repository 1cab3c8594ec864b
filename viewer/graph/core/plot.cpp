#include "plot.h"

#include <cmath>

#include "time_record.h"

namespace rad {

StepLineGeometry ScreenStepLine(const ViewState& v, int height) {
  return {v.LeftMargin, int64_t{height} - v.BottomMargin, v.HScale, v.VScale, true};
}

void ForEachStepSegment(const DecodedSeries& s, const ViewState& v, const StepLineGeometry& g, XWindow window,
                        const std::function<void(const PlotSegment&)>& draw) {
  if (!HasVisibleRegion(v, s)) return;
  const auto first = static_cast<std::size_t>(v.FirstVisible);
  const auto last = static_cast<std::size_t>(LastVisible(v));
  const int64_t origin = s.ElapsedSec[first - 1];
  auto xAt = [&](std::size_t i) {
    return RoundHalfEven(static_cast<double>(s.ElapsedSec[i] - origin) * static_cast<double>(g.HScale)) + g.Left;
  };
  auto heightOf = [&](int64_t a) { return RoundHalfEven(static_cast<double>(a) * static_cast<double>(g.VScale)); };
  const int64_t lo = heightOf(v.VisibleBase);
  const int64_t hi = heightOf(v.VisibleBase + v.VisibleRange);
  // A level above the range goes to the very top of the area, over the frame.
  auto clippedAt = [&](std::size_t i) { return heightOf(s.Activity[i]) > hi; };
  auto levelY = [&](std::size_t i) {
    const int64_t h = heightOf(s.Activity[i]);
    return g.AxisY - (h < lo ? 0 : h > hi ? g.AxisY : h - lo);
  };

  // Measurement i draws between xAt(i - 1) and xAt(i), and elapsed time never falls,
  // so with a positive scale the ones a window can see are found by bisection.
  const bool ordered = g.HScale > 0;
  std::size_t i = first;
  if (ordered && window.From > g.Left) {
    std::size_t n = last - first + 1;
    while (n > 0) {
      const std::size_t half = n / 2;
      if (xAt(i + half) < window.From) {
        i += half + 1;
        n -= half + 1;
      } else {
        n = half;
      }
    }
  }
  int64_t px = xAt(i - 1), py = i == first ? g.AxisY : levelY(i - 1);
  auto lineTo = [&](int64_t x, int64_t y, bool marked) {
    if (window.Reaches(px, x)) draw({px, py, x, y, marked && g.Marks});
    px = x;
    py = y;
  };
  for (; i <= last && (!ordered || xAt(i - 1) <= window.To); ++i) {
    const int64_t y = levelY(i);
    lineTo(xAt(i - 1), y, i == first && first > 1);
    const int64_t xe = xAt(i);
    lineTo(xe, y, clippedAt(i));
    if (i == last) lineTo(xe, g.AxisY - heightOf(s.Activity[i + 1]), last != s.MeasCount);
  }
}

std::vector<PlotSegment> StepLine(const DecodedSeries& s, const ViewState& v, const StepLineGeometry& g) {
  std::vector<PlotSegment> out;
  if (HasVisibleRegion(v, s)) out.reserve(2 * static_cast<std::size_t>(v.VisibleCount) + 1);
  ForEachStepSegment(s, v, g, {}, [&out](const PlotSegment& seg) { out.push_back(seg); });
  return out;
}

int64_t GraphPage::TitleY() const { return RoundHalfEven(static_cast<double>(N) * 0.3); }

GraphPage LayoutGraphPage(int64_t pw, int64_t ph, const ViewState& v, const DecodedSeries& s) {
  GraphPage p;
  p.Pw = pw;
  p.Ph = ph;
  p.M = static_cast<int64_t>(std::trunc(static_cast<double>(pw) * 0.04));
  p.Left = 3 * p.M;
  p.N = static_cast<int64_t>(std::trunc(static_cast<double>(ph) * 0.05));
  p.Bottom = 3 * p.N;
  p.Tick = static_cast<int64_t>(std::trunc(static_cast<double>(p.M) * 0.3));
  p.Hs = ScaleFor(pw - p.Left - p.M, VisibleSpan(v, s));
  p.Vs = ScaleFor(ph - p.Bottom - 2 * p.N, v.VisibleRange);
  return p;
}

PrintTitle MakePrintTitle(const DecodedSeries& s, const ViewState& v) {
  PrintTitle t;
  t.SeriesTitle = s.SeriesTitle;
  t.WholeSeries = v.VisibleCount == s.MeasCount;
  t.Text = s.SeriesTitle;
  if (!t.WholeSeries)
    t.Text += ". Измерения с " + Dec(v.FirstVisible) + " по " + Dec(LastVisible(v));
  return t;
}

int64_t PrintTitleX(const GraphPage& p, const PrintTitle& t, int64_t textWidth, int64_t seriesTitleWidth) {
  if (t.WholeSeries) return p.Pw / 2 - RoundHalfEven(static_cast<double>(textWidth) * 0.5);
  return p.Pw / 2 - seriesTitleWidth;
}

}  // namespace rad
