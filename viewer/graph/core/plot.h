#pragma once
// The step line of the visible measurements and the layout of the printed graph
// page, as values. Plain C++.
#include <algorithm>
#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "measurement/decode.h"
#include "viewer/graph/core/axes.h"
#include "viewer/graph/core/view_state.h"

namespace rad::viewer::graph {

// --- step line -------------------------------------------------------------

struct PlotSegment {
  int64_t x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  bool marked = false;  // drawn red on screen: a rise from outside the region, a clip, an edge step
};

struct StepLineGeometry {
  int64_t left = 0;   // x of the activity axis
  int64_t axisY = 0;  // y of the time axis; a level above the range is drawn at y 0
  float hScale = 0;
  float vScale = 0;
  bool marks = true;  // false for the printed page: one colour
};

// Geometry of the screen graph for a paint box of the given height.
StepLineGeometry screenStepLine(const ViewState& v, int height);

// The line from (left, axisY) through the visible measurements, as segments. Red
// marks: the rise at the left when measurements precede the region, a flat part
// clipped at the top, and the closing step when measurements follow the region. A
// history's line breaks at its gaps (kMinGapPx): the segment after a break does not
// begin where the one before it ended.
std::vector<PlotSegment> stepLine(const measurement::DecodedSeries& s, const ViewState& v, const StepLineGeometry& g);

// The same segments, in the same order, handed out one by one (nothing is kept), and
// only those that reach into the columns xFrom..xTo: a repaint of a few columns walks
// the series but draws only what it can see.
struct XWindow {
  int64_t from = std::numeric_limits<int64_t>::min();
  int64_t to = std::numeric_limits<int64_t>::max();
  bool reaches(int64_t x1, int64_t x2) const { return std::max(x1, x2) >= from && std::min(x1, x2) <= to; }
};
void forEachStepSegment(const measurement::DecodedSeries& s, const ViewState& v, const StepLineGeometry& g,
                        XWindow window, const std::function<void(const PlotSegment&)>& draw);

// The same picture from fewer segments: the vertical parts that follow one another in
// one pixel column are drawn as one line over the column's whole extent, its lowest to
// its highest point. Where many measurements share a column the drawing then costs the
// columns, not the measurements. Red parts are kept apart and in order, so a painter
// with a one-pixel pen sets the very pixels of the full step line.
void forEachSummarySegment(const measurement::DecodedSeries& s, const ViewState& v, const StepLineGeometry& g,
                           XWindow window, const std::function<void(const PlotSegment&)>& draw);

// Merges a run of vertical segments at one x whose y ranges overlap; anything else
// closes the run. flush() hands out the run still open.
class ColumnMerger {
 public:
  explicit ColumnMerger(const std::function<void(const PlotSegment&)>& draw) : draw_(draw) {}
  void add(const PlotSegment& seg);
  void flush();

 private:
  const std::function<void(const PlotSegment&)>& draw_;
  bool open_ = false, merged_ = false;
  PlotSegment first_;
  int64_t x_ = 0, lo_ = 0, hi_ = 0;
};

// The summary of one zoom, kept: the segments forEachSummarySegment hands out for the
// whole visible line, made again only when the zoom, the box or the series changes.
// A paint then costs the columns it draws even when the line holds a hundred thousand
// steps. Its owner clears it whenever the series' contents change in place.
class ColumnSummary {
 public:
  // The summary's segments in drawing order (left to right).
  const std::vector<PlotSegment>& of(const measurement::DecodedSeries& s, const ViewState& v,
                                     const StepLineGeometry& g);
  void clear() { valid_ = false; }
  int builds() const { return builds_; }

 private:
  struct Key {
    const void* series = nullptr;
    const void* elapsed = nullptr;
    const void* activity = nullptr;
    uint32_t measCount = 0, firstVisible = 0, visibleCount = 0;
    int64_t visibleBase = 0, visibleRange = 0, left = 0, axisY = 0;
    float hScale = 0, vScale = 0;
    bool marks = true;
    bool operator==(const Key&) const = default;
  };
  Key key_;
  bool valid_ = false;
  int builds_ = 0;
  std::vector<PlotSegment> segments_;
};

// --- marks of a history ------------------------------------------------------

struct HistoryMark {
  enum Kind : uint8_t { SeriesStart, Conflict, Gap };
  Kind kind = SeriesStart;
  int64_t x1 = 0, x2 = 0;  // a series start stands at x1; a conflict or a gap spans x1..x2
};
// A conflict is never narrower than this, so that a day's disagreement shows in a year.
inline constexpr int64_t kMinConflictMarkPx = 7;
// A gap between a history's measurements at least this wide (in pixels of the scale,
// before rounding) breaks the step line: it stops at its level and goes on at the next
// measurement's, with nothing between. A narrower one no pixel column could show: the
// line steps on as between measurements that follow one another.
inline constexpr double kMinGapPx = 1.0;
// Whether the line breaks before measurement i at this scale.
bool breaksLine(const measurement::DecodedSeries& s, std::size_t i, float hScale);

// The marks of the visible time that reach into the window, nothing for a file's
// series: the series starts on the line, in order, then the conflicts, in order, then
// the gaps the line breaks at (see kMinGapPx), from the end of the measurement before
// to the start of the one after. A stretch of time that downloads disagree about is
// one mark, however many copies it holds; conflicts that would overlap or touch come
// as one.
void forEachHistoryMark(const measurement::DecodedSeries& s, const ViewState& v, const StepLineGeometry& g,
                        XWindow window, const std::function<void(const HistoryMark&)>& draw);

// --- printed page ----------------------------------------------------------

struct GraphPage {
  int64_t pageWidth = 0, pageHeight = 0;  // page size in printer pixels, landscape
  int64_t rightMargin = 0;                // right margin; x of the activity caption
  int64_t left = 0;                       // left edge of the plot frame
  int64_t frameTop = 0;                   // top edge of the plot frame
  int64_t bottom = 0;                     // distance of the time axis from the bottom of the page
  int64_t tick = 0;
  float hScale = 0;  // pixels per second
  float vScale = 0;  // pixels per Bq/m3
  int64_t axisY() const { return pageHeight - bottom; }
  int64_t frameRight() const { return pageWidth - rightMargin; }
  int64_t captionY() const { return pageHeight / 2; }  // rotated activity caption at (rightMargin, captionY)
  int64_t timeCaptionX() const { return pageWidth / 2; }
  int64_t timeCaptionY() const { return pageHeight - frameTop; }
  int64_t titleY() const;  // rounded(frameTop x 0.3)
  int64_t labelY() const { return pageHeight - bottom + tick; }
};

GraphPage layoutGraphPage(int64_t pw, int64_t ph, const ViewState& v, const measurement::DecodedSeries& s);
// The y at which the printed step line stands for `activity` (Bq/m3), for a line drawn
// across the frame at a level; nothing when the activity lies outside the visible range.
std::optional<int64_t> pageActivityY(const GraphPage& p, const ViewState& v, double activity);

struct PrintTitle {
  std::string text;         // the whole title line
  std::string seriesTitle;  // its first part
  bool wholeSeries = true;  // false: ". Измерения с A по B" follows the series title
};
// Made by makePrintTitle of viewer/graph/text.
// Left end of the title: centred for the whole series, else the series title ends at
// the middle of the page.
int64_t printTitleX(const GraphPage& p, const PrintTitle& t, int64_t textWidth, int64_t seriesTitleWidth);

}  // namespace rad::viewer::graph
