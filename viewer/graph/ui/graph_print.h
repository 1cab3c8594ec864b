#pragma once
// The visible region of the graph on one landscape page, black on white.
#include <QString>

#include "measurement/decode.h"
#include "viewer/graph/core/view_state.h"

class QPainter;
class QPrinter;

namespace rad::viewer::graph {

enum class PrintStatus {
  Printed,         // the page went out; the printer is back in portrait
  NothingToPrint,  // no series decoded
  Failed,          // the printer failed; the job was aborted (show kPrintErrorText)
};

inline const QString kPrintErrorText = QStringLiteral("Ошибка печати");

// The printed graph on a landscape page of width x height device pixels at the given
// resolution; the protocol draws its graph page with it, so the two stay one picture.
void drawGraphPage(QPainter& p, int width, int height, int dpiX, int dpiY, const measurement::DecodedSeries& s,
                   const ViewState& v);

// Prints on the printer as it is set up (no dialog). Changes nothing in the view.
PrintStatus printGraph(QPrinter& printer, const measurement::DecodedSeries& s, const ViewState& v);

}  // namespace rad::viewer::graph
