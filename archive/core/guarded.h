#pragma once
// The archive's own errors in place of the database's: what every job of the archive
// runs its statements under (not for the archive's users).
#include "archive/core/archive.h"

namespace rad::archive {

[[noreturn]] inline void rethrow(const DbError& e, const std::string& where) {
  switch (e.kind()) {
    case DbError::Kind::Corrupt:
      throw ArchiveError(ArchiveError::Kind::Damaged,
                         "Архив " + where + " повреждён или это не архив: " + e.what() + ". Он не изменён.");
    case DbError::Kind::NotAllowed:
      throw ArchiveError(ArchiveError::Kind::NotAllowed,
                         "Нет прав на это действие с архивом " + where + ": " + e.what());
    case DbError::Kind::Busy:
      throw ArchiveError(ArchiveError::Kind::Busy, "Архив " + where + " занят другой программой: " + e.what());
    default: throw ArchiveError(ArchiveError::Kind::Other, "Ошибка архива " + where + ": " + e.what());
  }
}

// The archive's errors in Russian; the database's own text follows.
template <typename F>
auto guarded(Database& db, F&& f) {
  try {
    return f();
  } catch (const DbError& e) {
    rethrow(e, db.where());
  }
}

}  // namespace rad::archive
