#pragma once
// The archive: every file as it came (once, by hash) and every measurement once per
// instrument, with the files it came from; overlapping downloads that disagree are
// both kept and marked as a conflict. One schema and one set of rules for SQLite and
// PostgreSQL. Plain C++: no Qt.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "archive/core/database.h"
#include "files/file_fault.h"
#include "measurement/file_measurements.h"

namespace rad::archive {

// 2: every file names the station that handed it in and when the archive received it;
// download attempts; on PostgreSQL the stations' incoming tables.
// 3: the longest measurement of each instrument, which bounds the overlap look-up.
// 4: on PostgreSQL the clock zone of each station and measurement_view for SQL clients.
// 5: the alerts' state, their events, outbox and deliveries.
// 6: what each publish target has been sent of each instrument.
inline constexpr int kAlertsSchemaVersion = 5;
inline constexpr int kPublishMarkVersion = 6;
inline constexpr int kSchemaVersion = 6;
// A station's clock zone when none is set.
inline constexpr const char* kDefaultClockZone = "UTC";
// A file larger than this is no download of the instrument (whose memory holds
// 8195 bytes) and is not stored.
inline constexpr std::size_t kMaxFileSize = 1 << 20;

// Where the name of an archive came from: said when it is not there.
enum class NameOrigin { Option, Environment, Default };

// An object of the database's schema that is not as the archive makes it.
struct SchemaObject {
  enum class Kind { Table, Index, View, Trigger, Rule, Other };
  enum class Fault {
    Foreign,  // not the archive's: another's table, index, view, trigger or rule
    Missing,  // the archive's, not there
    Changed,  // the archive's, defined otherwise (a column renamed, a constraint dropped)
  };
  Kind kind = Kind::Other;
  std::string name;
  Fault fault = Fault::Foreign;
  bool operator==(const SchemaObject&) const = default;
};

// Why the archive cannot be used, typed; archive/texts words it (errorText).
struct ArchiveFault {
  enum class Cause {
    Database,             // the database failed: `database` its kind, `detail` its own text
    ForeignObjects,       // a schema not the archive's own: `objects`
    NotKept,              // an add's rows were not there once written (something of another removed them)
    FileDamaged,          // stored file `fileId` no longer gives its SHA-256 or size
    NoArchive,            // a database without the archive, which a reader does not make
    NoVersion,            // the archive's schema version is missing
    BadVersion,           // `detail`: a schema version that is no whole number from 1
    NewerSchema,          // `version`: the archive's, newer than kSchemaVersion
    FileTooLarge,         // a file larger than kMaxFileSize
    RolesNeedPostgres,    // roles asked of a SQLite archive
    NotOpenable,          // a SQLite archive that is no regular file or cannot be reached: `file`
    Missing,              // a SQLite archive that is not there, asked for by a reader: `origin`
    OlderSchema,          // `version`: the archive's, older than kSchemaVersion, to be written: its owner runs init
    IngestNeedsPostgres,  // ingest asked of a SQLite archive, where nothing comes in
    GrantRefused,         // `detail`: the role; `grant`: why no role of that kind is given rights
    // The clock zone of a station (PostgreSQL):
    ZonesNeedPostgres,  // asked of a SQLite archive
    UnknownZone,        // `detail`: neither a zone of the server's nor ±hh:mm
    UnknownStation,     // `detail`: a station the archive has no file, attempt or grant of
    ZoneNeedsOwner,     // set by a role that does not own the archive
  };
  // Why --grant-station or --grant-viewer refuses a role.
  enum class Grant { EmptyName, Public, NoSuchRole, Owner, Superuser, BypassesPolicies, MayCreate };
  Cause cause = Cause::Database;
  std::string where{};  // the archive, fit to show (no password)
  DbError::Kind database = DbError::Kind::Other;
  std::string detail{};
  int version = 0;
  files::FileFault file{};
  NameOrigin origin = NameOrigin::Option;
  Grant grant = Grant::EmptyName;
  std::vector<SchemaObject> objects{};
  int64_t fileId = 0;
};

// The archive's fault as an exception; `what()` is the database's own text when it
// failed, else a short note in English.
class ArchiveError : public std::runtime_error {
 public:
  enum class Kind { Damaged, Newer, NotAllowed, NoSchema, Busy, Other };
  explicit ArchiveError(ArchiveFault fault);
  Kind kind() const;
  const ArchiveFault& fault() const { return fault_; }

