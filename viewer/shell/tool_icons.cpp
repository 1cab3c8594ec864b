/*
 * Paints the tool bar icons with QPainter on a transparent 20 by 20 pixmap. toolIcon prepares the
 * painter with a thin black pen and no brush, then picks one drawing function by name. Those
 * functions change pen and brush without restoring them, which is harmless because each icon has a
 * painter of its own. Within a function later shapes cover earlier ones, so the order of calls
 * matters.
 */
#include "viewer/shell/tool_icons.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace rad::viewer::shell {

namespace {
// The drawing functions use fixed coordinates made for this size; changing it alone would crop or
// pad the pictures, not scale them.
constexpr int kSize = 20;

void drawFolder(QPainter& p) {
  p.setBrush(QColor(240, 200, 80));
  p.drawRect(2, 6, 15, 10);
  p.drawRect(2, 4, 6, 2);
}
void drawPlug(QPainter& p) {
  p.setBrush(QColor(90, 90, 90));
  p.drawRect(3, 7, 8, 7);
  p.drawLine(11, 9, 15, 9);
  p.drawLine(11, 12, 15, 12);
  // The green pen is set after the body and prongs, which keep the black outline.
  p.setPen(QPen(QColor(0, 110, 0), 2));
  p.drawLine(1, 10, 3, 10);
  // Qt counts angles in sixteenths of a degree, counter-clockwise: from -90 through 180 degrees is
  // the right half of the ellipse.
  p.drawArc(14, 4, 5, 12, -90 * 16, 180 * 16);
}
void drawDisk(QPainter& p) {
  p.setBrush(QColor(60, 90, 160));
  p.drawRect(3, 3, 14, 14);
  p.setBrush(Qt::white);
  p.drawRect(6, 3, 8, 5);
  p.drawRect(5, 11, 10, 6);
}
void drawLines(QPainter& p, int x) {
  // Four lines, at y = 4, 8, 12 and 16.
  for (int y = 4; y <= 16; y += 4) p.drawLine(x, y, 17, y);
}
void drawList(QPainter& p) {
  p.setBrush(Qt::white);
  p.drawRect(2, 2, 16, 16);
  p.setBrush(QColor(60, 90, 160));
  for (int y = 4; y <= 14; y += 5) p.drawRect(4, y, 2, 2);
  drawLines(p, 8);
}
void drawTable(QPainter& p) {
  p.setBrush(Qt::white);
  p.drawRect(2, 3, 16, 14);
  // fillRect draws no outline and covers x 3 to 17 and y 4 to 6, just inside the frame. The column
  // line comes later so that it crosses the heading.
  p.fillRect(3, 4, 15, 3, QColor(60, 90, 160));
  p.drawLine(7, 3, 7, 17);
  p.drawLine(2, 10, 18, 10);
  p.drawLine(2, 13, 18, 13);
}
void drawMean(QPainter& p) {
  p.setPen(QPen(QColor(0, 0, 200), 1));
  // The five heights average 49 / 5 = 9.8, which is why the dashed line lies at y = 10.
  const int ys[] = {14, 8, 12, 5, 10};
  for (int i = 0; i < 5; ++i) p.drawLine(2 + i * 3, ys[i], 5 + i * 3, ys[i]);
  p.setPen(QPen(QColor(200, 0, 0), 2, Qt::DashLine));
  p.drawLine(1, 10, 19, 10);
}
void drawGrid(QPainter& p) {
  p.setPen(QPen(QColor(0, 128, 128), 1, Qt::DotLine));
  // The lines fall at 3, 7, 11 and 15 in both directions.
  for (int v = 3; v <= 17; v += 4) {
    p.drawLine(v, 2, v, 18);
    p.drawLine(2, v, 18, v);
  }
}
void drawPrinter(QPainter& p, bool graph) {
  p.setBrush(Qt::white);
  p.drawRect(5, 1, 10, 8);
  // The grey body hides the lower edge of the sheet above, and the second sheet then covers part
  // of the body.
  p.setBrush(QColor(120, 120, 120));
  p.drawRect(2, 8, 16, 7);
  p.setBrush(Qt::white);
  p.drawRect(5, 13, 10, 6);
  p.setPen(QPen(graph ? QColor(0, 0, 220) : QColor(0, 0, 0), 1));
  if (graph) {
    p.drawPolyline(QPolygon({QPoint(6, 7), QPoint(9, 3), QPoint(11, 6), QPoint(14, 2)}));
  } else {
    p.drawLine(6, 3, 14, 3);
    p.drawLine(6, 5, 14, 5);
    p.drawLine(6, 7, 14, 7);
  }
}
void drawMagnifier(QPainter& p, bool plus) {
  p.setBrush(QColor(220, 240, 255));
  p.setPen(QPen(Qt::black, 2));
  p.drawEllipse(2, 2, 11, 11);
  p.drawLine(12, 12, 18, 18);
  // The thick pen is for the lens and handle only; the sign inside is drawn thin.
  p.setPen(QPen(Qt::black, 1));
  if (plus) {
    p.drawLine(5, 7, 10, 7);
    p.drawLine(7, 4, 7, 10);
  } else {
    p.drawLine(5, 7, 10, 7);
  }
}
void drawArrow(QPainter& p, bool right, bool bar) {
  p.setBrush(QColor(0, 110, 0));
  p.setPen(Qt::NoPen);
  QPolygon tri = right ? QPolygon({QPoint(6, 4), QPoint(14, 10), QPoint(6, 16)})
                       : QPolygon({QPoint(14, 4), QPoint(6, 10), QPoint(14, 16)});
  p.drawPolygon(tri);
  // Without a pen the bar fills exactly two columns just past the tip: 15 and 16 for the right
  // arrow, 3 and 4 for the left.
  if (bar) p.drawRect(right ? 15 : 3, 4, 2, 13);
}
void drawHelp(QPainter& p) {
  p.setBrush(QColor(40, 100, 200));
  p.drawEllipse(1, 1, 18, 18);
  QFont f(QStringLiteral("Liberation Sans"));
  // A size in pixels keeps the sign inside the circle whatever the screen's resolution.
  f.setPixelSize(14);
  f.setBold(true);
  p.setFont(f);
  p.setPen(Qt::white);
  p.drawText(QRect(1, 1, 18, 18), Qt::AlignCenter, QStringLiteral("?"));
}
void drawPrintSetup(QPainter& p) {
  drawPrinter(p, false);
  p.setBrush(QColor(230, 170, 0));
  // drawPrinter leaves its own pen and brush behind, so both are set again for the knob.
  p.setPen(Qt::black);
  p.drawEllipse(11, 11, 8, 8);
}
void drawPalette(QPainter& p) {
  p.setBrush(QColor(230, 210, 170));
  p.drawEllipse(1, 3, 18, 14);
  const QColor colors[] = {Qt::red, Qt::blue, QColor(0, 200, 0), Qt::yellow};
  const QPoint at[] = {{5, 6}, {10, 5}, {14, 8}, {6, 11}};
  // Colours and centres are paired by index; this drawEllipse takes a centre and two radii.
  for (int i = 0; i < 4; ++i) {
    p.setBrush(colors[i]);
    p.drawEllipse(at[i], 2, 2);
  }
}
}  // namespace

