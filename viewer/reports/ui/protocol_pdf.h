#pragma once
// The measurement protocol as a PDF: A4, a summary, the printed graph of the range on
// a landscape page and the printed table, each page numbered «стр. N из M». The graph
// and the table are drawn by the printing code itself.
#include <QByteArray>
#include <QPageLayout>

#include "measurement/decode.h"
#include "viewer/data/text/decode_text.h"
#include "viewer/reports/core/report.h"
#include "viewer/reports/core/table_print_layout.h"
#include "viewer/reports/text/protocol_text.h"

namespace rad::viewer::reports {

inline constexpr int kProtocolDpi = 300;
// The graph's view is made for the window's first graph area, so that the protocol
// shows the range as the window and radreport --plot show it.
inline constexpr int kProtocolViewWidth = 707, kProtocolViewHeight = 328;

// A4 with the protocol's margins, in either orientation.
QPageLayout protocolPageLayout(QPageLayout::Orientation orientation);

// The table pages: the printout's own pagination for the protocol's page (less the
// strip of the page number), damaged measurements marked with kDamagedMark.
TablePrintLayout protocolTableLayout(const ReportHeader& header, const viewer::data::MeasurementTable& table,
                                     const RangeStats& stats);

// The whole document; empty when it could not be drawn. Needs a QGuiApplication.
QByteArray renderProtocolPdf(const ProtocolFacts& facts, const measurement::DecodedSeries& s,
                             const viewer::data::MeasurementTable& table, const ReportHeader& header);

}  // namespace rad::viewer::reports