 private:
  ArchiveFault fault_;
};

struct Provenance {
  enum class Origin { Manual, Download };
  Origin origin = Origin::Manual;
  std::string port;                     // downloads only
  std::optional<int64_t> computerTime;  // Unix seconds of the download
  std::optional<int64_t> clockOffsetS;  // the instrument's clock minus the computer's
  bool incomplete = false;              // kept as a file, never as measurements
};

struct Conflict {
  int64_t existingId = 0;  // the measurement already in the archive
  int64_t newId = 0;       // the one this file brought
  uint16_t instrument = 0;
  int64_t existingStartCode = 0, existingEndCode = 0, existingActivity = 0;
  int64_t newStartCode = 0, newEndCode = 0, newActivity = 0;
};

struct AddResult {
  bool newFile = false;
  // PostgreSQL to a station's role: the file went into the incoming table; the
  // server's ingest derives its measurements (none counted here).
  bool handedIn = false;
  int64_t fileId = 0;
  std::string sha256;
  uint16_t instrument = 0;
  int series = 0;
  int measurementsNew = 0;
  int measurementsKnown = 0;  // already there: the file became one more source
  int damaged = 0;
  int seriesWithoutMeasurements = 0;
  std::vector<Conflict> conflicts;
};

struct InstrumentSummary {
  uint16_t instrument = 0;
  int64_t measurements = 0;
  int64_t files = 0;
  int64_t conflicts = 0;
  int64_t firstCode = 0, lastCode = 0;  // start of the first, end of the last measurement
};

struct StoredMeasurement {
  int64_t id = 0;
  measurement::MeasurementRow row;
  int64_t sources = 0;
  bool conflict = false;
  int64_t fileId = 0;  // the file it came from first
};

struct Gap {
  int64_t fromCode = 0, toCode = 0;  // the end of one measurement, the start of the next
  int64_t seconds = 0;
  bool seriesEnds = false;  // the measurement before it is the last of its series
  uint16_t seriesBefore = 0, seriesAfter = 0;
};

struct FileInfo {
  int64_t id = 0;
  std::string sha256;
  int64_t size = 0;
  std::string name;
  int64_t addedAt = 0;  // Unix seconds, the clock of the computer that added it first
  Provenance provenance;
  // The role that handed it in and the server's time it came in (PostgreSQL; none
  // for a file added to a SQLite archive).
  std::optional<std::string> station;
  std::optional<int64_t> receivedAt;
  std::optional<uint16_t> instrument;  // from the header when the file has one
  int64_t measurements = 0;            // it is a source of
};

// One download from an instrument, whatever came of it: the station's record of being
// alive, and of the instrument's clock.
struct DownloadAttempt {
  enum class Result { NewData, NothingNew, Incomplete, Failed };
  int64_t id = 0;
  int64_t attemptedAt = 0;  // Unix seconds, the station's clock
  std::string port;
  std::optional<uint16_t> instrument;  // from the file, else as the instrument said; nullopt: unknown
  Result result = Result::Failed;
  int exitStatus = 0;                   // the link program's, for a failure
  std::optional<int64_t> clockOffsetS;  // the instrument's clock minus the computer's
  std::string sha256;                   // the file it brought, when it brought one
  // On the server: the station's role, the server's time it came in, its id at the station.
  std::optional<std::string> station;
  std::optional<int64_t> receivedAt;
  std::optional<int64_t> stationId;
};

// The result as the archive keeps it: new_data, nothing_new, incomplete, failed.
std::string resultName(DownloadAttempt::Result result);
// Back from that name; one it does not know is a failure.
DownloadAttempt::Result resultOf(const std::string& name);

// One fault check finds; archive/texts words it (problemText).
struct CheckProblem {
  enum class Kind {
    Structure,          // the database's own check: `detail`
    HashDiffers,        // file `file`: its bytes no longer give its SHA-256
    SizeDiffers,        // file `file`: its bytes are not its size
    InstrumentDiffers,  // file `file`: its instrument is `stored`, its header gives `derived`
    NotInArchive,       // file `file` gives a measurement (starting at `code`) the archive lacks
    SourceLacks,        // measurement `measurement` names file `file` a source, which does not give it
    SourceUnnamed,      // file `file` gives measurement `measurement` without being named its source
    FieldDiffers,       // measurement `measurement`: its `field` is `stored`, its first file `file` gives `derived`
    // Measurements `other` and `measurement` (the later, from file `file`):
    ConflictMissing,      // they disagree, and no conflict says so
    ConflictInvented,     // a conflict of theirs (naming file `file`) that the files do not give
    ConflictFileDiffers,  // their conflict names file `stored`, the later came from `derived`
  };
  // Every column of a measurement that comes from its file.
  enum class Field {
    Instrument,
    Sensitivity,
    Series,
    SeriesIndex,
    StartCode,
    EndCode,
    Start,
    End,
    Exposure,
    Activity,
    Flags
  };
  Kind kind = Kind::Structure;
  int64_t file = 0, measurement = 0, other = 0, code = 0;
  Field field = Field::Instrument;
  std::optional<int64_t> stored{}, derived{};  // nullopt: no value (NULL, or no header)
  std::string detail{};
  bool operator==(const CheckProblem&) const = default;
};

struct CheckReport {
  int64_t files = 0, measurements = 0;
  std::vector<CheckProblem> problems;  // one per fault
};

class Archive {
 public:
  // Checks the schema: an empty database gets it when `mayCreate`; a newer one is
  // refused; an older one is upgraded in one transaction when `mayCreate` (a reader
  // reads it as it is). Its objects must be the archive's own, as this version makes
  // them: another's table, index, view, trigger or rule, or one of the archive's
  // missing (but what a later version adds, for a reader of an older one) or changed,
  // refuses it before anything is written (a change to schemaStatements is a new
  // version).
  explicit Archive(std::unique_ptr<Database> db, bool mayCreate = true);

