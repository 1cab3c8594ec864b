/*
 * Builds the measurement protocol in two passes: layout turns the facts into boxes on pages, and
 * painting draws those boxes into a PDF. A text cursor shared by the layout steps appends to the
 * document's own page list, while the graph page and the table lines are added to that list
 * directly. The flow therefore has to start a page, or be given a height, after such an addition
 * and before it places text again. Footers come last, because they state the total number of
 * pages. The document is marked complete only then, and rendering returns no bytes for an
 * incomplete one.
 */
#include "viewer/reports/ui/protocol_pdf.h"

#include <QBuffer>
#include <QFontMetrics>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>

#include <algorithm>
#include <cmath>
#include <unordered_set>

#include "viewer/data/text/decode_text.h"
#include "viewer/graph/core/plot.h"
#include "viewer/graph/ui/graph_print.h"
#include "viewer/reports/text/period_text.h"
#include "viewer/reports/ui/print_table.h"

namespace rad::viewer::reports {

namespace {

// Device pixels of a point size at the protocol's resolution.
int pointsToPx(double points) { return static_cast<int>(points * kProtocolDpi / 72.0 + 0.5); }

// The size is set in pixels, so the device's own resolution does not change it: 10 points are 10 *
// 300 / 72 + 0.5, cut to 42 px.
QFont textFont(double points, bool bold = false) {
  QFont f(QStringLiteral("Arial"));
  f.setPixelSize(pointsToPx(points));
  f.setBold(bold);
  return f;
}

// The strip at the bottom of every page that holds the number and the page number.
int footerHeight() { return pointsToPx(16); }
// The sample line in front of a legend's text, and the room after it.
int legendSampleWidth() { return pointsToPx(40); }
int legendSampleGap() { return pointsToPx(6); }

// The margins are left out, so box coordinates start at 0, 0 in the corner of the printable area.
QSize pageSize(QPageLayout::Orientation o) { return protocolPageLayout(o).paintRectPixels(kProtocolDpi).size(); }

// Portrait pages filled top down: each text is wrapped to its width with the metrics
// of the PDF itself, and what does not fit above the footer goes on the next page.
class PageFlow {
 public:
  // Both references are kept, so the page list and the device must outlive the flow. The size
  // stays portrait whatever other pages are added to the list.
  PageFlow(std::vector<ProtocolPage>& pages, QPaintDevice& device)
      : pages_(pages), device_(device), size_(pageSize(QPageLayout::Portrait)) {}

  void startPage() {
    // The last page of the shared list is the current one. After a caller adds a page of its own,
    // this must run before the next text, or the text would land on that page.
    pages_.push_back({QPageLayout::Portrait, size_, {}});
    y_ = 0;
  }
  // Goes on on the last page below `y` (the head's second column: from its top again).
  void setY(int y) { y_ = y; }
  int width() const { return size_.width(); }

  QRect measure(const QString& text, const QFont& font, int flags, int width) const {
    // The device is passed so that wrapping is computed with the metrics used for drawing; screen
    // metrics could break lines elsewhere and give other heights.
    const QFontMetrics fm(font, &device_);
    // The height of 1 << 20 leaves the text practically unlimited downwards, so that only the
    // width decides where it wraps.
    return fm.boundingRect(QRect(0, 0, width, 1 << 20), flags | Qt::TextWordWrap, text);
  }

  // Texts that stay on one page: a new page unless all of them fit below y.
  struct Piece {
    QString text;
    QFont font;
    int flags;
    int gapBefore;
  };
  void placeTogether(const std::vector<Piece>& pieces) {
    int need = 0;
    for (const Piece& p : pieces) need += p.gapBefore + measure(p.text, p.font, p.flags, size_.width()).height();
    // An empty page is kept even when the pieces are too tall for it, since another page would
    // offer no more room; place() then breaks between the pieces.
    if (y_ + need > bottom() && !pages_.back().items.empty()) startPage();
    for (const Piece& p : pieces) place(p.text, p.font, p.flags, y_ == 0 ? 0 : p.gapBefore);
  }

