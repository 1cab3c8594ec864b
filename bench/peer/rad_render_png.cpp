// rad_render_png: draws one series' step graph, as the viewer's graph area shows it
// (whole series, no cursor), into a PNG. With --data it also writes the step points
// as "seconds activity" lines, so another plotting program can draw the same steps.
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>

#include "bench/synthetic_series.h"
#include "measurement/decode.h"
#include "measurement/series_index.h"
#include "viewer/data/text/decode_text.h"
#include "viewer/graph/core/view_state.h"
#include "viewer/graph/ui/graph_render.h"

namespace {

constexpr const char* kUsage =
    "usage: rad_render_png [--size WxH] [--series K] [--data FILE] (FILE.rad | --synthetic N) OUT.png\n"
    "  --size WxH      picture size (default 707x328, the viewer's graph area)\n"
    "  --series K      block K of the file (default 1)\n"
    "  --synthetic N   an N-measurement series built in memory (up to 2000) instead of a file\n"
    "  --data FILE     also write the step points, one 'seconds activity' line each\n";

// Bad arguments end with exit status 2 and the usage text, while a failure in the work itself goes
// through error() and ends with 1, so a script can tell the two apart.
int usageError(const std::string& why) {
  std::fprintf(stderr, "rad_render_png: %s\n%s", why.c_str(), kUsage);
  return 2;
}

int error(const std::string& why) {
  std::fprintf(stderr, "rad_render_png: %s\n", why.c_str());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  int width = 707, height = 328, synthetic = 0;
  std::size_t series = 1;
  std::string in, out, data;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    // An option given as the last argument has no value to take, so its own branch is skipped and
    // it ends up reported as an unknown option.
    const bool hasValue = i + 1 < argc;
    if (a == "--size" && hasValue) {
      if (std::sscanf(argv[++i], "%dx%d", &width, &height) != 2 || width < 16 || height < 16 || width > 10000 ||
          height > 10000)
        return usageError("--size needs WxH between 16 and 10000");
    } else if (a == "--series" && hasValue) {
      series = std::strtoul(argv[++i], nullptr, 10);
    } else if (a == "--synthetic" && hasValue) {
      // atoi gives 0 for text that is not a number, and the range check turns that away too. Past
      // this point 0 can therefore only mean that --synthetic was not given.
      synthetic = std::atoi(argv[++i]);
      if (synthetic < 1 || synthetic > int(rad::measurement::kMaxMeasurements))
        return usageError("--synthetic needs 1..2000");
    } else if (a == "--data" && hasValue) {
      data = argv[++i];
    } else if (a == "-h" || a == "--help") {
      std::fputs(kUsage, stdout);
      return 0;
    } else if (!a.empty() && a[0] == '-') {
      return usageError("unknown option " + a);
    } else if (in.empty() && !synthetic) {
      in = a;
    } else if (out.empty()) {
      // With a synthetic series there is no input file, so the first plain argument is the output.
      // This works only if --synthetic comes before it: in "a.png --synthetic 5" the name has
      // already been taken as the input, and the check after the loop fails.
      out = a;
    } else {
      return usageError("too many arguments");
    }
  }
  if (out.empty() || (in.empty() && !synthetic)) return usageError("a series and an output file are needed");

  // Qt reads the platform name when the application object is constructed, so this has to come
  // first. A platform already chosen in the environment is kept.
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QGuiApplication app(argc, argv);

  auto s = std::make_unique<rad::measurement::DecodedSeries>();
  if (synthetic) {
    rad::bench::fillSynthetic(*s, synthetic);
  } else {
    auto index = std::make_unique<rad::measurement::SeriesIndex>();
    rad::measurement::readSeriesIndex(in, *index);
    if (!index->opened) return error("cannot read " + in);
    const auto outcome = rad::viewer::data::decodeSeries(*index, series, in, *s);
    if (outcome.status != rad::measurement::DecodeStatus::Ok)
      return error("series " + std::to_string(series) + " has no graph");
  }

  rad::viewer::graph::ViewState v;
  // The view is laid out for the same width and height as the image below; the two must stay equal
  // for the graph to fit the picture.
  rad::viewer::graph::startSeriesView(v, *s, width, height);
  rad::viewer::graph::chooseAxisSteps(v, *s);
  // A QImage made this way starts with uninitialised pixels, so the background has to come from
  // the drawing itself.
  QImage image(width, height, QImage::Format_RGB32);
  {
    // The inner scope destroys the painter, which ends painting on the image before it is saved.
    QPainter p(&image);
    rad::viewer::graph::renderGraph(p, image.size(), s.get(), v, rad::viewer::graph::GraphColors(), false);
  }
  if (!image.save(QString::fromStdString(out), "PNG")) return error("cannot write " + out);

  if (!data.empty()) {
    // Step points: measurement i is flat from the end of i - 1 to its own end.
    std::ofstream d(data);
    // elapsedSec[i] is the end of measurement i and elapsedSec[0] the start of the first, so each
    // line pairs a start with the activity that holds from there. Three measurements give (e0,
    // a1), (e1, a2), (e2, a3).
    for (std::size_t i = 1; i <= s->measCount; ++i) d << s->elapsedSec[i - 1] << ' ' << s->activity[i] << '\n';
    // The last activity is repeated at the end time, here (e3, a3), or the final step would have
    // no width.
    d << s->elapsedSec[s->measCount] << ' ' << s->activity[s->measCount] << '\n';
    // A stream that failed to open or to write stays in a failed state, so this one check after
    // the flush covers the open and all the writes.
    if (!d.flush()) return error("cannot write " + data);
  }
  return 0;
}
