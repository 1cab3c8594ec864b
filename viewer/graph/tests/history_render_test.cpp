// A history drawn: the summary drawing against every step, and the break, the series
// boundary and the conflict on the graph.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include "measurement/calendar.h"
#include "measurement/history.h"
#include "viewer/graph/core/plot.h"
#include "viewer/graph/tests/graph_fixture.h"
#include "viewer/graph/ui/graph_render.h"

using namespace rad;
using namespace rad::viewer::graph;
using rad::measurement::DecodedSeries;
using rad::measurement::HistoryMeasurement;
using rad::measurement::TimeRecord;

namespace {

const QColor kLine{0, 0, 255};

// The step line alone, drawn either from every segment or from the column summary.
QImage drawLine(const DecodedSeries& s, const ViewState& v, QSize size, bool summary, ColumnSummary* kept = nullptr) {
  QImage img(size, QImage::Format_RGB32);
  img.fill(Qt::white);
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing, false);
  drawStepLine(p, s, v, screenStepLine(v, size.height()), {}, kLine, summary, kept);
  return img;
}

// The record of `sec` seconds after 1 Jan 2025 00:00, and its year.
TimeRecord record(int64_t sec, int& year) {
  year = 2025;
  int64_t days = sec / 86400;
  int month = 1;
  while (days >= measurement::daysInMonth(year, month)) {
    days -= measurement::daysInMonth(year, month);
    if (++month == 13) month = 1, ++year;
  }
  return TimeRecord{static_cast<uint8_t>(month), static_cast<uint8_t>(days + 1), static_cast<uint8_t>(sec / 3600 % 24),
                    static_cast<uint8_t>(sec / 60 % 60), static_cast<uint8_t>(sec % 60)};
}

// Hourly measurements of a station over `days`, a gap of a day every `gapEvery`
// measurements and a copy of every `copyEvery`-th interval.
DecodedSeries station(int count, int gapEvery, int copyEvery) {
  std::vector<HistoryMeasurement> ms;
  int64_t t = 0;  // seconds from 1 Jan 2025
  for (int i = 0; i < count; ++i) {
    if (gapEvery > 0 && i > 0 && i % gapEvery == 0) t += 86400;
    HistoryMeasurement m;
    m.start = record(t, m.startYear);
    t += 3600 + (i % 5) * 60;
    m.end = record(t, m.endYear);
    m.activity = 50 + (i * 7919) % 900;
    m.series = static_cast<uint16_t>(1 + i / 500);
    m.source = "s" + std::to_string(m.series) + ".rad";
    ms.push_back(m);
    if (copyEvery > 0 && i % copyEvery == copyEvery - 1) {
      ms.back().conflict = true;
      ms.push_back(ms.back());
      ms.back().activity += 300;
    }
  }
  return measurement::historySeries(ms, "t");
}

}  // namespace

