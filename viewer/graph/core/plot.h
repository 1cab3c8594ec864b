#pragma once
// The step line of the visible measurements and the layout of the printed graph
// page, as values. Plain C++.
#include <algorithm>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "axes.h"
#include "decode.h"
#include "view_state.h"

namespace rad {

// --- step line -------------------------------------------------------------

struct PlotSegment {
  int64_t X1 = 0, Y1 = 0, X2 = 0, Y2 = 0;
  bool Marked = false;  // drawn red on screen: a rise from outside the region, a clip, an edge step
};

struct StepLineGeometry {
  int64_t Left = 0;   // x of the activity axis
  int64_t AxisY = 0;  // y of the time axis; a level above the range is drawn at y 0
  float HScale = 0;
  float VScale = 0;
  bool Marks = true;  // false for the printed page: one colour
};

// Geometry of the screen graph for a paint box of the given height.
StepLineGeometry ScreenStepLine(const ViewState& v, int height);

// The line from (Left, AxisY) through the visible measurements, as consecutive segments.
// Red marks: the rise at the left when measurements precede the region, a flat part
// clipped at the top, and the closing step when measurements follow the region.
std::vector<PlotSegment> StepLine(const DecodedSeries& s, const ViewState& v, const StepLineGeometry& g);

// The same segments, in the same order, handed out one by one (nothing is kept), and
// only those that reach into the columns xFrom..xTo: a repaint of a few columns walks
// the series but draws only what it can see.
struct XWindow {
  int64_t From = std::numeric_limits<int64_t>::min();
  int64_t To = std::numeric_limits<int64_t>::max();
  bool Reaches(int64_t x1, int64_t x2) const { return std::max(x1, x2) >= From && std::min(x1, x2) <= To; }
};
void ForEachStepSegment(const DecodedSeries& s, const ViewState& v, const StepLineGeometry& g, XWindow window,
                        const std::function<void(const PlotSegment&)>& draw);

// --- printed page ----------------------------------------------------------

struct GraphPage {
  int64_t Pw = 0, Ph = 0;  // page size in printer pixels, landscape
  int64_t M = 0;           // right margin; x of the activity caption
  int64_t Left = 0;        // left edge of the plot frame
  int64_t N = 0;           // top edge of the plot frame
  int64_t Bottom = 0;      // distance of the time axis from the bottom of the page
  int64_t Tick = 0;
  float Hs = 0;            // pixels per second
  float Vs = 0;            // pixels per Bq/m3
  int64_t AxisY() const { return Ph - Bottom; }
  int64_t FrameRight() const { return Pw - M; }
  int64_t CaptionY() const { return Ph / 2; }       // rotated activity caption at (M, CaptionY)
  int64_t TimeCaptionX() const { return Pw / 2; }
  int64_t TimeCaptionY() const { return Ph - N; }
  int64_t TitleY() const;                            // rounded(N x 0.3)
  int64_t LabelY() const { return Ph - Bottom + Tick; }
};

GraphPage LayoutGraphPage(int64_t pw, int64_t ph, const ViewState& v, const DecodedSeries& s);

struct PrintTitle {
  std::string Text;         // the whole title line
  std::string SeriesTitle;  // its first part
  bool WholeSeries = true;  // false: ". Измерения с A по B" follows the series title
};
PrintTitle MakePrintTitle(const DecodedSeries& s, const ViewState& v);
// Left end of the title: centred for the whole series, else the series title ends at
// the middle of the page.
int64_t PrintTitleX(const GraphPage& p, const PrintTitle& t, int64_t textWidth, int64_t seriesTitleWidth);

}  // namespace rad
