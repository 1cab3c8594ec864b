/*
 * Chooses the picture format from the suffix of a path's file name, ignoring case, and returns
 * nothing when no suffix matches.
 */
#include "viewer/graph/core/picture_format.h"

#include <array>
#include <cctype>
#include <utility>

#include "files/printable_name.h"

namespace rad::viewer::graph {

std::optional<PictureFormat> pictureFormatForPath(std::string_view path) {
  static constexpr std::array<std::pair<std::string_view, PictureFormat>, 3> kSuffixes = {
      {{".png", PictureFormat::Png}, {".svg", PictureFormat::Svg}, {".pdf", PictureFormat::Pdf}}};
  const std::string name = files::baseName(path);
  for (const auto& [suffix, format] : kSuffixes) {
    // A bare ".png" is a hidden file's name, not a suffix.
    if (name.size() <= suffix.size()) continue;
    // The length check above keeps this subtraction from wrapping.
    const std::string_view tail = std::string_view(name).substr(name.size() - suffix.size());
    bool same = true;
    // Only the path's letters are lowered, so the table's suffixes must be lower case. The cast is
    // needed because tolower is undefined for negative char values.
    for (std::size_t i = 0; i < suffix.size(); ++i)
      same = same && std::tolower(static_cast<unsigned char>(tail[i])) == suffix[i];
    if (same) return format;
  }
  return std::nullopt;
}

}  // namespace rad::viewer::graph