  Database& db() { return *db_; }

  // One transaction: the file, its measurements, their sources and conflicts. The
  // counts are of the rows there once written (NotKept when any is missing).
  AddResult addFile(std::string_view bytes, const std::string& name, const Provenance& provenance, int64_t addedAt);

  std::vector<InstrumentSummary> instruments();
  // One instrument's measurements, first and last (files and conflicts not counted):
  // read from its own rows only; nullopt when it has none.
  std::optional<InstrumentSummary> instrumentSpan(uint16_t instrument);
  // By start; fromCode inclusive, toCode exclusive. Read in one pass over the period
  // alone (sources and conflicts with each row), handed on one at a time: what only
  // passes through (CSV, a graph being built) is never held whole.
  void eachMeasurement(uint16_t instrument, std::optional<int64_t> fromCode, std::optional<int64_t> toCode,
                       const std::function<void(const StoredMeasurement&)>& each);
  std::vector<StoredMeasurement> measurements(uint16_t instrument, std::optional<int64_t> fromCode,
                                              std::optional<int64_t> toCode);
  // Whether the archive has a measurement, a file or a download attempt of the
  // instrument (a station that never got a file from it still tried): the first row
  // of each is enough, never its whole history.
  bool knowsInstrument(uint16_t instrument);
  // How many eachMeasurement gives, from the index alone.
  int64_t measurementCount(uint16_t instrument, std::optional<int64_t> fromCode, std::optional<int64_t> toCode);
  // The names of the files the measurements of a period came from first, by file id:
  // one query for the whole period.
  std::map<int64_t, std::string> sourceNames(uint16_t instrument, std::optional<int64_t> fromCode,
                                             std::optional<int64_t> toCode);
  std::vector<Gap> gaps(uint16_t instrument, int64_t longerThanS);
  std::vector<FileInfo> files(std::optional<uint16_t> instrument);
  std::optional<std::string> fileBytes(int64_t id);
  std::vector<Conflict> conflicts(std::optional<uint16_t> instrument);
  CheckReport check();

  // Sends the files and download attempts `server` lacks. To PostgreSQL they go into
  // its incoming tables, up to `batch` files (and kPushBatchBytes) a statement, one
  // transaction and one round trip each, under the connected role's name; the server's
  // ingest derives the measurements. A SQLite
  // `server` adds them itself. A file whose bytes no longer give its hash and size
  // stops it (FileDamaged): damage is not passed on. `progress` is told after every
  // batch (files done, total) and may return false to stop.
  struct PushResult {
    int64_t files = 0, sent = 0, present = 0;
    int64_t attempts = 0, attemptsSent = 0;
  };
  static constexpr int kPushBatch = 512;
  static constexpr std::size_t kPushBatchBytes = 8 << 20;
  PushResult pushTo(Archive& server, const std::function<bool(int64_t, int64_t)>& progress = {},
                    int batch = kPushBatch);

