/*
 * Works out which archive is meant, opens it, and offers single calls that add a downloaded file
 * or record an attempt. The name comes from the option, the environment or a default path, and its
 * form decides between PostgreSQL and SQLite. openArchive reports trouble by throwing;
 * addDownloadFile and keepDownloadAttempt open the archive anew for each call and turn archive and
 * database exceptions into returned faults.
 */
#include "archive/core/archive_location.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>

#include "files/printable_name.h"
#include "files/read_file.h"
#include "measurement/series_index.h"

namespace rad::archive {

namespace {

// The archive file follows the read rules: a regular file after links, or nothing yet.
std::optional<files::FileFault> sqliteRefusal(const std::string& path, bool isDefault) {
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0) {
    if (S_ISREG(st.st_mode)) return std::nullopt;
    return files::kindFault(st.st_mode);
  }
  if (errno != ENOENT) return files::systemFault(errno);
  // Only the default path gets its directories made; for a path somebody named, a missing
  // directory is not created here.
  if (isDefault) {
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
    if (ec) return files::systemFault(ec.value());
  }
  return std::nullopt;
}

}  // namespace

ArchiveName archiveName(const std::string& dbOption) {
  if (!dbOption.empty()) return {dbOption, NameOrigin::Option};
  if (const char* env = std::getenv("RADON_ARCHIVE"); env && *env) return {env, NameOrigin::Environment};
  std::string base;
  // A relative XDG_DATA_HOME is ignored, as the XDG rules ask. Without it, HOME=/home/u gives
  // /home/u/.local/share/radon/archive.sqlite; with neither usable, the path starts at the current
  // directory.
  if (const char* x = std::getenv("XDG_DATA_HOME"); x && *x == '/')
    base = x;
  else if (const char* h = std::getenv("HOME"); h && *h)
    base = std::string(h) + "/.local/share";
  else
    base = ".";
  return {base + "/radon/archive.sqlite", NameOrigin::Default};
}

std::unique_ptr<Archive> openArchive(const ArchiveName& name, std::optional<files::FileId>& id, int busyTimeoutMs,
                                     bool mayCreate, bool initPostgres) {
  // For PostgreSQL the id is left untouched, since there is no archive file to compare with. The
  // schema may be set up only when both flags are given.
  if (isPostgresName(name.name)) return std::make_unique<Archive>(openPostgres(name.name), mayCreate && initPostgres);
  if (const auto refusal = sqliteRefusal(name.name, name.isDefault() && mayCreate))
    throw ArchiveError(
        {.cause = ArchiveFault::Cause::NotOpenable, .where = files::printableName(name.name), .file = *refusal});
  // sqliteRefusal lets an absent file pass, so a caller that may not create one is stopped here;
  // the origin tells where the name came from.
  if (!mayCreate && !std::filesystem::exists(name.name))
    throw ArchiveError(
        {.cause = ArchiveFault::Cause::Missing, .where = files::printableName(name.name), .origin = name.origin});
  auto archive = std::make_unique<Archive>(openSqlite(name.name, mayCreate, busyTimeoutMs), mayCreate);
  // Taken after the opening, because a new archive has no file to identify before that.
  id = files::idOf(name.name);
  return archive;
}

files::Result<std::string, files::FileFault> readArchivable(const std::string& path) {
  files::FileBytes f = files::readFile(path, kMaxFileSize);
  if (f.failure) return files::fail(*f.failure);
  // The move is written out because a member of a local object is not moved by a plain return.
  return std::move(f.bytes);
}

std::vector<std::string> companionFiles(const ArchiveName& name) {
  if (isPostgresName(name.name)) return {};
  std::vector<std::string> out;
  // SQLite names these files after the database's path, and a link has two paths. If a.sqlite
  // resolves to /d/b.sqlite, six names come out. Nobody checks that they exist, and without a link
  // a name may come twice.
  const std::string resolved = files::destinationOf(name.name).path;
  for (const std::string& base : {name.name, resolved})
    for (const char* suffix : {"-wal", "-shm", "-journal"})
      if (!base.empty()) out.push_back(base + suffix);
  return out;
}

std::string shownName(const ArchiveName& name) { return files::printableName(redactedName(name.name)); }

files::Result<AddResult, DownloadFault> addDownloadFile(const ArchiveName& name, const std::string& path,
                                                        const Provenance& provenance, int64_t now, int busyTimeoutMs,
                                                        const std::optional<DownloadAttempt>& attempt) {
  using Fault = files::Failure<DownloadFault>;
  try {
    std::optional<files::FileId> archiveId;
    auto archive = openArchive(name, archiveId, busyTimeoutMs);
    // Keeps the archive from being stored in itself. The files are compared by identity, not by
    // path, as one file can have several names.
    if (archiveId && files::idOf(path) == archiveId)
      return Fault{files::FileFault{files::FileFault::Kind::Protected, 0, 0, 0}};
    const auto bytes = readArchivable(path);
    if (!bytes) return Fault{bytes.error()};
    const AddResult r = archive->addFile(*bytes, std::filesystem::path(path).filename().string(), provenance, now);
    // The attempt is completed from the add, so it must come after it: 3 new measurements give
    // NewData, the same file again gives NothingNew, and an incomplete download stays Incomplete
    // whatever was stored.
    if (attempt) {
      DownloadAttempt a = *attempt;
      a.sha256 = r.sha256;
      if (const auto header = measurement::headerInstrument(*bytes)) a.instrument = *header;
      using Result = DownloadAttempt::Result;
      // Handed in to a server, a new file is new data until the server's ingest says more.
      a.result = provenance.incomplete                                ? Result::Incomplete
                 : r.measurementsNew > 0 || (r.handedIn && r.newFile) ? Result::NewData
                                                                      : Result::NothingNew;
      // Runs after addFile has returned, so a failure here is reported as a fault but does not
      // undo an add already committed.
      archive->recordAttempt(a);
    }
    return r;
  } catch (const ArchiveError& e) {
    return Fault{e};
  } catch (const DbError& e) {
    return Fault{e};
  }
}

// An empty result means the attempt was recorded. Exceptions other than the two caught here still
// reach the caller.
std::optional<DownloadFault> keepDownloadAttempt(const ArchiveName& name, const DownloadAttempt& attempt,
                                                 int busyTimeoutMs) {
  try {
    std::optional<files::FileId> archiveId;
    openArchive(name, archiveId, busyTimeoutMs)->recordAttempt(attempt);
    return std::nullopt;
  } catch (const ArchiveError& e) {
    return e;
  } catch (const DbError& e) {
    return e;
  }
}

}  // namespace rad::archive
