#include "status_panels.h"

#include <QFontMetrics>
#include <QPainter>

namespace radcomm {

StatusPanels::StatusPanels(QWidget* parent) : QWidget(parent) {}

void StatusPanels::setPanelText(int panel, const QString& text) {
  auto& t = texts_.at(std::size_t(panel));
  t = text;
  update();
  emit panelChanged(panel, text);
}

void StatusPanels::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), palette().window());
  const int widths[3] = {150, 50, width() - 200};
  int x = 0;
  for (int i = 0; i < 3; ++i) {
    const QRect r(x, 2, widths[i] - 2, height() - 3);
    p.setPen(palette().color(QPalette::Dark));
    p.drawLine(r.topLeft(), r.topRight());
    p.drawLine(r.topLeft(), r.bottomLeft());
    p.setPen(palette().color(QPalette::Light));
    p.drawLine(r.bottomLeft(), r.bottomRight());
    p.drawLine(r.topRight(), r.bottomRight());
    p.setPen(palette().color(QPalette::WindowText));
    const QRect textRect = r.adjusted(3, 0, -2, 0);
    const QString& t = texts_[std::size_t(i)];
    // Panel widths are fixed; a text wider than its panel gets the narrow face.
    QFont f = font();
    if (QFontMetrics(f).horizontalAdvance(t) > textRect.width()) f.setFamily("Liberation Sans Narrow");
    p.setFont(f);
    p.drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft, t);
    x += widths[i];
  }
}

}  // namespace radcomm
