// radarchive as a person or a script runs it: the real program, its words, exit
// statuses and files; and its command line.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <thread>

#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include "archive/tests/damaged_archives.h"
#include "archive/tests/history_files.h"
#include "archive/tests/scratch_archive.h"
#include "archive/tests/silent_server.h"
#include "measurement/rad_writer.h"
#include "measurement/sha256.h"
#include "output/json_writer.h"
#include "output/time_text.h"
#include "programs/radarchive/command_line.h"
#include "tests/support/as_user.h"
#include "viewer/archive/core/history_load.h"
#include "viewer/graph/ui/graph_export.h"
#include "viewer/reports/core/codepage.h"
#include "viewer/reports/tests/pdf_tools.h"

namespace rad::archive::test {
namespace {

namespace fs = std::filesystem;
using programs::radarchive::parseCommandLine;

struct Ran {
  int status = -1;
  std::string out, err;
};

std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class RadarchiveTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("radarchive_cli_" + std::to_string(getpid()) + "_" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "in" / "deeper");
    // The program's output goes here, where an ordinary user may write it too.
    fs::create_directories(dir_ / "io");
    fs::permissions(dir_ / "io", fs::perms::all);
    samples_ = RAD_SAMPLES_DIR;
  }
  void TearDown() override { fs::remove_all(dir_); }

  // The program with `env` added (NAME=VALUE) and XDG_DATA_HOME in the test's folder.
  // `stdoutTo`: standard output's file when not the test's own (/dev/full).
  Ran radarchive(const std::vector<std::string>& args, const std::vector<std::string>& env = {},
                 const fs::path& stdoutTo = {}) {
    const fs::path out = stdoutTo.empty() ? dir_ / "io" / "stdout" : stdoutTo, err = dir_ / "io" / "stderr";
    // Made anew by whoever runs the program (the test's user or nobody).
    if (stdoutTo.empty()) fs::remove(out);
    fs::remove(err);
    const pid_t pid = fork();
    if (pid == 0) {
      const int o = open(out.c_str(), O_WRONLY | O_CREAT | (stdoutTo.empty() ? O_TRUNC : 0), 0600);
      const int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      dup2(o, 1);
      dup2(e, 2);
      unsetenv("RADON_ARCHIVE");
      setenv("XDG_DATA_HOME", (dir_ / "data").c_str(), 1);
      for (const std::string& kv : env) putenv(const_cast<char*>(kv.c_str()));
      std::vector<char*> argv{const_cast<char*>(program_.c_str())};
      for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
      argv.push_back(nullptr);
      execv(program_.c_str(), argv.data());
      _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, stdoutTo.empty() ? slurp(out) : std::string(), slurp(err)};
  }
  std::string db() const { return (dir_ / "a.sqlite").string(); }
  // `count` files of one day's hourly records each, every one of another instrument, in
  // `folder`: f0000.rad …
  std::vector<std::string> distinctFiles(const fs::path& folder, int count, int days = 1) const {
    fs::create_directories(folder);
    std::vector<std::string> names;
    for (int i = 0; i < count; ++i) {
      rad::measurement::RadWriter w(static_cast<uint16_t>(1000 + i), 250);
      w.beginBlock(1, 2010);
      for (int d = 1; d <= days; ++d)
        for (int h = 0; h < 24; ++h) w.record({2010, 1, d, h, 0, 0});
      w.endBlock();
      char name[16];
      std::snprintf(name, sizeof name, "f%04d.rad", i);
      std::ofstream(folder / name, std::ios::binary)
          .write(reinterpret_cast<const char*>(w.bytes().data()), static_cast<std::streamsize>(w.size()));
      names.push_back(name);
    }
    return names;
  }
  fs::path dir_, samples_;
  std::string program_ = RADARCHIVE;
};

// The files an add's text output reports as new, by name.
std::set<std::string> reportedNew(const std::string& out) {
  std::set<std::string> names;
  std::istringstream lines(out);
  for (std::string line; std::getline(lines, line);)
    if (const auto at = line.find(": новый (файл "); at != std::string::npos)
      names.insert(fs::path(line.substr(0, at)).filename().string());
  return names;
}
std::set<std::string> archivedNames(const std::string& path) {
  std::set<std::string> names;
  Archive a(openSqlite(path, false));
  for (const FileInfo& f : a.files(std::nullopt)) names.insert(f.name);
  return names;
}

bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

TEST_F(RadarchiveTest, AddsFoldersOnceAndSaysWhatIsNew) {
  for (const char* name : {"one-series.rad", "three-series.rad"}) fs::copy_file(samples_ / name, dir_ / "in" / name);
  fs::copy_file(samples_ / "whole-memory.rad", dir_ / "in" / "deeper" / "WHOLE.RAD");
  std::ofstream(dir_ / "in" / "notes.txt") << "not a measurement file";
  Ran r = radarchive({"--db", db(), "add", (dir_ / "in").string()});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(has(r.out, "WHOLE.RAD: новый")) << r.out;
  EXPECT_TRUE(has(r.out, "Итого файлов: новых 3, уже в архиве 0, не прочитано 0; измерений новых 557")) << r.out;
  EXPECT_FALSE(has(r.out, "notes.txt"));

  r = radarchive({"--db", db(), "--json", "add", (dir_ / "in").string(), (samples_ / "one-series.rad").string()});
  EXPECT_EQ(r.status, 0);
  EXPECT_TRUE(has(r.out, "\"files_known\":4")) << r.out;
  EXPECT_TRUE(has(r.out, "\"measurements_new\":0")) << r.out;
  r = radarchive({"--db", db(), "add", (samples_ / "one-series.rad").string()});
  EXPECT_TRUE(has(r.out, "one-series.rad: уже в архиве")) << r.out;

  r = radarchive({"--db", db(), "list"});
  EXPECT_TRUE(has(r.out, "400\t557\t3\t2003-03-14T17:00:00\t")) << r.out;
  r = radarchive({"--db", db(), "check"});
  EXPECT_EQ(r.status, 0);
  EXPECT_TRUE(has(r.out, "Архив цел: файлов 3, измерений 557.")) << r.out;
}

TEST_F(RadarchiveTest, UnreadableFilesAreNamedAndTheRestAdded) {
  ASSERT_EQ(mkfifo((dir_ / "pipe.rad").c_str(), 0600), 0);
  const Ran r = radarchive({"--db", db(), "add", (dir_ / "pipe.rad").string(), (dir_ / "missing.rad").string(), db(),
                            (samples_ / "bad-record.rad").string()});
  EXPECT_EQ(r.status, programs::radarchive::kExitFile);
  EXPECT_TRUE(has(r.err, "pipe.rad: не прочитан: это канал (FIFO)")) << r.err;
  EXPECT_TRUE(has(r.err, "missing.rad: не прочитан")) << r.err;
  EXPECT_TRUE(has(r.err, "a.sqlite: не прочитан: это сам архив")) << r.err;
  EXPECT_TRUE(has(r.out,
                  "bad-record.rad: новый (файл 1), прибор 400, измерений новых 30, уже в архиве 0, "
                  "с повреждённой отметкой времени 1"))
      << r.out;
}

TEST_F(RadarchiveTest, DisagreeingDownloadsAreReportedAndKept) {
  auto hourly = [&](uint16_t sensitivity, const char* name) {
    rad::measurement::RadWriter w(77, sensitivity);
    w.beginBlock(3, 2007);
    for (int h = 0; h <= 4; ++h) w.record({2007, 7, 1, h, 0, 0});
    w.endBlock();
    std::ofstream(dir_ / name, std::ios::binary)
        .write(reinterpret_cast<const char*>(w.bytes().data()), static_cast<std::streamsize>(w.size()));
    return (dir_ / name).string();
  };
  const std::string a = hourly(250, "a.rad"), b = hourly(300, "b.rad");
  EXPECT_EQ(radarchive({"--db", db(), "add", a}).status, 0);
  const Ran r = radarchive({"--db", db(), "add", b});
  EXPECT_EQ(r.status, programs::radarchive::kExitConflict);
  EXPECT_TRUE(has(r.out, "конфликтов 4")) << r.out;
  EXPECT_TRUE(has(r.out,
                  "конфликт: прибор 77, 2007-07-01T00:00:00 – 2007-07-01T01:00:00 1185±178 Бк/м³; "
                  "в архиве 2007-07-01T00:00:00 – 2007-07-01T01:00:00 1422±213 Бк/м³"))
      << r.out;
  const Ran m = radarchive({"--db", db(), "measurements", "--instrument", "77", "--to", "2007-07-01T01:00"});
  EXPECT_TRUE(has(m.out, "3\t2007-07-01T00:00:00\t2007-07-01T01:00:00\t3600\t1185±178\t1\tда")) << m.out;
  EXPECT_TRUE(has(m.out, "3\t2007-07-01T00:00:00\t2007-07-01T01:00:00\t3600\t1422±213\t1\tда")) << m.out;
  EXPECT_EQ(radarchive({"--db", db(), "conflicts"}).out.size() > 0, true);

  // Both copies as the files give them: whole. Changed behind the archive's back: told.
  Ran c = radarchive({"--db", db(), "check"});
  EXPECT_EQ(c.status, 0) << c.out;
  EXPECT_TRUE(has(c.out, "Архив цел: файлов 2, измерений 8.")) << c.out;
  openSqlite(db(), true)
      ->exec(
          "UPDATE measurement SET exposure_s = 1, start_s = start_s - 86400, flags = 0, sensitivity = 1 WHERE id = 1;"
          " DELETE FROM measurement_conflict WHERE existing_id = 2");
  c = radarchive({"--db", db(), "check"});
  EXPECT_EQ(c.status, programs::radarchive::kExitCheck);
  EXPECT_TRUE(has(c.out, "измерение 1: экспозиция в архиве 1 с, а файл 1 даёт 3600 с")) << c.out;
  EXPECT_TRUE(has(c.out, "измерение 1: начало в архиве 2007-06-30T00:00:00, а файл 1 даёт 2007-07-01T00:00:00"))
      << c.out;
  EXPECT_TRUE(has(c.out, "измерение 1: чувствительность в архиве 1, а файл 1 даёт 250")) << c.out;
  EXPECT_TRUE(has(c.out, "измерений 2 и 6 расходятся (6 из файла 2), но конфликт не записан")) << c.out;
  EXPECT_TRUE(has(c.out, "Найдено ошибок: 4.")) << c.out;
}

