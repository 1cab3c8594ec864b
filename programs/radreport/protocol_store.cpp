/*
 * Fits the viewer's settings-file functions to the two ProtocolStore callbacks; both go through
 * settingsPath, so a given path leads loading and numbering to the same file.
 */
#include "programs/radreport/protocol_store.h"

#include <QFile>

#include "viewer/reports/ui/protocol_settings_file.h"

namespace rad::programs::radreport {

namespace {

QString settingsPath(const std::string& path) {
  // decodeName is Qt's conversion from the system's file name bytes to a QString.
  return path.empty() ? viewer::reports::viewerSettingsPath() : QFile::decodeName(path.c_str());
}

}  // namespace

ProtocolStore viewerProtocolStore() {
  return {[](const std::string& path) { return viewer::reports::loadProtocolSettings(settingsPath(path)); },
          [](const std::string& path, std::string& why) {
            const viewer::reports::TakenNumber taken = viewer::reports::takeProtocolNumber(settingsPath(path));
            why = taken.why;
            return taken.number;
          }};
}

}  // namespace rad::programs::radreport