  // The owner's merge of what the stations handed in (PostgreSQL): each file by the rules
  // of addFile, in a transaction with its removal from the incoming table (a few files
  // a transaction); then the attempts. `progress` is told after every transaction
  // (files done so far).
  struct IngestResult {
    int64_t files = 0, newFiles = 0, knownFiles = 0, measurementsNew = 0, conflicts = 0, attempts = 0;
  };
  IngestResult ingest(const std::function<void(int64_t)>& progress = {});
  // Waits up to `timeoutMs` for a station's hand-in to be announced (PostgreSQL's
  // NOTIFY); true when one was.
  bool awaitIncoming(int timeoutMs);

  // A download attempt, kept here (the server's own role) or handed in (a station's).
  void recordAttempt(const DownloadAttempt& attempt);
  std::vector<DownloadAttempt> attempts(std::optional<uint16_t> instrument);

  // PostgreSQL: a station's role may read, and hand in files and attempts under its
  // own name; a viewer's may read. Neither changes or deletes anything. Refuses (as
  // GrantRefused) an empty name, public, a role that is not there, the owner or a
  // member of it, a superuser, a role that passes row security, and a station that may
  // create tables in the archive's schema.
  void grantStation(const std::string& role) { grant(role, std::nullopt); }
  void grantViewer(const std::string& role) { grant(std::nullopt, role); }
  // Both at once: each is refused before either is granted.
  void grant(const std::optional<std::string>& station, const std::optional<std::string>& viewer);

  int schemaVersion();
  // PostgreSQL: whether the connected role may write the archive's own tables (owns
  // them, or is a superuser); a station's role hands in instead. Always on SQLite.
  bool ownsArchive();
  // OlderSchema when the archive is older than this version (a writer's refusal).
  void refuseOlder();

  // PostgreSQL: the zone of the instruments' clocks at each station, by which
  // measurement_view gives their times as timestamptz. Every station the archive knows
  // (a file or attempt of it, or a role granted a station's rights), with its zone;
  // nullopt where none is set (kDefaultClockZone).
  struct StationZone {
    std::string station;
    std::optional<std::string> zone;
  };
  std::vector<StationZone> stationZones();
  // The owner's: `zone` a name of the server's zone database (pg_timezone_names) or a
  // fixed offset east of UTC, +hh:mm or -hh:mm.
  void setStationZone(const std::string& station, const std::string& zone);

  // Publishing (radarchive publish): the highest measurement id of `instrument` below
  // which `target` has acknowledged everything; 0 when nothing was sent yet.
  int64_t publishMark(const std::string& target, uint16_t instrument);
  // Advances the mark (never moves it back). The owner's only on PostgreSQL.
  void advancePublishMark(const std::string& target, uint16_t instrument, int64_t lastId, int64_t at);
  // Fails (NotAllowed, ReadOnly) where this connection may not write the marks: asked
  // before anything is sent.
  void checkMayMark();
  // Measurements of `instrument` with an id above `afterId`, by start (then id); each with
  // its id.
  void eachMeasurementAfter(uint16_t instrument, int64_t afterId,
                            const std::function<void(const StoredMeasurement&)>& each);
  // The measurement with an activity that ends last (its end a real time), from the index.
  std::optional<StoredMeasurement> lastMeasured(uint16_t instrument);

 private:
  void ensureSchema(bool mayCreate);
  void createSchema();
  void upgrade(int from);
  void refuseRole(const std::string& role);
  // Version 1 let a station insert into every table: its roles become stations of
  // version 2, which hand in only.
  void convertStations();
  AddResult handIn(std::string_view bytes, const std::string& name, const Provenance& provenance, int64_t addedAt);
  // What is not as the archive makes it; without the archive, everything there.
  std::vector<SchemaObject> schemaFaults(bool archiveThere);
  // SQLite's own integrity check, as problems; none on PostgreSQL.
  std::vector<CheckProblem> structureProblems();
  std::unique_ptr<Database> db_;
  int version_ = 0;  // as found when opened; an older one is read as it is
  std::optional<bool> owns_;
  bool listening_ = false;
};

// The schema's statements for one dialect up to `version` (for the tests and for an
// administrator): version 1's, then each upgrade's.
std::vector<std::string> schemaStatements(Dialect dialect, int version = kSchemaVersion);

}  // namespace rad::archive
