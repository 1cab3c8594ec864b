#pragma once
// radplot.ini: what the viewer remembers between runs for the protocol, in the
// programs' INI dialect (files/ini_file.h) under the user's configuration folder. The
// file is outside input: it is read only when it is a regular file of a few kilobytes,
// and whatever in it is not a valid value counts as not there.
#include <QString>

#include "files/texts/file_texts.h"
#include "viewer/reports/text/protocol_text.h"

namespace rad::viewer::reports {

// Every real radplot.ini is a few lines; a larger file is ignored unread.
inline constexpr qint64 kViewerSettingsLimit = 64 * 1024;

// $XDG_CONFIG_HOME/radplot/radplot.ini (usually ~/.config/radplot/radplot.ini).
QString viewerSettingsPath();

// The settings of `path`; the defaults for a file that is missing, damaged, too large
// or not a regular file, and for each entry that does not hold a valid value.
ProtocolSettings loadProtocolSettings(const QString& path);

// Written under the save rules (a link is followed, the old file replaced only by a
// complete new one), the folder made when missing; every other line of the file, its
// comments and the entries of others (the protocol counter too), is kept as it was. The
// read and the write hold the lock that taking a number holds.
files::Outcome saveProtocolSettings(const QString& path, const ProtocolSettings& settings);

// The next protocol number of the lab: the counter `next_number` of the file's
// [laboratory] group (1 when there is none) is taken and the file left holding the
// number after it, under a lock beside the file, so that two programs writing protocols
// at once never get the same number. A number whose taking cannot be written down is
// not given: `number` stays empty and `why` says why.
struct TakenNumber {
  std::string number;  // with the lab's prefix, «РЛ-17»
  std::string why;
};
TakenNumber takeProtocolNumber(const QString& path);

}  // namespace rad::viewer::reports
