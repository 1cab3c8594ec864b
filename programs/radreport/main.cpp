/*
 * Connects radreport's command-line logic to Qt: main hands runRadreport two renderers and the
 * settings store as callbacks, and the logic calls them only when a plot or a protocol is asked
 * for. Offscreen Qt is started inside the renderers, so listing series or printing figures does
 * not start it here.
 */
#include <QByteArray>
#include <QSize>
#include <csignal>
#include <iostream>
#include <string>
#include <vector>

#include "programs/radreport/protocol_store.h"
#include "programs/radreport/radreport_cli.h"
#include "viewer/data/text/decode_text.h"
#include "viewer/graph/ui/graph_export.h"
#include "viewer/graph/ui/graph_render.h"
#include "viewer/reports/ui/protocol_pdf.h"

namespace {

std::string renderPlot(rad::viewer::graph::PictureFormat format, int width, int height,
                       const rad::measurement::DecodedSeries& s, const rad::viewer::graph::ViewState& v) {
  // With --protocol and --plot together renderProtocol has already made this call, so it must bear
  // repeating in one run.
  rad::viewer::graph::startOffscreenQt("radreport");
  const QByteArray bytes = rad::viewer::graph::renderGraphPicture(format, QSize(width, height), s, v,
                                                                  rad::viewer::graph::GraphColors::defaults());
  // An empty string tells the caller that there is no picture; it then reports a failure and
  // writes no file.
  return bytes.toStdString();
}

std::string renderProtocol(const rad::viewer::reports::ProtocolFacts& f, const rad::measurement::DecodedSeries& s,
                           const rad::viewer::data::MeasurementTable& t, const rad::viewer::reports::ReportHeader& h) {
  rad::viewer::graph::startOffscreenQt("radreport");
  return rad::viewer::reports::renderProtocolPdf(f, s, t, h).toStdString();
}

}  // namespace

int main(int argc, char** argv) {
  // A reader that leaves (`radreport … | head`) gives a write error that radreport
  // reports and exits 1 with, never a death by signal.
  std::signal(SIGPIPE, SIG_IGN);
  std::vector<std::string> args(argv + 1, argv + argc);
  const rad::programs::radreport::ProtocolStore store = rad::programs::radreport::viewerProtocolStore();
  return rad::programs::radreport::runRadreport(args, std::cout, std::cerr, renderPlot, renderProtocol, store);
}
