#pragma once
// Texts of the series list and of the instrument's identity. Plain C++: no Qt.
#include <array>
#include <optional>
#include <string>

#include "measurement/series_index.h"

namespace rad::viewer::data {

inline constexpr const char* kFileErrorText = "Ошибка в файле";
inline constexpr const char* kUndefinedText = "не определено";
inline constexpr const char* kSensitivityUnit = " * 10-5 Бк-1 * м3 * c-1";  // Latin c

// Sensitivity / 100 with two decimals and a point, whatever the locale: 1234 -> "12.34".
std::string sensitivityNumber(uint16_t sensitivity);
// The number followed by the unit text.
std::string sensitivityText(uint16_t sensitivity);

// The five columns of row k (1-based): index, series number, start, end, activity.
using SeriesRow = std::array<std::string, 5>;
SeriesRow makeSeriesRow(const measurement::SeriesIndex& index, std::size_t k);

// What the viewer and radreport say of a file that cannot be opened or read, with the
// reason when there is one; control characters of the name show as "?".
std::string cannotOpenMessage(const std::string& path, const std::optional<files::FileFault>& reason = {});

}  // namespace rad::viewer::data
