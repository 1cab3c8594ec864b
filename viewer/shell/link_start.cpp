/*
 * Searches for an executable by a fixed name, first in one given folder and then through a
 * colon-separated list from left to right, and returns the first match. Both stages use the same
 * file test. Nothing is started here.
 */
#include "viewer/shell/link_start.h"

#include <unistd.h>
#include <filesystem>
#include <system_error>

namespace rad::viewer::shell {

namespace {
// The access test alone would accept a folder, hence the regular-file test; the error code turns a
// failed lookup into false instead of an exception.
bool isExecutableFile(const std::filesystem::path& p) {
  std::error_code ec;
  return std::filesystem::is_regular_file(p, ec) && ::access(p.c_str(), X_OK) == 0;
}
}  // namespace

std::string findLinkProgram(const std::string& viewerDir, const std::string& pathVariable) {
  namespace fs = std::filesystem;
  if (!viewerDir.empty() && fs::path(viewerDir).is_absolute()) {
    const fs::path beside = fs::path(viewerDir) / kLinkProgramName;
    if (isExecutableFile(beside)) return beside.string();
  }
  std::size_t start = 0;
  // For "/a::b" the entries are "/a", "" and "b", and just "/a" is searched.
  while (start <= pathVariable.size()) {
    const std::size_t colon = pathVariable.find(':', start);
    const std::string entry =
        pathVariable.substr(start, colon == std::string::npos ? std::string::npos : colon - start);
    if (!entry.empty() && fs::path(entry).is_absolute()) {
      const fs::path candidate = fs::path(entry) / kLinkProgramName;
      if (isExecutableFile(candidate)) return candidate.string();
    }
    if (colon == std::string::npos) break;
    start = colon + 1;
  }
  return {};
}

}  // namespace rad::viewer::shell
