#pragma once
// The state of the graph view and the arithmetic over it: scales, axis steps,
// data-to-pixel mapping, picking, zoom, navigation. Plain C++: no Qt.
//
// Every operation takes the paint-box size it needs as arguments and never
// divides by a span or a maximum of 0: such a view gets a scale of 0 (all of it
// drawn at the left edge or on the axis) instead of an infinite one.
#include <cstdint>
#include <string_view>

#include "measurement/decode.h"

namespace rad::viewer::graph {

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
  kZoomArmed = 1,         // waiting for the first corner
  kZoomSecondCorner = 2,  // waiting for the second corner
};

struct ViewState {
  uint32_t firstVisible = 0;
  uint32_t visibleCount = 0;  // last visible = firstVisible + visibleCount - 1
  uint32_t cursorIndex = 0;
  float hScale = 0;  // pixels per second
  float vScale = 0;  // pixels per Bq/m3
  // Activities are 64-bit in the decoded series, so the axis values are too.
  int64_t visibleBase = 0;
  int64_t visibleRange = 0;
  int64_t activityStep = 0;
  uint8_t timeUnitKind = kUnitSeconds;
  int64_t timeStep = 0;  // in units of timeUnitKind
  uint8_t zoomState = kZoomOff;
  int32_t zoomStart = 0;
  int32_t cursorX = 0;  // x of the cursor line as last drawn
  uint16_t bottomMargin = 51;
  uint16_t leftMargin = 65;
  uint16_t rightMargin = 6;
  uint16_t topMargin = 5;
  uint16_t tickLength = 5;
  int32_t gridOn = 0;  // -1 on, 0 off
};

// |4 x font height| + 7: 51 for the 11-pixel (8 pt) font of the paint box.
constexpr uint16_t bottomMarginFor(int fontHeightPx) {
  return static_cast<uint16_t>((fontHeightPx < 0 ? -fontHeightPx : fontHeightPx) * 4 + 7);
}

// Nearest integer, halves to even; saturates far outside the int64 range (and NaN gives 0).
int64_t roundHalfEven(double v);

// True when firstVisible..last visible lies inside 1..measCount.
bool hasVisibleRegion(const ViewState& v, const measurement::DecodedSeries& s);
int lastVisible(const ViewState& v);
// elapsedSec[last visible] - elapsedSec[firstVisible - 1]; 0 without a region.
int64_t visibleSpan(const ViewState& v, const measurement::DecodedSeries& s);
// Largest activity[a..b] (1-based, clamped to the series); 0 for an empty range.
int64_t maxActivityIn(const measurement::DecodedSeries& s, int a, int b);

// pixels / quantity as a 32-bit float, or 0 when the quantity is 0 or below.
float scaleFor(int64_t pixels, int64_t quantity);
// Plot height used by the vertical scale: H - bottomMargin - topMargins * topMargin.
int64_t plotHeight(const ViewState& v, int height, int topMargins);

void startSeriesView(ViewState& v, const measurement::DecodedSeries& s, int width, int height);
void updateTimeScale(ViewState& v, const measurement::DecodedSeries& s, int width);
void chooseAxisSteps(ViewState& v, const measurement::DecodedSeries& s);

// The two halves of chooseAxisSteps, for a span in seconds and an activity range.
struct TimeSteps {
  uint8_t kind = kUnitSeconds;
  int64_t step = 1;
};
TimeSteps chooseTimeSteps(int64_t spanSec);
int64_t chooseActivityStep(int64_t range);

// x of the time t seconds after the series start.
int64_t timeToX(const ViewState& v, const measurement::DecodedSeries& s, int64_t t);
// Pixels above the time axis of an activity.
int64_t activityHeight(const ViewState& v, int64_t activity);
// x of the cursor line of measurement c (the middle of the measurement).
int64_t cursorXOf(const ViewState& v, const measurement::DecodedSeries& s, int c);

// The measurement under x: the first i with elapsedSec[i] >= t (the earlier one on
// a boundary), limited to 1..measCount. With no horizontal scale it is firstVisible.
// 0 when no series is decoded.
int pickMeasurement(const ViewState& v, const measurement::DecodedSeries& s, int x);
// The same, limited to the visible region as well: a cursor pick on the frame's
// own edges cannot leave the region through rounding.
int pickVisibleMeasurement(const ViewState& v, const measurement::DecodedSeries& s, int x);

// Zoom to the measurements a..b (either order, clamped to the series): region,
// vertical range and scale from the largest activity inside, time scale, steps,
// cursor on the first measurement, zoom off.
void applyZoom(ViewState& v, const measurement::DecodedSeries& s, int a, int b, int width, int height);
// The view opening the series in a paint box of width x height gives: for pictures
// drawn apart from the window.
ViewState firstSeriesView(const measurement::DecodedSeries& s, int width, int height);
// The whole series again; the cursor stays, a pending zoom is cancelled.
void initialView(ViewState& v, const measurement::DecodedSeries& s, int width, int height);
// After the paint box changed size: time scale, and the vertical scale from the
// whole series' maximum with one top margin (also while zoomed).
void resizeView(ViewState& v, const measurement::DecodedSeries& s, int width, int height);

// What a mouse press on the graph did (the press handler of the main window).
enum class PressOutcome {
  Ignored,          // no series, or a normal press outside the plot frame
  CursorPicked,     // cursorIndex changed (or stayed) by a pick
  ZoomFirstCorner,  // zoomStart set, waiting for the second press
  Zoomed,           // the region changed: repaint
};
// Needs a shown series (the caller checks seriesPending).
PressOutcome pressOnGraph(ViewState& v, const measurement::DecodedSeries& s, int x, int width, int height);

enum class EdgeMessage { None, LastInRegion, FirstInRegion };
// worded by edgeMessageText of viewer/graph/text

// The four move commands over the view state (each also refreshes the time scale as
// the window's commands do; Previous also chooses the axis steps again).
EdgeMessage moveNext(ViewState& v, const measurement::DecodedSeries& s, int width);
EdgeMessage movePrevious(ViewState& v, const measurement::DecodedSeries& s, int width);
void moveFirst(ViewState& v, const measurement::DecodedSeries& s, int width);
void moveLast(ViewState& v, const measurement::DecodedSeries& s, int width);
// A measurement picked in the table: the cursor goes to it, or to the region's edge
// when it lies outside the visible region (the message then says which edge).
EdgeMessage pickMeasurement(ViewState& v, int measurement);

}  // namespace rad::viewer::graph
