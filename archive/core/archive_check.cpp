#include "archive/core/archive.h"

#include <map>
#include <set>
#include <tuple>

#include "archive/core/guarded.h"
#include "measurement/sha256.h"

namespace rad::archive {

using namespace rad::measurement;

CheckReport Archive::check() {
  return guarded(*db_, [&] {
    CheckReport report;
    // A damaged structure is reported as SQLite found it; reading on would only meet it.
    report.problems = structureProblems();
    if (!report.problems.empty()) return report;
    auto bytesOf = [&](int64_t id, std::string& hash, int64_t& size, bool& incomplete) {
      Statement& s = db_->prepare("SELECT sha256, size, incomplete, bytes FROM archive_file WHERE id = ?");
      s.bind(1, id);
      if (!s.step()) return std::string();
      hash = s.text(0);
      size = s.integer(1);
      incomplete = s.integer(2) != 0;
      return s.blob(3);
    };
    auto ids = [&](const std::string& sql, std::optional<int64_t> param) {
      std::vector<int64_t> out;
      Statement& s = db_->prepare(sql);
      if (param) s.bind(1, *param);
      while (s.step()) out.push_back(s.integer(0));
      return out;
    };
    // Every file as stored: one at a time, so memory stays bounded.
    for (int64_t id : ids("SELECT id FROM archive_file ORDER BY id", std::nullopt)) {
      std::string hash;
      int64_t size = 0;
      bool incomplete = false;
      const std::string bytes = bytesOf(id, hash, size, incomplete);
      ++report.files;
      if (sha256Hex(bytes) != hash) report.problems.push_back({.kind = CheckProblem::Kind::HashDiffers, .file = id});
      if (static_cast<int64_t>(bytes.size()) != size)
        report.problems.push_back({.kind = CheckProblem::Kind::SizeDiffers, .file = id});
    }
    // Sources, one instrument at a time: each measurement must come out of every file
    // named as its source, and each file may give only measurements that name it.
    for (int64_t inst : ids("SELECT instrument FROM archive_file WHERE instrument IS NOT NULL"
                            " UNION SELECT DISTINCT instrument FROM measurement ORDER BY 1",
                            std::nullopt)) {
      using Key = std::tuple<int64_t, int64_t, int64_t>;
      std::map<Key, int64_t> idOf;
      std::map<int64_t, std::set<int64_t>> stored, derived;
      {
        Statement& s =
            db_->prepare("SELECT id, start_code, end_code, activity, file_id FROM measurement WHERE instrument = ?");
        s.bind(1, inst);
        while (s.step()) {
          idOf[{s.integer(1), s.integer(2), s.integer(3)}] = s.integer(0);
          stored[s.integer(0)].insert(s.integer(4));
        }
        Statement& x = db_->prepare(
            "SELECT x.measurement_id, x.file_id FROM measurement_source x JOIN measurement m"
            " ON m.id = x.measurement_id WHERE m.instrument = ?");
        x.bind(1, inst);
        while (x.step()) stored[x.integer(0)].insert(x.integer(1));
      }
      report.measurements += static_cast<int64_t>(idOf.size());
      for (int64_t id : ids("SELECT id FROM archive_file WHERE instrument = ? ORDER BY id", inst)) {
        std::string hash;
        int64_t size = 0;
        bool incomplete = false;
        const std::string bytes = bytesOf(id, hash, size, incomplete);
        if (incomplete) continue;
        for (const MeasurementRow& m : measurementsOf(bytes).rows) {
          auto it = idOf.find({m.startCode, m.endCode, m.activity});
          if (it == idOf.end()) {
            report.problems.push_back({.kind = CheckProblem::Kind::NotInArchive, .file = id, .code = m.startCode});
            continue;
          }
          derived[it->second].insert(id);
        }
      }
      for (const auto& [mid, filesOf] : stored) {
        const auto d = derived.find(mid);
        for (int64_t f : filesOf)
          if (d == derived.end() || !d->second.count(f))
            report.problems.push_back({.kind = CheckProblem::Kind::SourceLacks, .file = f, .measurement = mid});
        if (d != derived.end())
          for (int64_t f : d->second)
            if (!filesOf.count(f))
              report.problems.push_back({.kind = CheckProblem::Kind::SourceUnnamed, .file = f, .measurement = mid});
      }
    }
    return report;
  });
}
}  // namespace rad::archive
