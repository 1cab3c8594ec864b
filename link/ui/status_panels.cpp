#include "link/ui/status_panels.h"

#include <QEvent>
#include <QFontMetrics>
#include <QHelpEvent>
#include <QPainter>
#include <QTextLayout>
#include <QToolTip>

#include "files/printable_name.h"

namespace rad::link::ui {

namespace {

constexpr int kTextMargins = 5;  // left and right of a panel's text

// `text` broken into lines of `width`, between words where it can be.
QStringList wrapped(const QString& text, const QFont& font, int width) {
  QTextLayout layout(text, font);
  QTextOption option;
  option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  layout.setTextOption(option);
  QStringList out;
  layout.beginLayout();
  for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
    line.setLineWidth(width);
    QString part = text.mid(line.textStart(), line.textLength());
    while (part.endsWith(QLatin1Char(' '))) part.chop(1);
    out << part;
  }
  layout.endLayout();
  return out;
}

}  // namespace

StatusPanels::StatusPanels(QWidget* parent) : QWidget(parent) {}

void StatusPanels::setPanelText(int panel, const QString& text) {
  auto& t = texts_.at(std::size_t(panel));
  t = text;
  update();
  emit panelChanged(panel, text);
}

QRect StatusPanels::panelRect(int panel, int width, int height) const {
  const int widths[3] = {150, 50, width - 200};
  int x = 0;
  for (int i = 0; i < panel; ++i) x += widths[i];
  return {x, 2, widths[panel] - 2, height - 3};
}

QRect StatusPanels::panelRect(int panel) const { return panelRect(panel, width(), height()); }

StatusPanels::Shown StatusPanels::shown(int panel, int width) const {
  const QString& t = texts_.at(std::size_t(panel));
  const int room = panelRect(panel, width, height()).width() - kTextMargins;
  Shown out;
  out.font = font();
  if (panel < 2) {
    // Panel widths are fixed; a text wider than its panel gets the narrow face, and
    // one too wide even then loses its middle, the whole shown as a tooltip.
    if (QFontMetrics(out.font).horizontalAdvance(t) > room) out.font.setFamily("Liberation Sans Narrow");
    out.text = QFontMetrics(out.font).elidedText(t, Qt::ElideMiddle, room);
    out.lines = QStringList{out.text};
    out.whole = out.text == t;
    return out;
  }
  // Panel 2 takes the lines it needs; beyond kMaxLines its file names lose their middles.
  const std::string text = t.toStdString();
  out.text = QString::fromStdString(files::shortenNames(text, files::fileNameSpans(text), [&](std::string_view s) {
    return wrapped(QString::fromUtf8(s.data(), qsizetype(s.size())), out.font, room).size() <= kMaxLines;
  }));
  out.lines = wrapped(out.text, out.font, room);
  out.whole = out.text == t && out.lines.size() <= kMaxLines;
  if (out.lines.size() > kMaxLines) {  // longer than its lines even so: its end is cut, the tooltip has it
    out.lines = out.lines.mid(0, kMaxLines);
    out.lines.back() = QFontMetrics(out.font).elidedText(out.lines.back() + QStringLiteral(" …"), Qt::ElideRight, room);
  }
  if (out.lines.isEmpty()) out.lines << QString();
  return out;
}

QString StatusPanels::shownText(int panel, QFont* font) const {
  Shown s = shown(panel, width());
  if (font) *font = s.font;
  return s.text;
}

QStringList StatusPanels::shownLines(int panel) const { return shown(panel, width()).lines; }

int StatusPanels::heightFor(int width) const {
  const auto n = static_cast<int>(shown(2, width).lines.size());
  return kOneLineHeight + (n - 1) * fontMetrics().lineSpacing();
}

bool StatusPanels::event(QEvent* e) {
  if (e->type() != QEvent::ToolTip) return QWidget::event(e);
  const QPoint at = static_cast<QHelpEvent*>(e)->pos();
  for (int i = 0; i < 3; ++i) {
    if (!panelRect(i).contains(at)) continue;
    if (!shown(i, width()).whole) {
      QToolTip::showText(static_cast<QHelpEvent*>(e)->globalPos(), texts_[std::size_t(i)], this, panelRect(i));
      return true;
    }
  }
  QToolTip::hideText();
  e->ignore();
  return true;
}

void StatusPanels::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), palette().window());
  const int n = static_cast<int>(shown(2, width()).lines.size());
  const int lineHeight = fontMetrics().lineSpacing();
  for (int i = 0; i < 3; ++i) {
    const QRect r = panelRect(i);
    p.setPen(palette().color(QPalette::Dark));
    p.drawLine(r.topLeft(), r.topRight());
    p.drawLine(r.topLeft(), r.bottomLeft());
    p.setPen(palette().color(QPalette::Light));
    p.drawLine(r.bottomLeft(), r.bottomRight());
    p.drawLine(r.topRight(), r.bottomRight());
    p.setPen(palette().color(QPalette::WindowText));
    const Shown s = shown(i, width());
    p.setFont(s.font);
    // One line stands in the middle of the panel, as designed; several from the top,
    // panels 0 and 1 on the first.
    const int top = r.top() + (r.height() - n * lineHeight) / 2;
    for (int k = 0; k < s.lines.size(); ++k) {
      const QRect row = n == 1 ? r : QRect(r.left(), top + k * lineHeight, r.width(), lineHeight);
      p.drawText(row.adjusted(3, 0, -2, 0), Qt::AlignVCenter | Qt::AlignLeft, s.lines[k]);
    }
  }
}

}  // namespace rad::link::ui
