/*
 * Turns the structured fault behind an archive error into a short English note and a coarse kind.
 * The constructor passes the note to std::runtime_error as its message and keeps the fault; kind()
 * works its answer out from that stored fault at each call. Both are switches over the cause, so a
 * new cause needs a case in each.
 */
#include "archive/core/archive.h"

namespace rad::archive {

namespace {

// Each cause reads only its own fields, so the thrower must fill those: FileDamaged with fileId 7
// gives "stored file 7 damaged". GrantRefused names the role here, while the reason stays in the
// fault's grant field.
std::string noteOf(const ArchiveFault& f) {
  using Cause = ArchiveFault::Cause;
  switch (f.cause) {
    case Cause::Database: return f.detail;
    case Cause::ForeignObjects: return "not the archive's schema";
    case Cause::NotKept: return "rows written are not there";
    case Cause::FileDamaged: return "stored file " + std::to_string(f.fileId) + " damaged";
    case Cause::NoArchive: return "no archive schema";
    case Cause::NoVersion: return "no schema version";
    case Cause::BadVersion: return "schema version is no number";
    case Cause::NewerSchema: return "newer schema " + std::to_string(f.version);
    case Cause::FileTooLarge: return "file too large";
    case Cause::RolesNeedPostgres: return "roles need PostgreSQL";
    case Cause::NotOpenable: return "archive cannot be opened";
    case Cause::Missing: return "no archive";
    case Cause::OlderSchema: return "older schema " + std::to_string(f.version);
    case Cause::IngestNeedsPostgres: return "ingest needs PostgreSQL";
    case Cause::GrantRefused: return "role refused: " + f.detail;
    case Cause::ZonesNeedPostgres: return "clock zones need PostgreSQL";
    case Cause::UnknownZone: return "unknown zone: " + f.detail;
    case Cause::UnknownStation: return "unknown station: " + f.detail;
    case Cause::ZoneNeedsOwner: return "zone needs the owner";
  }
  return {};
}

}  // namespace

// The base is built before fault_, so noteOf reads the fault while it is still whole; only then is
// it moved into the member.
ArchiveError::ArchiveError(ArchiveFault fault) : std::runtime_error(noteOf(fault)), fault_(std::move(fault)) {}

ArchiveError::Kind ArchiveError::kind() const {
  using Cause = ArchiveFault::Cause;
  switch (fault_.cause) {
    case Cause::Database:
      // Only this cause looks further, at the database's own kind of error; a kind not listed here
      // becomes Other.
      switch (fault_.database) {
        case DbError::Kind::Corrupt:
        case DbError::Kind::NotADatabase: return Kind::Damaged;
        case DbError::Kind::NotAllowed: return Kind::NotAllowed;
        case DbError::Kind::Busy:
        case DbError::Kind::LockTimeout: return Kind::Busy;
        default: return Kind::Other;
      }
    case Cause::ForeignObjects:
    case Cause::NotKept:
    case Cause::FileDamaged:
    case Cause::NoVersion:
    case Cause::BadVersion: return Kind::Damaged;
    case Cause::NewerSchema: return Kind::Newer;
    case Cause::NoArchive:
    case Cause::Missing:
    case Cause::OlderSchema: return Kind::NoSchema;
    case Cause::GrantRefused:
    case Cause::ZoneNeedsOwner: return Kind::NotAllowed;
    case Cause::ZonesNeedPostgres:
    case Cause::UnknownZone:
    case Cause::UnknownStation:
    case Cause::IngestNeedsPostgres:
    case Cause::FileTooLarge:
    case Cause::RolesNeedPostgres:
    case Cause::NotOpenable: return Kind::Other;
  }
  return Kind::Other;
}

}  // namespace rad::archive
