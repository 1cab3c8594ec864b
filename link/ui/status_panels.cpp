#include "link/ui/status_panels.h"

#include <QEvent>
#include <QFontMetrics>
#include <QHelpEvent>
#include <QPainter>
#include <QToolTip>

namespace rad::link::ui {

StatusPanels::StatusPanels(QWidget* parent) : QWidget(parent) {}

void StatusPanels::setPanelText(int panel, const QString& text) {
  auto& t = texts_.at(std::size_t(panel));
  t = text;
  update();
  emit panelChanged(panel, text);
}

QRect StatusPanels::panelRect(int panel) const {
  const int widths[3] = {150, 50, width() - 200};
  int x = 0;
  for (int i = 0; i < panel; ++i) x += widths[i];
  return {x, 2, widths[panel] - 2, height() - 3};
}

QString StatusPanels::shownText(int panel, QFont* font) const {
  const QString& t = texts_.at(std::size_t(panel));
  const int room = panelRect(panel).width() - 5;
  // Panel widths are fixed; a text wider than its panel gets the narrow face, and
  // one too wide even then loses its middle (a file's name keeps its folder's start
  // and its own end), the whole shown as a tooltip.
  QFont f = this->font();
  if (QFontMetrics(f).horizontalAdvance(t) > room) f.setFamily("Liberation Sans Narrow");
  if (font) *font = f;
  return QFontMetrics(f).elidedText(t, Qt::ElideMiddle, room);
}

bool StatusPanels::event(QEvent* e) {
  if (e->type() != QEvent::ToolTip) return QWidget::event(e);
  const QPoint at = static_cast<QHelpEvent*>(e)->pos();
  for (int i = 0; i < 3; ++i) {
    if (!panelRect(i).contains(at)) continue;
    if (shownText(i) != texts_[std::size_t(i)]) {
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
  for (int i = 0; i < 3; ++i) {
    const QRect r = panelRect(i);
    p.setPen(palette().color(QPalette::Dark));
    p.drawLine(r.topLeft(), r.topRight());
    p.drawLine(r.topLeft(), r.bottomLeft());
    p.setPen(palette().color(QPalette::Light));
    p.drawLine(r.bottomLeft(), r.bottomRight());
    p.drawLine(r.topRight(), r.bottomRight());
    p.setPen(palette().color(QPalette::WindowText));
    QFont f;
    const QString t = shownText(i, &f);
    p.setFont(f);
    p.drawText(r.adjusted(3, 0, -2, 0), Qt::AlignVCenter | Qt::AlignLeft, t);
  }
}

}  // namespace rad::link::ui
