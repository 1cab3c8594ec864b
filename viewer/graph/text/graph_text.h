#pragma once
// The graph's words for people: the time axis' unit captions, the messages of the
// move commands and the printed page's title (no Qt).

#include <cstdint>
#include <string_view>

#include "viewer/graph/core/plot.h"
#include "viewer/graph/core/view_state.h"

namespace rad::viewer::graph {

// "(мин : сек)" … "(мес)", and "(год)" for years; empty past kUnitYears.
std::string_view timeUnitCaption(uint8_t kind);

inline constexpr std::string_view kLastInRegionText = "Это последнее измерение в области видимости ";
inline constexpr std::string_view kFirstInRegionText = "Это первое измерение в области видимости ";
inline constexpr std::string_view kZoomPromptText = "Укажите на графике мышью область видимости ";

std::string_view edgeMessageText(EdgeMessage m);  // empty for None

// The series title, and ". Измерения с A по B" after it while zoomed.
PrintTitle makePrintTitle(const measurement::DecodedSeries& s, const ViewState& v);

}  // namespace rad::viewer::graph
