// radarchive's picture module: the viewer's graph, drawn offscreen.
#include <QByteArray>
#include <QSize>

#include "programs/radarchive/picture_module.h"
#include "viewer/graph/core/view_state.h"
#include "viewer/graph/ui/graph_export.h"

extern "C" __attribute__((visibility("default"))) bool radarchivePicture(const rad::measurement::DecodedSeries& series,
                                                                         const std::string& path, int width, int height,
                                                                         std::string& out) {
  namespace graph = rad::viewer::graph;
  const std::optional<graph::PictureFormat> format = graph::pictureFormatForPath(path);
  if (!format) return false;
  graph::startOffscreenQt("radarchive");
  const graph::ViewState view = graph::firstSeriesView(series, width, height);
  const QByteArray picture =
      graph::renderGraphPicture(*format, QSize(width, height), series, view, graph::GraphColors::defaults());
  out.assign(picture.constData(), static_cast<std::size_t>(picture.size()));
  return !picture.isEmpty();
}

// The loader checks the module's type against the one it calls.
static_assert(std::is_same_v<decltype(&radarchivePicture), rad::programs::radarchive::PictureFunction>);
