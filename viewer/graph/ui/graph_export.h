#pragma once
// The graph as a picture: what renderGraph draws on the screen (view, colours,
// grid; no cursor line), encoded as PNG, SVG or PDF. The bytes are returned, not
// written, so that every save goes through the same file rules.
#include <QByteArray>
#include <QSize>

#include "measurement/decode.h"
#include "viewer/graph/core/picture_format.h"
#include "viewer/graph/core/view_state.h"
#include "viewer/graph/ui/graph_colors.h"

namespace rad::viewer::graph {

// size is the graph area in pixels; SVG and PDF keep it at 96 pixels an inch.
// Empty when the picture could not be made.
QByteArray renderGraphPicture(PictureFormat format, QSize size, const measurement::DecodedSeries& s, const ViewState& v,
                              const GraphColors& c);

// For a command-line program: starts Qt once, offscreen (no display is ever needed),
// with the viewer's fonts; Qt's notes about the platform stay off standard error.
void startOffscreenQt(const char* programName);

}  // namespace rad::viewer::graph