// What a script reads: one line, every object's members sorted by name, as radarchive
// has always printed them.
TEST_F(RadarchiveTest, JsonIsOneLineWithTheMembersSortedByName) {
  rad::measurement::RadWriter w(77, 250);
  w.beginBlock(3, 2007);
  for (int h = 0; h <= 2; ++h) w.record({2007, 7, 1, h, 0, 0});
  w.endBlock();
  std::ofstream(dir_ / "a.rad", std::ios::binary)
      .write(reinterpret_cast<const char*>(w.bytes().data()), static_cast<std::streamsize>(w.size()));
  ASSERT_EQ(radarchive({"--db", db(), "add", (dir_ / "a.rad").string()}).status, 0);
  const Ran r = radarchive({"--db", db(), "--json", "measurements", "--instrument", "77", "--to", "2007-07-01T01:00"});
  EXPECT_EQ(r.out, R"({"clock":"instrument","command":"measurements","count":1,"db":")" + db() +
                       R"(","exit_status":0,"instrument":77,"measurements":[{"activity_bq_m3":1422,"conflict":false,)"
                       R"("end":"2007-07-01T01:00:00","error_bq_m3":213,"exposure_s":3600,"flags":0,"id":1,)"
                       R"("sensitivity":250,"series":3,"sources":1,"start":"2007-07-01T00:00:00"}],"ok":true})"
                       "\n");
}

// A path that its JSON string does not hold byte for byte (no UTF-8, a control
// character shown as "?") comes with its bytes in base64: decoded, they open the very
// file that was added.
TEST_F(RadarchiveTest, AJsonPathThatLosesBytesComesWithBytesThatOpenTheFile) {
  const std::map<std::string, fs::path> files = {{"oris-\xff\xfe.rad", "whole-memory.rad"},
                                                 {"line\nbreak.rad", "one-series.rad"},
                                                 {"plain.rad", "three-series.rad"}};
  for (const auto& [name, sample] : files) fs::copy_file(samples_ / sample, dir_ / "in" / name);
  const Ran r = radarchive({"--db", db(), "--json", "add", (dir_ / "in").string()});
  ASSERT_EQ(r.status, 0) << r.err;
  const QJsonArray listed = QJsonDocument::fromJson(QByteArray::fromStdString(r.out))["files"].toArray();
  ASSERT_EQ(listed.size(), 3);
  int withBytes = 0;
  for (const QJsonValue& v : listed) {
    const QJsonObject f = v.toObject();
    SCOPED_TRACE(f["path"].toString().toStdString());
    std::string path = f["path"].toString().toStdString();
    if (f.contains("path_bytes")) {
      ++withBytes;
      path = QByteArray::fromBase64(f["path_bytes"].toString().toLatin1()).toStdString();
    }
    const std::string name = fs::path(path).filename().string();
    ASSERT_EQ(files.count(name), 1u);
    EXPECT_EQ(slurp(path), slurp(samples_ / files.at(name)));
  }
  EXPECT_EQ(withBytes, 2);
}

// No output becomes a file SQLite keeps beside the archive, there or not yet, by its
// name or through a link, beside the archive's name and beside the file a link of that
// name leads to; a name that only begins like one is an output as any other.
TEST_F(RadarchiveTest, NoOutputIsWrittenOverTheArchivesCompanionFiles) {
  ASSERT_EQ(radarchive({"--db", db(), "add", (samples_ / "whole-memory.rad").string()}).status, 0);
  const std::string whole = slurp(samples_ / "whole-memory.rad");
  fs::create_symlink(dir_ / "a.sqlite-journal", dir_ / "journal.rad");
  fs::create_symlink(dir_ / "a.sqlite-journal", dir_ / "journal.png");
  fs::create_symlink(db(), dir_ / "link.sqlite");
  const std::vector<std::string> period = {"measurements", "--instrument", "400"};
  auto with = [&](std::vector<std::string> a, std::vector<std::string> more) {
    a.insert(a.end(), more.begin(), more.end());
    return a;
  };
  std::vector<std::string> reference{"--db", db()};
  for (const std::string& a : with(period, {"--report", (dir_ / "report.txt").string()})) reference.push_back(a);
  ASSERT_EQ(radarchive(reference).status, 0);
  const std::string report = slurp(dir_ / "report.txt");
  const struct {
    std::string db;
    std::vector<std::string> args;
    std::string output;
  } table[] = {
      {db(), with(period, {"--report", db() + "-wal"}), db() + "-wal"},
      {db(), with(period, {"--csv", db() + "-shm"}), db() + "-shm"},
      {db(), with(period, {"--plot", db() + "-journal.png"}), ""},  // only begins like one
      {db(), with(period, {"--plot", (dir_ / "journal.png").string()}), db() + "-journal"},
      {db(), {"extract", "1", db() + "-journal"}, db() + "-journal"},
      {db(), {"extract", "1", (dir_ / "journal.rad").string()}, db() + "-journal"},
      {(dir_ / "link.sqlite").string(), {"extract", "1", db() + "-wal"}, db() + "-wal"},
      {(dir_ / "link.sqlite").string(),
       {"extract", "1", (dir_ / "link.sqlite-wal").string()},
       (dir_ / "link.sqlite-wal").string()},
      {db(), {"extract", "1", db() + "-walx"}, ""},
  };
  for (const auto& c : table) {
    std::vector<std::string> args{"--db", c.db};
    args.insert(args.end(), c.args.begin(), c.args.end());
    SCOPED_TRACE(c.args.back());
    const Ran r = radarchive(args);
    if (c.output.empty()) {
      EXPECT_EQ(r.status, 0) << r.err;
      continue;
    }
    EXPECT_EQ(r.status, programs::radarchive::kExitOutput) << r.err;
    EXPECT_TRUE(has(r.err, "не записан: это служебный файл архива.")) << r.err;
    const std::string left = slurp(c.output);
    EXPECT_FALSE(has(left, "instrument,") || has(left, "\x89PNG") || left == whole || left == report) << c.output;
  }
  EXPECT_EQ(radarchive({"--db", db(), "check"}).status, 0);
}

TEST_F(RadarchiveTest, ExtractAndCsvFollowTheSaveRules) {
  ASSERT_EQ(radarchive({"--db", db(), "add", (samples_ / "whole-memory.rad").string()}).status, 0);
  const fs::path out = dir_ / "back.rad";
  Ran r = radarchive({"--db", db(), "extract", "1", out.string()});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(slurp(out), slurp(samples_ / "whole-memory.rad"));
  const std::string before = slurp(db());
  fs::create_symlink(db(), dir_ / "link.sqlite");
  r = radarchive({"--db", db(), "extract", "1", (dir_ / "link.sqlite").string()});
  EXPECT_EQ(r.status, programs::radarchive::kExitOutput);
  EXPECT_TRUE(has(r.err, "не записан: это сам архив")) << r.err;
  EXPECT_EQ(slurp(db()), before);
  EXPECT_EQ(radarchive({"--db", db(), "extract", "9", out.string()}).status, programs::radarchive::kExitUsage);

  r = radarchive({"--db", db(), "measurements", "--instrument", "400", "--from", "2004-04-06", "--to", "2004-04-07",
                  "--csv", (dir_ / "m.csv").string()});
  EXPECT_EQ(r.status, 0) << r.err;
  const std::string csv = slurp(dir_ / "m.csv");
  EXPECT_TRUE(
      csv.starts_with("instrument,series,start,end,exposure_s,activity_bq_m3,error_bq_m3,flags,sources,conflict\n"));
  EXPECT_TRUE(has(csv, "\n400,21,2004-04-06T")) << csv;
  EXPECT_FALSE(has(csv, "\n400,21,2004-04-07T")) << csv;  // by start: the last may end on the 7th
}

