#pragma once
// The one table of SQLite archives that no program may write into, each made from a
// good one, which radarchive's, radlink's and radplot's tests all run: the schema
// changed under the programs, a version that is no number or a newer one, damaged
// pages, objects of another, and a file or folder an ordinary user may not write
// (read, but not written).
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "archive/core/archive.h"
#include "archive/tests/history_files.h"

namespace rad::archive::test {

// A good archive at `path`: kHistoryInstrument's two series with their conflict and six
// more instruments' weeks of hourly measurements, so that each table spans many
// pages; everything in the file itself (no WAL), ready to be damaged.
inline void makeGoodArchive(const std::string& path) {
  Archive a(openSqlite(path, true));
  addTwoSeriesWithAGap(a);
  for (uint16_t i = 0; i < 6; ++i)
    a.addFile(hourlySeries(static_cast<uint16_t>(500 + i), 1, {2005, 1, 1, 0, 0, 0}, 24 * 7), "week.rad", {}, 10 + i);
  a.db().exec("PRAGMA wal_checkpoint(TRUNCATE)");
}

inline int64_t pragmaValue(const std::string& path, const std::string& pragma) {
  const auto db = openSqlite(path, false);
  Statement& s = db->prepare("PRAGMA " + pragma);
  s.step();
  return s.integer(0);
}

// Garbage over pages of the archive at `path` (numbered from 1), the archive closed.
inline void damagePages(const std::string& path, const std::vector<int64_t>& pages) {
  const int64_t pageSize = pragmaValue(path, "page_size");
  std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
  for (int64_t page : pages) {
    f.seekp((page - 1) * pageSize);
    f << std::string(static_cast<std::size_t>(pageSize), '\xa5');
  }
}

// Garbage over the first page of each named table or index: its root, which every use
// of it reads.
inline void damageRootPages(const std::string& path, const std::vector<std::string>& names) {
  std::vector<int64_t> pages;
  {
    const auto db = openSqlite(path, false);
    for (const std::string& name : names) {
      Statement& root = db->prepare("SELECT rootpage FROM sqlite_master WHERE name = ?");
      root.bindText(1, name);
      if (root.step()) pages.push_back(root.integer(0));
    }
  }
  damagePages(path, pages);
}

struct DamagedArchive {
  std::string what;                                // for the trace
  std::function<void(const std::string&)> damage;  // made of a good archive at that path
  std::string words;                               // what every program that refuses it says
  // Read as ever, only writing refused: what is read-only to an ordinary user, whom
  // the tests then run as (root may write anything).
  bool readOnly = false;
};

inline std::function<void(const std::string&)> bySql(const std::string& sql) {
  return [sql](const std::string& path) { openSqlite(path, true)->exec(sql); };
}

inline std::function<void(const std::string&)> withVersion(const std::string& value) {
  return bySql("UPDATE archive_meta SET value = '" + value + "' WHERE name = 'schema_version'");
}

inline const std::vector<DamagedArchive>& damagedArchives() {
  namespace fs = std::filesystem;
  static const std::vector<DamagedArchive> table = {
      {"renamed column", bySql("ALTER TABLE measurement RENAME COLUMN exposure_s TO e2"),
       "объекты архива изменены: таблица «measurement»"},
      {"dropped table", bySql("DROP TABLE measurement_conflict"),
       "нет объектов архива: таблица «measurement_conflict»"},
      {"version x", withVersion("x"), "версия схемы «x» не целое число от 1"},
      {"empty version", withVersion(""), "версия схемы «» не целое число от 1"},
      {"version 0", withVersion("0"), "версия схемы «0» не целое число от 1"},
      {"version 1x", withVersion("1x"), "версия схемы «1x» не целое число от 1"},
      {"version of 20 digits", withVersion("12345678901234567890"),
       "версия схемы «12345678901234567890» не целое число от 1"},
      {"newer version", withVersion(std::to_string(kSchemaVersion + 1)), "создан более новой версией программы"},
      {"damaged version page", [](const std::string& p) { damageRootPages(p, {"archive_meta"}); }, "повреждён"},
      {"damaged measurement pages",
       [](const std::string& p) {
         damageRootPages(p, {"measurement", "sqlite_autoindex_measurement_1"});
       },
       "повреждён"},
      {"damaged file pages",
       [](const std::string& p) {
         damageRootPages(p, {"archive_file", "sqlite_autoindex_archive_file_1"});
       },
       "повреждён"},
      {"extra table", bySql("CREATE TABLE notes (text TEXT)"), "в ней есть чужие объекты: таблица «notes»"},
      {"extra index", bySql("CREATE INDEX by_activity ON measurement (activity)"),
       "в ней есть чужие объекты: индекс «by_activity»"},
      {"view", bySql("CREATE VIEW recent AS SELECT * FROM measurement"),
       "в ней есть чужие объекты: представление «recent»"},
      {"trigger that deletes every measurement added",
       bySql("CREATE TRIGGER wipe AFTER INSERT ON measurement BEGIN DELETE FROM measurement WHERE id = new.id; END"),
       "в ней есть чужие объекты: триггер «wipe»"},
      {"read-only file",
       [](const std::string& p) {
         fs::permissions(p, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
       },
       "attempt to write a readonly database", true},
      {"read-only folder",
       [](const std::string& p) {
         fs::permissions(fs::path(p).parent_path(), fs::perms::owner_read | fs::perms::owner_exec |
                                                        fs::perms::group_read | fs::perms::group_exec |
                                                        fs::perms::others_read | fs::perms::others_exec);
       },
       "attempt to write a readonly database", true},
  };
  return table;
}

// The case's archive, `folder`/a.sqlite, in a folder of its own that anyone may write
// (unless that is the damage): a read-only file is then read-only for that reason alone.
inline std::string makeDamagedArchive(const std::filesystem::path& folder, const DamagedArchive& c) {
  std::filesystem::create_directories(folder);
  std::filesystem::permissions(folder, std::filesystem::perms::all);
  const std::string path = (folder / "a.sqlite").string();
  makeGoodArchive(path);
  c.damage(path);
  return path;
}

// The folder of a damaged archive writable again, to be removed.
inline void mendFolder(const std::string& path) {
  std::error_code ec;
  std::filesystem::permissions(std::filesystem::path(path).parent_path(), std::filesystem::perms::all, ec);
}

inline std::string fileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace rad::archive::test