// Many measurements to a column, few, and about one; zoomed so that the red rise,
// the red close and levels clipped at the top all occur.
TEST(GraphSummary, PixelIdenticalToEveryStep) {
  struct Case {
    const char* name;
    int count, gapEvery, copyEvery;
    QSize size;
    int first, last;       // zoom 0: the whole series
    double rangeFraction;  // of the largest activity; below 1 clips levels at the top
  } cases[] = {
      {"whole, dense", 20000, 0, 0, {707, 328}, 0, 0, 1.0},
      {"whole, gaps and copies", 20000, 700, 97, {1920, 1080}, 0, 0, 1.0},
      {"zoomed, clipped", 20000, 700, 97, {707, 328}, 4000, 9000, 0.6},
      {"about one per column", 1500, 40, 13, {1500, 400}, 0, 0, 1.0},
      {"sparse zoom", 3000, 50, 0, {800, 600}, 100, 160, 0.8},
      {"tiny box", 5000, 100, 7, {120, 90}, 10, 4990, 1.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const DecodedSeries s = station(c.count, c.gapEvery, c.copyEvery);
    ViewState v;
    startSeriesView(v, s, c.size.width(), c.size.height());
    if (c.first > 0) applyZoom(v, s, c.first, c.last, c.size.width(), c.size.height());
    v.visibleRange = static_cast<int64_t>(static_cast<double>(v.visibleRange) * c.rangeFraction);
    v.vScale = scaleFor(plotHeight(v, c.size.height(), 2), v.visibleRange);
    int every = 0, summary = 0;
    forEachStepSegment(s, v, screenStepLine(v, c.size.height()), {}, [&](const PlotSegment&) { ++every; });
    forEachSummarySegment(s, v, screenStepLine(v, c.size.height()), {}, [&](const PlotSegment&) { ++summary; });
    const QImage a = drawLine(s, v, c.size, false), b = drawLine(s, v, c.size, true);
    EXPECT_TRUE(a == b);
    if (a != b) {
      for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
          if (a.pixel(x, y) != b.pixel(x, y)) {
            ADD_FAILURE() << "first difference at " << x << "," << y;
            y = a.height();
            break;
          }
    }
    // Kept as the graph box keeps it: the same picture, made once for its zoom and
    // made again for another.
    ColumnSummary kept;
    EXPECT_TRUE(drawLine(s, v, c.size, true, &kept) == a);
    EXPECT_TRUE(drawLine(s, v, c.size, true, &kept) == a);
    EXPECT_EQ(kept.builds(), 1);
    ViewState taller = v;
    taller.visibleRange = 2 * v.visibleRange;
    taller.vScale = scaleFor(plotHeight(taller, c.size.height(), 2), taller.visibleRange);
    EXPECT_TRUE(drawLine(s, taller, c.size, true, &kept) == drawLine(s, taller, c.size, false));
    EXPECT_EQ(kept.builds(), 2);
    // Dense cases: at most a few segments per column.
    if (c.count / std::max(1, c.last - c.first) > 0 && c.first == 0 && c.count > 4 * c.size.width()) {
      EXPECT_LT(summary, 6 * c.size.width()) << every;
    }
  }
}

namespace {

HistoryMeasurement at(int startHour, int endHour, int64_t activity, uint16_t series, const char* source) {
  HistoryMeasurement m;
  m.startYear = m.endYear = 2025;
  m.start = {3, 1, static_cast<uint8_t>(startHour), 0, 0};
  m.end = {3, 1, static_cast<uint8_t>(endHour), 0, 0};
  m.activity = activity;
  m.series = series;
  m.source = source;
  return m;
}

}  // namespace

// Series 5 from 0 h to 6 h, nothing until 9 h, series 6 until 15 h with its 11-12 h
// interval held twice (200 and 260).
TEST(GraphHistory, BreakBoundaryAndConflictDrawn) {
  std::vector<HistoryMeasurement> ms;
  for (int h = 0; h < 6; ++h) ms.push_back(at(h, h + 1, 100 + 20 * h, 5, "a.rad"));
  for (int h = 9; h < 15; ++h) ms.push_back(at(h, h + 1, h == 11 ? 200 : 150, 6, "b.rad"));
  ms[8].conflict = true;
  ms.insert(ms.begin() + 9, ms[8]);
  ms[9].activity = 260;
  const DecodedSeries s = measurement::historySeries(ms, "Прибор 1");
  ASSERT_EQ(s.measCount, 13u);

  constexpr int kW = 65 + 540 + 6, kH = 328;  // 540 px for 15 h: 36 px an hour
  ViewState v;
  startSeriesView(v, s, kW, kH);
  chooseAxisSteps(v, s);
  ASSERT_FLOAT_EQ(v.hScale, 0.01f);
  const GraphColors c;
  QImage img(kW, kH, QImage::Format_RGB32);
  {
    QPainter p(&img);
    renderGraph(p, img.size(), &s, v, c, false);
  }
  const int axisY = kH - v.bottomMargin;
  auto xAt = [&](int hour) { return 65 + 36 * hour; };
  auto yOf = [&](int64_t a) { return axisY - static_cast<int>(activityHeight(v, a)); };

  // The break: the line ends at 6 h at its level and never falls to the axis; nothing
  // is drawn over the frame's inside until 9 h, where it goes on at the next level
  // without a rise; a light band stands over the gap.
  EXPECT_EQ(img.pixelColor(xAt(6), yOf(200)), c.graph);
  for (int y = yOf(200) + 1; y < axisY; ++y) EXPECT_NE(img.pixelColor(xAt(6), y), c.graph) << y;
  for (int x = xAt(6) + 1; x < xAt(9); ++x) {
    for (int y = v.topMargin + 1; y <= axisY; ++y) ASSERT_NE(img.pixelColor(x, y), c.graph) << x << "," << y;
    EXPECT_EQ(img.pixelColor(x, v.topMargin + 2), gapBandColor(c.background)) << x;
  }
  for (int x : {xAt(6) - 1, xAt(9) + 1}) EXPECT_EQ(img.pixelColor(x, v.topMargin + 2), c.background) << x;
  EXPECT_EQ(img.pixelColor(xAt(9), yOf(150)), c.graph);
  // The boundary of series 6: a line in the grid colour at 9 h, the step line only at
  // its level.
  for (int y = v.topMargin + 1; y < axisY; ++y)
    if (y != yOf(150)) EXPECT_EQ(img.pixelColor(xAt(9), y), c.grid) << y;
  // None between two measurements of one series.
  for (int y = v.topMargin + 1; y < yOf(160); ++y) EXPECT_NE(img.pixelColor(xAt(3), y), c.grid) << y;

  // The conflict: the line goes through the first copy (200), never to the second
  // (260); a red band under the axis spans the interval.
  for (int x = xAt(11) + 1; x < xAt(12); ++x) {
    EXPECT_EQ(img.pixelColor(x, yOf(200)), c.graph) << x;
    EXPECT_NE(img.pixelColor(x, yOf(260)), c.graph) << x;
    EXPECT_EQ(img.pixelColor(x, axisY + 1), kMarkColor) << x;
  }
  for (int x : {xAt(10) + 5, xAt(13) + 5}) EXPECT_NE(img.pixelColor(x, axisY + 1), kMarkColor) << x;
}

namespace {

constexpr int64_t kHour = 3600, kDay = 86400;

// A station's 2025 in three-hour measurements: series 1 of a.rad until 1 July, series 2
// of b.rad until 18:00 on 12 October, series 3 of c.rad from 21:00. odd.rad holds a day
// of series 3 again, half an hour later and with other values (a download through a
// clock set wrong): the archive marks every measurement that overlaps another file's.
struct ConflictYear {
  std::vector<HistoryMeasurement> ms;
  DecodedSeries s;
  std::vector<int64_t> seriesStarts;  // elapsed seconds of series 2 and 3
  int64_t conflictFrom = 0, conflictTo = 0;
  static constexpr int64_t kCopyActivity = 750;  // every drawn level is at most 500
};

ConflictYear conflictYear() {
  ConflictYear y;
  const int64_t july = 181 * kDay, s2End = (273 + 11) * kDay + 18 * kHour, s3Start = s2End + 3 * kHour;
  struct Interval {
    int64_t from, to;
  };
  std::vector<Interval> at;
  auto add = [&](int64_t from, int64_t activity, uint16_t series, const char* source) {
    HistoryMeasurement m;
    m.start = record(from, m.startYear);
    m.end = record(from + 3 * kHour, m.endYear);
    m.activity = activity;
    m.sensitivity = 250;
    m.series = series;
    m.source = source;
    y.ms.push_back(m);
    at.push_back({from, from + 3 * kHour});
  };
  int n = 0;
  for (int64_t t = 0; t < july; t += 3 * kHour) add(t, 100 + (n++ * 37) % 400, 1, "a.rad");
  for (int64_t t = july; t < s2End; t += 3 * kHour) add(t, 100 + (n++ * 37) % 400, 2, "b.rad");
  for (int64_t t = s3Start; t + 3 * kHour <= 365 * kDay; t += 3 * kHour) add(t, 100 + (n++ * 37) % 400, 3, "c.rad");
  const std::size_t own = y.ms.size();
  for (int k = 0; k < 8; ++k) add(s3Start + kHour / 2 + k * 3 * kHour, ConflictYear::kCopyActivity, 3, "odd.rad");
  for (std::size_t i = 0; i < own; ++i)
    for (std::size_t k = own; k < at.size(); ++k)
      if (at[i].from < at[k].to && at[k].from < at[i].to) y.ms[i].conflict = y.ms[k].conflict = true;
  std::vector<std::size_t> order(at.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return at[a].from < at[b].from; });
  std::vector<HistoryMeasurement> sorted;
  for (std::size_t i : order) sorted.push_back(y.ms[i]);
  y.ms = sorted;
  y.s = measurement::historySeries(y.ms, "Прибор 1234");
  y.seriesStarts = {july, s3Start};
  y.conflictFrom = s3Start;
  y.conflictTo = s3Start + 27 * kHour;  // the ninth of c.rad overlaps the last copy
  return y;
}

// The 1-based index of the first measurement starting at or after `sec`.
uint32_t firstFrom(const ConflictYear& y, int64_t sec) {
  uint32_t i = 1;
  while (i < y.s.measCount && measurement::startSec(y.s, i) < sec) ++i;
  return i;
}

// What a view of the conflict year shows: one band over the time the downloads
// disagree about, a series boundary where a series begins on the line and nowhere
// else, the line through c.rad's values and never through the copies'.
void expectOneBandAndRealBoundaries(const ConflictYear& y, const ViewState& v, QSize size) {
  const GraphColors c;
  QImage img(size, QImage::Format_RGB32);
  {
    QPainter p(&img);
    renderGraph(p, img.size(), &y.s, v, c, false);
  }
  const QColor band = conflictBandColor(c.background);
  ASSERT_NE(band, c.background);
  const int axisY = size.height() - v.bottomMargin;
  auto yOf = [&](int64_t a) { return axisY - static_cast<int>(activityHeight(v, a)); };
  const int probe = yOf(620);  // above every drawn level, below every copy's
  ASSERT_GT(probe, v.topMargin + 1);
  ASSERT_LT(probe, yOf(500));
  const int frameLeft = v.leftMargin + 1, frameRight = size.width() - v.rightMargin - 2;

  int marks = 0;
  forEachHistoryMark(y.s, v, screenStepLine(v, size.height()), {},
                     [&](const HistoryMark& m) { marks += m.kind == HistoryMark::Conflict; });
  EXPECT_EQ(marks, 1);

  std::vector<int> boundaries, expected;
  for (int64_t t : y.seriesStarts) {
    const auto x = static_cast<int>(timeToX(v, y.s, t));
    if (x >= frameLeft && x <= frameRight) expected.push_back(x);
  }
  // A gap wide enough to break the line has its grey band, and nothing else does.
  std::vector<int> gapColumns, expectedGaps;
  forEachHistoryMark(y.s, v, screenStepLine(v, size.height()), {}, [&](const HistoryMark& m) {
    if (m.kind == HistoryMark::Gap)
      for (int64_t x = std::max<int64_t>(m.x1, frameLeft); x <= std::min<int64_t>(m.x2, frameRight); ++x)
        expectedGaps.push_back(static_cast<int>(x));
  });
  std::vector<int> bandColumns;
  for (int x = frameLeft; x <= frameRight; ++x) {
    const QColor p = img.pixelColor(x, probe);
    if (p == c.grid) {
      boundaries.push_back(x);
    } else if (p == band) {
      bandColumns.push_back(x);
    } else if (p == gapBandColor(c.background)) {
      gapColumns.push_back(x);
    } else {
      EXPECT_EQ(p.name(), c.background.name()) << x;
    }
  }
  std::erase_if(expectedGaps, [&](int x) { return img.pixelColor(x, probe) == c.grid; });
  EXPECT_EQ(gapColumns, expectedGaps);
  EXPECT_EQ(boundaries, expected);
  ASSERT_FALSE(bandColumns.empty());
  int bandFrom = bandColumns.front();
  const int bandTo = bandColumns.back();
  // One band: only a series that really begins there stands in it.
  for (int x = bandFrom; x <= bandTo; ++x)
    EXPECT_TRUE(img.pixelColor(x, probe) == band || img.pixelColor(x, probe) == c.grid) << x;
  const auto x1 = static_cast<int>(timeToX(v, y.s, y.conflictFrom)),
             x2 = static_cast<int>(timeToX(v, y.s, y.conflictTo));
  if (bandFrom - 1 == x1 && img.pixelColor(x1, probe) == c.grid) bandFrom = x1;  // a boundary on its first column
  // It spans the interval, and a few pixels at least.
  if (x2 - x1 + 1 >= kMinConflictMarkPx) {
    EXPECT_EQ(bandFrom, std::max(x1, frameLeft));
    EXPECT_EQ(bandTo, std::min(x2, frameRight));
  } else {
    EXPECT_EQ(bandTo - bandFrom + 1, kMinConflictMarkPx);
    EXPECT_LE(bandFrom, x1);
    EXPECT_GE(bandTo, x2);
  }
  // ... and so does its red part under the axis.
  for (int x = std::max(x1, frameLeft); x <= std::min(x2, frameRight); ++x)
    EXPECT_EQ(img.pixelColor(x, axisY + 1), kMarkColor) << x;
  // The copies are never on the line; c.rad's values are, where a measurement is wide
  // enough to show its own level.
  for (int x = bandFrom; x <= bandTo; ++x) EXPECT_NE(img.pixelColor(x, yOf(ConflictYear::kCopyActivity)), c.graph) << x;
  for (uint32_t i = firstFrom(y, y.conflictFrom); i <= y.s.measCount && y.s.elapsedSec[i] <= y.conflictTo; ++i) {
    if (measurement::historyFlags(y.s, i) & measurement::HistoryMarks::kCopy) continue;
    const int64_t a = timeToX(v, y.s, measurement::startSec(y.s, i)), b = timeToX(v, y.s, y.s.elapsedSec[i]);
    if (b - a >= 3 && a >= frameLeft && b <= frameRight) {
      EXPECT_EQ(img.pixelColor(static_cast<int>((a + b) / 2), yOf(y.s.activity[i])), c.graph) << i;
    }
  }
}

}  // namespace

