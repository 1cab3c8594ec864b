#include "link/host/download_archive.h"

#include <ctime>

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

}  // namespace rad::link::host
