#pragma once
// The period's graph as a picture lives in a module of its own, loaded for --plot
// alone: every other command starts without Qt's libraries, as quickly as the
// database's own shell. The module sits in kPictureModuleDir beside the programs'
// folder (the build's bin/ and lib/, as installed under the prefix).
#include <string>

#include "measurement/decode.h"

namespace rad::programs::radarchive {

inline constexpr const char* kPictureModuleDir = "../lib/oris-radon/modules";
inline constexpr const char* kPictureModuleFile = "radarchive-picture.so";
inline constexpr const char* kPictureSymbol = "radarchivePicture";

// The picture of `series` as the viewer draws it (PNG, SVG or PDF by the suffix of
// `path`), `width` x `height`, into `out`; false when it cannot be made.
using PictureFunction = bool (*)(const measurement::DecodedSeries& series, const std::string& path, int width,
                                 int height, std::string& out);

}  // namespace rad::programs::radarchive
