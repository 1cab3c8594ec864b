#include "archive/core/archive.h"

#include <map>
#include <set>

#include "archive/core/derivation.h"
#include "archive/core/guarded.h"
#include "archive/core/stored_rows.h"
#include "measurement/series_index.h"
#include "measurement/sha256.h"

namespace rad::archive {

using namespace rad::measurement;

namespace {

using Kind = CheckProblem::Kind;
using Field = CheckProblem::Field;

// Every column of a measurement that comes from its file, as its row holds it; the
// instrument is its file's (a measurement of another is found by its file).
struct FieldOf {
  Field field;
  std::optional<int64_t> (*value)(const MeasurementRow&);
};
constexpr FieldOf kFields[] = {
    {Field::Sensitivity, [](const MeasurementRow& m) -> std::optional<int64_t> { return m.sensitivity; }},
    {Field::Series, [](const MeasurementRow& m) -> std::optional<int64_t> { return m.series; }},
    {Field::SeriesIndex, [](const MeasurementRow& m) -> std::optional<int64_t> { return m.seriesIndex; }},
    {Field::StartCode, [](const MeasurementRow& m) -> std::optional<int64_t> { return m.startCode; }},
    {Field::EndCode, [](const MeasurementRow& m) -> std::optional<int64_t> { return m.endCode; }},
    {Field::Start, [](const MeasurementRow& m) { return m.startS; }},
    {Field::End, [](const MeasurementRow& m) { return m.endS; }},
    {Field::Exposure, [](const MeasurementRow& m) -> std::optional<int64_t> { return m.exposureS; }},
    {Field::Activity, [](const MeasurementRow& m) -> std::optional<int64_t> { return m.activity; }},
    {Field::Flags, [](const MeasurementRow& m) -> std::optional<int64_t> { return m.flags; }},
};

struct FileRef {
  int64_t id = 0;
  std::optional<int64_t> instrument;  // as stored
  bool incomplete = false;
};

// A measurement as stored, and the row its first file gives for it.
struct Entry {
  MeasurementRow stored;
  int64_t fileId = 0;
  std::optional<MeasurementRow> derived;
  bool elsewhere = false;  // its file is another instrument's: decided at the end
};

struct StoredConflict {
  int64_t existing = 0, fresh = 0, file = 0;
};

// A row a file gives that no measurement of its instrument has.
struct Stray {
  int64_t file = 0;
  MeasurementRow row;
};

// One instrument at a time, so that memory holds one instrument's measurements; each
// file's bytes are read once. What one instrument cannot decide (a measurement whose
// file is another's, a conflict reaching out of it) waits for the end.
class Checker {
 public:
  Checker(Database& db, CheckReport& report) : db_(db), report_(report) {}

  void run() {
    std::map<std::optional<int64_t>, std::vector<FileRef>> filesOf;
    {
      Statement& s = db_.prepare("SELECT id, instrument, incomplete FROM archive_file ORDER BY id");
      while (s.step()) {
        const FileRef f{s.integer(0), s.optInteger(1), s.integer(2) != 0};
        filesOf[f.instrument].push_back(f);
        instrumentOf_[f.id] = f.instrument;
      }
    }
    std::set<int64_t> instruments;
    for (const auto& [inst, files] : filesOf)
      if (inst) instruments.insert(*inst);
    {
      Statement& s = db_.prepare("SELECT DISTINCT instrument FROM measurement");
      while (s.step()) instruments.insert(s.integer(0));
    }
    for (const FileRef& f : filesOf[std::nullopt]) rowsOf(f);
    for (int64_t inst : instruments) instrument(inst, filesOf[inst]);
    finish();
  }

 private:
  // The file's bytes checked; the rows it gives for its instrument.
  std::vector<MeasurementRow> rowsOf(const FileRef& f) {
    ++report_.files;
    Statement& s = db_.prepare("SELECT sha256, size, bytes FROM archive_file WHERE id = ?");
    s.bind(1, f.id);
    if (!s.step()) return {};
    const std::string bytes = s.blob(2);
    if (sha256Hex(bytes) != s.text(0)) report_.problems.push_back({.kind = Kind::HashDiffers, .file = f.id});
    if (static_cast<int64_t>(bytes.size()) != s.integer(1))
      report_.problems.push_back({.kind = Kind::SizeDiffers, .file = f.id});
    std::optional<int64_t> header;
    if (const auto h = headerInstrument(bytes)) header = *h;
    if (header != f.instrument) {
      // Its rows are another instrument's, or none: its measurements see it at the end.
      report_.problems.push_back(
          {.kind = Kind::InstrumentDiffers, .file = f.id, .stored = f.instrument, .derived = header});
      misfiled_[f.id] = header;
      return {};
    }
    if (f.incomplete) return {};
    return measurementsOf(bytes).rows;
  }

