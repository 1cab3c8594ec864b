#pragma once
// The words of a period of the archive as the viewer shows it: the period's title and
// why a period does not open. Plain C++: no Qt.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace rad::viewer::archive {

// The period presets' words, in the order of Period.
inline constexpr std::array<const char*, 5> kPeriodWords = {"последние 7 дней", "последние 30 дней", "последний год",
                                                            "всё", "период"};

// "Прибор 1234, последние 7 дней: с 08.03.2004 по 15.03.2004"; the bounds are codes
// YYYYMMDDhhmmss, each left out when there is none.
std::string historyTitleText(uint16_t instrument, std::string_view periodWords, std::optional<int64_t> firstCode,
                             std::optional<int64_t> lastCode);

std::string noInstrumentText(const std::string& where, uint16_t instrument);
// The instrument has measurements from firstCode to lastCode, none in the period.
std::string emptyPeriodText(const std::string& where, uint16_t instrument, int64_t firstCode, int64_t lastCode);

}  // namespace rad::viewer::archive
