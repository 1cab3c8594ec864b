#pragma once
// radreport: the viewer's series list and measurement table as tab-separated text.
// Argument parsing is kept apart from running so that each can be tested alone.
// Plain C++: no Qt.
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "measurement/decode.h"
#include "output/csv_writer.h"
#include "programs/radreport/protocol_options.h"
#include "viewer/data/text/decode_text.h"
#include "viewer/graph/core/picture_format.h"
#include "viewer/graph/core/view_state.h"
#include "viewer/reports/core/range_stats.h"
#include "viewer/reports/core/report.h"
#include "viewer/reports/text/protocol_text.h"

namespace rad::programs::radreport {

enum class Mode {
  Help,     // --help
  Version,  // --version
  List,     // FILE: the series list
  Series,   // FILE --series K: the measurements of block K (or files of them)
};

inline constexpr int kDefaultPlotWidth = 707, kDefaultPlotHeight = 328;
inline constexpr int kMinPlotSide = 16, kMaxPlotSide = 10000;

struct Options : ProtocolRequest {
  Mode mode = Mode::List;
  std::string file;
  // Block index as given; values past any file's series count are kept (saturated)
  // so that running reports them as out of range rather than as bad usage.
  uint64_t series = 0;
  std::string seriesText;                               // K as typed, for messages
  std::string reportOut;                                // --report: code page 866 text report of the range
  std::string csvOut;                                   // --csv: UTF-8 CSV of the range
  output::CsvStyle csvStyle = output::CsvStyle::Plain;  // --csv-dialect
  std::string plotOut;                                  // --plot: the graph of the range as a picture
  viewer::graph::PictureFormat plotFormat = viewer::graph::PictureFormat::Png;  // by plotOut's suffix
  // --size WxH of the picture; the viewer's graph area when absent.
  int plotWidth = kDefaultPlotWidth;
  int plotHeight = kDefaultPlotHeight;
  // --range A-B (1-based, A <= B); the whole series when absent.
  bool haveRange = false;
  uint64_t rangeFirst = 0;  // a number too large saturates, as for --series
  uint64_t rangeLast = 0;
  std::string rangeText;  // A-B as typed, for messages
  // --stats: the statistics of the range and the verdicts, on standard output.
  bool stats = false;
  bool json = false;  // --json: the statistics as one JSON object
  // --level, --factor, --instrument-uncertainty; the levels given replace the defaults.
  viewer::reports::StatsSettings statsSettings;
  std::string protocolOut;  // --protocol: the measurement protocol as a PDF; --field and --settings in the base
};

struct ParseResult {
  std::optional<Options> options;  // empty on wrong usage
  std::string error;               // why, when options is empty
};

// args are the command-line arguments without the program name.
ParseResult parseArgs(const std::vector<std::string>& args);

const char* usageText();

enum ExitCode : int { kExitOk = 0, kExitFailure = 1, kExitUsage = 2 };

// Draws the graph of a view into a picture of width x height pixels; empty when it
// could not. The program supplies it: drawing needs Qt's painter, this part does not.
using PlotRenderer = std::function<std::string(viewer::graph::PictureFormat, int width, int height,
                                               const measurement::DecodedSeries&, const viewer::graph::ViewState&)>;

// Draws the protocol as PDF bytes; empty when it could not. Supplied by the program, as
// the plot renderer.
using ProtocolRenderer =
    std::function<std::string(const viewer::reports::ProtocolFacts&, const measurement::DecodedSeries&,
                              const viewer::data::MeasurementTable&, const viewer::reports::ReportHeader&)>;

// Runs a parsed command line: rows to `out`, messages to `err`, one a line (UTF-8).
// --plot and --protocol need their renderers (--protocol its store too); without one they fail.
int run(const Options& options, std::ostream& out, std::ostream& err, const PlotRenderer& plot = {},
        const ProtocolRenderer& protocol = {}, const ProtocolStore& store = {});

// Parse and run, as main() does.
int runRadreport(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                 const PlotRenderer& plot = {}, const ProtocolRenderer& protocol = {}, const ProtocolStore& store = {});

}  // namespace rad::programs::radreport
