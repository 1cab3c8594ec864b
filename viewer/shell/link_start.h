#pragma once
// Where the viewer looks for the link program. Plain C++: no Qt.
#include <string>

namespace rad::viewer::shell {

inline constexpr const char* kLinkProgramName = "radcomm";

// The link program beside the viewer first, then in the absolute folders of
// `pathVariable`; never in the current folder (an empty or relative PATH entry
// would mean it). Empty when none is found.
std::string findLinkProgram(const std::string& viewerDir, const std::string& pathVariable);

}  // namespace rad::viewer::shell