TEST_F(RadarchiveTest, AnArchiveThatIsNoFileOrDamagedIsRefusedUntouched) {
  ASSERT_EQ(mkfifo((dir_ / "fifo").c_str(), 0600), 0);
  Ran r = radarchive({"--db", (dir_ / "fifo").string(), "list"});
  EXPECT_EQ(r.status, programs::radarchive::kExitArchive);
  EXPECT_TRUE(has(r.err, "не открывается: это канал (FIFO)")) << r.err;
  r = radarchive({"--db", dir_.string(), "list"});
  EXPECT_EQ(r.status, programs::radarchive::kExitArchive);
  std::ofstream(db(), std::ios::binary) << std::string(5000, 'x');
  r = radarchive({"--db", db(), "--json", "add", (samples_ / "one-series.rad").string()});
  EXPECT_EQ(r.status, programs::radarchive::kExitArchive);
  EXPECT_TRUE(has(r.out, "\"ok\":false")) << r.out;
  EXPECT_EQ(slurp(db()), std::string(5000, 'x'));
}

// Only init, add and a download make an archive: every command that reads one, on a
// name that is not there, says so with where the name came from, and makes nothing.
TEST_F(RadarchiveTest, AReaderOfAMissingArchiveSaysSoAndMakesNothing) {
  const std::string typo = (dir_ / "typo.sqlite").string(), env = (dir_ / "env.sqlite").string();
  const std::string byDefault = (dir_ / "data" / "radon" / "archive.sqlite").string();
  const struct {
    std::vector<std::string> db, env;
    std::string path, origin;
  } names[] = {
      {{"--db", typo}, {}, typo, "(путь задан явно)"},
      {{}, {"RADON_ARCHIVE=" + env}, env, "(путь взят из RADON_ARCHIVE)"},
      {{}, {}, byDefault, "(путь по умолчанию)"},
  };
  const std::vector<std::vector<std::string>> readers = {
      {"list"},
      {"measurements", "--instrument", "400", "--csv", (dir_ / "m.csv").string()},
      {"gaps", "--instrument", "400"},
      {"files"},
      {"conflicts"},
      {"extract", "1", (dir_ / "x.rad").string()},
      {"check"},
      {"push", "--to", (dir_ / "server.sqlite").string()},
  };
  for (const auto& n : names)
    for (const auto& command : readers) {
      std::vector<std::string> args = n.db;
      args.insert(args.end(), command.begin(), command.end());
      SCOPED_TRACE(n.path + " " + command[0]);
      const Ran r = radarchive(args, n.env);
      EXPECT_EQ(r.status, programs::radarchive::kExitArchive);
      EXPECT_TRUE(has(r.err, "Архива " + n.path + " нет " + n.origin)) << r.err;
      EXPECT_TRUE(r.out.empty()) << r.out;
      EXPECT_FALSE(fs::exists(n.path));
      EXPECT_FALSE(fs::exists(dir_ / "data"));
      EXPECT_FALSE(fs::exists(dir_ / "server.sqlite"));
      EXPECT_FALSE(fs::exists(dir_ / "m.csv"));
    }
  EXPECT_EQ(radarchive({"init"}).status, 0);
  EXPECT_TRUE(fs::exists(byDefault));
}

// The one table of archives that are not the programs' own or are damaged
// (archive/tests/damaged_archives.h): a reader and an add refuse each with the
// archive's status, in Russian, and leave its file as it was; a read-only one is read,
// and only the add refused.
TEST_F(RadarchiveTest, AnArchiveNotItsOwnOrDamagedIsNeverWritten) {
  program_ = rad::test::runnableByNobody(RADARCHIVE);
  ASSERT_FALSE(program_.empty()) << "no copy of radarchive that nobody may run";
  const std::string added = (dir_ / "new" / distinctFiles(dir_ / "new", 1)[0]).string();
  const std::vector<DamagedArchive>& table = damagedArchives();
  for (std::size_t i = 0; i < table.size(); ++i) {
    const DamagedArchive& c = table[i];
    SCOPED_TRACE(c.what);
    const std::string archive = makeDamagedArchive(dir_ / ("case" + std::to_string(i)), c);
    const std::string before = slurp(archive);
    // Run as an ordinary user where the damage is a permission, which root passes.
    auto ran = [&](const std::vector<std::string>& args, int status, const std::string& words) {
      auto body = [&] {
        const Ran r = radarchive(args);
        if (r.status == status && has(status ? r.err : r.out, words)) return true;
        std::cerr << args[2] << ": " << r.status << " " << r.out << r.err;
        return false;
      };
      return c.readOnly ? rad::test::asOrdinaryUser(body) : body();
    };
    constexpr int kArchive = programs::radarchive::kExitArchive;
    EXPECT_TRUE(ran({"--db", archive, "list"}, c.readOnly ? 0 : kArchive, c.readOnly ? "404\t23" : c.words));
    EXPECT_TRUE(ran({"--db", archive, "add", added}, kArchive, c.words));
    EXPECT_EQ(slurp(archive), before);
    mendFolder(archive);
  }
}

// check runs SQLite's own integrity check and says what it found in a page damaged in
// the middle of the file, as faults check found.
TEST_F(RadarchiveTest, CheckSaysWhatSqliteFindsInADamagedPage) {
  makeGoodArchive(db());
  const int64_t page = pragmaValue(db(), "page_count") / 2;
  damagePages(db(), {page});
  const Ran r = radarchive({"--db", db(), "check"});
  EXPECT_EQ(r.status, programs::radarchive::kExitCheck) << r.err;
  EXPECT_TRUE(has(r.out, "структура базы: Page " + std::to_string(page) + ": ")) << r.out;
}

