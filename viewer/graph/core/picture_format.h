#pragma once
// The picture formats the graph is saved in, chosen by the file name's suffix.
// Plain C++: no Qt.
#include <optional>
#include <string_view>

namespace rad::viewer::graph {

enum class PictureFormat { Png, Svg, Pdf };

// ".png", ".svg" or ".pdf" in any letter case; nothing for any other name.
std::optional<PictureFormat> pictureFormatForPath(std::string_view path);

}  // namespace rad::viewer::graph
