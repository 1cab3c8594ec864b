#pragma once
// The state of the graph view and the arithmetic over it: scales, axis steps,
// data-to-pixel mapping, picking, zoom, navigation. Plain C++: no Qt.
//
// Every operation takes the paint-box size it needs as arguments and never
// divides by a span or a maximum of 0: such a view gets a scale of 0 (all of it
// drawn at the left edge or on the axis) instead of an infinite one.
#include <cstdint>
#include <string_view>

#include "decode.h"

namespace rad {

enum TimeUnitKinds : uint8_t {
  kUnitSeconds = 0,
  kUnitMinutes = 1,
  kUnitHours = 2,
  kUnitDays = 3,
  kUnitMonths = 4,
  kUnitYears = 5,
};

enum ZoomStates : uint8_t {
  kZoomOff = 0,
  kZoomArmed = 1,        // waiting for the first corner
  kZoomSecondCorner = 2, // waiting for the second corner
};

struct ViewState {
  uint16_t FirstVisible = 0;
  uint16_t VisibleCount = 0;  // last visible = FirstVisible + VisibleCount - 1
  uint16_t CursorIndex = 0;
  float HScale = 0;  // pixels per second
  float VScale = 0;  // pixels per Bq/m3
  // Activities are 64-bit in the decoded series, so the axis values are too.
  int64_t VisibleBase = 0;
  int64_t VisibleRange = 0;
  int64_t ActivityStep = 0;
  uint8_t TimeUnitKind = kUnitSeconds;
  int64_t TimeStep = 0;  // in units of TimeUnitKind
  uint8_t ZoomState = kZoomOff;
  int32_t ZoomStart = 0;
  int32_t CursorX = 0;  // x of the cursor line as last drawn
  uint16_t BottomMargin = 51;
  uint16_t LeftMargin = 65;
  uint16_t RightMargin = 6;
  uint16_t TopMargin = 5;
  uint16_t TickLength = 5;
  int32_t GridOn = 0;  // -1 on, 0 off
};

// |4 x font height| + 7: 51 for the 11-pixel (8 pt) font of the paint box.
constexpr uint16_t BottomMarginFor(int fontHeightPx) {
  return static_cast<uint16_t>((fontHeightPx < 0 ? -fontHeightPx : fontHeightPx) * 4 + 7);
}

// Nearest integer, halves to even; saturates far outside the int64 range (and NaN gives 0).
int64_t RoundHalfEven(double v);

// True when FirstVisible..last visible lies inside 1..MeasCount.
bool HasVisibleRegion(const ViewState& v, const DecodedSeries& s);
int LastVisible(const ViewState& v);
// ElapsedSec[last visible] - ElapsedSec[FirstVisible - 1]; 0 without a region.
int64_t VisibleSpan(const ViewState& v, const DecodedSeries& s);
// Largest Activity[a..b] (1-based, clamped to the series); 0 for an empty range.
int64_t MaxActivityIn(const DecodedSeries& s, int a, int b);

// pixels / quantity as a 32-bit float, or 0 when the quantity is 0 or below.
float ScaleFor(int64_t pixels, int64_t quantity);
// Plot height used by the vertical scale: H - BottomMargin - topMargins * TopMargin.
int64_t PlotHeight(const ViewState& v, int height, int topMargins);

void StartSeriesView(ViewState& v, const DecodedSeries& s, int width, int height);
void UpdateTimeScale(ViewState& v, const DecodedSeries& s, int width);
void ChooseAxisSteps(ViewState& v, const DecodedSeries& s);

// The two halves of ChooseAxisSteps, for a span in seconds and an activity range.
struct TimeSteps {
  uint8_t Kind = kUnitSeconds;
  int64_t Step = 1;
};
TimeSteps ChooseTimeSteps(int64_t spanSec);
int64_t ChooseActivityStep(int64_t range);

// x of the time t seconds after the series start.
int64_t TimeToX(const ViewState& v, const DecodedSeries& s, int64_t t);
// Pixels above the time axis of an activity.
int64_t ActivityHeight(const ViewState& v, int64_t activity);
// x of the cursor line of measurement c (the middle of the measurement).
int64_t CursorXOf(const ViewState& v, const DecodedSeries& s, int c);

// The measurement under x: the first i with ElapsedSec[i] >= t (the earlier one on
// a boundary), limited to 1..MeasCount. With no horizontal scale it is FirstVisible.
// 0 when no series is decoded.
int PickMeasurement(const ViewState& v, const DecodedSeries& s, int x);
// The same, limited to the visible region as well: a cursor pick on the frame's
// own edges cannot leave the region through rounding.
int PickVisibleMeasurement(const ViewState& v, const DecodedSeries& s, int x);

// Zoom to the measurements a..b (either order, clamped to the series): region,
// vertical range and scale from the largest activity inside, time scale, steps,
// cursor on the first measurement, zoom off.
void ApplyZoom(ViewState& v, const DecodedSeries& s, int a, int b, int width, int height);
// The whole series again; the cursor stays, a pending zoom is cancelled.
void InitialView(ViewState& v, const DecodedSeries& s, int width, int height);
// After the paint box changed size: time scale, and the vertical scale from the
// whole series' maximum with one top margin (also while zoomed).
void ResizeView(ViewState& v, const DecodedSeries& s, int width, int height);

// What a mouse press on the graph did (the press handler of the main window).
enum class PressOutcome {
  Ignored,          // no series, or a normal press outside the plot frame
  CursorPicked,     // CursorIndex changed (or stayed) by a pick
  ZoomFirstCorner,  // ZoomStart set, waiting for the second press
  Zoomed,           // the region changed: repaint
};
// Needs a shown series (the caller checks SeriesPending).
PressOutcome PressOnGraph(ViewState& v, const DecodedSeries& s, int x, int width, int height);

inline constexpr std::string_view kLastInRegionText = "Это последнее измерение в области видимости ";
inline constexpr std::string_view kFirstInRegionText = "Это первое измерение в области видимости ";
inline constexpr std::string_view kZoomPromptText = "Укажите на графике мышью область видимости ";

enum class EdgeMessage { None, LastInRegion, FirstInRegion };
std::string_view EdgeMessageText(EdgeMessage m);  // empty for None

// The four move commands over the view state (each also refreshes the time scale as
// the window's commands do; Previous also chooses the axis steps again).
EdgeMessage MoveNext(ViewState& v, const DecodedSeries& s, int width);
EdgeMessage MovePrevious(ViewState& v, const DecodedSeries& s, int width);
void MoveFirst(ViewState& v, const DecodedSeries& s, int width);
void MoveLast(ViewState& v, const DecodedSeries& s, int width);

}  // namespace rad