  // A text at x of `width` (the page's when 0); gives the bottom it reached.
  int place(const QString& text, const QFont& font, int flags, int gapBefore, int x = 0, int width = 0) {
    // Without a width the text takes what is left to the right of x.
    if (width <= 0) width = size_.width() - x;
    const int height = measure(text, font, flags, width).height();
    int top = y_ + gapBefore;
    // A text that ends exactly at the bottom still fits. On a new page the gap is dropped, as it
    // only separates a text from the one above. The check for an empty page prevents a blank one
    // before a text taller than a page.
    if (top + height > bottom() && !pages_.back().items.empty()) {
      startPage();
      top = 0;
    }
    // The wrap flag is stored with the item because drawing must break the lines just as measure()
    // did when it sized the box.
    pages_.back().items.push_back(
        {ProtocolItem::Kind::Text, QRect(x, top, width, height), text, font, flags | Qt::TextWordWrap, Qt::NoPen});
    y_ = top + height;
    return y_;
  }

 private:
  // Texts end above the footer strip, which finishDocument fills later.
  int bottom() const { return size_.height() - footerHeight(); }

  std::vector<ProtocolPage>& pages_;
  QPaintDevice& device_;
  QSize size_;
  int y_ = 0;
};

QString qs(const std::string& s) { return QString::fromStdString(s); }

void layoutSummary(PageFlow& flow, const ProtocolFacts& f) {
  flow.startPage();
  // The head: the lab at the left, «УТВЕРЖДАЮ» at the right where the lab uses it.
  const std::vector<std::string> approval = approvalLines(f);
  const int gap = pointsToPx(12);
  // Two equal columns with the gap between them; the lab takes the full width when there are no
  // approval lines.
  const int half = (flow.width() - gap) / 2;
  const int labWidth = approval.empty() ? flow.width() : half;
  int labBottom = 0, approvalBottom = 0;
  bool first = true;
  for (const std::string& line : labHeaderLines(f)) {
    labBottom = flow.place(qs(line), textFont(10, first), Qt::AlignLeft, first ? 0 : pointsToPx(1), 0, labWidth);
    first = false;
  }
  // Back to the top for the right column, which is placed at x = width - half beside the lab's
  // lines.
  flow.setY(0);
  first = true;
  for (const std::string& line : approval) {
    approvalBottom =
        flow.place(qs(line), textFont(10, first), Qt::AlignLeft, first ? 0 : pointsToPx(3), flow.width() - half, half);
    first = false;
  }
  // The title starts below the taller column: with bottoms at 200 and 350 it goes on from 350. A
  // column without lines counts as 0.
  flow.setY(std::max(labBottom, approvalBottom));

  flow.place(QString::fromUtf8(kProtocolTitle), textFont(15, true), Qt::AlignHCenter, pointsToPx(14));
  flow.place(qs(protocolNumberLine(f)), textFont(12, true), Qt::AlignHCenter, pointsToPx(4));
  const int lineGap = pointsToPx(1.5);
  first = true;
  for (const ProtocolLine& l : protocolSummaryLines(f)) {
    if (l.heading)
      flow.place(qs(l.text), textFont(10, true), Qt::AlignLeft, pointsToPx(first ? 12 : 8));
    else
      flow.place(qs(l.text), textFont(9), Qt::AlignLeft, first ? pointsToPx(12) : lineGap);
    first = false;
  }
  // The statement and the signatures stay together: no page holds signatures alone.
  std::vector<PageFlow::Piece> closing{
      {QString::fromUtf8(kResultsScopeText), textFont(10, true), Qt::AlignLeft, pointsToPx(10)}};
  int signatureGap = pointsToPx(22);
  for (const std::string& line : signatureLines(f)) {
    closing.push_back({qs(line), textFont(10), Qt::AlignLeft, signatureGap});
    signatureGap = pointsToPx(16);
  }
  // The heights are summed before anything is placed, so the whole block moves to a new page if
  // its last signature would not fit.
  flow.placeTogether(closing);
}

// The graph page: the printout of the range over a legend that names the period with
// its year, the mean and the levels drawn across it.
ProtocolPage layoutGraphPage(ProtocolDocument& doc, const ProtocolFacts& f, const measurement::DecodedSeries& s,
                             QPaintDevice& device) {
  // Besides returning the page, this fills doc.graphLines and doc.graphView, which
  // paintProtocolItem reads when it draws the graph.
  const RangeStats& st = f.stats;
  viewer::graph::ViewState view = viewer::graph::firstSeriesView(s, kProtocolViewWidth, kProtocolViewHeight);
  // Measurement numbers start at 1, so a range of 1 to 500 in a series of 500 keeps the unzoomed
  // view.
  if (st.range.first > 1 || st.range.last < static_cast<int>(s.measCount))
    viewer::graph::applyZoom(view, s, st.range.first, st.range.last, kProtocolViewWidth, kProtocolViewHeight);
  if (st.meanKnown) doc.graphLines.push_back({st.mean, Qt::DashDotLine});
  // The graph's scale is activity, so a level of another kind is divided by the factor: 100 with a
  // factor of 0.5 is drawn at 200. Without a positive factor it has no place on the scale and is
  // left out, which also avoids a division by zero.
  for (const LevelVerdict& v : st.verdicts)
    if (v.level.kind == LevelKind::Activity || st.eroaFactor > 0)
      doc.graphLines.push_back(
          {v.level.kind == LevelKind::Activity ? v.level.value : v.level.value / st.eroaFactor, Qt::DashLine});
  // The scale reaches the highest line, so that every level stands inside the frame.
  double top = 0;
  for (const GraphLevelLine& l : doc.graphLines) top = std::max(top, l.activity);
  // A line exactly on the upper edge also gets headroom. With base 0, range 200 and a top of 250,
  // the range becomes ceil(262.5) = 263; the base is subtracted because the range is counted from
  // it. The limit of 1e15 keeps the cast to int64_t within range.
  if (top >= static_cast<double>(view.visibleBase + view.visibleRange) && top < 1e15) {
    view.visibleRange = static_cast<int64_t>(std::ceil(top * 1.05)) - view.visibleBase;
    // The grid step depends on the range, so it is chosen again after the range grows.
    view.activityStep = viewer::graph::chooseActivityStep(view.visibleRange);
  }
  doc.graphView = view;

  ProtocolPage page{QPageLayout::Landscape, pageSize(QPageLayout::Landscape), {}};
  const int width = page.size.width();
  struct Line {
    QString text;
    Qt::PenStyle sample;
  };
  std::vector<Line> legend{{qs(graphPeriodText(st)), Qt::NoPen},
                           {qs(graphMeanText(st)), st.meanKnown ? Qt::DashDotLine : Qt::NoPen}};
  if (!st.verdicts.empty()) legend.push_back({qs(graphLevelsText(st)), Qt::DashLine});
  const QFont font = textFont(10);
  // The text is measured at the width left beside the sample; paintProtocolItem shifts it by the
  // same two amounts, and the two must stay in step.
  const int textWidth = width - legendSampleWidth() - legendSampleGap();
  const int gap = pointsToPx(3);
  // The legend is stacked from the footer upwards, last entry first, because its wrapped height is
  // not known beforehand and the graph takes the rest. From 2000, two entries of 50 px with gaps
  // of 13 start at 1937 and 1874, and the graph gets 1874 - 25 = 1849 px.
  int y = page.size.height() - footerHeight();
  std::vector<ProtocolItem> items;
  for (auto it = legend.rbegin(); it != legend.rend(); ++it) {
    const QFontMetrics fm(font, &device);
    const int h = fm.boundingRect(QRect(0, 0, textWidth, 1 << 20), Qt::AlignLeft | Qt::TextWordWrap, it->text).height();
    y -= h + gap;
    items.push_back({ProtocolItem::Kind::Legend, QRect(0, y, width, h), it->text, font,
                     Qt::AlignLeft | Qt::TextWordWrap, it->sample});
  }
  page.items.push_back({ProtocolItem::Kind::Graph, QRect(0, 0, width, y - pointsToPx(6)), {}, {}, 0, Qt::NoPen});
  // Reversed once more, so that the items stand in reading order.
  page.items.insert(page.items.end(), items.rbegin(), items.rend());
  return page;
}

}  // namespace

QPageLayout protocolPageLayout(QPageLayout::Orientation orientation) {
  // The margins are left, top, right, bottom and are not turned with the page: the printable area
  // is 190 x 273 mm upright and 277 x 186 mm in landscape.
  return QPageLayout(QPageSize(QPageSize::A4), orientation, QMarginsF(10, 12, 10, 12), QPageLayout::Millimeter);
}

TablePrintLayout protocolTableLayout(const ReportHeader& header, const viewer::data::MeasurementTable& table,
                                     const RangeStats& stats) {
  const QSize page = pageSize(QPageLayout::Portrait);
  const int lh = printLinePitch(printFontHeight(kProtocolDpi));
  TablePrintLayout layout =
      layoutTablePrint(header, table, stats.range, page.height() - footerHeight(), lh, RowFit::WholeLine);
  // The printout's whole-series ЭРОА gives way to the range's, as the summary states it.
  const std::string seriesEroa = printInstrumentLines(header).back();
  for (PrintText& t : layout.pages.front())
    if (t.text == seriesEroa) t.text = rangeEroaLine(stats);
  std::unordered_set<std::string> damagedLines;
  // Damaged rows are also recognised by their printed text, so printRowLine must give exactly what
  // the pagination put on the page. The mark is added after the pagination and cannot move a row
  // to another page.
  for (int row : stats.damaged) damagedLines.insert(printRowLine(table, row));
  for (PrintPage& p : layout.pages)
    for (PrintText& t : p)
      if (damagedLines.count(t.text)) t.text += kDamagedMark;
  return layout;
}

namespace {

// The months and the source files of a period, in the table's fixed-width font.
void layoutPeriodPages(PageFlow& flow, const ProtocolFacts& facts) {
  const QFont mono = tablePrintFont(printFontHeight(kProtocolDpi));
  // The last page at this point is the landscape graph, so the flow needs a page of its own first.
  flow.startPage();
  flow.place(QString::fromUtf8(kMonthTableTitle), textFont(12, true), Qt::AlignLeft, 0);
  int gap = pointsToPx(8);
  // Only the first line has a gap above it; the rest follow without one, as rows of one table.
  for (const std::string& line : monthTableLines(facts.period->stats)) {
    flow.place(qs(line), mono, Qt::AlignLeft, gap);
    gap = 0;
  }
  flow.place(QString::fromUtf8(kCoverageText), textFont(9), Qt::AlignLeft, pointsToPx(4));
  flow.place(QString::fromUtf8(kAppendixTitle), textFont(12, true), Qt::AlignLeft, pointsToPx(16));
  flow.place(QString::fromUtf8(kAppendixNote), textFont(9), Qt::AlignLeft, pointsToPx(4));
  // A hash on one line, whole: a reader compares it character by character.
  QFont hashFont = mono;
  hashFont.setPixelSize(pointsToPx(8));
  // The lines are taken in twos, a file's line and then its hash, so the list must keep that
  // order.
  const std::vector<std::string> lines = appendixLines(facts.period->sources);
  // A file and its hash on one page.
  for (std::size_t i = 0; i + 1 < lines.size(); i += 2)
    flow.placeTogether({{qs(lines[i]), textFont(9), Qt::AlignLeft, pointsToPx(i == 0 ? 8 : 4)},
                        {qs(lines[i + 1]), hashFont, Qt::AlignLeft, 0}});
}

// The end mark, then the number and «стр. N из M» on every page.
void finishDocument(ProtocolDocument& doc, PageFlow& flow, const ProtocolFacts& facts, int gap) {
  // The end mark may itself open a page, so it is placed before the pages are counted.
  flow.place(qs(endMarkText(facts)), textFont(10, true), Qt::AlignHCenter, gap);
  const int pages = static_cast<int>(doc.pages.size());
  for (int i = 0; i < pages; ++i) {
    ProtocolPage& page = doc.pages[static_cast<std::size_t>(i)];
    // The box is taken from each page's own size, so the footer of the landscape page spans its
    // full width.
    page.items.push_back({ProtocolItem::Kind::Footer,
                          QRect(0, page.size.height() - footerHeight(), page.size.width(), footerHeight()),
                          qs(pageNumberText(i + 1, pages)), textFont(9), 0, Qt::NoPen});
  }
  // The only place that sets this; each early return of layoutProtocol leaves it false.
  doc.complete = true;
}

}  // namespace

ProtocolDocument layoutProtocol(const ProtocolFacts& facts, const measurement::DecodedSeries& s,
                                const viewer::data::MeasurementTable& table, const ReportHeader& header,
                                QPaintDevice& metrics) {
  ProtocolDocument doc;
  // A range outside the series gives an incomplete document without pages.
  if (!rangeInside(facts.stats.range, s.measCount)) return doc;
  doc.footerLeft = qs(protocolFooterText(facts));
  // The flow writes into doc.pages by reference, so doc has to stay in place until the layout is
  // done.
  PageFlow flow(doc.pages, metrics);
  if (facts.period) {
    layoutSummary(flow, facts);
    doc.pages.push_back(layoutGraphPage(doc, facts, s, metrics));
    layoutPeriodPages(flow, facts);
    finishDocument(doc, flow, facts, pointsToPx(12));
    return doc;
  }
  // The table is paginated before any page is made, so one that does not fit ends the work with no
  // pages at all.
  const TablePrintLayout tableLayout = protocolTableLayout(header, table, facts.stats);
  if (!tableLayout.complete) return doc;
  layoutSummary(flow, facts);
  doc.pages.push_back(layoutGraphPage(doc, facts, s, metrics));

  const int fontHeight = printFontHeight(kProtocolDpi);
  const QFont tableFont = tablePrintFont(fontHeight);
  const QFontMetrics fm(tableFont, &metrics);
  int bottom = 0;
  for (const PrintPage& tp : tableLayout.pages) {
    flow.startPage();
    for (const PrintText& t : tp) {
      const QString text = qs(t.text);
      const QRect box(t.x, t.y, fm.horizontalAdvance(text), fm.height());
      doc.pages.back().items.push_back({ProtocolItem::Kind::Table, box, text, tableFont, 0, Qt::NoPen});
      // QRect::bottom() is top + height - 1, so 1 is added to get the first free pixel: a box at
      // 100 that is 40 high gives 140.
      bottom = box.bottom() + 1;
    }
  }
  // Under the last row, or on a page of their own when the row left no room.
  flow.setY(bottom);
  const int lh = printLinePitch(fontHeight);
  // Whichever legend comes first stands one table line below the rows; the second follows 1.5
  // points under it.
  if (damagedInTable(facts.stats)) flow.place(QString::fromUtf8(kDamagedLegend), textFont(10), Qt::AlignLeft, lh);
  flow.place(QString::fromUtf8(kTableErrorLegend), textFont(10), Qt::AlignLeft,
             damagedInTable(facts.stats) ? pointsToPx(1.5) : lh);
  finishDocument(doc, flow, facts, pointsToPx(8));
  return doc;
}

void paintProtocolItem(QPainter& p, const ProtocolItem& item, const ProtocolDocument& doc,
                       const measurement::DecodedSeries& s) {
  // An earlier item may have left another pen, so each one starts from black.
  p.setPen(Qt::black);
  switch (item.kind) {
    case ProtocolItem::Kind::Text:
      p.setFont(item.font);
      p.drawText(item.box, item.flags, item.text);
      break;
    case ProtocolItem::Kind::Table:
      // As the table printout draws it: y is the top of the line.
      p.setFont(item.font);
      // This form of drawText takes the baseline, hence the ascent added to the top of the line.
      p.drawText(item.box.left(), item.box.top() + p.fontMetrics().ascent(), item.text);
      break;
    case ProtocolItem::Kind::Legend: {
      p.setFont(item.font);
      const int textLeft = legendSampleWidth() + legendSampleGap();
      if (item.line != Qt::NoPen) {
        p.setPen(QPen(Qt::black, pointsToPx(1), item.line, Qt::FlatCap));
        // The sample is centred on the first line of text, even when the legend wraps to several
        // lines.
        const int y = item.box.top() + p.fontMetrics().height() / 2;
        p.drawLine(item.box.left(), y, item.box.left() + legendSampleWidth(), y);
        p.setPen(Qt::black);
      }
      p.drawText(item.box.adjusted(textLeft, 0, 0, 0), item.flags, item.text);
      break;
    }
    case ProtocolItem::Kind::Graph: {
      p.save();
      p.translate(item.box.topLeft());
      viewer::graph::drawGraphPage(p, item.box.width(), item.box.height(), kProtocolDpi, kProtocolDpi, s,
                                   doc.graphView);
      p.restore();
      // Saved and moved a second time, so that the level lines do not depend on the painter state
      // drawGraphPage leaves behind.
      p.save();
      p.translate(item.box.topLeft());
      // Laid out with the same size, view and series as the drawing above, so that the lines meet
      // the printed frame and scale.
      const viewer::graph::GraphPage g =
          viewer::graph::layoutGraphPage(item.box.width(), item.box.height(), doc.graphView, s);
      for (const GraphLevelLine& l : doc.graphLines)
        if (const auto y = viewer::graph::pageActivityY(g, doc.graphView, l.activity)) {
          p.setPen(QPen(Qt::black, pointsToPx(1), l.style, Qt::FlatCap));
          p.drawLine(QPointF(static_cast<double>(g.left), static_cast<double>(*y)),
                     QPointF(static_cast<double>(g.frameRight()), static_cast<double>(*y)));
        }
      p.restore();
      break;
    }
    case ProtocolItem::Kind::Footer:
      p.setFont(item.font);
      p.drawText(item.box, Qt::AlignLeft | Qt::AlignBottom, doc.footerLeft);
      p.drawText(item.box, Qt::AlignRight | Qt::AlignBottom, item.text);
      break;
  }
}

QByteArray renderPeriodProtocolPdf(const ProtocolFacts& facts, const measurement::DecodedSeries& history) {
  // The empty table and header are enough only when facts.period is set; without it layoutProtocol
  // would go on to paginate the table.
  return renderProtocolPdf(facts, history, {}, {});
}

QByteArray renderProtocolPdf(const ProtocolFacts& facts, const measurement::DecodedSeries& s,
                             const viewer::data::MeasurementTable& table, const ReportHeader& header) {
  if (!rangeInside(facts.stats.range, s.measCount)) return {};
  QByteArray bytes;
  // The buffer, writer and painter are declared in this order so that they are destroyed in
  // reverse, each before the object it writes to.
  QBuffer out(&bytes);
  out.open(QIODevice::WriteOnly);
  QPdfWriter pdf(&out);
  // Set before the layout, which measures its texts with this writer's metrics.
  pdf.setResolution(kProtocolDpi);
  pdf.setTitle(QString::fromUtf8(kProtocolTitle) + QStringLiteral(" № ") + qs(facts.number));
  pdf.setCreator(qs(facts.program));
  // The layout of the first page must be in force before the painter begins; that page is the
  // portrait summary.
  if (!pdf.setPageLayout(protocolPageLayout(QPageLayout::Portrait))) return {};
  const ProtocolDocument doc = layoutProtocol(facts, s, table, header, pdf);
  if (!doc.complete) return {};

  QPainter p;
  if (!p.begin(&pdf)) return {};
  bool first = true;
  for (const ProtocolPage& page : doc.pages) {
    if (!first) {
      // A page layout applies from the next page on, so it is set before newPage(). The first page
      // is skipped because begin() has already opened it.
      pdf.setPageLayout(protocolPageLayout(page.orientation));
      if (!pdf.newPage()) return {};
    }
    first = false;
    for (const ProtocolItem& item : page.items) paintProtocolItem(p, item, doc, s);
  }
  // Ending the painter completes the PDF in the buffer; before that the bytes are not a whole
  // file.
  if (!p.end()) return {};
  return bytes;
}

}  // namespace rad::viewer::reports
