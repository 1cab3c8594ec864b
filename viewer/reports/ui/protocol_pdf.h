#pragma once
// The measurement protocol as a PDF: A4, a summary, the printed graph of the range on
// a landscape page and the printed table, each page with the protocol's number and
// «стр. N из M». The graph and the table are drawn by the printing code itself. The
// document is laid out first, as boxes on pages, and then drawn box by box, so that
// the PDF and a picture of a page (the tests') come from one drawing code.
#include <QByteArray>
#include <QFont>
#include <QPageLayout>
#include <QRect>
#include <QSize>
#include <QString>
#include <vector>

#include "measurement/decode.h"
#include "viewer/data/text/decode_text.h"
#include "viewer/graph/core/view_state.h"
#include "viewer/reports/core/report.h"
#include "viewer/reports/core/table_print_layout.h"
#include "viewer/reports/text/protocol_text.h"

class QPainter;
class QPaintDevice;

namespace rad::viewer::reports {

inline constexpr int kProtocolDpi = 300;
// The graph's view is made for the window's first graph area, so that the protocol
// shows the range as the window and radreport --plot show it.
inline constexpr int kProtocolViewWidth = 707, kProtocolViewHeight = 328;

// A4 with the protocol's margins, in either orientation.
QPageLayout protocolPageLayout(QPageLayout::Orientation orientation);

// The table pages: the printout's own pagination for the protocol's page, every row
// whole above the footer, damaged measurements marked with kDamagedMark.
TablePrintLayout protocolTableLayout(const ReportHeader& header, const viewer::data::MeasurementTable& table,
                                     const RangeStats& stats);

// One thing drawn on a page, and the box it claims: nothing else is drawn there.
struct ProtocolItem {
  enum class Kind {
    Text,    // `text` in `font`, wrapped in the box with `flags`
    Table,   // a line of the table printout, in its fixed-width font
    Legend,  // a sample of `line` in front of `text`
    Graph,   // the graph printout of the document's view, with its level lines
    Footer,  // the protocol's number at the left, `text` (the page number) at the right
  };
  Kind kind = Kind::Text;
  QRect box;
  QString text;
  QFont font;
  int flags = 0;
  Qt::PenStyle line = Qt::NoPen;
};

struct ProtocolPage {
  QPageLayout::Orientation orientation = QPageLayout::Portrait;
  QSize size;  // the printable area in device pixels at kProtocolDpi
  std::vector<ProtocolItem> items;
};

// A line across the graph: the mean, or a reference level in the graph's unit (ОА).
struct GraphLevelLine {
  double activity = 0;  // Bq/m3
  Qt::PenStyle style = Qt::DashLine;
};

struct ProtocolDocument {
  std::vector<ProtocolPage> pages;
  viewer::graph::ViewState graphView;  // the range, its vertical scale reaching every line
  std::vector<GraphLevelLine> graphLines;
  QString footerLeft;     // «Протокол № …»
  bool complete = false;  // false: the table does not fit the page, nothing is drawn
};

// The whole document laid out with the font metrics of `metrics` (the PDF writer).
// Needs a QGuiApplication.
ProtocolDocument layoutProtocol(const ProtocolFacts& facts, const measurement::DecodedSeries& s,
                                const viewer::data::MeasurementTable& table, const ReportHeader& header,
                                QPaintDevice& metrics);

// Draws one item of a page of `doc` in page coordinates.
void paintProtocolItem(QPainter& p, const ProtocolItem& item, const ProtocolDocument& doc,
                       const measurement::DecodedSeries& s);

// The whole document; empty when it could not be drawn. Needs a QGuiApplication. A
// period's facts (facts.period) need no table: the months and the source files take
// its place.
QByteArray renderProtocolPdf(const ProtocolFacts& facts, const measurement::DecodedSeries& s,
                             const viewer::data::MeasurementTable& table, const ReportHeader& header);
QByteArray renderPeriodProtocolPdf(const ProtocolFacts& facts, const measurement::DecodedSeries& history);

}  // namespace rad::viewer::reports
