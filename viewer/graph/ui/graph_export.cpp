/*
 * Draws the graph through one painter routine onto an image, an SVG generator or a PDF writer,
 * whose output collects in memory. A failed drawing or encoding gives an empty array, not partial
 * bytes. A program without its own Qt application calls startOffscreenQt first, because drawing
 * text needs one.
 */
#include "viewer/graph/ui/graph_export.h"

#include <QBuffer>
#include <QGuiApplication>
#include <QImage>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QSvgGenerator>

#include "viewer/graph/ui/graph_render.h"

#include <iostream>

namespace rad::viewer::graph {

namespace {

bool renderScene(QPaintDevice& device, QSize size, const measurement::DecodedSeries& s, const ViewState& v,
                 const GraphColors& c) {
  QPainter p;
  if (!p.begin(&device)) return false;
  renderGraph(p, size, &s, v, c, false);
  // Ending the painter completes the output, so its result counts as well.
  return p.end();
}

}  // namespace

QByteArray renderGraphPicture(PictureFormat format, QSize size, const measurement::DecodedSeries& s, const ViewState& v,
                              const GraphColors& c) {
  if (size.isEmpty()) return {};
  QByteArray bytes;
  QBuffer out(&bytes);
  out.open(QIODevice::WriteOnly);
  switch (format) {
    case PictureFormat::Png: {
      QImage image(size, QImage::Format_RGB32);
      if (image.isNull() || !renderScene(image, size, s, v, c) || !image.save(&out, "PNG")) return {};
      break;
    }
    case PictureFormat::Svg: {
      QSvgGenerator svg;
      svg.setOutputDevice(&out);
      svg.setResolution(kScreenDpi);
      svg.setSize(size);
      svg.setViewBox(QRect(QPoint(0, 0), size));
      svg.setTitle(QStringLiteral("Активность Бк/м3"));
      if (!renderScene(svg, size, s, v, c)) return {};
      break;
    }
    case PictureFormat::Pdf: {
      QPdfWriter pdf(&out);
      pdf.setResolution(kScreenDpi);
      // Points are 1/72 inch: at 96 pixels an inch, 960 pixels become 720 points. ExactMatch keeps
      // Qt from replacing this with a near standard paper size.
      const QSizeF points(size.width() * 72.0 / kScreenDpi, size.height() * 72.0 / kScreenDpi);
      pdf.setPageLayout(QPageLayout(QPageSize(points, QPageSize::Point, QString(), QPageSize::ExactMatch),
                                    QPageLayout::Portrait, QMarginsF()));
      if (!renderScene(pdf, size, s, v, c)) return {};
      break;
    }
  }
  return bytes;
}

namespace {
// Standard error carries the program's own messages only; Qt's notes about the
// platform (no runtime directory and the like) are not for the user.
void quietQtMessages(QtMsgType type, const QMessageLogContext&, const QString& text) {
  if (type == QtCriticalMsg || type == QtFatalMsg) std::cerr << text.toStdString() << '\n';
}
}  // namespace

void startOffscreenQt(const char* programName) {
  if (QGuiApplication::instance()) return;
  // The platform is read when the application is constructed, so this must come before it.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  qInstallMessageHandler(quietQtMessages);
  // QGuiApplication keeps references to its argument count and strings, so they are static and
  // outlive this call.
  static std::string name;
  name = programName;
  static char* qtArgv[] = {name.data(), nullptr};
  static int qtArgc = 1;  // the arguments are the program's own, not Qt's
  static QGuiApplication app(qtArgc, qtArgv);
  installGraphFonts();  // as the viewer maps them
}

}  // namespace rad::viewer::graph
