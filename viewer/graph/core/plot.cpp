#include "viewer/graph/core/plot.h"

#include <cmath>

#include "viewer/data/core/time_record.h"

namespace rad::viewer::graph {

StepLineGeometry screenStepLine(const ViewState& v, int height) {
  return {v.leftMargin, int64_t{height} - v.bottomMargin, v.hScale, v.vScale, true};
}

void forEachStepSegment(const viewer::data::DecodedSeries& s, const ViewState& v, const StepLineGeometry& g,
                        XWindow window, const std::function<void(const PlotSegment&)>& draw) {
  if (!hasVisibleRegion(v, s)) return;
  const auto first = static_cast<std::size_t>(v.firstVisible);
  const auto last = static_cast<std::size_t>(lastVisible(v));
  const int64_t origin = s.elapsedSec[first - 1];
  auto xAt = [&](std::size_t i) {
    return roundHalfEven(static_cast<double>(s.elapsedSec[i] - origin) * static_cast<double>(g.hScale)) + g.left;
  };
  auto heightOf = [&](int64_t a) { return roundHalfEven(static_cast<double>(a) * static_cast<double>(g.vScale)); };
  const int64_t lo = heightOf(v.visibleBase);
  const int64_t hi = heightOf(v.visibleBase + v.visibleRange);
  // A level above the range goes to the very top of the area, over the frame.
  auto clippedAt = [&](std::size_t i) { return heightOf(s.activity[i]) > hi; };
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
  int64_t px = xAt(i - 1), py = i == first ? g.axisY : levelY(i - 1);
  auto lineTo = [&](int64_t x, int64_t y, bool marked) {
    if (window.reaches(px, x)) draw({px, py, x, y, marked && g.marks});
    px = x;
    py = y;
  };
  for (; i <= last && (!ordered || xAt(i - 1) <= window.to); ++i) {
    const int64_t y = levelY(i);
    lineTo(xAt(i - 1), y, i == first && first > 1);
    const int64_t xe = xAt(i);
    lineTo(xe, y, clippedAt(i));
    if (i == last) lineTo(xe, g.axisY - heightOf(s.activity[i + 1]), last != s.measCount);
  }
}

std::vector<PlotSegment> stepLine(const viewer::data::DecodedSeries& s, const ViewState& v, const StepLineGeometry& g) {
  std::vector<PlotSegment> out;
  if (hasVisibleRegion(v, s)) out.reserve(2 * static_cast<std::size_t>(v.visibleCount) + 1);
  forEachStepSegment(s, v, g, {}, [&out](const PlotSegment& seg) { out.push_back(seg); });
  return out;
}

int64_t GraphPage::titleY() const { return roundHalfEven(static_cast<double>(frameTop) * 0.3); }

GraphPage layoutGraphPage(int64_t pw, int64_t ph, const ViewState& v, const viewer::data::DecodedSeries& s) {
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

PrintTitle makePrintTitle(const viewer::data::DecodedSeries& s, const ViewState& v) {
  PrintTitle t;
  t.seriesTitle = s.seriesTitle;
  t.wholeSeries = v.visibleCount == s.measCount;
  t.text = s.seriesTitle;
  if (!t.wholeSeries)
    t.text += ". Измерения с " + viewer::data::decimal(v.firstVisible) + " по " + viewer::data::decimal(lastVisible(v));
  return t;
}

int64_t printTitleX(const GraphPage& p, const PrintTitle& t, int64_t textWidth, int64_t seriesTitleWidth) {
  if (t.wholeSeries) return p.pageWidth / 2 - roundHalfEven(static_cast<double>(textWidth) * 0.5);
  return p.pageWidth / 2 - seriesTitleWidth;
}

}  // namespace rad::viewer::graph
