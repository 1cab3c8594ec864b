// radarchive's picture module: the viewer's graph and the protocol, drawn offscreen.
#include <QByteArray>
#include <QSize>

#include "programs/radarchive/picture_module.h"
#include "programs/radreport/protocol_store.h"
#include "viewer/graph/core/view_state.h"
#include "viewer/graph/ui/graph_export.h"
#include "viewer/reports/ui/protocol_pdf.h"

// The C linkage and default visibility keep this name findable by dlsym under kPictureSymbol;
// renaming one means renaming the other.
extern "C" __attribute__((visibility("default"))) bool radarchivePicture(const rad::measurement::DecodedSeries& series,
                                                                         const std::string& path, int width, int height,
                                                                         std::string& out) {
  namespace graph = rad::viewer::graph;
  // The suffix is judged before Qt is started, so an unknown format costs little and leaves out
  // untouched.
  const std::optional<graph::PictureFormat> format = graph::pictureFormatForPath(path);
  if (!format) return false;
  graph::startOffscreenQt("radarchive");
  const graph::ViewState view = graph::firstSeriesView(series, width, height);
  const QByteArray picture =
      graph::renderGraphPicture(*format, QSize(width, height), series, view, graph::GraphColors::defaults());
  // Copied by length, because picture bytes may contain zeros, and into the caller's string,
  // because the QByteArray ends with this call.
  out.assign(picture.constData(), static_cast<std::size_t>(picture.size()));
  return !picture.isEmpty();
}

extern "C" __attribute__((visibility("default"))) void radarchiveProtocolStore(
    rad::programs::radreport::ProtocolStore& out) {
  out = rad::programs::radreport::viewerProtocolStore();
}

// A failed drawing leaves out empty and returns false; whatever out held before is gone either
// way.
extern "C" __attribute__((visibility("default"))) bool radarchiveProtocolPdf(
    const rad::viewer::reports::ProtocolFacts& facts, const rad::measurement::DecodedSeries& history,
    std::string& out) {
  rad::viewer::graph::startOffscreenQt("radarchive");
  const QByteArray pdf = rad::viewer::reports::renderPeriodProtocolPdf(facts, history);
  out.assign(pdf.constData(), static_cast<std::size_t>(pdf.size()));
  return !pdf.isEmpty();
}

// The loader checks the module's types against the ones it calls.
static_assert(std::is_same_v<decltype(&radarchivePicture), rad::programs::radarchive::PictureFunction>);
// dlsym hands over bare addresses, so a changed parameter list would go unnoticed at load time;
// here the mismatch stops the build.
static_assert(std::is_same_v<decltype(&radarchiveProtocolStore), rad::programs::radarchive::ProtocolStoreFunction>);
static_assert(std::is_same_v<decltype(&radarchiveProtocolPdf), rad::programs::radarchive::ProtocolPdfFunction>);