// A day that two downloads disagree about, in a year and zoomed in to the day.
TEST(GraphHistory, AConflictIsOneBandAndNoBoundaries) {
  const ConflictYear y = conflictYear();
  const QSize size(1280, 480);
  ViewState v;
  startSeriesView(v, y.s, size.width(), size.height());
  chooseAxisSteps(v, y.s);
  {
    SCOPED_TRACE("year");
    expectOneBandAndRealBoundaries(y, v, size);
  }
  // Three hours between series 2 and 3 take less than a pixel in the year, and a
  // screenful in the day.
  int gaps = 0;
  forEachHistoryMark(y.s, v, screenStepLine(v, size.height()), {},
                     [&](const HistoryMark& m) { gaps += m.kind == HistoryMark::Gap; });
  EXPECT_EQ(gaps, 0);
  // From series 2's last measurement to a day after the conflict.
  applyZoom(v, y.s, static_cast<int>(firstFrom(y, y.conflictFrom) - 1),
            static_cast<int>(firstFrom(y, y.conflictTo + kDay)), size.width(), size.height());
  SCOPED_TRACE("day");
  expectOneBandAndRealBoundaries(y, v, size);
  forEachHistoryMark(y.s, v, screenStepLine(v, size.height()), {},
                     [&](const HistoryMark& m) { gaps += m.kind == HistoryMark::Gap; });
  EXPECT_EQ(gaps, 1);
}

