#include "archive/core/archive.h"

#include "archive/core/guarded.h"
#include "measurement/sha256.h"

namespace rad::archive {

Archive::PushResult Archive::pushTo(Archive& server, const std::function<bool(int64_t, int64_t)>& progress) {
  PushResult result;
  std::vector<std::pair<int64_t, std::string>> local;
  guarded(*db_, [&] {
    Statement& s = db_->prepare("SELECT id, sha256 FROM archive_file ORDER BY id");
    while (s.step()) local.emplace_back(s.integer(0), s.text(1));
    return 0;
  });
  result.files = static_cast<int64_t>(local.size());
  for (const auto& [id, hash] : local) {
    const bool present = guarded(server.db(), [&] {
      Statement& s = server.db().prepare("SELECT 1 FROM archive_file WHERE sha256 = ?");
      s.bindText(1, hash);
      return s.step();
    });
    if (present) {
      ++result.present;
    } else {
      std::string bytes, name;
      Provenance p;
      int64_t addedAt = 0;
      guarded(*db_, [&] {
        Statement& s = db_->prepare(
            "SELECT bytes, name, added_at, origin, port, computer_time, clock_offset_s, incomplete, size"
            " FROM archive_file WHERE id = ?");
        s.bind(1, id);
        s.step();
        bytes = s.blob(0);
        // Bytes that no longer give their hash would reach the server as another file.
        if (measurement::sha256Hex(bytes) != hash || static_cast<int64_t>(bytes.size()) != s.integer(8))
          throw ArchiveError({.cause = ArchiveFault::Cause::FileDamaged, .where = db_->where(), .fileId = id});
        name = s.text(1);
        addedAt = s.integer(2);
        p.origin = s.text(3) == "download" ? Provenance::Origin::Download : Provenance::Origin::Manual;
        p.port = s.text(4);
        p.computerTime = s.optInteger(5);
        p.clockOffsetS = s.optInteger(6);
        p.incomplete = s.integer(7) != 0;
        return 0;
      });
      const AddResult a = server.addFile(bytes, name, p, addedAt);
      if (a.newFile) {
        ++result.sent;
        result.measurementsNew += a.measurementsNew;
      } else {
        ++result.present;
      }
    }
    if (progress && !progress(result.sent + result.present, result.files)) break;
  }
  return result;
}

}  // namespace rad::archive
