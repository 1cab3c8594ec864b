#pragma once
// Drawing the graph with QPainter from the core's sequences: the screen graph, the
// cursor line, and the time axis that the printed page shares.
#include <QFont>
#include <QPainter>
#include <QSize>
#include <QString>

#include "measurement/decode.h"
#include "viewer/graph/core/plot.h"
#include "viewer/graph/core/view_state.h"
#include "viewer/graph/ui/graph_colors.h"

namespace rad::viewer::graph {

// The screen's resolution: fonts and lines keep their pixel sizes in vector output.
inline constexpr int kScreenDpi = 96;

// Maps the graph's faces to the metric-compatible ones installed with the programs;
// every program that draws the graph calls it first, so a picture matches the window.
void installGraphFonts();
// "Arial" bold at a pixel height (12 px is 9 pt on a 96 dpi screen).
QFont graphTextFont(int pixelSize);
// The time labels ask for a fixed pitch, which selects a fixed-pitch face.
QFont fixedPitchFont(const QFont& base);
// A bold "Arial" whose whole cell (ascent + descent) is at most cellHeight pixels.
QFont fontForCellHeight(int cellHeight);
inline constexpr int kScreenFontPx = 12;       // 9 pt
inline constexpr int kScreenCaptionCell = 12;  // the rotated caption's cell height

inline const QString kActivityCaption = QStringLiteral("Активность Бк/м3");
inline const QString kTimeCaptionPrefix = QStringLiteral("время,  ");

// Text with the top of its cell at y (as the original canvas places text).
void drawTextTop(QPainter& p, qint64 x, qint64 y, const QString& text);
// Text running upwards, the top of its cell on the left at x, starting at y.
void drawTextUp(QPainter& p, qint64 x, qint64 y, const QString& text);
// Pixel height of the painter's font (its pixel size, or its point size on the device).
int fontHeightPx(const QPainter& p);

// Steps 1 to 9 of the paint handler: background (silver while pending), captions,
// frame, activity axis, time axis, grid and step line. Nothing when s is null or
// holds no measurements (and not pending). With a clip on the painter only what can
// show inside it is drawn, pixel for pixel as a full render draws it there.
// With `summary` the step line is drawn from that kept summary of the zoom.
void renderGraph(QPainter& p, QSize size, const measurement::DecodedSeries* s, const ViewState& v, const GraphColors& c,
                 bool pending, ColumnSummary* summary = nullptr);
// The step line in `color`, its marks red. With `summary` each pixel column's run of
// vertical parts is drawn at once (see forEachSummarySegment); without, every segment
// is drawn as a line: the reference the summary must match pixel for pixel.
void drawStepLine(QPainter& p, const measurement::DecodedSeries& s, const ViewState& v, const StepLineGeometry& g,
                  XWindow window, const QColor& color, bool summary = true, ColumnSummary* kept = nullptr);
// Step 10: the cursor line of cursorIndex; returns its x.
int drawCursorLine(QPainter& p, QSize size, const measurement::DecodedSeries& s, const ViewState& v,
                   const GraphColors& c);

// Time labels, ticks and (with gridOn) vertical grid lines with the painter's current
// font, pen and background. Labels stand at y = H - bottomMargin + tickLength. Like
// renderGraph it skips what the painter's clip cannot show.
void drawTimeAxis(QPainter& p, int widthPx, int heightPx, int bottomMargin, int leftMargin, int topMargin,
                  int tickLength, float scale, const measurement::DecodedSeries& s, const ViewState& v);

// The grid's dotted pen for a device of `dpi` dots an inch: Qt's dotted line on a
// screen or a picture, and on a printer dots at the screen's physical spacing, one
// pixel of 96 an inch long and two apart, rather than a pattern at the printer's dots
// that prints as a solid line.
QPen gridPen(const QColor& color, qreal width, int dpi);

// Keeps far-off points of the step line drawable (they lie outside any page).
int clampCoord(qint64 v);
// A line between such points.
void drawClampedLine(QPainter& p, qint64 x1, qint64 y1, qint64 x2, qint64 y2);
// Width of a text in the painter's font on its device (a printer's differs from the screen's).
int textWidth(const QPainter& p, const QString& t);

}  // namespace rad::viewer::graph