// A repaint of a few columns draws there what the full render draws, marks included.
TEST(GraphHistory, ClippedRenderMatchesFullRender) {
  for (const DecodedSeries& s : {station(3000, 200, 31), conflictYear().s}) {
    const QSize size(900, 400);
    ViewState v;
    startSeriesView(v, s, size.width(), size.height());
    chooseAxisSteps(v, s);
    const GraphColors c;
    QImage full(size, QImage::Format_RGB32);
    {
      QPainter p(&full);
      renderGraph(p, size, &s, v, c, false);
    }
    for (int x = 0; x < size.width(); x += 7) {
      QImage part = full.copy();
      {
        QPainter p(&part);
        p.fillRect(QRect(x, 0, 2, size.height()), Qt::black);
        p.setClipRect(QRect(x, 0, 2, size.height()));
        renderGraph(p, size, &s, v, c, false);
      }
      ASSERT_TRUE(part == full) << x;
    }
  }
}

namespace {

// A station's year as the daily downloads give it: 52 weekly series of hourly
// measurements, each begun ten minutes after the one before ended.
DecodedSeries weeklyYear() {
  std::vector<HistoryMeasurement> ms;
  int64_t t = 0;
  for (int week = 0; week < 52; ++week) {
    for (int h = 0; h < 168; ++h) {
      HistoryMeasurement m;
      m.start = record(t, m.startYear);
      t += kHour;
      m.end = record(t, m.endYear);
      m.activity = 300 + (week * 7 + h * 13) % 500;
      m.series = static_cast<uint16_t>(100 + week);
      m.source = "station-" + std::to_string(week) + ".rad";
      ms.push_back(m);
    }
    t += 600;
  }
  return measurement::historySeries(ms, "Прибор 1234");
}

}  // namespace

