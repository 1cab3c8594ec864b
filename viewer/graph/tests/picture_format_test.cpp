/*
 * Checks that the picture format is chosen from the end of a path alone, with nullopt for a name
 * that offers no known format.
 */
#include <gtest/gtest.h>

#include "viewer/graph/core/picture_format.h"

using rad::viewer::graph::PictureFormat;
using rad::viewer::graph::pictureFormatForPath;

TEST(PictureFormat, ChosenByTheNamesSuffix) {
  // The suffix counts regardless of letter case, and needs a non-empty name before its dot within
  // the last path component.
  const std::pair<const char*, std::optional<rad::viewer::graph::PictureFormat>> cases[] = {
      {"g.png", rad::viewer::graph::PictureFormat::Png},
      {"dir/G.SVG", rad::viewer::graph::PictureFormat::Svg},
      {"отчёт.Pdf", rad::viewer::graph::PictureFormat::Pdf},
      {"a.rad.png", rad::viewer::graph::PictureFormat::Png},
      {"g.jpg", std::nullopt},
      {"g", std::nullopt},
      {"png", std::nullopt},
      {".png", std::nullopt},  // a hidden file's whole name
      {"dir/.pdf", std::nullopt},
      {"g.png/", std::nullopt},  // a directory
      {"g.pngx", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& [path, format] : cases) EXPECT_EQ(rad::viewer::graph::pictureFormatForPath(path), format) << path;
}
