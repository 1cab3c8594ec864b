/*
 * Records the outcome of a download in the archive. A file is added together with its provenance
 * and its attempt in one call, while a run that brought no file keeps the attempt alone. Both ways
 * build the attempt in attemptOf, so port, instrument and clock offset are recorded alike. No
 * state is held between calls.
 */
#include "link/host/download_archive.h"

#include <ctime>

#include "archive/core/database.h"

namespace rad::link::host {

namespace {

// The exit status radlink gives an incomplete download, kept with its attempt.
constexpr int kIncompleteStatus = 5;

archive::DownloadAttempt attemptOf(const DownloadSource& source, int64_t now, int exitStatus) {
  archive::DownloadAttempt a;
  a.attemptedAt = now;
  a.port = source.port;
  a.instrument = source.instrument;
  a.exitStatus = exitStatus;
  a.clockOffsetS = source.clockOffsetS;
  return a;
}

}  // namespace

// The clock is read once, so the provenance, the add and the attempt carry the same second.
archive::DownloadAdd archiveDownload(const std::string& archive, const std::string& path, bool complete,
                                     const DownloadSource& source, int busyTimeoutMs) {
  archive::Provenance p;
  p.origin = archive::Provenance::Origin::Download;
  p.port = source.port;
  p.computerTime = static_cast<int64_t>(std::time(nullptr));
  p.clockOffsetS = source.clockOffsetS;
  p.incomplete = !complete;
  return archive::addDownload(archive::archiveName(archive), path, p, *p.computerTime, busyTimeoutMs,
                              attemptOf(source, *p.computerTime, complete ? 0 : kIncompleteStatus));
}

std::string archiveAttempt(const std::string& archive, const DownloadSource& source, int exitStatus,
                           int busyTimeoutMs) {
  archive::DownloadAttempt a = attemptOf(source, static_cast<int64_t>(std::time(nullptr)), exitStatus);
  a.result = exitStatus == 0 ? archive::DownloadAttempt::Result::NothingNew : archive::DownloadAttempt::Result::Failed;
  return archive::keepAttempt(archive::archiveName(archive), a, busyTimeoutMs);
}

// A PostgreSQL name returns an empty set at once. When idOf yields nothing, ids stays empty but
// the companions are still filled in.
session::ProtectedFiles archiveFiles(const std::string& archive) {
  const archive::ArchiveName db = archive::archiveName(archive);
  session::ProtectedFiles p;
  if (archive::isPostgresName(db.name)) return p;
  if (const auto id = files::idOf(db.name)) p.ids.push_back(*id);
  p.companions = archive::companionFiles(db);
  return p;
}

}  // namespace rad::link::host