// Ten minutes between weekly series: at no zoom does the line fall to the axis there.
// Where the gap takes less than a pixel it is not drawn at all and the line goes on
// with no empty column; where it takes a pixel or more the line breaks, nothing is
// drawn across it and a light band stands over it.
TEST(GraphHistory, GapsBreakTheLineOnlyWhereAPixelShowsThem) {
  const DecodedSeries s = weeklyYear();
  const QSize size(1280, 480);
  const GraphColors c;
  const QColor band = gapBandColor(c.background);
  ASSERT_NE(band, c.background);
  const struct {
    const char* name;
    int first, last;  // zoom 0: the whole year
  } zooms[] = {{"year", 0, 0},           {"month", 1000, 1720},    {"week and a half", 1500, 1760},
               {"a week", 1600, 1768},   {"two days", 1660, 1710}, {"an afternoon", 1676, 1683},
               {"two hours", 1679, 1681}};
  for (const auto& z : zooms) {
    SCOPED_TRACE(z.name);
    ViewState v;
    startSeriesView(v, s, size.width(), size.height());
    if (z.first > 0) applyZoom(v, s, z.first, z.last, size.width(), size.height());
    chooseAxisSteps(v, s);
    QImage img(size, QImage::Format_RGB32);
    {
      QPainter p(&img);
      renderGraph(p, size, &s, v, c, false);
    }
    const int axisY = size.height() - v.bottomMargin, frameLeft = v.leftMargin + 1;
    const int lineEnd = static_cast<int>(timeToX(v, s, s.elapsedSec[lastVisible(v)]));
    std::vector<HistoryMark> gaps;
    forEachHistoryMark(s, v, screenStepLine(v, size.height()), {}, [&](const HistoryMark& m) {
      if (m.kind == HistoryMark::Gap) gaps.push_back(m);
    });
    const bool shown = 600.0 * static_cast<double>(v.hScale) >= kMinGapPx;
    EXPECT_EQ(!gaps.empty(), shown) << v.hScale;
    // Never down to the axis: the rows just above it stay clear but at the line's two ends.
    for (int x = frameLeft + 1; x < lineEnd; ++x)
      for (int y : {axisY - 2, axisY - 1}) ASSERT_NE(img.pixelColor(x, y), c.graph) << x << "," << y;
    // The line unbroken but at the gaps drawn: in each column one run of its pixels,
    // touching the next column's run.
    auto inGap = [&](int x) {
      return std::any_of(gaps.begin(), gaps.end(), [x](const HistoryMark& g) { return x >= g.x1 && x < g.x2; });
    };
    int lastLo = -1, lastHi = -1;
    for (int x = frameLeft + 1; x < lineEnd; ++x) {
      int lo = -1, hi = -1, runs = 0;
      for (int y = v.topMargin; y < axisY; ++y) {
        const QColor p = img.pixelColor(x, y);
        const bool line = p == c.graph || p == kMarkColor;
        if (line && (hi < 0 || y > hi + 1)) ++runs;
        if (line) lo = lo < 0 ? y : lo, hi = y;
      }
      if (inGap(x)) {
        lastLo = -1;
        continue;
      }
      ASSERT_EQ(runs, 1) << "column " << x;
      if (lastLo >= 0) ASSERT_TRUE(lo <= lastHi + 1 && hi >= lastLo - 1) << "a break between " << x - 1 << " and " << x;
      lastLo = lo;
      lastHi = hi;
    }
    if (!shown) continue;
    for (const HistoryMark& g : gaps) {
      EXPECT_GE(g.x2 - g.x1, 1);
      for (int64_t x = g.x1 + 1; x < g.x2; ++x) {
        for (int y = v.topMargin + 1; y < axisY; ++y)
          ASSERT_NE(img.pixelColor(static_cast<int>(x), y), c.graph) << x << "," << y;
        EXPECT_EQ(img.pixelColor(static_cast<int>(x), v.topMargin + 2), band) << x;
      }
    }
  }
}