// Reading needs no write access: an archive file nobody may write, in a folder that
// takes new files and in one that does not (where no WAL index can be made).
TEST_F(RadarchiveTest, AReadOnlyArchiveIsRead) {
  program_ = rad::test::runnableByNobody(RADARCHIVE);
  ASSERT_FALSE(program_.empty()) << "no copy of radarchive that nobody may run";
  for (const bool folderWritable : {true, false}) {
    SCOPED_TRACE(folderWritable ? "read-only file" : "read-only folder");
    const fs::path folder = dir_ / (folderWritable ? "open" : "closed");
    const std::string archive = (folder / "a.sqlite").string();
    fs::create_directories(folder);
    ASSERT_EQ(radarchive({"--db", archive, "add", (samples_ / "one-series.rad").string()}).status, 0);
    fs::permissions(archive, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    fs::permissions(folder, folderWritable
                                ? fs::perms::all
                                : fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                      fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
    const std::string before = slurp(archive);
    const struct {
      std::string command, words;
    } reads[] = {{"list", "400\t48"}, {"check", "Архив цел: файлов 1, измерений 48."}, {"files", "\tone-series.rad"}};
    for (const auto& c : reads)
      EXPECT_TRUE(rad::test::asOrdinaryUser([&] {
        const Ran r = radarchive({"--db", archive, c.command});
        return r.status == 0 && has(r.out, c.words);
      })) << c.command;
    EXPECT_EQ(slurp(archive), before);
    fs::permissions(folder, fs::perms::all);
  }
}

TEST_F(RadarchiveTest, TheArchiveIsNamedByOptionEnvironmentOrDefault) {
  Ran r = radarchive({"add", (samples_ / "one-series.rad").string()});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(fs::exists(dir_ / "data" / "radon" / "archive.sqlite"));
  const std::string env = "RADON_ARCHIVE=" + (dir_ / "env.sqlite").string();
  EXPECT_EQ(radarchive({"add", (samples_ / "one-series.rad").string()}, {env}).status, 0);
  EXPECT_TRUE(fs::exists(dir_ / "env.sqlite"));

  ScratchArchive server(Dialect::Postgres);
  ASSERT_EQ(radarchive({"init"}, {"RADON_ARCHIVE=" + server.name()}).status, 0);
  r = radarchive({"--db", (dir_ / "env.sqlite").string(), "push", "--to", server.name()});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(has(r.out, "отправлено 1")) << r.out;
  r = radarchive({"ingest"}, {"RADON_ARCHIVE=" + server.name()});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(has(r.out, "Принято файлов 1: новых 1, уже были 0; новых измерений 48")) << r.out;
  r = radarchive({"files"}, {"RADON_ARCHIVE=" + server.name()});
  EXPECT_TRUE(has(r.out, "\tone-series.rad")) << r.out;
  r = radarchive({"--db", "postgresql://user:secret@/nowhere?host=/nonexistent", "list"});
  EXPECT_EQ(r.status, programs::radarchive::kExitArchive);
  EXPECT_FALSE(has(r.err, "secret")) << r.err;
}

// A server that takes the connection and never answers ends every command within
// the connect timeout, named without its password.
TEST_F(RadarchiveTest, ASilentServerIsGivenUpOnInTime) {
  const SilentServer silent;
  ASSERT_NE(silent.port(), 0);
  const std::string server = silent.uri("st1:S3cr3tPW");
  ASSERT_EQ(radarchive({"--db", db(), "add", (samples_ / "one-series.rad").string()}).status, 0);
  const std::vector<std::vector<std::string>> commands = {
      {"--db", server, "list"},
      {"--db", server, "check"},
      {"--db", server, "push", "--to", db()},
      {"--db", db(), "push", "--to", server},
      {"--json", "--db", server, "list"},
  };
  for (const auto& args : commands) {
    const auto started = std::chrono::steady_clock::now();
    const Ran r = radarchive(args);
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(kPgConnectTimeoutS + 5)) << args[2];
    EXPECT_EQ(r.status, programs::radarchive::kExitArchive) << args[2];
    EXPECT_TRUE(has(r.err, "Сервер архива postgresql://st1:***@127.0.0.1:" + std::to_string(silent.port()) +
                               "/radon не ответил за 5 с"))
        << r.err;
    EXPECT_FALSE(has(r.out + r.err, "S3cr3t")) << r.out << r.err;
  }
}

// libpq quotes an address it cannot use, whole or in part: the password never gets
// through, in text or JSON.
TEST_F(RadarchiveTest, APasswordNeverReachesAMessage) {
  const struct {
    std::string address, words;
  } cases[] = {
      {"postgresql://st1:S3cr3tPW@[::1/radon", "записан неверно"},
      {"postgresql://st1:S3cr3tPW%zz@/radon?host=/nonexistent", "записан неверно"},
      {"postgresql://st1:S3cr3tPW@/radon?host=/nonexistent", "недоступен"},
      {"postgresql://st1:S3cr3t/PW@nowhere.invalid/radon", "записан неверно"},
      {"postgresql://st1:S3cr3t%50W@/radon?host=/nonexistent&sslmode=S3cr3tPW", "записан неверно"},
      {"postgresql:///radon?host=/nonexistent&password=S3cr3tPW%zz", "записан неверно"},
      {"postgresql:///radon?password=S3cr3tPW&port=S3cr3tPW", "записан неверно"},
  };
  for (const auto& c : cases)
    for (const bool json : {false, true}) {
      std::vector<std::string> args = {"--db", c.address, "list"};
      if (json) args.insert(args.begin(), "--json");
      const Ran r = radarchive(args);
      EXPECT_EQ(r.status, programs::radarchive::kExitArchive) << c.address << r.err;
      EXPECT_TRUE(has(json ? r.out : r.err, c.words)) << c.address << r.out << r.err;
      EXPECT_FALSE(has(r.out + r.err, "S3cr3t")) << c.address << "\n" << r.out << r.err;
    }
}

// A failure of the database's library is said in Russian with what to do; the
// library's own words follow on a line of their own, the same on standard error and
// in JSON's `error`, and the status is the archive's.
TEST_F(RadarchiveTest, TheLibrarysWordsAreADetailUnderRussianOnes) {
  std::ofstream(db(), std::ios::binary) << std::string(8192, 'x');
  ScratchArchive server(Dialect::Postgres);
  server.open();
  const std::string role = "bare_" + std::to_string(getpid());
  openPostgres(postgresUri("radon"))->exec(createRole(role));
  const std::string one = (samples_ / "one-series.rad").string();
  const struct {
    std::vector<std::string> args;
    std::string lead, english;
  } cases[] = {
      {{"--db", db(), "list"}, "Архив " + db() + " повреждён или это не архив", "file is not a database"},
      {{"--db", (dir_ / "none" / "a.sqlite").string(), "add", one},
       "не открывается: файл нельзя открыть",
       "unable to open database file"},
      {{"--db", postgresUri(server.database(), "no_" + role), "list"},
       "не впустил роль",
       "password authentication failed for user \"no_" + role + "\""},
      {{"--db", postgresUri(server.database(), role), "add", one},
       "Нет прав на это действие",
       "permission denied for table archive_meta"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args[1] + " " + c.args[2]);
    const Ran text = radarchive(c.args);
    EXPECT_EQ(text.status, programs::radarchive::kExitArchive);
    const std::size_t detail = text.err.find("\nПодробности: ");
    ASSERT_NE(detail, std::string::npos) << text.err;
    EXPECT_NE(text.err.substr(0, detail).find(c.lead), std::string::npos) << text.err;
    EXPECT_EQ(text.err.substr(0, detail).find(c.english), std::string::npos) << text.err;
    EXPECT_NE(text.err.find(c.english, detail), std::string::npos) << text.err;
    EXPECT_EQ(text.err.find('\n', detail + 1), text.err.size() - 1) << text.err;

    std::vector<std::string> args = c.args;
    args.insert(args.begin(), "--json");
    const Ran json = radarchive(args);
    EXPECT_EQ(json.status, programs::radarchive::kExitArchive);
    EXPECT_EQ(json.err, text.err);
    const std::string error = text.err.substr(0, text.err.size() - 1);
    EXPECT_TRUE(has(json.out, "\"error\":" + output::toJson(output::JsonValue(error), output::KeyOrder::Sorted)))
        << json.out;
  }
  openPostgres(postgresUri(server.database()))->exec("DROP OWNED BY " + role);
  openPostgres(postgresUri("radon"))->exec("DROP ROLE " + role);
}

// Any role that may connect can take an advisory lock, and one that may read can lock
// a table for reading; a station's role may insert into the incoming table. None of it,
// held in an open transaction, holds up another station's push or the owner's ingest.
TEST_F(RadarchiveTest, ALockHeldElsewhereHoldsUpNeitherPushNorIngest) {
  ASSERT_EQ(radarchive({"--db", db(), "add", (samples_ / "one-series.rad").string()}).status, 0);
  const auto instruments = std::make_unique<Archive>(openSqlite(db(), false))->instruments();
  ASSERT_EQ(instruments.size(), 1u);
  ScratchArchive server(Dialect::Postgres);
  const std::string role = "foreign_" + std::to_string(getpid());
  openPostgres(postgresUri("radon"))->exec(createRole(role));
  server.open()->grantStation(role);
  {
    auto foreign = openPostgres(postgresUri(server.database(), role));
    foreign->exec("SELECT pg_advisory_lock(" + std::to_string(instruments[0].instrument) + ")");
    foreign->exec("SELECT pg_advisory_lock(8702365)");
    foreign->begin();
    foreign->exec(
        "LOCK TABLE archive_meta, archive_file, measurement, measurement_source, measurement_conflict,"
        " download_attempt IN ACCESS SHARE MODE");
    foreign->exec("LOCK TABLE incoming_file, incoming_attempt IN ACCESS SHARE MODE");
    // The very file the push sends, handed in and not committed: another station's
    // insert of it does not wait for this one.
    Statement& same = foreign->prepare(
        "INSERT INTO incoming_file (sha256, size, name, added_at, origin, bytes) VALUES (?, ?, 'x.rad', 0, 'manual', "
        "?)");
    same.bindText(1, rad::measurement::sha256Hex(slurp(samples_ / "one-series.rad")));
    same.bind(2, static_cast<int64_t>(slurp(samples_ / "one-series.rad").size()));
    same.bindBlob(3, slurp(samples_ / "one-series.rad"));
    same.step();
    const auto started = std::chrono::steady_clock::now();
    Ran r = radarchive({"--db", db(), "push", "--to", server.name()});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(has(r.out, "отправлено 1")) << r.out;
    r = radarchive({"--db", server.name(), "ingest"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(has(r.out, "новых измерений 48")) << r.out;
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(kPgLockTimeoutS));
    foreign->rollback();
  }
  auto owner = server.open();
  owner->db().exec("DROP OWNED BY " + role);
  owner.reset();
  openPostgres(postgresUri("radon"))->exec("DROP ROLE " + role);
}

// The grants that did not mean what they said are refused as wrong use, saying why,
// granting nothing; a station's and a viewer's are told as what each may do.
TEST_F(RadarchiveTest, GrantsOnlyWhatTheySay) {
  ScratchArchive server(Dialect::Postgres);
  const std::string viewer = "reader_" + std::to_string(getpid()), station = "post_" + std::to_string(getpid());
  auto admin = openPostgres(postgresUri("radon"));
  admin->exec(createRole(viewer) + "; " + createRole(station));
  const struct {
    std::vector<std::string> grant;
    std::string words;
  } refused[] = {
      {{"--grant-station", "public"}, "public — это все роли"},
      {{"--grant-station", ""}, "пустое имя роли"},
      {{"--grant-station", "postgres"}, "«postgres» — суперпользователь"},
      {{"--grant-viewer", "public"}, "public — это все роли"},
      {{"--grant-station", station, "--grant-viewer", "nobody_at_all"}, "роли «nobody_at_all»"},
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(c.words);
    std::vector<std::string> args = {"--db", server.name(), "init"};
    args.insert(args.end(), c.grant.begin(), c.grant.end());
    const Ran r = radarchive(args);
    EXPECT_EQ(r.status, programs::radarchive::kExitUsage) << r.err;
    EXPECT_TRUE(has(r.err, "Права не даны: ")) << r.err;
    EXPECT_TRUE(has(r.err, c.words)) << r.err;
  }
  {
    auto db = server.connect();
    Statement& s = db->prepare(
        "SELECT count(*) FROM information_schema.role_table_grants WHERE table_schema = 'public'"
        " AND grantee IN ('PUBLIC', ?)");
    s.bindText(1, station);
    s.step();
    EXPECT_EQ(s.integer(0), 0);
  }
  const Ran r =
      radarchive({"--db", server.name(), "--json", "init", "--grant-station", station, "--grant-viewer", viewer});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(has(r.out, "\"granted_role\":\"" + station + "\"")) << r.out;
  EXPECT_TRUE(has(r.out, "\"granted_viewer_role\":\"" + viewer + "\"")) << r.out;
  const Ran text = radarchive({"--db", server.name(), "init", "--grant-viewer", viewer});
  EXPECT_TRUE(has(text.out, "Роль «" + viewer + "» — читатель: только читает.")) << text.out;
  // The viewer reads, as radplot --archive would, and hands in nothing.
  const std::string asViewer = postgresUri(server.database(), viewer);
  EXPECT_EQ(radarchive({"--db", asViewer, "list"}).status, 0);
  const Ran add = radarchive({"--db", asViewer, "add", (samples_ / "one-series.rad").string()});
  EXPECT_EQ(add.status, programs::radarchive::kExitArchive) << add.out;
  EXPECT_TRUE(has(add.err, "Нет прав")) << add.err;
  // The station hands in; the file is the server's once the owner took it in.
  const std::string asStation = postgresUri(server.database(), station);
  const Ran handed = radarchive({"--db", asStation, "add", (samples_ / "one-series.rad").string()});
  EXPECT_EQ(handed.status, 0) << handed.err;
  EXPECT_TRUE(has(handed.out, "передан на сервер, ждёт приёма")) << handed.out;
  EXPECT_EQ(radarchive({"--db", server.name(), "ingest"}).status, 0);
  const Ran files = radarchive({"--db", asViewer, "files"});
  EXPECT_TRUE(has(files.out, "\t" + station + "\t")) << files.out;
  auto owner = server.open();
  owner->db().exec("DROP OWNED BY " + viewer + ", " + station);
  owner.reset();
  admin->exec("DROP ROLE " + viewer + "; DROP ROLE " + station);
}

// The central host's service, its command as the unit runs it: a push is taken in as it
// comes, with no timer and nobody running ingest.
TEST_F(RadarchiveTest, TheIngestServiceTakesInEachPushAsItComes) {
  std::string command;
  {
    std::ifstream unit(INGEST_UNIT);
    for (std::string line; std::getline(unit, line);)
      if (line.rfind("ExecStart=", 0) == 0) command = line.substr(10);
  }
  const std::string placeholder = "@RADARCHIVE_PATH@";
  ASSERT_EQ(command.rfind(placeholder, 0), 0u) << command;
  std::vector<std::string> words;
  {
    std::istringstream in(command.substr(placeholder.size()));
    for (std::string w; in >> w;) words.push_back(w);
  }
  ScratchArchive server(Dialect::Postgres);
  ASSERT_EQ(radarchive({"--db", server.name(), "init"}).status, 0);
  const pid_t pid = fork();
  if (pid == 0) {
    const int devnull = open("/dev/null", O_WRONLY);
    dup2(devnull, 1);
    setenv("RADON_ARCHIVE", server.name().c_str(), 1);
    std::vector<char*> argv{const_cast<char*>(program_.c_str())};
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    execv(program_.c_str(), argv.data());
    _exit(127);
  }
  auto measurements = [&] {
    auto db = server.connect();
    return rowCount(*db, "measurement");
  };
  for (int round = 1; round <= 2; ++round) {
    SCOPED_TRACE(round);
    const std::string local = (dir_ / ("station" + std::to_string(round) + ".sqlite")).string();
    ASSERT_EQ(
        radarchive({"--db", local, "add", (samples_ / (round == 1 ? "one-series.rad" : "three-series.rad")).string()})
            .status,
        0);
    ASSERT_EQ(radarchive({"--db", local, "push", "--to", server.name()}).status, 0);
    const int64_t expected = Archive(openSqlite(local, false)).instruments()[0].measurements;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (measurements() < (round == 1 ? expected : expected + 48) && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_LT(std::chrono::steady_clock::now(), deadline) << "not taken in";
  }
  int status = 0;
  EXPECT_EQ(waitpid(pid, &status, WNOHANG), 0) << "the service ended";
  kill(pid, SIGTERM);
  waitpid(pid, &status, 0);
  auto db = server.connect();
  EXPECT_EQ(rowCount(*db, "incoming_file"), 0);
}

// Every download attempt the archive keeps, in words and in JSON.
TEST_F(RadarchiveTest, AttemptsAreListed) {
  {
    Archive a(openSqlite(db(), true));
    DownloadAttempt got;
    got.attemptedAt = 1'700'000'000;
    got.port = "/dev/ttyUSB0";
    got.instrument = 1234;
    got.result = DownloadAttempt::Result::NewData;
    got.clockOffsetS = -3;
    got.sha256 = std::string(64, 'a');
    a.recordAttempt(got);
    DownloadAttempt silent = got;
    silent.attemptedAt += 86400;
    silent.result = DownloadAttempt::Result::Failed;
    silent.exitStatus = 3;
    silent.instrument.reset();
    silent.clockOffsetS.reset();
    silent.sha256.clear();
    a.recordAttempt(silent);
  }
  Ran r = radarchive({"--db", db(), "attempts"});
  EXPECT_EQ(r.status, 0) << r.err;
  // The station's computer clock, with the zone's offset.
  EXPECT_TRUE(has(r.out, output::computerTimeText(1700000000) + "\t\t/dev/ttyUSB0\t1234\tновые данные\t-3\t")) << r.out;
  EXPECT_TRUE(has(r.out, output::computerTimeText(1700086400) + "\t\t/dev/ttyUSB0\t\tне удалась, код 3\t\t")) << r.out;
  r = radarchive({"--db", db(), "--json", "attempts", "--instrument", "1234"});
  const QJsonArray list = QJsonDocument::fromJson(QByteArray::fromStdString(r.out)).object()["attempts"].toArray();
  ASSERT_EQ(list.size(), 1);
  EXPECT_EQ(list[0].toObject()["result"].toString(), "new_data");
  EXPECT_EQ(list[0].toObject()["clock_offset_s"].toInt(), -3);
  EXPECT_TRUE(list[0].toObject()["station"].isNull());
}

TEST(RadarchiveCommandLine, ParsesCommandsAndRefusesWrongUse) {
  struct Case {
    std::vector<std::string> args;
    bool ok;
  };
  const Case cases[] = {
      {{"add", "a.rad", "dir"}, true},
      {{"--json", "--db", "x.sqlite", "list"}, true},
      {{"measurements", "--instrument", "400", "--from", "2004-01-01", "--to", "2004-02-01T12:30"}, true},
      {{"push", "--to", "postgresql:///radon"}, true},
      {{"--to", "postgresql:///radon", "push"}, true},
      {{"gaps", "--instrument", "5", "--longer-than", "2h"}, true},
      {{"extract", "3", "-"}, true},
      {{"init", "--grant-station", "station"}, true},
      {{"zone"}, true},
      {{"zone", "--station", "north", "Europe/Moscow"}, true},
      {{"zone", "Europe/Moscow"}, false},  // whose?
      {{"zone", "--station", "north"}, false},
      {{"zone", "--station", "north", "UTC", "UTC"}, false},
      {{"list", "--station", "north"}, false},
      {{}, false},
      {{"add"}, false},
      {{"frobnicate"}, false},
      {{"measurements"}, false},
      {{"measurements", "--instrument", "70000"}, false},
      {{"measurements", "--instrument", "4", "--from", "2004-02-30"}, false},
      {{"measurements", "--instrument", "4", "--from", "2004-02-02", "--to", "2004-02-01"}, false},
      {{"list", "--instrument", "4"}, false},
      {{"push"}, false},
      {{"gaps", "--instrument", "5", "--longer-than", "-1"}, false},
      {{"extract", "0", "out"}, false},
      {{"extract", "1"}, false},
      {{"list", "--db"}, false},
      {{"list", "--verbose"}, false},
  };
  for (const Case& c : cases) {
    std::string joined;
    for (const auto& a : c.args) joined += a + " ";
    EXPECT_EQ(parseCommandLine(c.args).error.empty(), c.ok) << joined << parseCommandLine(c.args).error;
  }
  const auto m =
      parseCommandLine({"measurements", "--instrument", "400", "--from", "2004-01-01", "--to", "2004-02-01T12:30"});
  EXPECT_EQ(m.options.instrument, 400);
  EXPECT_EQ(m.options.fromCode, 20040101000000);
  EXPECT_EQ(m.options.toCode, 20040201123000);
  EXPECT_EQ(parseCommandLine({"--to", "postgresql:///radon", "push"}).options.pushTo, "postgresql:///radon");
  EXPECT_EQ(parseCommandLine({"gaps", "--instrument", "5", "--longer-than", "2h"}).options.longerThanS, 7200);
  EXPECT_EQ(parseCommandLine({"--", "add", "--odd.rad"}).options.paths, std::vector<std::string>{"--odd.rad"});
  const auto z = parseCommandLine({"zone", "--station", "north", "+03:00"}).options;
  EXPECT_EQ(z.station, "north");
  EXPECT_EQ(z.zone, "+03:00");
}

// Every command starts as quickly as the database's own shell: Qt's libraries come
// with the picture module, for --plot alone, and libpq with the first PostgreSQL
// archive (the tests of both run through the program).
TEST(RadarchiveBinary, NeedsNeitherQtNorLibpqToStart) {
  std::string needed;
  if (FILE* p = popen("readelf -d '" RADARCHIVE "'", "r")) {
    char buf[4096];
    for (std::size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;) needed.append(buf, n);
    pclose(p);
  }
  ASSERT_NE(needed.find("libsqlite3"), std::string::npos) << needed;
  EXPECT_EQ(needed.find("libQt6"), std::string::npos) << needed;
  EXPECT_EQ(needed.find("libpq"), std::string::npos) << needed;
}

// A period's graph and report: the viewer's picture of the same series, pixel for
// pixel, and the viewer's report lines.
TEST_F(RadarchiveTest, PlotAndReportOfAPeriod) {
  addTwoSeriesWithAGap(*std::make_unique<Archive>(openSqlite(db(), true)));
  const std::string png = (dir_ / "year.png").string(), report = (dir_ / "year.txt").string();
  Ran r = radarchive(
      {"--db", db(), "measurements", "--instrument", "404", "--from", "2004-03-02", "--plot", png, "--report", report});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(has(r.out, "График записан в " + png)) << r.out;

  Archive archive(openSqlite(db(), false));
  const viewer::archive::PeriodChoice choice{viewer::archive::Period::Between, 20040302000000, std::nullopt};
  const auto ms = viewer::archive::loadHistory(archive, 404, viewer::archive::periodSpan(choice, 0));
  ASSERT_EQ(ms.size(), 13u);
  measurement::DecodedSeries series = measurement::historySeries(ms, {});
  series.seriesTitle = viewer::archive::historyTitle(404, choice, viewer::archive::periodSpan(choice, 0), series);
  viewer::graph::startOffscreenQt("radarchive_test");
  const QImage drawn = QImage::fromData(QByteArray::fromStdString(slurp(png)));
  ASSERT_FALSE(drawn.isNull());
  const QImage expected = QImage::fromData(viewer::graph::renderGraphPicture(
      viewer::graph::PictureFormat::Png, drawn.size(), series,
      viewer::graph::firstSeriesView(series, drawn.width(), drawn.height()), viewer::graph::GraphColors::defaults()));
  EXPECT_EQ(drawn.size(), QSize(1280, 480));
  EXPECT_TRUE(drawn == expected);
  // Not an empty frame: the line's colour is there.
  const QRgb line = viewer::graph::GraphColors::defaults().graph.rgb();
  int linePixels = 0;
  for (int y = 0; y < drawn.height(); ++y)
    for (int x = 0; x < drawn.width(); ++x) linePixels += drawn.pixel(x, y) == line;
  EXPECT_GT(linePixels, 1000);

  const std::string text = slurp(report);
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 6 + 13);
  EXPECT_TRUE(text.starts_with(
      viewer::reports::toDosCyrillic(viewer::reports::utf8ToCp1251("Прибор 404, период: с 02.03.2004 по 02.03.2004")) +
      "\r\n"));

  // SVG and PDF by the suffix; the archive itself is never written.
  EXPECT_EQ(
      radarchive({"--db", db(), "measurements", "--instrument", "404", "--plot", (dir_ / "g.svg").string()}).status, 0);
  EXPECT_TRUE(has(slurp(dir_ / "g.svg"), "<svg"));
  EXPECT_EQ(
      radarchive({"--db", db(), "measurements", "--instrument", "404", "--plot", (dir_ / "g.pdf").string()}).status, 0);
  EXPECT_TRUE(slurp(dir_ / "g.pdf").starts_with("%PDF"));
  const auto before = fs::file_size(db());
  r = radarchive({"--db", db(), "measurements", "--instrument", "404", "--report", db()});
  EXPECT_EQ(r.status, 6);
  EXPECT_TRUE(has(r.err, "это сам архив")) << r.err;
  EXPECT_EQ(fs::file_size(db()), before);
}

TEST_F(RadarchiveTest, PlotOfNothingIsRefused) {
  addTwoSeriesWithAGap(*std::make_unique<Archive>(openSqlite(db(), true)));
  const fs::path png = dir_ / "none.png";
  const struct {
    std::vector<std::string> args;
    int status;
    std::string says;
  } cases[] = {
      {{"--db", db(), "measurements", "--instrument", "404", "--from", "2005-01-01", "--plot", png},
       6,
       "Нет измерений прибора 404 за этот период"},
      {{"--db", db(), "measurements", "--instrument", "999", "--report", png}, 7, "В архиве нет прибора 999"},
      {{"--db", db(), "measurements", "--instrument", "404", "--plot", (dir_ / "g.bmp").string()}, 1, ".png, .svg"},
      {{"--db", db(), "measurements", "--instrument", "404", "--from", "2004-03-02", "--to", "2004-03-01", "--plot",
        png},
       1,
       "--from должно быть раньше --to"},
      {{"--db", db(), "measurements", "--instrument", "404", "--plot", png, "--report", png}, 1, "разные файлы"},
      {{"--db", dir_.string(), "measurements", "--instrument", "404", "--plot", png}, 2, "это папка"},
  };
  for (const auto& c : cases) {
    const Ran r = radarchive(c.args);
    EXPECT_EQ(r.status, c.status) << c.says << r.err;
    EXPECT_TRUE(has(r.err, c.says)) << r.err;
    EXPECT_FALSE(fs::exists(png)) << c.says;
  }
}

// A year of a station from the archive: the protocol's twelve months with their
// coverage, the year covered and so judged against the norm, July's outage and
// October's disagreeing download named, and an appendix that names every file with
// the hash sha256sum gives of the file added.
TEST_F(RadarchiveTest, ProtocolOfAYearFromTheArchive) {
  const fs::path year = dir_ / "year";
  fs::create_directories(year);
  std::set<std::string> names;
  for (const programs::radgen::SampleFile& f : programs::radgen::makeStationYear()) {
    std::ofstream(year / f.name, std::ios::binary)
        .write(reinterpret_cast<const char*>(f.bytes.data()), static_cast<std::streamsize>(f.bytes.size()));
    names.insert(f.name);
  }
  ASSERT_EQ(radarchive({"--db", db(), "add", year.string()}).status, 5);  // the odd download disagrees
  const std::string settings = (dir_ / "lab.ini").string();
  std::ofstream(settings) << "[laboratory]\nmissing_fields=mark\nnext_number=41\n";
  const std::string pdf = (dir_ / "io" / "year.pdf").string();
  Ran r = radarchive({"--db", db(), "--json", "measurements", "--instrument", "1234", "--from", "2025-01-01", "--to",
                      "2026-01-01", "--protocol", pdf, "--settings", settings, "--field", "customer=ООО «Радон»"});
  ASSERT_EQ(r.status, 0) << r.err;
  const QJsonObject json = QJsonDocument::fromJson(QByteArray::fromStdString(r.out)).object();
  EXPECT_EQ(json["protocol"].toString().toStdString(), pdf);
  EXPECT_EQ(json["protocol_number"].toString(), "41");
  const std::string text = rad::test::runTool("pdftotext", {"-layout", QString::fromStdString(pdf), "-"}).toStdString();
  // Phrases as one line, however the page wrapped them.
  const std::string flat = std::regex_replace(text, std::regex(R"(\s+)"), " ");

  // Twelve months in order, each with mean, U and coverage; July lost ten days.
  const std::regex row(R"((\d\d)\.2025 +(\d+) +(\d+) +(\d+),(\d))");
  std::vector<int> months;
  for (auto it = std::sregex_iterator(text.begin(), text.end(), row); it != std::sregex_iterator(); ++it) {
    months.push_back(std::stoi((*it)[1]));
    const double coverage = std::stoi((*it)[4]) + std::stoi((*it)[5]) / 10.0;
    if (months.back() == 7)
      EXPECT_NEAR(coverage, 66.6, 0.5);
    else
      EXPECT_GT(coverage, 99) << (*it)[0];
    EXPECT_GT(std::stoi((*it)[2]), std::stoi((*it)[3])) << (*it)[0];
  }
  EXPECT_EQ(months, (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12})) << text;
  EXPECT_TRUE(has(flat, "Покрытие периода измерениями: 97,")) << flat;
  EXPECT_TRUE(has(flat, "Охват года: да")) << flat;
  EXPECT_TRUE(has(flat, "охватывающий год (среднегодовая)")) << flat;
  EXPECT_TRUE(has(flat, "10.07.2025 00:47:55 — 20.07.2025 09:00:00")) << flat;
  EXPECT_TRUE(has(flat, "Конфликты загрузок: 12.10.2025")) << flat;
  EXPECT_TRUE(has(flat, "Заказчик: ООО «Радон»")) << flat;
  EXPECT_TRUE(has(text, "Протокол № 41")) << text;

  // The appendix: every file added, once, with the hash of its bytes.
  std::string sums;
  for (const std::string& n : names)
    sums += rad::test::runTool("sha256sum", {QString::fromStdString((year / n).string())}).toStdString();
  std::map<std::string, std::string> expected;  // name → hash
  std::istringstream in(sums);
  for (std::string hash, path; in >> hash >> path;) expected[fs::path(path).filename().string()] = hash;
  ASSERT_EQ(expected.size(), 53u);
  std::map<std::string, std::string> listed;
  const std::regex entry(R"(\d+\. (\S+) \(файл \d+, \d+ байт\)[^\n]*(?:\n[^\n]*)*?\nSHA-256: ([0-9a-f]{64}))");
  for (auto it = std::sregex_iterator(text.begin(), text.end(), entry); it != std::sregex_iterator(); ++it)
    EXPECT_TRUE(listed.emplace((*it)[1], (*it)[2]).second) << (*it)[1];
  EXPECT_EQ(listed, expected);

  // Half a summer: three months, no year, no verdict against the norm, and what is missing said.
  r = radarchive({"--db", db(), "measurements", "--instrument", "1234", "--from", "2025-06-01", "--to", "2025-09-01",
                  "--protocol", pdf, "--settings", settings});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(has(r.out, "Протокол № 42 записан")) << r.out;
  const std::string summer =
      rad::test::runTool("pdftotext", {"-layout", QString::fromStdString(pdf), "-"}).toStdString();
  const std::string summerFlat = std::regex_replace(summer, std::regex(R"(\s+)"), " ");
  EXPECT_TRUE(has(summerFlat, "Охват года: нет (период 92,0 сут короче года)")) << summerFlat;
  EXPECT_TRUE(has(summerFlat, "заключение не выносится")) << summerFlat;
  EXPECT_EQ(std::distance(std::sregex_iterator(summer.begin(), summer.end(), row), std::sregex_iterator()), 3);
  // Only the files of the summer's measurements: the week from 28 May runs into June.
  std::set<std::string> summerFiles, summerListed;
  for (const std::string& n : names)
    if (n >= "station-2025-05-28.rad" && n <= "station-2025-08-31.rad") summerFiles.insert(n);
  for (auto it = std::sregex_iterator(summer.begin(), summer.end(), entry); it != std::sregex_iterator(); ++it)
    summerListed.insert((*it)[1]);
  EXPECT_EQ(summerListed, summerFiles);
  EXPECT_EQ(rad::test::runTool("sha256sum", {QString::fromStdString((year / "station-2025-01-01.rad").string())})
                .left(64)
                .toStdString(),
            expected["station-2025-01-01.rad"]);
}

TEST_F(RadarchiveTest, AProtocolsOptionsBelongToIt) {
  addTwoSeriesWithAGap(*std::make_unique<Archive>(openSqlite(db(), true)));
  const std::string pdf = (dir_ / "p.pdf").string();
  const struct {
    std::vector<std::string> args;
    std::string says;
  } cases[] = {
      {{"--db", db(), "measurements", "--instrument", "404", "--field", "customer=X"},
       "только с measurements --protocol"},
      {{"--db", db(), "measurements", "--instrument", "404", "--settings", "lab.ini"},
       "только с measurements --protocol"},
      {{"--db", db(), "gaps", "--instrument", "404", "--protocol", pdf}, "не относится к команде gaps"},
      {{"--db", db(), "measurements", "--instrument", "404", "--protocol", pdf, "--field", "nope=1"}, "неверное поле"},
      {{"--db", db(), "measurements", "--instrument", "404", "--protocol", pdf, "--plot", pdf}, "разные файлы"},
  };
  for (const auto& c : cases) {
    const Ran r = radarchive(c.args);
    EXPECT_EQ(r.status, 1) << c.says;
    EXPECT_TRUE(has(r.err, c.says)) << r.err;
  }
  // The lab's required facts, as radreport asks for them: nothing written without them.
  const Ran r = radarchive({"--db", db(), "measurements", "--instrument", "404", "--protocol", pdf, "--settings",
                            (dir_ / "empty.ini").string()});
  EXPECT_EQ(r.status, 6);
  EXPECT_TRUE(has(r.err, "не заполнены обязательные сведения")) << r.err;
  EXPECT_FALSE(fs::exists(pdf));
}

// metrics's two forms take their own options; a wrong line writes no textfile.
TEST_F(RadarchiveTest, MetricsOptionsBelongToTheirForm) {
  addTwoSeriesWithAGap(*std::make_unique<Archive>(openSqlite(db(), true)));
  const std::string prom = (dir_ / "radon.prom").string();
  const struct {
    std::vector<std::string> args;
    std::string says;
  } cases[] = {
      {{"metrics", "--openmetrics", "--textfile", prom}, "одно из двух"},
      {{"--json", "metrics", "--textfile", prom}, "не JSON"},
      {{"metrics", "--textfile", prom, "--from", "2004-01-01"}, "Параметр --from не относится к команде metrics"},
      {{"metrics", "--textfile", ""}, "Пустое имя файла в --textfile"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = {"--db", db()};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const Ran r = radarchive(args);
    EXPECT_EQ(r.status, programs::radarchive::kExitUsage) << c.says;
    EXPECT_TRUE(has(r.err, c.says)) << r.err;
    EXPECT_FALSE(fs::exists(prom)) << c.says;
  }
}

}  // namespace
}  // namespace rad::archive::test

