#include "viewer/reports/ui/protocol_pdf.h"

#include <QBuffer>
#include <QFont>
#include <QFontMetrics>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>

#include <algorithm>
#include <unordered_set>

#include "viewer/data/text/decode_text.h"
#include "viewer/graph/core/view_state.h"
#include "viewer/graph/ui/graph_print.h"
#include "viewer/reports/ui/print_table.h"

namespace rad::viewer::reports {

namespace {

// Device pixels of a point size at the protocol's resolution.
int pointsToPx(double points) { return static_cast<int>(points * kProtocolDpi / 72.0 + 0.5); }

QFont textFont(double points, bool bold = false) {
  QFont f(QStringLiteral("Arial"));
  f.setPixelSize(pointsToPx(points));
  f.setBold(bold);
  return f;
}

// The strip at the bottom of every page that holds the page number.
int footerHeight() { return pointsToPx(16); }

// A page of the summary: lines with their fonts, placed top down.
struct PlacedText {
  QRect box;
  QString text;
  QFont font;
  int flags = 0;
};
using SummaryPage = std::vector<PlacedText>;

// The summary flows over as many portrait pages as it needs; each line is wrapped
// to the page's width with the metrics of the PDF itself.
std::vector<SummaryPage> layoutSummary(const ProtocolFacts& f, QPaintDevice& device, int width, int height) {
  std::vector<SummaryPage> pages(1);
  int y = 0;
  const int bottom = height - footerHeight();
  auto place = [&](const QString& text, const QFont& font, int flags, int gapBefore) {
    const QFontMetrics fm(font, &device);
    const QRect need = fm.boundingRect(QRect(0, 0, width, 1 << 20), flags | Qt::TextWordWrap, text);
    y += gapBefore;
    if (y + need.height() > bottom && !pages.back().empty()) {
      pages.emplace_back();
      y = 0;
    }
    pages.back().push_back({QRect(0, y, width, need.height()), text, font, flags | Qt::TextWordWrap});
    y += need.height();
  };
  place(QString::fromUtf8(kProtocolTitle), textFont(15, true), Qt::AlignHCenter, 0);
  const int lineGap = pointsToPx(2);
  bool first = true;
  for (const ProtocolLine& l : protocolSummaryLines(f)) {
    if (l.heading)
      place(QString::fromStdString(l.text), textFont(11, true), Qt::AlignLeft, pointsToPx(first ? 14 : 10));
    else
      place(QString::fromStdString(l.text), textFont(10), Qt::AlignLeft, first ? pointsToPx(14) : lineGap);
    first = false;
  }
  const QString signature =
      QStringLiteral(": ____________________ (подпись)   ____________________ (фамилия, инициалы)");
  place(QStringLiteral("Протокол составил") + signature, textFont(10), Qt::AlignLeft, pointsToPx(28));
  place(QStringLiteral("Проверил") + signature, textFont(10), Qt::AlignLeft, pointsToPx(20));
  return pages;
}

void drawPageNumber(QPainter& p, int width, int height, int page, int pages) {
  p.setFont(textFont(9));
  p.setPen(Qt::black);
  p.drawText(QRect(0, height - footerHeight(), width, footerHeight()), Qt::AlignRight | Qt::AlignBottom,
             QString::fromStdString(pageNumberText(page, pages)));
}

}  // namespace

QPageLayout protocolPageLayout(QPageLayout::Orientation orientation) {
  return QPageLayout(QPageSize(QPageSize::A4), orientation, QMarginsF(10, 12, 10, 12), QPageLayout::Millimeter);
}

TablePrintLayout protocolTableLayout(const ReportHeader& header, const viewer::data::MeasurementTable& table,
                                     const RangeStats& stats) {
  const QRect page = protocolPageLayout(QPageLayout::Portrait).paintRectPixels(kProtocolDpi);
  const int lh = printLinePitch(printFontHeight(kProtocolDpi));
  TablePrintLayout layout = layoutTablePrint(header, table, stats.range, page.height() - footerHeight(), lh);
  // The printout's whole-series ЭРОА gives way to the range's, as the summary states it.
  const std::string seriesEroa = printInstrumentLines(header).back();
  for (PrintText& t : layout.pages.front())
    if (t.text == seriesEroa) t.text = rangeEroaLine(stats);
  std::unordered_set<std::string> damagedLines;
  for (int row : stats.damaged) damagedLines.insert(printRowLine(table, row));
  for (PrintPage& p : layout.pages)
    for (PrintText& t : p)
      if (damagedLines.count(t.text)) t.text += kDamagedMark;
  if (!layout.pages.empty()) {
    // The legends under the last line of the table.
    const PrintText last = layout.pages.back().back();
    int y = last.y + lh;
    if (damagedInTable(stats)) layout.pages.back().push_back({last.x, y += lh, kDamagedLegend});
    for (const char* line : kTableErrorLegend) layout.pages.back().push_back({last.x, y += lh, line});
  }
  return layout;
}

QByteArray renderProtocolPdf(const ProtocolFacts& facts, const measurement::DecodedSeries& s,
                             const viewer::data::MeasurementTable& table, const ReportHeader& header) {
  if (!rangeInside(facts.stats.range, s.measCount)) return {};
  QByteArray bytes;
  QBuffer out(&bytes);
  out.open(QIODevice::WriteOnly);
  QPdfWriter pdf(&out);
  pdf.setResolution(kProtocolDpi);
  pdf.setTitle(QString::fromUtf8(kProtocolTitle));
  pdf.setCreator(QString::fromStdString(facts.program));
  if (!pdf.setPageLayout(protocolPageLayout(QPageLayout::Portrait))) return {};
  const QRect portrait = protocolPageLayout(QPageLayout::Portrait).paintRectPixels(kProtocolDpi);
  const QRect landscape = protocolPageLayout(QPageLayout::Landscape).paintRectPixels(kProtocolDpi);

  const std::vector<SummaryPage> summary = layoutSummary(facts, pdf, portrait.width(), portrait.height());
  TablePrintLayout table_ = protocolTableLayout(header, table, facts.stats);
  if (!table_.complete) return {};
  const int pages = static_cast<int>(summary.size() + 1 + table_.pages.size());
  int page = 0;

  QPainter p;
  if (!p.begin(&pdf)) return {};
  for (const SummaryPage& sp : summary) {
    if (page > 0 && !pdf.newPage()) return {};
    for (const PlacedText& t : sp) {
      p.setFont(t.font);
      p.setPen(Qt::black);
      p.drawText(t.box, t.flags, t.text);
    }
    drawPageNumber(p, portrait.width(), portrait.height(), ++page, pages);
  }

  // The graph page is the graph printout itself, on the same landscape A4.
  pdf.setPageLayout(protocolPageLayout(QPageLayout::Landscape));
  if (!pdf.newPage()) return {};
  viewer::graph::ViewState view = viewer::graph::firstSeriesView(s, kProtocolViewWidth, kProtocolViewHeight);
  if (facts.stats.range.first > 1 || facts.stats.range.last < static_cast<int>(s.measCount))
    viewer::graph::applyZoom(view, s, facts.stats.range.first, facts.stats.range.last, kProtocolViewWidth,
                             kProtocolViewHeight);
  p.save();
  viewer::graph::drawGraphPage(p, landscape.width(), landscape.height(), kProtocolDpi, kProtocolDpi, s, view);
  p.restore();
  drawPageNumber(p, landscape.width(), landscape.height(), ++page, pages);

  pdf.setPageLayout(protocolPageLayout(QPageLayout::Portrait));
  const int fontHeight = printFontHeight(kProtocolDpi);
  for (const PrintPage& tp : table_.pages) {
    if (!pdf.newPage()) return {};
    drawTablePage(p, tp, fontHeight);
    drawPageNumber(p, portrait.width(), portrait.height(), ++page, pages);
  }
  if (!p.end()) return {};
  return bytes;
}

}  // namespace rad::viewer::reports
