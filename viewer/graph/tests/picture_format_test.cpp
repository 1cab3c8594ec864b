#include <gtest/gtest.h>

#include "viewer/graph/core/picture_format.h"

using rad::PictureFormat;
using rad::pictureFormatForPath;

TEST(PictureFormat, ChosenByTheNamesSuffix) {
  const std::pair<const char*, std::optional<PictureFormat>> cases[] = {
      {"g.png", PictureFormat::Png},
      {"dir/G.SVG", PictureFormat::Svg},
      {"отчёт.Pdf", PictureFormat::Pdf},
      {"a.rad.png", PictureFormat::Png},
      {"g.jpg", std::nullopt},
      {"g", std::nullopt},
      {"png", std::nullopt},
      {".png", std::nullopt},        // a hidden file's whole name
      {"dir/.pdf", std::nullopt},
      {"g.png/", std::nullopt},      // a directory
      {"g.pngx", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& [path, format] : cases) EXPECT_EQ(pictureFormatForPath(path), format) << path;
}
