#pragma once
// The archive's own faults in place of the database's: what every job of the archive
// runs its statements under (not for the archive's users).
#include "archive/core/archive.h"

namespace rad::archive {

[[noreturn]] inline void rethrow(const DbError& e, const std::string& where) {
  throw ArchiveError(
      {.cause = ArchiveFault::Cause::Database, .where = where, .database = e.kind(), .detail = e.what()});
}

// `f()`, a failure of the database turned into an ArchiveError that names the archive.
template <typename F>
auto guarded(Database& db, F&& f) {
  try {
    return f();
  } catch (const DbError& e) {
    rethrow(e, db.where());
  }
}

// A fault of this archive without the database's word.
inline ArchiveError faultOf(Database& db, ArchiveFault::Cause cause) {
  return ArchiveError({.cause = cause, .where = db.where()});
}

// PostgreSQL: the schema the archive's tables are in.
std::string currentSchema(Database& db);

}  // namespace rad::archive
