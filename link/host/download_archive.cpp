#include "link/host/download_archive.h"

#include <ctime>

#include "archive/core/database.h"

namespace rad::link::host {

archive::DownloadAdd archiveDownload(const std::string& archive, const std::string& path, bool complete,
                                     const DownloadSource& source, int busyTimeoutMs) {
  archive::Provenance p;
  p.origin = archive::Provenance::Origin::Download;
  p.port = source.port;
  p.computerTime = static_cast<int64_t>(std::time(nullptr));
  p.clockOffsetS = source.clockOffsetS;
  p.incomplete = !complete;
  return archive::addDownload(archive::archiveName(archive), path, p, *p.computerTime, busyTimeoutMs);
}

session::ProtectedFiles archiveFiles(const std::string& archive) {
  const archive::ArchiveName db = archive::archiveName(archive);
  session::ProtectedFiles p;
  if (archive::isPostgresName(db.name)) return p;
  if (const auto id = files::idOf(db.name)) p.ids.push_back(*id);
  p.companions = archive::companionFiles(db);
  return p;
}

}  // namespace rad::link::host
