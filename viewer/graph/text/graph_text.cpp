/*
 * Turns time units, edge messages and the visible region into the user's words. Captions and
 * messages are views of constant text, while the print title is built anew from the series and its
 * view.
 */
#include "viewer/graph/text/graph_text.h"

#include "measurement/time_record.h"
#include "viewer/graph/core/axes.h"

namespace rad::viewer::graph {

std::string_view timeUnitCaption(uint8_t kind) {
  static constexpr std::string_view kCaptions[] = {"(мин : сек)", "(час . мин)", "(день.час)",
                                                   "(день мес)",  "(мес)",       "(год)"};
  // The captions follow the numeric order of the unit constants, so a new unit needs its entry
  // here and a new limit.
  return kind <= kUnitYears ? kCaptions[kind] : std::string_view{};
}

std::string_view edgeMessageText(EdgeMessage m) {
  switch (m) {
    case EdgeMessage::LastInRegion: return kLastInRegionText;
    case EdgeMessage::FirstInRegion: return kFirstInRegionText;
    case EdgeMessage::None: break;
  }
  return {};
}

PrintTitle makePrintTitle(const measurement::DecodedSeries& s, const ViewState& v) {
  PrintTitle t;
  t.seriesTitle = s.seriesTitle;
  // A zoom that covers every measurement counts as the whole series and adds no range.
  t.wholeSeries = v.visibleCount == s.measCount;
  t.text = s.seriesTitle;
  if (!t.wholeSeries)
    t.text += ". Измерения с " + measurement::decimal(v.firstVisible) + " по " + measurement::decimal(lastVisible(v));
  return t;
}

}  // namespace rad::viewer::graph
