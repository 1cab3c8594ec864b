#pragma once
// What the archive made of a finished download, in the link's words: radcomm's panel 2
// says it after the file's name, radlink in a line of its own. Plain C++: no Qt.
#include <string>

#include "archive/texts/archive_texts.h"

namespace rad::link::texts {

// «Добавлено в архив: 48 новых измерений.», «Уже в архиве.», «Не добавлено в архив: …»
// (one line: without the database's detail).
// `incomplete`: the download was cut short and went in as a file only.
std::string archiveNote(const archive::DownloadAdd& added, bool incomplete);
// radlink's line for an add that went in: names the archive and the file's number.
std::string archiveReport(const archive::DownloadAdd& added, bool incomplete);
// radlink's message for a download attempt without a file that the archive could not keep.
std::string attemptNotKeptText(const std::string& error);
// radlink's message for an add that did not go in; the file at `path` stays. The
// database's detail line, if any, comes last.
std::string notArchivedText(const std::string& error, const std::string& path);

}  // namespace rad::link::texts
