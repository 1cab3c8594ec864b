/*
 * Decides whether a download may be written to the file the user named, and clears the way for it.
 * checkDownloadTarget resolves the name, then examines the final file, the partial file and their
 * folder without changing anything. clearOldPartial comes later, just before the download, repeats
 * the checks on protected names and on the partial file, and removes an old partial file. Both
 * rely on checkExisting, so the same rules hold at both moments.
 */
#include "programs/radlink/download_target.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "files/printable_name.h"
#include "files/texts/file_texts.h"
#include "link/texts/link_texts.h"
#include "programs/radlink/command_line.h"

namespace rad::programs::radlink {

namespace {

std::string quoted(const std::string& path) { return "«" + files::printableName(path) + "»"; }

std::string cannotCreate(const std::string& path, const std::string& why) {
  return "Не удаётся создать файл " + quoted(path) + ": " + why + ".";
}

// "a.rad" gives ".", "/a.rad" gives "/", and "/data/a.rad" gives "/data".
std::string folderOf(const std::string& path) {
  const auto slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string notEmpty(const std::string& path, bool partial) {
  return "Файл " + quoted(path) + " уже существует и не пуст" +
         (partial ? " (похоже, это незавершённая загрузка)" : "") +
         ": загрузка его не заменяет. Укажите другое имя или --force, чтобы заменить его.";
}

// A file that may be there where the download's bytes go: nothing, or a regular file
// that is empty or may be replaced. `shown` names it in the refusal.
TargetCheck checkExisting(const std::string& path, const std::string& shown, bool partial, bool force) {
  struct stat st {};
  // The partial file is this program's own: a link there is not followed but refused.
  if ((partial ? ::lstat(path.c_str(), &st) : ::stat(path.c_str(), &st)) != 0) {
    // A missing file is no obstacle: the download will create it.
    if (errno == ENOENT) return {};
    return {{}, kExitFile, cannotCreate(shown, files::systemReason(errno))};
  }
  // Only the partial file can get here as a link, because stat() above has already followed one
  // for the final file.
  if (S_ISLNK(st.st_mode)) return {{}, kExitFile, cannotCreate(shown, "это символическая ссылка")};
  if (!S_ISREG(st.st_mode)) return {{}, kExitFile, cannotCreate(shown, files::kindReason(st.st_mode))};
  // Refused as wrong usage, not as a file error, since --force or another name settles it.
  if (st.st_size > 0 && !force) return {{}, kExitUsage, notEmpty(shown, partial)};
  // The rename would need only the folder's permission; the file's own decides.
  if (!partial && ::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0)
    return {{}, kExitFile, cannotCreate(shown, files::systemReason(errno))};
  return {};
}

}  // namespace

TargetCheck checkDownloadTarget(const std::string& file, bool force, const ProtectedFiles& protect) {
  TargetCheck c;
  const files::Destination d = files::destinationOf(file);
  if (file == "-" || d.ownFd >= 0)
    return {{},
            kExitUsage,
            "Загрузка сохраняется только в файл, а " + quoted(file) +
                " — стандартный вывод или другой открытый "
                "поток самой программы."};
  if (d.error != 0) return {{}, kExitFile, cannotCreate(file, files::systemReason(d.error))};
  // A trailing slash names a folder, so the refusal gives the system's text for "is a directory".
  if (d.path.back() == '/') return {{}, kExitFile, cannotCreate(file, files::systemReason(EISDIR))};
  // Refusals below return a new TargetCheck, so `target` is filled in only when the status is 0.
  c.target = {file, d.path, d.path + kPartialSuffix};
  if (const auto hit = link::session::protectedTarget(file, protect))
    return {{}, kExitUsage, link::texts::protectedTargetText(hit->path, hit->companion)};
  if (TargetCheck e = checkExisting(d.path, file, false, force); e.status != 0) return e;
  if (TargetCheck e = checkExisting(c.target.partial, c.target.partial, true, force); e.status != 0) return e;
  // Both files are made in the final file's folder.
  if (::faccessat(AT_FDCWD, folderOf(d.path).c_str(), W_OK | X_OK, AT_EACCESS) != 0)
    return {{}, kExitFile, cannotCreate(c.target.partial, files::systemReason(errno))};
  return c;
}

std::string clearOldPartial(const DownloadTarget& t, bool force, const ProtectedFiles& protect) {
  if (const auto hit = link::session::protectedTarget(t.named, protect))
    return link::texts::protectedTargetText(hit->path, hit->companion);
  // The file may have appeared or grown since the first check, so a non-empty one is again refused
  // without `force` before anything is removed.
  const TargetCheck c = checkExisting(t.partial, t.partial, true, force);
  if (c.status != 0) return c.refusal;
  // ENOENT counts as success: usually there is no old partial file to remove.
  if (::unlink(t.partial.c_str()) != 0 && errno != ENOENT) return cannotCreate(t.partial, files::systemReason(errno));
  return {};
}

}  // namespace rad::programs::radlink