namespace rad::archive::test {
namespace {

// Standard output that refuses the words is no success: every command that prints says
// so, once, and ends with exit 6 (also an add whose downloads disagree, otherwise 5).
TEST_F(RadarchiveTest, AStandardOutputThatCannotBeWrittenIsNoSuccess) {
  ASSERT_EQ(radarchive({"--db", db(), "add", (samples_ / "whole-memory.rad").string()}).status, 0);
  const std::string one = (samples_ / "one-series.rad").string();
  const std::vector<std::vector<std::string>> table = {
      {"--version"},
      {"--help"},
      {"--db", db(), "init"},
      {"--db", db(), "add", one},
      {"--db", db(), "--json", "add", one},
      {"--db", db(), "list"},
      {"--db", db(), "--json", "list"},
      {"--db", db(), "measurements", "--instrument", "400"},
      {"--db", db(), "measurements", "--instrument", "400", "--csv", "-"},
      {"--db", db(), "--json", "measurements", "--instrument", "400", "--csv", "-"},
      {"--db", db(), "measurements", "--instrument", "400", "--report", "-"},
      {"--db", db(), "gaps", "--instrument", "400"},
      {"--db", db(), "files"},
      {"--db", db(), "--json", "conflicts"},
      {"--db", db(), "extract", "1", "-"},
      {"--db", db(), "check"},
  };
  for (const auto& args : table) {
    SCOPED_TRACE(::testing::PrintToString(args));
    const Ran r = radarchive(args, {}, "/dev/full");
    EXPECT_EQ(r.status, programs::radarchive::kExitOutput) << r.err;
    EXPECT_TRUE(r.err.ends_with("Ошибка записи в стандартный вывод\n")) << r.err;
    EXPECT_EQ(r.err.find("Ошибка записи"), r.err.rfind("Ошибка записи")) << r.err;
  }
  // A conflict: everything was added, but not told.
  rad::measurement::RadWriter w(400, 1);
  w.beginBlock(1, 2003);
  w.record({2003, 3, 14, 17, 0, 0}).record({2003, 3, 14, 18, 0, 0});
  w.endBlock();
  std::ofstream(dir_ / "other.rad", std::ios::binary)
      .write(reinterpret_cast<const char*>(w.bytes().data()), static_cast<std::streamsize>(w.size()));
  ASSERT_EQ(radarchive({"--db", (dir_ / "b.sqlite").string(), "add", (samples_ / "whole-memory.rad").string()}).status,
            0);
  const Ran r =
      radarchive({"--db", (dir_ / "b.sqlite").string(), "add", (dir_ / "other.rad").string()}, {}, "/dev/full");
  EXPECT_EQ(r.status, programs::radarchive::kExitOutput) << r.err;
  EXPECT_EQ(archivedNames((dir_ / "b.sqlite").string()).count("other.rad"), 1u);
}

// An add that dies has told every file it committed. A full disk: the archive on a
// 256 KiB tmpfs of a private mount namespace (root only); its files are read back from a
// copy taken before the namespace goes.
TEST_F(RadarchiveTest, AnAddThatRunsOutOfSpaceHasToldWhatItCommitted) {
  if (geteuid() != 0 || system("unshare -m true 2>/dev/null") != 0)
    GTEST_SKIP() << "needs root and unshare -m for a private tmpfs";
  distinctFiles(dir_ / "many", 60, 4);
  for (const bool json : {false, true}) {
    SCOPED_TRACE(json ? "--json" : "text");
    const fs::path tiny = dir_ / "tiny", copy = dir_ / "copy";
    fs::remove_all(copy);
    fs::create_directories(tiny);
    fs::create_directories(copy);
    const std::string script =
        "mount -t tmpfs -o size=256k tmpfs \"$1\" || exit 99; \"$2\" --db \"$1/a.sqlite\" $3 add \"$4\" "
        ">\"$5/out\" 2>\"$5/err\"; echo $? >\"$5/status\"; cp \"$1\"/a.sqlite* \"$5\"/";
    const std::string command = "unshare -m sh -c '" + script + "' sh '" + tiny.string() + "' '" RADARCHIVE "' " +
                                (json ? "--json" : "''") + " '" + (dir_ / "many").string() + "' '" + copy.string() +
                                "'";
    const int ran = system(command.c_str());
    if (WIFEXITED(ran) && WEXITSTATUS(ran) == 99) GTEST_SKIP() << "tmpfs cannot be mounted here";
    ASSERT_EQ(slurp(copy / "status"), "2\n") << slurp(copy / "err");
    const std::set<std::string> committed = archivedNames((copy / "a.sqlite").string());
    ASSERT_GT(committed.size(), 0u);
    ASSERT_LT(committed.size(), 60u);
    const std::string out = slurp(copy / "out");
    EXPECT_TRUE(has(slurp(copy / "err"), "Для архива " + (tiny / "a.sqlite").string() +
                                             " не хватило места: диск заполнен. Незаконченное изменение не записано. "
                                             "Освободите место и повторите.\nПодробности: database or disk is full\n"))
        << slurp(copy / "err");
    if (!json) {
      EXPECT_EQ(reportedNew(out), committed) << out;
    } else {
      std::set<std::string> listed;
      for (size_t at = 0; (at = out.find("\"path\":\"", at)) != std::string::npos; ++at) {
        const size_t from = at + 8, to = out.find('"', from);
        listed.insert(fs::path(out.substr(from, to - from)).filename().string());
      }
      EXPECT_EQ(listed, committed) << out;
      EXPECT_TRUE(has(out, "\"files_new\":" + std::to_string(committed.size()))) << out;
      EXPECT_TRUE(has(out, "\"ok\":false")) << out;
    }
  }
}

// kill -9 midway: every file the archive holds was on standard output already, but for
// at most the one committed in the instant before the signal.
TEST_F(RadarchiveTest, AnAddKilledMidwayHasToldWhatItCommitted) {
  distinctFiles(dir_ / "many", 800);
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(ends[1], 1);
    close(ends[0]);
    execl(RADARCHIVE, RADARCHIVE, "--db", db().c_str(), "add", (dir_ / "many").c_str(), nullptr);
    _exit(127);
  }
  close(ends[1]);
  FILE* in = fdopen(ends[0], "r");
  std::string out;
  char line[512];
  for (int told = 0; told < 50 && std::fgets(line, sizeof line, in); ++told) out += line;
  kill(pid, SIGKILL);
  while (std::fgets(line, sizeof line, in)) out += line;
  std::fclose(in);
  int status = 0;
  waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFSIGNALED(status)) << "the add ended before it was killed";
  const std::set<std::string> told = reportedNew(out), committed = archivedNames(db());
  EXPECT_GE(told.size(), 50u);
  for (const std::string& name : told) EXPECT_EQ(committed.count(name), 1u) << name;
  EXPECT_LE(committed.size(), told.size() + 1) << out;
}