  void instrument(int64_t inst, const std::vector<FileRef>& files) {
    std::map<int64_t, Entry> entries;  // by id: the order they came in
    std::map<MeasurementKey, int64_t> idOf;
    std::map<int64_t, std::set<int64_t>> stored, derived;  // sources
    {
      Statement& s = db_.prepare(
          "SELECT id, instrument, sensitivity, series, series_index, start_code, end_code, start_s, end_s,"
          " exposure_s, activity, flags, file_id FROM measurement WHERE instrument = ?");
      s.bind(1, inst);
      while (s.step()) {
        Entry e;
        e.stored = rowFrom(s, 1);
        const MeasurementRow& m = e.stored;
        e.fileId = s.integer(12);
        const auto file = instrumentOf_.find(e.fileId);
        e.elsewhere = file != instrumentOf_.end() && file->second != inst;
        const int64_t id = s.integer(0);
        if (e.elsewhere) elsewhere_[id] = {inst, e.fileId, keyOf(m)};
        idOf[keyOf(m)] = id;
        stored[id].insert(e.fileId);
        entries.emplace(id, std::move(e));
      }
    }
    report_.measurements += static_cast<int64_t>(entries.size());
    {
      Statement& s = db_.prepare(
          "SELECT x.measurement_id, x.file_id FROM measurement_source x JOIN measurement m"
          " ON m.id = x.measurement_id WHERE m.instrument = ?");
      s.bind(1, inst);
      while (s.step()) stored[s.integer(0)].insert(s.integer(1));
    }

    // Every file once: which measurement each row is, and the row of each measurement's first file.
    std::vector<Stray> strays;
    for (const FileRef& f : files) {
      std::set<MeasurementKey> seen;
      for (const MeasurementRow& row : rowsOf(f)) {
        if (!seen.insert(keyOf(row)).second) continue;  // a repeat in one file is its first row again
        const auto it = idOf.find(keyOf(row));
        if (it == idOf.end()) {
          strays.push_back({f.id, row});
          continue;
        }
        derived[it->second].insert(f.id);
        Entry& e = entries.at(it->second);
        if (e.fileId == f.id) e.derived = row;
      }
    }
    pairStrays(entries, strays, derived);

    for (auto& [id, e] : entries) {
      if (e.elsewhere) continue;
      if (e.derived)
        for (const FieldOf& f : kFields)
          if (f.value(e.stored) != f.value(*e.derived))
            report_.problems.push_back({.kind = Kind::FieldDiffers,
                                        .file = e.fileId,
                                        .measurement = id,
                                        .field = f.field,
                                        .stored = f.value(e.stored),
                                        .derived = f.value(*e.derived)});
      const std::set<int64_t>& named = stored[id];
      const std::set<int64_t>& gives = derived[id];
      for (int64_t f : named)
        if (!gives.count(f)) report_.problems.push_back({.kind = Kind::SourceLacks, .file = f, .measurement = id});
      for (int64_t f : gives)
        if (!named.count(f)) report_.problems.push_back({.kind = Kind::SourceUnnamed, .file = f, .measurement = id});
    }
    conflicts(inst, entries);
  }

  // A row whose key was changed in the archive is still its measurement's: the row of
  // its first file that differs from it in one of start, end and activity. Then the
  // same row in other files is a source of it; the rest are not in the archive.
  void pairStrays(std::map<int64_t, Entry>& entries, const std::vector<Stray>& strays,
                  std::map<int64_t, std::set<int64_t>>& derived) {
    if (strays.empty()) return;
    std::map<int64_t, std::vector<int64_t>> underived;  // by first file
    for (const auto& [id, e] : entries)
      if (!e.derived && !e.elsewhere) underived[e.fileId].push_back(id);
    auto alike = [](const MeasurementRow& a, const MeasurementRow& b) {
      return (a.startCode == b.startCode) + (a.endCode == b.endCode) + (a.activity == b.activity) >= 2;
    };
    std::map<MeasurementKey, int64_t> changed;
    std::vector<const Stray*> rest;
    for (const Stray& s : strays) {
      const auto candidates = underived.find(s.file);
      int64_t match = 0;
      if (candidates != underived.end())
        for (int64_t id : candidates->second)
          if (!entries.at(id).derived && alike(entries.at(id).stored, s.row)) {
            match = id;
            break;
          }
      if (!match) {
        rest.push_back(&s);
        continue;
      }
      entries.at(match).derived = s.row;
      derived[match].insert(s.file);
      changed[keyOf(s.row)] = match;
    }
    for (const Stray* s : rest) {
      if (const auto it = changed.find(keyOf(s->row)); it != changed.end())
        derived[it->second].insert(s->file);
      else
        unmatched_.push_back(*s);
    }
  }

