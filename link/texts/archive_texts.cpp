/*
 * Words what became of a finished download in the archive, as a short note, a longer report and
 * two failure messages. The note and the report both look at handedIn first, because a file passed
 * to the archive's server gets a sentence without counts or a file number.
 */
#include "link/texts/archive_texts.h"

#include "files/printable_name.h"
#include "files/texts/file_texts.h"

namespace rad::link::texts {

std::string archiveNote(const archive::DownloadAdd& added, bool incomplete) {
  if (!added.ok) return "Не добавлено в архив: " + archive::withoutDetail(added.error);
  const archive::AddResult& r = added.result;
  if (r.handedIn) return r.newFile ? "Передано на сервер архива." : "Уже на сервере архива.";
  std::string text;
  // A file already known wins over `incomplete`: a cut-short download that is in the archive reads
  // "Уже в архиве.".
  if (!r.newFile)
    text = "Уже в архиве.";
  else if (incomplete)
    text = "Добавлено в архив как неполный файл.";
  else
    text = "Добавлено в архив: " +
           files::countOf(r.measurementsNew, "новое измерение", "новых измерения", "новых измерений") + ".";
  // Appended to whichever sentence was chosen above, so a known file can report conflicts too.
  if (!r.conflicts.empty()) text += " Расходятся с архивом: " + std::to_string(r.conflicts.size()) + ".";
  return text;
}

// Does not look at added.ok, so the caller must have dealt with a failed add before calling.
std::string archiveReport(const archive::DownloadAdd& added, bool incomplete) {
  const archive::AddResult& r = added.result;
  if (r.handedIn)
    return r.newFile ? "Передано в архив " + added.where + ": файл ждёт приёма сервером."
                     : "Файл уже был в архиве " + added.where + ".";
  if (!r.newFile) return "Файл уже был в архиве " + added.where + " (файл " + std::to_string(r.fileId) + ").";
  if (incomplete)
    return "Добавлено в архив " + added.where + " как неполный файл " + std::to_string(r.fileId) + ", без измерений.";
  std::string line = "Добавлено в архив " + added.where + ": новых измерений " + std::to_string(r.measurementsNew) +
                     ", уже были " + std::to_string(r.measurementsKnown);
  if (!r.conflicts.empty()) line += ", расходятся с архивом " + std::to_string(r.conflicts.size());
  return line + ".";
}

std::string attemptNotKeptText(const std::string& error) { return "Попытка загрузки не записана в архив: " + error; }

std::string notArchivedText(const std::string& error, const std::string& path) {
  // The error is split in two so that the sentence about the kept file stands before the detail.
  return "В архив не добавлено: " + archive::withoutDetail(error) + " Файл «" + files::printableName(path) +
         "» сохранён." + archive::detailOf(error);
}

}  // namespace rad::link::texts
