#include "archive/core/archive_location.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>

#include "files/printable_name.h"
#include "files/read_file.h"
#include "files/system_reason.h"

namespace rad::archive {

namespace {

// The archive file follows the read rules: a regular file after links, or nothing yet.
std::string sqliteRefusal(const std::string& path, bool isDefault) {
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0) {
    if (S_ISREG(st.st_mode)) return {};
    return files::kindReason(st.st_mode);
  }
  if (errno != ENOENT) return files::systemReason(errno);
  if (isDefault) {
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
    if (ec) return files::systemReason(ec.value());
  }
  return {};
}

}  // namespace

ArchiveName archiveName(const std::string& dbOption) {
  if (!dbOption.empty()) return {dbOption, false};
  if (const char* env = std::getenv("RADON_ARCHIVE"); env && *env) return {env, false};
  std::string base;
  if (const char* x = std::getenv("XDG_DATA_HOME"); x && *x == '/')
    base = x;
  else if (const char* h = std::getenv("HOME"); h && *h)
    base = std::string(h) + "/.local/share";
  else
    base = ".";
  return {base + "/radon/archive.sqlite", true};
}

std::unique_ptr<Archive> openArchive(const ArchiveName& name, std::optional<files::FileId>& id, int busyTimeoutMs,
                                     bool mayCreate) {
  if (isPostgresName(name.name)) return std::make_unique<Archive>(openPostgres(name.name), mayCreate);
  const std::string refusal = sqliteRefusal(name.name, name.isDefault && mayCreate);
  if (!refusal.empty())
    throw ArchiveError(ArchiveError::Kind::Other,
                       "Архив " + files::printableName(name.name) + " не открывается: " + refusal + ".");
  if (!mayCreate && !std::filesystem::exists(name.name))
    throw ArchiveError(ArchiveError::Kind::NoSchema, "Архива " + files::printableName(name.name) + " нет.");
  auto archive = std::make_unique<Archive>(openSqlite(name.name, mayCreate, busyTimeoutMs), mayCreate);
  id = files::idOf(name.name);
  return archive;
}

std::string readArchivable(const std::string& path, std::string& refusal) {
  files::FileBytes f = files::readFile(path, kMaxFileSize);
  if (f.failure) {
    refusal = f.failure->kind == files::ReadFailure::Kind::TooLarge ? "файл больше 1 МиБ: это не файл измерений прибора"
                                                                    : files::readFailureReason(*f.failure);
  }
  return std::move(f.bytes);
}

DownloadAdd addDownload(const ArchiveName& name, const std::string& path, const Provenance& provenance, int64_t now,
                        int busyTimeoutMs) {
  DownloadAdd out;
  out.where = files::printableName(redactedName(name.name));
  try {
    std::optional<files::FileId> archiveId;
    auto archive = openArchive(name, archiveId, busyTimeoutMs);
    std::string refusal;
    if (archiveId && files::idOf(path) == archiveId) refusal = "это сам архив";
    const std::string bytes = refusal.empty() ? readArchivable(path, refusal) : std::string();
    if (!refusal.empty()) {
      out.error = "Файл " + files::printableName(path) + " не прочитан: " + refusal + ".";
      return out;
    }
    out.result = archive->addFile(bytes, std::filesystem::path(path).filename().string(), provenance, now);
    out.ok = true;
  } catch (const ArchiveError& e) {
    out.error = e.what();
  } catch (const DbError& e) {
    out.error = "Архив " + out.where + " не открывается: " + e.what();
  }
  return out;
}

}  // namespace rad::archive