  // The conflicts as the ingest stores them: each measurement against those before it.
  // A measurement its file does not give has no interval to compare by.
  void conflicts(int64_t inst, const std::map<int64_t, Entry>& entries) {
    std::map<std::pair<int64_t, int64_t>, int64_t> expected;  // (existing, new) -> the new one's file
    Overlaps overlaps;
    for (const auto& [id, e] : entries)
      if (e.derived && !e.elsewhere)
        if (const auto span = spanOf(id, *e.derived))
          for (int64_t other : overlaps.addNew(*span)) expected[{other, id}] = e.fileId;
    auto comparable = [&](int64_t id) {
      const auto it = entries.find(id);
      return it->second.derived && !it->second.elsewhere;
    };
    Statement& s = db_.prepare(
        "SELECT c.existing_id, c.new_id, c.file_id FROM measurement_conflict c JOIN measurement m"
        " ON m.id = c.new_id WHERE m.instrument = ?");
    s.bind(1, inst);
    while (s.step()) {
      const StoredConflict c{s.integer(0), s.integer(1), s.integer(2)};
      if (!entries.count(c.existing)) {
        reaching_.push_back(c);
        continue;
      }
      if (!comparable(c.existing) || !comparable(c.fresh)) continue;
      const auto it = expected.find({c.existing, c.fresh});
      if (it == expected.end()) {
        report_.problems.push_back(
            {.kind = Kind::ConflictInvented, .file = c.file, .measurement = c.fresh, .other = c.existing});
        continue;
      }
      if (it->second != c.file)
        report_.problems.push_back({.kind = Kind::ConflictFileDiffers,
                                    .measurement = c.fresh,
                                    .other = c.existing,
                                    .stored = c.file,
                                    .derived = it->second});
      expected.erase(it);
    }
    for (const auto& [pair, file] : expected)
      report_.problems.push_back(
          {.kind = Kind::ConflictMissing, .file = file, .measurement = pair.second, .other = pair.first});
  }

  void finish() {
    // A measurement whose file is another instrument's: the file's own column is wrong
    // (said already) when its header is the measurement's instrument; else the measurement's.
    std::set<std::pair<int64_t, MeasurementKey>> moved;  // by the instrument its file gives
    for (const auto& [id, m] : elsewhere_) {
      const auto misfiled = misfiled_.find(m.file);
      const std::optional<int64_t> header = misfiled != misfiled_.end() ? misfiled->second : instrumentOf_[m.file];
      if (header == m.instrument) continue;
      report_.problems.push_back({.kind = Kind::FieldDiffers,
                                  .file = m.file,
                                  .measurement = id,
                                  .field = Field::Instrument,
                                  .stored = m.instrument,
                                  .derived = header});
      if (header) moved.insert({*header, m.key});
    }
    for (const Stray& s : unmatched_)
      if (!moved.count({s.row.instrument, keyOf(s.row)}))
        report_.problems.push_back({.kind = Kind::NotInArchive, .file = s.file, .code = s.row.startCode});
    for (const StoredConflict& c : reaching_)
      if (!elsewhere_.count(c.existing) && !elsewhere_.count(c.fresh))
        report_.problems.push_back(
            {.kind = Kind::ConflictInvented, .file = c.file, .measurement = c.fresh, .other = c.existing});
    // Of a measurement that is not there.
    Statement& s = db_.prepare(
        "SELECT existing_id, new_id, file_id FROM measurement_conflict c"
        " WHERE NOT EXISTS (SELECT 1 FROM measurement m WHERE m.id = c.new_id)");
    while (s.step())
      report_.problems.push_back(
          {.kind = Kind::ConflictInvented, .file = s.integer(2), .measurement = s.integer(1), .other = s.integer(0)});
  }

  struct Elsewhere {
    int64_t instrument = 0, file = 0;
    MeasurementKey key;
  };

  Database& db_;
  CheckReport& report_;
  std::map<int64_t, std::optional<int64_t>> instrumentOf_;  // of every file, as stored
  std::map<int64_t, std::optional<int64_t>> misfiled_;      // files whose header gives another instrument
  std::map<int64_t, Elsewhere> elsewhere_;                  // measurements whose file is another instrument's
  std::vector<Stray> unmatched_;
  std::vector<StoredConflict> reaching_;  // conflicts with an earlier measurement of another instrument
};

}  // namespace

CheckReport Archive::check() {
  return guarded(*db_, [&] {
    CheckReport report;
    // A damaged structure is reported as SQLite found it; reading on would only meet it.
    report.problems = structureProblems();
    if (!report.problems.empty()) return report;
    Checker(*db_, report).run();
    return report;
  });
}
}  // namespace rad::archive
