#pragma once
// The visible region of the graph on one landscape page, black on white.
#include <QString>

#include "decode.h"
#include "view_state.h"

class QPrinter;

namespace rad {

enum class PrintStatus {
  Printed,         // the page went out; the printer is back in portrait
  NothingToPrint,  // no series decoded
  Failed,          // the printer failed; the job was aborted (show kPrintErrorText)
};

inline const QString kPrintErrorText = QStringLiteral("Ошибка печати");

// Prints on the printer as it is set up (no dialog). Changes nothing in the view.
PrintStatus printGraph(QPrinter& printer, const DecodedSeries& s, const ViewState& v);

}  // namespace rad
