#pragma once
// The period's graph as a picture, and its protocol as a PDF, live in a module of
// their own, loaded for --plot and --protocol alone: every other command starts
// without Qt's libraries, as quickly as the database's own shell. The module sits in
// kPictureModuleDir beside the programs' folder (the build's bin/ and lib/, as
// installed under the prefix).
#include <string>

#include "measurement/decode.h"
#include "programs/radreport/protocol_options.h"
#include "viewer/reports/text/protocol_text.h"

namespace rad::programs::radarchive {

inline constexpr const char* kPictureModuleDir = "../lib/oris-radon/modules";
inline constexpr const char* kPictureModuleFile = "radarchive-picture.so";
inline constexpr const char* kPictureSymbol = "radarchivePicture";
inline constexpr const char* kProtocolStoreSymbol = "radarchiveProtocolStore";
inline constexpr const char* kProtocolPdfSymbol = "radarchiveProtocolPdf";

// The picture of `series` as the viewer draws it (PNG, SVG or PDF by the suffix of
// `path`), `width` x `height`, into `out`; false when it cannot be made.
using PictureFunction = bool (*)(const measurement::DecodedSeries& series, const std::string& path, int width,
                                 int height, std::string& out);
// The lab's settings file as the viewer reads it.
using ProtocolStoreFunction = void (*)(radreport::ProtocolStore& out);
// The protocol of `facts` over `history` as a PDF into `out`; false when it cannot be made.
using ProtocolPdfFunction = bool (*)(const viewer::reports::ProtocolFacts& facts,
                                     const measurement::DecodedSeries& history, std::string& out);

}  // namespace rad::programs::radarchive