// status as a monitoring check runs it: its exit status from the worst row, a state per
// row, each level's verdict as a code and in words; an unknown instrument named. The
// program judges at the computer's clock, so the fixtures are laid out back from now.
TEST_F(RadarchiveTest, StatusExitsByItsWorstRowAndGivesEachRowItsState) {
  enum class Kind { Normal, ClockOff, Silent, High };
  const int64_t now = static_cast<int64_t>(std::time(nullptr));
  constexpr int64_t kEpoch2000 = 946684800;
  // A day of measurements of `activity` Bq/m³ up to an hour ago, and a download then.
  auto instrument = [&](Archive& a, uint16_t n, Kind kind) {
    const int64_t activity = kind == Kind::High ? 500 : 50, step = 1'280'000'000 / (2500 * activity);
    rad::measurement::RadWriter w(n, 2500);
    const int64_t from = now - 25 * 3600, to = now - 3600;
    w.beginBlock(1, rad::measurement::fromSeconds(from - kEpoch2000).year);
    for (int64_t t = from; t <= to; t += step) w.record(rad::measurement::fromSeconds(t - kEpoch2000));
    w.endBlock();
    const int64_t at = kind == Kind::Silent ? now - 40 * 3600 : now - 3000;
    Provenance p;
    p.origin = Provenance::Origin::Download;
    p.computerTime = at;
    a.addFile(std::string(w.bytes().begin(), w.bytes().end()), "d" + std::to_string(n) + ".rad", p, at);
    DownloadAttempt d;
    d.attemptedAt = at;
    d.instrument = n;
    d.result = DownloadAttempt::Result::NewData;
    d.clockOffsetS = kind == Kind::ClockOff ? 120 : 0;
    a.recordAttempt(d);
  };
  const struct {
    const char* name;
    std::vector<std::pair<uint16_t, Kind>> instruments;
    std::vector<std::string> args;
    int status;
    std::vector<std::pair<int, std::string>> rows;  // worst first
  } cases[] = {
      {"all normal", {{501, Kind::Normal}, {502, Kind::Normal}}, {}, 0, {{501, "normal"}, {502, "normal"}}},
      {"attention only", {{501, Kind::Normal}, {502, Kind::ClockOff}}, {}, 9, {{502, "attention"}, {501, "normal"}}},
      {"a silent station",
       {{501, Kind::ClockOff}, {502, Kind::Silent}, {503, Kind::Normal}},
       {},
       8,
       {{502, "alarm"}, {501, "attention"}, {503, "normal"}}},
      {"a level exceeded", {{501, Kind::High}, {502, Kind::Normal}}, {}, 8, {{501, "alarm"}, {502, "normal"}}},
      {"one instrument asked",
       {{501, Kind::Silent}, {502, Kind::Normal}},
       {"--instrument", "502"},
       0,
       {{502, "normal"}}},
      {"an unknown instrument", {{501, Kind::Silent}}, {"--instrument", "777"}, 7, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(db());
    {
      Archive a(openSqlite(db(), true));
      for (const auto& [n, kind] : c.instruments) instrument(a, n, kind);
    }
    std::vector<std::string> args = {"--db", db(), "--json", "status", "--levels", "КУ:ОА:200"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const Ran r = radarchive(args, {"TZ=UTC"});
    EXPECT_EQ(r.status, c.status) << r.out << r.err;
    const QJsonObject j = QJsonDocument::fromJson(QByteArray::fromStdString(r.out)).object();
    const QJsonArray rows = j["instruments"].toArray();
    ASSERT_EQ(rows.size(), static_cast<qsizetype>(c.rows.size())) << r.out;
    for (std::size_t i = 0; i < c.rows.size(); ++i) {
      const QJsonObject row = rows[static_cast<qsizetype>(i)].toObject();
      EXPECT_EQ(row["instrument"].toInt(), c.rows[i].first) << r.out;
      EXPECT_EQ(row["state"].toString().toStdString(), c.rows[i].second) << r.out;
      // The day's mean against the control level: a code for scripts, the words for people.
      const QJsonObject v = row["mean_24h"].toObject()["verdicts"].toArray()[0].toObject();
      const bool high = std::find(c.instruments.begin(), c.instruments.end(),
                                  std::pair<uint16_t, Kind>(static_cast<uint16_t>(c.rows[i].first), Kind::High)) !=
                        c.instruments.end();
      EXPECT_EQ(v["verdict"].toString().toStdString(), high ? "does_not_conform" : "conforms") << r.out;
      EXPECT_EQ(v["verdict_text"].toString().toStdString(), high ? "не соответствует" : "соответствует") << r.out;
    }
    if (c.name == std::string("a level exceeded")) {
      // The lines for people: the titles, and the means with their verdicts.
      const Ran text = radarchive({"--db", db(), "status", "--levels", "КУ:ОА:200"}, {"TZ=UTC"});
      EXPECT_EQ(text.out.substr(0, text.out.find('\n')),
                "прибор\tстанция\tсостояние\tпоследняя загрузка\tрезультат\tпоследнее измерение\t"
                "смещение часов, с\tуход, с/сут\tпромежуток до сих пор\tконфликты (новые)\tсреднее 24 ч, Бк/м³\t"
                "среднее 30 сут, Бк/м³\tпричины")
          << text.out;
      const QRegularExpression cells("\t\\d+±\\d+; не соответствует\t\\d+±\\d+; не соответствует\t");
      EXPECT_TRUE(cells.match(QString::fromStdString(text.out)).hasMatch()) << text.out;
    }
    if (c.status == programs::radarchive::kExitNoInstrument) {
      EXPECT_TRUE(has(j["error"].toString().toStdString(), "В архиве нет прибора 777")) << r.out << r.err;
      EXPECT_TRUE(has(r.err, "нет прибора 777")) << r.err;
    }
  }
}

// The station that handed in to a central archive labels its instrument's figures,
// its name escaped as the text exposition wants: a role's name may hold a quote, a
// backslash and a line break.
TEST_F(RadarchiveTest, MetricsLabelTheStationThatHandedIn) {
  const std::string unique = "_" + std::to_string(getpid());
  const struct {
    std::string role, user, label;  // the role; as a connection's address names it; as its label reads
  } cases[] = {
      {"station" + unique, "station" + unique, "station" + unique},
      {"st\"a\\b\nc" + unique, "st%22a%5Cb%0Ac" + unique, "st\\\"a\\\\b\\nc" + unique},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    ScratchArchive server(Dialect::Postgres);
    ASSERT_EQ(radarchive({"--db", server.name(), "init"}).status, 0);
    auto admin = openPostgres(postgresUri("radon"));
    const std::string quoted = admin->quoteIdentifier(c.role);
    admin->exec(createRole(quoted));
    struct Dropped {
      std::function<void()> drop;
      ~Dropped() { drop(); }
    } dropped{[&] {
      server.open()->db().exec("DROP OWNED BY " + quoted);
      admin->exec("DROP ROLE " + quoted);
    }};
    server.open()->grantStation(c.role);
    fs::remove(db());
    ASSERT_EQ(radarchive({"--db", db(), "add", (samples_ / "one-series.rad").string()}).status, 0);
    Ran r = radarchive({"--db", db(), "push", "--to", postgresUri(server.database(), c.user)});
    ASSERT_EQ(r.status, 0) << r.err;
    ASSERT_EQ(radarchive({"--db", server.name(), "ingest"}).status, 0);
    r = radarchive({"--db", server.name(), "metrics"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(has(r.out, "\nradon_failed_attempts_in_a_row{instrument=\"400\",station=\"" + c.label + "\"} "))
        << r.out;
  }
}

}  // namespace
}  // namespace rad::archive::test