// A name that matches nothing gives a blank transparent icon, not a null one.
QIcon toolIcon(const QString& name) {
  QPixmap pm(kSize, kSize);
  // A new pixmap's contents are undefined until filled.
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setPen(QPen(Qt::black, 1));
  if (name == "open")
    drawFolder(p);
  else if (name == "device")
    drawPlug(p);
  else if (name == "save")
    drawDisk(p);
  else if (name == "series")
    drawList(p);
  else if (name == "table")
    drawTable(p);
  else if (name == "mean")
    drawMean(p);
  else if (name == "grid")
    drawGrid(p);
  else if (name == "printTable")
    drawPrinter(p, false);
  else if (name == "printGraph")
    drawPrinter(p, true);
  else if (name == "zoom")
    drawMagnifier(p, true);
  else if (name == "initial")
    drawMagnifier(p, false);
  else if (name == "home")
    drawArrow(p, false, true);
  else if (name == "left")
    drawArrow(p, false, false);
  else if (name == "right")
    drawArrow(p, true, false);
  else if (name == "end")
    drawArrow(p, true, true);
  else if (name == "help")
    drawHelp(p);
  else if (name == "printSetup")
    drawPrintSetup(p);
  else if (name == "colors")
    drawPalette(p);
  // Painting must end before the pixmap is handed to the icon.
  p.end();
  return QIcon(pm);
}

}  // namespace rad::viewer::shell
