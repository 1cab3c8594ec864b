#include "archive/core/archive.h"
#include "archive/core/guarded.h"

namespace rad::archive {

int64_t Archive::publishMark(const std::string& target, uint16_t instrument) {
  return guarded(*db_, [&]() -> int64_t {
    // An older archive a reader opened as it is has sent nothing.
    if (version_ < kPublishMarkVersion) return 0;
    Statement& s = db_->prepare("SELECT last_id FROM publish_mark WHERE target = ? AND instrument = ?");
    s.bindText(1, target);
    s.bind(2, instrument);
    return s.step() ? s.integer(0) : 0;
  });
}

void Archive::advancePublishMark(const std::string& target, uint16_t instrument, int64_t lastId, int64_t at) {
  guarded(*db_, [&] {
    Statement& s = db_->prepare(
        "INSERT INTO publish_mark (target, instrument, last_id, published_at) VALUES (?, ?, ?, ?)"
        " ON CONFLICT (target, instrument) DO UPDATE SET last_id = excluded.last_id,"
        " published_at = excluded.published_at WHERE publish_mark.last_id < excluded.last_id");
    s.bindText(1, target);
    s.bind(2, instrument);
    s.bind(3, lastId);
    s.bind(4, at);
    s.step();
    return 0;
  });
}

void Archive::checkMayMark() {
  guarded(*db_, [&] {
    // Touches no row, yet needs the right to change them (PostgreSQL checks it as it
    // runs; SQLite refuses a read-only file).
    db_->prepare("UPDATE publish_mark SET last_id = last_id WHERE 1 = 0").step();
    return 0;
  });
}

}  // namespace rad::archive
