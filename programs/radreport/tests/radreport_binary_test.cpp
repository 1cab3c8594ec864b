// Runs the built radreport on sample and hand-made files and checks what a script
// would see: stdout lines, stderr lines and the exit status.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "measurement/tests/file_builder.h"
#include "programs/radreport/radreport_cli.h"
#include "tests/support/temp_dir.h"
#include "viewer/reports/tests/damaged_edges.h"

// Tests a command-line program from outside. A test picks a sample or writes bytes into a
// temporary directory, starts the program through one helper that waits for it to end, and
// compares the returned exit code and text with literals. Outputs sent elsewhere are read back
// from disk, a pipe or a socket, and small CSV and PNG readers check their form. The cases share
// no state, but inside a case the order matters: files, links and number counters left by one run
// are what the next one meets. Three exit codes recur: 0 for success, 1 for data or file errors, 2
// for wrong usage.
extern char** environ;

namespace fs = std::filesystem;
using rad::test::FileBuilder;

namespace {
// Takes the name of its base and adds one helper, so the tests below write TempDir for both uses.
struct TempDir : rad::test::TempDir {
  fs::path write(const std::string& name, const std::vector<uint8_t>& bytes) const {
    const fs::path p = path / name;
    // The stream is a temporary that closes at the end of this statement. The bytes are therefore
    // in the file before the path is returned and a child process opens it.
    std::ofstream(p, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return p;
  }
};

// A final newline adds no empty entry, so "a\n" and "a" both give one line and empty text gives
// none. Tests that care about the last newline or an empty last field compare the raw text
// instead.
std::vector<std::string> splitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// A file that cannot be opened reads as an empty string, the same as an empty file. Where the
// difference matters, the tests ask fs::exists as well.
std::string readText(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

struct Result {
  // Stays -1 when the program could not be started or was ended by a signal. No exit status can be
  // -1, so a check for 0, 1 or 2 fails in both cases.
  int code = -1;
  std::string out, err;
  std::vector<std::string> outLines() const { return splitLines(out); }
  std::vector<std::string> errLines() const { return splitLines(err); }
};

// Standard output goes to `stdoutFd` when one is given, else to stdoutPath, else to a
// file the result reads back. SIGPIPE is at its default, as a shell leaves it.
Result runRadreport(const std::vector<std::string>& args, const std::string& stdoutPath = {}, int stdoutFd = -1) {
  // The captured files live here for one run, and both are read into the Result before this object
  // goes out of scope.
  TempDir dir;
  // An empty stdoutPath selects the capture file. When a descriptor is passed this name is
  // computed but not opened.
  const std::string outFile = stdoutPath.empty() ? (dir.path / "out").string() : stdoutPath;
  const std::string errFile = (dir.path / "err").string();
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The duplication happens in the child. The caller still owns stdoutFd and must close its own
  // copy, or a reader at the other end would never see the end of the data.
  if (stdoutFd >= 0)
    posix_spawn_file_actions_adddup2(&actions, stdoutFd, 1);
  else
    posix_spawn_file_actions_addopen(&actions, 1, outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  // Opened with O_TRUNC, as the stdout file is, so nothing from before the run can be mistaken for
  // its output.
  posix_spawn_file_actions_addopen(&actions, 2, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t defaults;
  sigemptyset(&defaults);
  // An ignored signal stays ignored across exec. If the test runner itself ignored SIGPIPE, the
  // child would inherit that, and the closed-pipe test would prove nothing about the program.
  sigaddset(&defaults, SIGPIPE);
  posix_spawnattr_setsigdefault(&attr, &defaults);
  // The signal set filled in above has no effect without this flag.
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF);
  // posix_spawn takes non-const pointers, hence the casts. They point into the strings of args,
  // which outlive the call, and the list must end with a null pointer.
  std::vector<char*> argv{const_cast<char*>(RADREPORT_BIN)};
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  Result r;
  pid_t pid = 0;
  // Returns an error number instead of setting errno, and searches no PATH, so RADREPORT_BIN has
  // to be a usable path.
  const int spawned = posix_spawn(&pid, RADREPORT_BIN, &actions, &attr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  // Leaves before anything is read: code is still -1 and both texts are empty.
  if (spawned != 0) return r;
  int status = 0;
  // Waits without a time limit, so a program that blocks hangs the test. With a pipe or socket as
  // stdout nobody reads during this wait, so the output has to fit the kernel's buffer.
  // WEXITSTATUS has meaning only after WIFEXITED holds.
  if (waitpid(pid, &status, 0) == pid && WIFEXITED(status)) r.code = WEXITSTATUS(status);
  // With a path or descriptor of the caller's, out stays empty and the caller reads the
  // destination itself. An expectation on r.out says something only for captured runs.
  if (stdoutPath.empty() && stdoutFd < 0) r.out = readText(outFile);
  r.err = readText(errFile);
  return r;
}

std::string samplePath(const char* name) { return (fs::path(RAD_SAMPLES_DIR) / name).string(); }

// The list's last column worked out from the rules: n measurements over the series'
// span as one measurement of n counts, 1.28e9 / (sensitivity 250 x seconds) each.
std::string seriesMean(int n, int spanSeconds) {
  // The first series of three-series.rad has 24 measurements over 83525 s: 24 × 1.28e9 / (250 ×
  // 83525) = 1471.18, which gives 1471. Writing 250.0 and 1.28e9 keeps the arithmetic in floating
  // point, and llround takes the nearest whole number.
  return std::to_string(std::llround(n * 1.28e9 / (250.0 * spanSeconds)));
}
}  // namespace

TEST(RadreportList, ThreeSeriesGivesOneTabSeparatedLinePerBlock) {
  const Result r = runRadreport({samplePath("three-series.rad")});
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.err, "");
  // Days are padded to two places, so 1 January is " 1 янв". The third span counts two whole days
  // because of the leap day and gives 1050; with one day fewer the mean would come out as 1887.
  const std::vector<std::string> expected = {
      "1\t57\t20 дек 10:00:00\t21 дек 09:12:05\t" + seriesMean(24, 23 * 3600 + 12 * 60 + 5),
      "2\t58\t31 дек 12:00:00\t 1 янв 03:41:41\t" + seriesMean(30, 15 * 3600 + 41 * 60 + 41),
      // over 29 February 2004
      "3\t59\t28 фев 09:00:00\t 1 мар 15:09:15\t" + seriesMean(40, 2 * 86400 + 6 * 3600 + 9 * 60 + 15),
  };
  EXPECT_EQ(r.outLines(), expected);
}

TEST(RadreportList, WholeMemoryListsOnlyTheBlocksBeforeTheStop) {
  const Result r = runRadreport({samplePath("whole-memory.rad")});
  EXPECT_EQ(r.code, 0);
  // The whole list is compared, so a fifth line would fail as surely as a wrong one. The spans
  // cross month ends: from 20 April to 1 May is eleven days, since April has thirty.
  const std::vector<std::string> expected = {
      "1\t21\t 5 апр 08:00:00\t10 апр 03:23:51\t" + seriesMean(120, 4 * 86400 + 19 * 3600 + 23 * 60 + 51),
      "2\t22\t12 апр 14:30:00\t13 апр 20:44:56\t" + seriesMean(60, 86400 + 6 * 3600 + 14 * 60 + 56),
      "3\t23\t20 апр 09:00:00\t 1 май 09:10:30\t" + seriesMean(200, 11 * 86400 + 10 * 60 + 30),
      "4\t24\t 6 май 16:00:00\t 7 май 18:49:07\t" + seriesMean(35, 86400 + 2 * 3600 + 49 * 60 + 7),
  };
  EXPECT_EQ(r.outLines(), expected);
}

TEST(RadreportList, EmptyAndErrorCellsStayFields) {
  TempDir dir;
  FileBuilder f(7, 1000);
  f.block(5, 1, {{2, 29, 10, 0, 0}, {3, 1, 10, 0, 0}});  // 29 February 2001 does not exist
  // A block with a single record has a start but no second time to measure to.
  f.block(6, 1, {{3, 1, 10, 0, 0}});
  const Result r = runRadreport({dir.write("odd.rad", f.bytes).string()});
  EXPECT_EQ(r.code, 0);
  // Compared as raw text because the last field of the second line is empty and shows only as a
  // tab before the newline. Both lines keep four tabs, so a script can split them into five fields
  // whichever cell failed. An unusable start makes the mean undefined, while a missing end leaves
  // its cell blank.
  EXPECT_EQ(r.out,
            "1\t5\tОшибка в файле\t 1 мар 10:00:00\tне определено\n"
            "2\t6\t 1 мар 10:00:00\tне определено\t\n");
  const Result single = runRadreport({samplePath("single-record.rad")});
  EXPECT_EQ(single.out, "1\t40\t15 июл 11:00:00\tне определено\t\n");
}

// A file that holds no series (empty, or too short for one) lists nothing, and says
// so rather than look like a failure.
TEST(RadreportList, EmptyOrShortFileHasNoSeries) {
  TempDir dir;
  for (const std::vector<uint8_t>& bytes :
       {std::vector<uint8_t>{}, std::vector<uint8_t>{0x90, 0x01}, std::vector<uint8_t>{0x90, 0x01, 0xFA, 0x00}}) {
    // Names the failing input by its length, 0, 2 or 4 bytes.
    SCOPED_TRACE(bytes.size());
    const std::string file = dir.write("short.rad", bytes).string();
    const Result r = runRadreport({file});
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.out, "");
    // The same message comes with exit status 1 when --series asks for a series of such a file, as
    // the test of index limits shows. Here, with a plain listing, it is a remark and the status is
    // 0.
    EXPECT_EQ(r.errLines(), std::vector<std::string>{"В файле " + file + " нет серий"});
  }
}

TEST(RadreportSeries, OneSeriesGivesTheTableRows) {
  const Result r = runRadreport({samplePath("one-series.rad"), "--series", "1"});
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.err, "");
  const std::vector<std::string> lines = r.outLines();
  // An ASSERT, since front() and back() on an empty vector are undefined.
  ASSERT_EQ(lines.size(), 48u);
  // 1.28e9 / (250 x 5235 s) = 978.0; 15 % of it 146.7.
  EXPECT_EQ(lines.front(), "1\t14 мар 17:00:00\t14 мар 18:27:15\t978±147\t5235");
  // Worked like the first row: 1.28e9 / (250 × 4412) = 1160.47, printed as 1160, and 15 % of that
  // is 174.07, printed as 174.
  EXPECT_EQ(lines.back(), "48\t16 мар 11:37:36\t16 мар 12:51:08\t1160±174\t4412");
}

TEST(RadreportSeries, PicksTheBlockByIndexNotBySeriesNumber) {
  // Block 2 carries series number 58 in the listing, so an index of 2 tells the two numberings
  // apart. The option stands before the file name here, which shows that either order is accepted.
  const Result r = runRadreport({"--series", "2", samplePath("three-series.rad")});
  EXPECT_EQ(r.code, 0);
  const std::vector<std::string> lines = r.outLines();
  ASSERT_EQ(lines.size(), 30u);
  // rfind with position 0 can match only at the very start, which makes it a test for a prefix.
  // The same idiom is used for messages and file headers further down.
  EXPECT_EQ(lines.front().rfind("1\t31 дек 12:00:00\t", 0), 0u) << lines.front();
}

TEST(RadreportSeries, BadRecordMessageGoesToStderrAndRowsStillPrint) {
  const Result r = runRadreport({samplePath("bad-record.rad"), "--series", "1"});
  EXPECT_EQ(r.code, 0);
  // The message goes to stderr while the status stays 0: a damaged record costs its own
  // measurement, not the table.
  EXPECT_EQ(r.errLines(), std::vector<std::string>{"Ошибка в файле. № изм=12  Мес=6  День=2  Час=5  Мин=61  Сек=31"});
  const std::vector<std::string> lines = r.outLines();
  ASSERT_EQ(lines.size(), 30u);
  // The row is kept so that numbering holds, with index 11 being measurement 12. The impossible
  // time 05:61:31 is printed as stored, the mean is undefined and the exposure is 0.
  EXPECT_EQ(lines[11], "12\t 2 июн 04:57:38\t 2 июн 05:61:31\tне определено\t0");
  // The next measurement spans two intervals: 2.56e9 / (250 x 4912) = 2084.7.
  EXPECT_EQ(lines[12], "13\t 2 июн 05:61:31\t 2 июн 06:19:30\t2085±313\t4912");
}

TEST(RadreportSeries, SeriesThatCannotBeDecodedFailsWithItsMessage) {
  TempDir dir;
  FileBuilder badDate(7, 1000);
  // The same block that the listing shows with an error cell and status 0. Asked for as a series,
  // it has no usable first date and the run fails.
  badDate.block(5, 1, {{2, 29, 10, 0, 0}, {3, 1, 10, 0, 0}});
  FileBuilder badTime(7, 1000);
  // Hour 24 is out of range while the date is valid, so this case reaches the time message and not
  // the date one.
  badTime.block(5, 1, {{3, 1, 24, 0, 0}, {3, 2, 10, 0, 0}});
  struct Case {
    std::string file;
    std::string message;
  };
  // The messages are compared whole, including the double space in the first one, so tidying the
  // wording in the program breaks this test.
  const Case cases[] = {
      {samplePath("single-record.rad"), "Серия не определена. Нет  измерений"},
      {dir.write("date.rad", badDate.bytes).string(), "Invalid argument to date encode"},
      {dir.write("time.rad", badTime.bytes).string(), "Invalid argument to time encode"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    const Result r = runRadreport({c.file, "--series", "1"});
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.errLines(), std::vector<std::string>{c.message});
  }
}

TEST(RadreportSeries, IndexOutsideTheFileFails) {
  TempDir dir;
  // Zero bytes, so there is no valid range of indexes to quote and the message is the one about a
  // file without series.
  const std::string empty = dir.write("empty.rad", {}).string();
  struct Case {
    std::string file, k, message;
  };
  // Covers both sides of 1 … 3 and a number too large for 64 bits, which must be neither wrapped
  // into the range nor changed in the message. The status is 1: the command is well formed and the
  // file lacks the series. A value that is no number, such as "x", ends with 2 in the usage test.
  const Case cases[] = {
      {samplePath("three-series.rad"), "0", "Нет серии 0: в файле серии 1 … 3"},
      {samplePath("three-series.rad"), "4", "Нет серии 4: в файле серии 1 … 3"},
      {samplePath("three-series.rad"), "99999999999999999999999",
       "Нет серии 99999999999999999999999: в файле серии 1 … 3"},
      {empty, "1", "В файле " + empty + " нет серий"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.k);
    const Result r = runRadreport({c.file, "--series", c.k});
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.errLines(), std::vector<std::string>{c.message});
  }
}

TEST(RadreportFile, UnreadableFileFailsInBothModes) {
  TempDir dir;
  const std::string missing = (dir.path / "missing.rad").string();
  // The third command names a directory, which exists but is no measurement file. It must fail in
  // the same form as a missing name.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{missing}, std::vector<std::string>{missing, "--series", "1"},
        std::vector<std::string>{dir.path.string()}}) {
    SCOPED_TRACE(args.front());
    const Result r = runRadreport(args);
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.errLines().size(), 1u);
    // Only the beginning is fixed here. What follows the colon depends on the cause, and the exact
    // reasons are checked in the test of special files.
    EXPECT_EQ(r.err.rfind("Невозможно открыть файл " + args.front() + ": ", 0), 0u) << r.err;
  }
}

TEST(RadreportFile, FailedWriteToStdoutIsNotSuccess) {
  // Opening /dev/full succeeds and writing to it fails for lack of space. Because output may be
  // buffered, such a failure can surface as late as the final flush, after the last row has been
  // produced.
  const Result r = runRadreport({samplePath("one-series.rad"), "--series", "1"}, "/dev/full");
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.errLines(), std::vector<std::string>{"Ошибка записи в стандартный вывод"});
}

// A reader that leaves (`radreport … | head`) is a write error with radreport's own
// message and exit 1, never a death by SIGPIPE.
TEST(RadreportFile, ReaderThatLeavesIsAWriteErrorNotASignal) {
  // The read end is closed before the first run, so each write fails at once whatever the timing.
  // The write end stays open across the runs and is closed after the loop.
  int ends[2];
  ASSERT_EQ(::pipe(ends), 0);
  ::close(ends[0]);
  for (const std::vector<std::string>& args : {std::vector<std::string>{samplePath("three-series.rad")},
                                               {samplePath("one-series.rad"), "--series", "1"},
                                               {samplePath("one-series.rad"), "--series", "1", "--csv", "-"}}) {
    const Result r = runRadreport(args, {}, ends[1]);
    // Death by SIGPIPE would leave code at -1, which is how this check tells a signal from a
    // handled error.
    EXPECT_EQ(r.code, 1) << ::testing::PrintToString(args);
    // Compared whole, so a second message about the same failure would show up too.
    EXPECT_EQ(r.err, "Ошибка записи в стандартный вывод\n");
  }
  ::close(ends[1]);
}

TEST(RadreportUsage, WrongUsageExitsTwoWithTheUsageText) {
  // In order: no arguments, no file, an option without its value, a value that is no number, two
  // files, and an unknown option.
  const std::vector<std::vector<std::string>> cases = {
      {},
      {"--series", "1"},
      {samplePath("one-series.rad"), "--series"},
      {samplePath("one-series.rad"), "--series", "x"},
      {samplePath("one-series.rad"), samplePath("three-series.rad")},
      {samplePath("one-series.rad"), "--verbose"},
  };
  for (const auto& args : cases) {
    SCOPED_TRACE(::testing::PrintToString(args));
    const Result r = runRadreport(args);
    EXPECT_EQ(r.code, 2);
    EXPECT_EQ(r.out, "");
    // Guards the front() call on the next line, which is undefined on an empty vector.
    ASSERT_FALSE(r.errLines().empty());
    EXPECT_EQ(r.errLines().front().rfind("radreport: ", 0), 0u);
    // The text comes from the function in radreport_cli.h and not from a copy, so rewording the
    // usage needs no change here.
    EXPECT_NE(r.err.find(rad::programs::radreport::usageText()), std::string::npos);
  }
}

TEST(RadreportUsage, HelpPrintsTheUsageToStdout) {
  // The second command is complete enough to list a file, yet --help takes precedence and no list
  // is printed.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--help"}, std::vector<std::string>{samplePath("one-series.rad"), "--help"}}) {
    const Result r = runRadreport(args);
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.out, rad::programs::radreport::usageText());
    EXPECT_EQ(r.err, "");
  }
}

namespace {
// A plain CSV reader (RFC 4180: quoted fields, doubled quotes, CR LF rows).
std::vector<std::vector<std::string>> parseCsv(const std::string& text) {
  // Starts with one row holding one empty field, so rows.back().back() is valid from the first
  // character on.
  std::vector<std::vector<std::string>> rows(1, std::vector<std::string>(1));
  bool quoted = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (quoted) {
      // Must be tested before the single quote, or a doubled one would close the field. For
      // example \"a\"\"b\",c yields the fields a\"b and c; the extra step of i skips the second
      // quote of the pair.
      if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') {
        rows.back().back() += '"';
        ++i;
      } else if (c == '"') {
        quoted = false;
      } else {
        rows.back().back() += c;
      }
    } else if (c == '"') {
      quoted = true;
    } else if (c == ',') {
      // Opens an empty field at once, so "a,,b" gives three fields and a trailing comma gives an
      // empty last one.
      rows.back().emplace_back();
    } else if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
      // Only the pair CR LF ends a row. A lone CR or LF falls through to the last branch and
      // becomes field text, so a file with bare LF endings reads as one row and fails the row
      // counts.
      ++i;
      rows.emplace_back(1);
    } else {
      rows.back().back() += c;
    }
  }
  // The CR LF of the last record has already opened another row with one empty field, which is
  // dropped here. For empty text the initial row goes the same way and no rows are returned.
  if (rows.back().size() == 1 && rows.back()[0].empty()) rows.pop_back();
  return rows;
}
}  // namespace

TEST(RadreportFiles, CsvOfEverySampleReadsBack) {
  TempDir dir;
  struct Case {
    const char* sample;
    const char* series;
    // 0 means that no count is stated for the sample. The count is then checked only against the
    // table on stdout.
    std::size_t rows;
  } cases[] = {{"one-series.rad", "1", 48}, {"three-series.rad", "2", 0}, {"bad-record.rad", "1", 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sample);
    const std::string out = (dir.path / "out.csv").string();
    const Result r = runRadreport({samplePath(c.sample), "--series", c.series, "--csv", out});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, "");
    const auto rows = parseCsv(readText(out));
    // One header and at least one measurement, which also makes rows[0] valid.
    ASSERT_GE(rows.size(), 2u);
    EXPECT_EQ(rows[0],
              (std::vector<std::string>{"number", "start", "end", "exposure_s", "activity_bq_m3", "error_bq_m3"}));
    if (c.rows) {
      EXPECT_EQ(rows.size(), c.rows + 1);
    }
    // The same measurements as the table rows on stdout.
    const Result table = runRadreport({samplePath(c.sample), "--series", c.series});
    // A second run without --csv gives the rows to compare with. There is no header on stdout, so
    // CSV row i matches line i - 1.
    const auto lines = table.outLines();
    ASSERT_EQ(rows.size(), lines.size() + 1);
    for (std::size_t i = 1; i < rows.size(); ++i) {
      ASSERT_EQ(rows[i].size(), 6u);
      EXPECT_EQ(rows[i][0], std::to_string(i));
      // The exposure is the last field of a table row, so it is whatever follows the final tab.
      const std::string exposure = lines[i - 1].substr(lines[i - 1].rfind('\t') + 1);
      EXPECT_EQ(rows[i][3], exposure);
      // A damaged measurement has an empty activity in the CSV and the words "не определено" in
      // the table, so there is no number pair to look for.
      if (!rows[i][4].empty()) {
        EXPECT_NE(lines[i - 1].find(rows[i][4] + "±" + rows[i][5]), std::string::npos);
      }
    }
  }
  // Years across New Year, and an empty time where a record is damaged.
  runRadreport({samplePath("three-series.rad"), "--series", "2", "--csv", (dir.path / "w.csv").string()});
  const auto wrap = parseCsv(readText(dir.path / "w.csv"));
  // The table prints no year, so the CSV is where the turn of the year can be seen. The first ten
  // characters of a time are its date.
  EXPECT_EQ(wrap[1][1].substr(0, 10), "2003-12-31");
  EXPECT_EQ(wrap.back()[2].substr(0, 10), "2004-01-01");
  runRadreport({samplePath("bad-record.rad"), "--series", "1", "--csv", (dir.path / "b.csv").string()});
  const auto bad = parseCsv(readText(dir.path / "b.csv"));
  // Row 0 is the header, so index 12 is measurement 12. Its end and the start of measurement 13
  // are the same damaged record, so both cells are empty. The CSV leaves them blank where the
  // table prints 05:61:31.
  EXPECT_EQ(bad[12][2], "");
  EXPECT_EQ(bad[12][3], "0");
  EXPECT_EQ(bad[12][4], "");
  EXPECT_EQ(bad[13][1], "");
}

TEST(RadreportFiles, ReportRangeAndFailures) {
  TempDir dir;
  const std::string out = (dir.path / "r.txt").string();
  Result r = runRadreport({samplePath("one-series.rad"), "--series", "1", "--report", out, "--range", "3-5"});
  ASSERT_EQ(r.code, 0) << r.err;
  const std::string bytes = readText(out);
  // Six lines of heading and one row for each of measurements 3, 4 and 5. The next check adds that
  // the last line is ended too, with CR LF.
  EXPECT_EQ(std::count(bytes.begin(), bytes.end(), '\n'), 6 + 3);
  EXPECT_EQ(bytes.substr(bytes.size() - 2), "\r\n");
  // Rows keep their numbers from the series and do not start again at 1. The spaces after the
  // digit keep other lines that begin with a 3 from matching, and the absence of row 6 shows that
  // the range ends where asked.
  EXPECT_NE(bytes.find("\r\n3      "), std::string::npos);
  EXPECT_EQ(bytes.find("\r\n6      "), std::string::npos);

  r = runRadreport({samplePath("one-series.rad"), "--series", "1", "--report", out, "--range", "40-49"});
  EXPECT_EQ(r.code, 2);
  // A range past the end is refused as a whole, not cut down to 40-48, and this counts as wrong
  // usage.
  EXPECT_EQ(r.errLines().front(), "radreport: диапазон 40-49 вне серии: измерения 1 … 48");
  EXPECT_EQ(readText(out), bytes);  // untouched
  // Echoed as typed, not as the number it saturates to.
  r = runRadreport(
      {samplePath("one-series.rad"), "--series", "1", "--report", out, "--range", "1-99999999999999999999"});
  EXPECT_EQ(r.code, 2);
  EXPECT_EQ(r.errLines().front(), "radreport: диапазон 1-99999999999999999999 вне серии: измерения 1 … 48");

  // Missing directories are not created for the output. The command itself is valid, so the status
  // is 1 and not 2.
  r = runRadreport({samplePath("one-series.rad"), "--series", "1", "--report", (dir.path / "no/dir/r.txt").string()});
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.err.find("Невозможно сохранить файл"), std::string::npos);
}

namespace {
// Width and height from a PNG's header; {0, 0} when it is no PNG.
std::pair<int, int> pngSize(const std::string& bytes) {
  // A PNG has an 8-byte signature, then the header chunk's length and type at 4 bytes each, so
  // width and height lie at offsets 16 and 20 and 24 bytes are enough. The comparison skips byte
  // 0, which is not a letter.
  if (bytes.size() < 24 || bytes.compare(1, 3, "PNG") != 0) return {0, 0};
  auto be = [&](std::size_t at) {
    int v = 0;
    // Most significant byte first: 400 is stored as 00 00 01 90, giving 1 × 256 + 144. The cast
    // matters where char is signed, because 0x90 would otherwise be extended to a negative number
    // and spoil the result.
    for (std::size_t i = 0; i < 4; ++i) v = v << 8 | static_cast<unsigned char>(bytes[at + i]);
    return v;
  };
  return {be(16), be(20)};
}
}  // namespace

TEST(RadreportPlot, EachFormatAtTheAskedSizeWithoutAWordOnStderr) {
  TempDir dir;
  // The format follows from the file's extension, and the upper-case PDF checks that letter case
  // does not matter.
  const std::string png = (dir.path / "g.png").string(), svg = (dir.path / "g.svg").string(),
                    pdf = (dir.path / "g.PDF").string();
  const Result r = runRadreport({samplePath("three-series.rad"), "--series", "2", "--plot", png, "--size", "400x300"});
  EXPECT_EQ(r.code, 0);
  // Anything a drawing library prints to stderr would fail this, even with a good picture and
  // status 0.
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(pngSize(readText(png)), std::make_pair(400, 300));
  EXPECT_EQ(pngSize(readText(png + "x")), std::make_pair(0, 0));  // the helper is no yes-man

  ASSERT_EQ(runRadreport({samplePath("three-series.rad"), "--series", "2", "--plot", svg}).code, 0);
  // No --size was given, so this is the default of 707 by 328, which the PNG in the next test has
  // as well.
  EXPECT_NE(readText(svg).find("viewBox=\"0 0 707 328\""), std::string::npos);
  ASSERT_EQ(runRadreport({samplePath("three-series.rad"), "--series", "2", "--plot", pdf}).code, 0);
  EXPECT_EQ(readText(pdf).rfind("%PDF-", 0), 0u);
}

TEST(RadreportPlot, RangeZoomsAndFailuresLeaveNoPicture) {
  TempDir dir;
  const std::string whole = (dir.path / "whole.png").string(), part = (dir.path / "part.png").string();
  ASSERT_EQ(runRadreport({samplePath("one-series.rad"), "--series", "1", "--plot", whole}).code, 0);
  ASSERT_EQ(runRadreport({samplePath("one-series.rad"), "--series", "1", "--plot", part, "--range", "5-9"}).code, 0);
  // Differing bytes show that the range changed the drawing. The size check after it shows that
  // only the content changed and not the dimensions.
  EXPECT_NE(readText(whole), readText(part));
  EXPECT_EQ(pngSize(readText(part)), std::make_pair(707, 328));

  const std::string never = (dir.path / "never.png").string();
  // A range past the series is wrong usage; a series without measurements has no graph.
  EXPECT_EQ(runRadreport({samplePath("one-series.rad"), "--series", "1", "--plot", never, "--range", "5-49"}).code, 2);
  EXPECT_EQ(runRadreport({samplePath("single-record.rad"), "--series", "1", "--plot", never}).code, 1);
  // Neither failing run may leave a file behind, not even an empty one, so the program has to
  // settle both refusals before it creates the target.
  EXPECT_FALSE(fs::exists(never));
  const Result unwritable =
      runRadreport({samplePath("one-series.rad"), "--series", "1", "--plot", (dir.path / "no/dir/g.png").string()});
  EXPECT_EQ(unwritable.code, 1);
  EXPECT_NE(unwritable.err.find("Невозможно сохранить файл"), std::string::npos);
}

TEST(RadreportFiles, OutputsFollowTheSaveRules) {
  TempDir dir;
  const auto pathOf = [&](const std::string& name) { return (dir.path / name).string(); };
  const std::string source = pathOf("m.rad");
  // A copy, because this test names the measurement file itself as an output. An overwrite would
  // then damage the copy and not the sample used by other tests.
  fs::copy_file(samplePath("one-series.rad"), source);
  // Compared with the file again after the refused overwrites below.
  const std::string measurements = readText(source);
  // Every output by the same rules; a picture's name must end in its format.
  const struct {
    const char* option;
    std::string suffix;
    std::string head;  // how the written file begins
  } outputs[] = {
      {"--report", ".txt", "\x94\xa0\xa9\xab"},  // "Файл" in code page 866
      {"--csv", ".csv", "number,"},
      {"--plot", ".png", "\x89PNG"},
  };
  // Each pass builds its own set of targets. The suffix keeps the names apart, so all three sets
  // can share one directory.
  for (const auto& o : outputs) {
    SCOPED_TRACE(o.option);
    const auto name = [&](const char* stem) { return pathOf(stem + o.suffix); };
    // Link targets are relative names and resolve inside the directory of the link, so this one
    // leads to the measurement copy.
    fs::create_symlink("m.rad", name("to-source"));
    fs::create_symlink("real" + o.suffix, name("link"));
    std::ofstream(name("real")) << "old";
    // Points at a file that does not exist yet. Saving through it must create that file and leave
    // the link in place.
    fs::create_symlink("made" + o.suffix, name("dangling"));
    fs::create_directory(name("folder"));
    // No one has this FIFO open for reading. A plain open for writing would block for ever, and
    // the helper's wait has no time limit, so the program has to notice it without waiting.
    ASSERT_EQ(mkfifo(name("fifo").c_str(), 0644), 0);

    const struct {
      std::string target;
      int code;
      const char* err;      // what standard error says after the file's name
      std::string written;  // the file that must then hold the output, or empty
    } cases[] = {
        {name("link"), 0, nullptr, name("real")},
        {name("dangling"), 0, nullptr, name("made")},
        {name("to-source"), 1, ": это открытый файл измерений", {}},
        {name("folder"), 1, ": это папка", {}},
        {name("fifo"), 1, ": канал (FIFO) никто не читает", {}},
    };
    for (const auto& c : cases) {
      const Result r = runRadreport({source, "--series", "1", o.option, c.target});
      EXPECT_EQ(r.code, c.code) << c.target << ": " << r.err;
      // Null marks the cases that must succeed. For those stderr appears only in the message of a
      // failed status check.
      if (c.err) {
        EXPECT_EQ(r.err, "Невозможно сохранить файл " + c.target + c.err + "\n");
      }
      if (!c.written.empty()) {
        // Reads the target of the link, not the link's own name. For "real" the earlier content
        // "old" must be gone, and for "made" the file must now exist.
        EXPECT_EQ(readText(c.written).substr(0, o.head.size()), o.head) << c.target;
      }
    }
    // Shows that the output was written through the link. Replacing the name with a new file would
    // also give the right content but would destroy the link.
    EXPECT_TRUE(fs::is_symlink(name("link")) && fs::is_symlink(name("dangling")));
    EXPECT_TRUE(fs::is_fifo(name("fifo")));
  }
  // --plot is left out because a picture's name must end in its format, and neither the .rad
  // source nor /dev/null does.
  for (const char* option : {"--report", "--csv"}) {
    Result r = runRadreport({source, "--series", "1", option, source});
    EXPECT_EQ(r.code, 1) << option;
    EXPECT_EQ(r.err, "Невозможно сохранить файл " + source + ": это открытый файл измерений\n");
    r = runRadreport({source, "--series", "1", option, "/dev/null"});
    EXPECT_EQ(r.code, 0) << option << ": " << r.err;
  }
  EXPECT_EQ(readText(source), measurements);

  // "-" is standard output, for either output.
  Result r = runRadreport({source, "--series", "1", "--csv", "-", "--range", "1-2"});
  EXPECT_EQ(r.code, 0) << r.err;
  // The header and measurements 1 and 2.
  EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 3);
  EXPECT_EQ(r.out.substr(0, 6), "number");

  // Two outputs naming one file: wrong usage, and nothing is written. "-" is standard
  // output also when the other names it or is the file it goes to.
  fs::create_symlink("/proc/self/fd/1", pathOf("my-stdout"));
  // Passed as stdoutPath below, so the child's standard output really is this file. The last pair
  // then names it once directly and once as "-".
  const std::string captured = pathOf("captured.txt");
  // The pairs spell one destination in different ways: the same name, a link and its target, a
  // path with "/./", and several names of descriptor 1. Comparing strings would catch only the
  // first two, so the program has to compare what the names lead to.
  for (const auto& [a, b] : {std::pair{std::string("-"), std::string("-")},
                             {pathOf("x.txt"), pathOf("x.txt")},
                             {pathOf("link.txt"), pathOf("real.txt")},
                             {pathOf("y.txt"), dir.path.string() + "/./y.txt"},
                             {pathOf("my-stdout"), std::string("-")},
                             {std::string("-"), std::string("/dev/stdout")},
                             {std::string("/dev/fd/1"), std::string("/proc/self/fd/1")},
                             {captured, std::string("-")}}) {
    r = runRadreport({source, "--series", "1", "--report", a, "--csv", b}, captured);
    EXPECT_EQ(r.code, 2) << a << " " << b;
    EXPECT_NE(r.err.find("два вывода в один файл"), std::string::npos) << r.err;
    // The helper truncates this file at each start, so empty text means that this very run wrote
    // nothing to it.
    EXPECT_EQ(readText(captured), "") << a << " " << b;
  }
  // real.txt is not listed, because the --report pass above has already created it.
  EXPECT_FALSE(fs::exists(pathOf("x.txt")) || fs::exists(pathOf("y.txt")));
}

// /dev/stdout, /dev/fd/1, /proc/self/fd/1 and a link to it write to standard output
// whatever it is: a pipe, a socket, a file a shell opened for appending.
TEST(RadreportFiles, StandardOutputByAnyNameIsStandardOutput) {
  TempDir dir;
  const std::string link = (dir.path / "my-stdout").string(), log = (dir.path / "log.csv").string();
  fs::create_symlink("/proc/self/fd/1", link);
  // Output through "-" is the reference, so each other name is compared byte for byte with it.
  const std::string expected =
      runRadreport({samplePath("one-series.rad"), "--series", "1", "--csv", "-", "--range", "1-2"}).out;
  // Without this, a failing first run would leave an empty reference that an equally failing run
  // could match.
  ASSERT_EQ(expected.substr(0, 6), "number");
  // Reads until end of file, which comes only when every copy of the write end is closed. That is
  // why ends[1] is closed before each call.
  auto readAll = [](int fd) {
    std::string text;
    char buf[4096];
    for (ssize_t n; (n = ::read(fd, buf, sizeof buf)) > 0;) text.append(buf, std::size_t(n));
    return text;
  };
  for (const std::string& name :
       {std::string("/dev/stdout"), std::string("/dev/fd/1"), std::string("/proc/self/fd/1"), link}) {
    SCOPED_TRACE(name);
    // Two rows keep the output small. Nobody reads until the program has ended, so the whole text
    // has to fit the buffer of the pipe or socket.
    const std::vector<std::string> args{samplePath("one-series.rad"), "--series", "1", "--csv", name, "--range", "1-2"};
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    Result r = runRadreport(args, {}, ends[1]);
    ::close(ends[1]);
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(readAll(ends[0]), expected) << "pipe";
    ::close(ends[0]);

    // On Linux a socket cannot be opened again through /dev/stdout or /proc/self/fd/1. The program
    // has to recognise the name and write to descriptor 1 itself.
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, ends), 0);
    r = runRadreport(args, {}, ends[1]);
    ::close(ends[1]);
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(readAll(ends[0]), expected) << "socket";
    ::close(ends[0]);

    std::ofstream(log, std::ios::binary) << "before\n";
    // Opened as a shell does for ">>". Opening the name anew with truncation would erase
    // "before\n", and writing at offset 0 would overwrite it.
    const int appended = ::open(log.c_str(), O_WRONLY | O_APPEND);
    r = runRadreport(args, {}, appended);
    ::close(appended);
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(readText(log), "before\n" + expected) << "appended file";
  }
}

TEST(RadreportFiles, InputsThatAreNoRegularFileAreRefusedAtOnce) {
  TempDir dir;
  const std::string fifo = (dir.path / "f.rad").string();
  // Opening a FIFO for reading waits for a writer and there is none, so the kind of file has to be
  // checked before an ordinary open. /dev/zero is the opposite hazard, since reading it never
  // ends.
  ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
  for (const auto& [path, reason] : {std::pair{fifo, "это канал (FIFO)"},
                                     {dir.path.string(), "это папка"},
                                     {std::string("/dev/zero"), "это устройство"}}) {
    const Result r = runRadreport({path});
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.err, "Невозможно открыть файл " + path + ": " + reason + "\n");
  }
  // Control characters of a name never reach the terminal raw.
  const Result r = runRadreport({(dir.path / "a\x1b[2J\n.rad").string()});
  // The escape character and the newline each become one question mark. A raw newline would also
  // have split the message into two lines.
  EXPECT_EQ(r.errLines(), std::vector<std::string>{"Невозможно открыть файл " + dir.path.string() +
                                                   "/a?[2J?.rad: нет такого файла или папки"});
  // Nor the one-byte CSI of an 8-bit name.
  const Result csi = runRadreport({(dir.path / "b\x9b"
                                               "2J.rad")
                                       .string()});
  // A lone byte 0x9b is not valid UTF-8 and is replaced as well. The name above is split after
  // \x9b because a hex escape takes all hex digits that follow, so the 2 would have become part of
  // it.
  EXPECT_EQ(csi.errLines(), std::vector<std::string>{"Невозможно открыть файл " + dir.path.string() +
                                                     "/b?2J.rad: нет такого файла или папки"});
}

// The statistics are the core's: here only that radreport hands the options on and
// prints both forms. bad-record.rad series 1 has its measurement 12 damaged.
TEST(RadreportStats, PlainLinesAndJsonCarryTheFiguresAndVerdicts) {
  const Result plain = runRadreport({samplePath("bad-record.rad"), "--series", "1", "--stats"});
  EXPECT_EQ(plain.code, 0) << plain.err;
  // The 3840 counts are 30 × 128: those of damaged measurement 12 stay in the total although its
  // own mean is undefined.
  for (const char* want : {"Повреждённые измерения: 12\n", "Средняя ОА: 1499 Бк/м³\n", "Отсчёты N: 3840\n",
                           "U — расширенная неопределённость, k = 2, P ≈ 0,95\n", "Торон: не измерялся",
                           "Правило принятия решения: приёмка с защитной полосой",
                           // The default levels are the norms for the annual mean: no verdict from 28 hours.
                           "Норматив ЭРОА 100 Бк/м³ (среднегодовая ЭРОА): заключение не выносится",
                           "Норматив ЭРОА 200 Бк/м³ (среднегодовая ЭРОА): заключение не выносится"})
    EXPECT_NE(plain.out.find(want), std::string::npos) << want << "\n" << plain.out;

  // One measurement (2 of one-series.rad) against ОА levels around its own value.
  const Result one = runRadreport({samplePath("one-series.rad"), "--series", "1", "--stats", "--range", "2-2",
                                   "--level", "КУ:ОА:1", "--level", "КУ:ЭРОА:100000", "--level", "ОА:0.001", "--json"});
  EXPECT_EQ(one.code, 0) << one.err;
  // A range of one measurement keeps its number from the series, so first and last are 2 and not
  // 1.
  EXPECT_NE(one.out.find("\"first\":2,\"last\":2,\"count\":1,\"damaged\":[]"), std::string::npos) << one.out;
  EXPECT_NE(one.out.find("\"counts\":128,"), std::string::npos) << one.out;
  // The control levels lie far to either side of the measured value, 1 below and 100000 above, so
  // both verdicts must occur. The level without the КУ prefix is taken as a norm with no stated
  // basis and is not assessed.
  for (const char* want : {"\"kind\":\"activity\",\"purpose\":\"control_level\",\"level_bq_m3\":1,\"basis\":\"period\"",
                           "\"verdict\":\"does_not_conform\"", "\"verdict\":\"conforms\"",
                           "\"purpose\":\"norm\",\"level_bq_m3\":0.001,\"basis\":\"none\"",
                           "\"verdict\":\"not_assessed\"", "\"coverage_factor\":2,", "\"thoron_measured\":false"})
    EXPECT_NE(one.out.find(want), std::string::npos) << want << "\n" << one.out;
  EXPECT_EQ(one.out.back(), '\n');

  // A range outside the series is wrong usage, as for the other outputs.
  const Result outside = runRadreport({samplePath("one-series.rad"), "--series", "1", "--stats", "--range", "1-999"});
  // Status 2, although the range itself is written correctly.
  EXPECT_EQ(outside.code, 2);
}

// The hand-worked ranges at the damaged record, as --stats prints them.
TEST(RadreportStats, EdgesOfADamagedRecordAgreeWithTheHandWorkedTable) {
  // The table comes from a header of the report tests, so the ranges and expected figures are kept
  // in one place and not copied here.
  for (const rad::test::DamagedEdge& c : rad::test::damagedEdges()) {
    SCOPED_TRACE(c.what);
    const Result r = runRadreport({samplePath("bad-record.rad"), "--series", "1", "--stats", "--range",
                                   std::to_string(c.first) + "-" + std::to_string(c.last)});
    ASSERT_EQ(r.code, 0) << r.err;
    // The line breaks matter: the newline after the counts stops a value such as 128 from matching
    // the beginning of 1280.
    std::vector<std::string> wants{
        "Средняя ОА: " + (c.meanKnown() ? std::to_string(c.meanRounded()) + " Бк/м³" : std::string("не определено")),
        "Отсчёты N: " + std::to_string(c.counts) + "\n",
        "Повреждённые измерения: " + std::string(c.damaged.empty() ? "нет" : "12")};
    // An empty start marks a row of the table for which no period line is checked.
    if (*c.start)
      wants.push_back("Период: " + std::string(c.start) + " — " + c.end + " (" + std::to_string(c.seconds) + " с)");
    for (const std::string& want : wants) EXPECT_NE(r.out.find(want), std::string::npos) << want << "\n" << r.out;
    // Unlike the table of rows, the statistics must never show the impossible time, even when the
    // range begins or ends at that record.
    EXPECT_EQ(r.out.find("05:61:31"), std::string::npos) << r.out;
  }
  // The damaged one is named with where its counts went.
  const Result edge = runRadreport({samplePath("bad-record.rad"), "--series", "1", "--stats", "--range", "13-14"});
  // Measurement 12 is outside 13-14 but is still named, because its time and counts are part of
  // measurement 13.
  EXPECT_NE(edge.out.find("Повреждённые измерения: 12 (до начала диапазона: время и отсчёты вошли в измерение 13)"),
            std::string::npos)
      << edge.out;
}

// Inputs as given, results by one rule, and the figures of the verdict a reader can redo.
// one-series.rad whole: N = 48 × 128 = 6144 over 157868 s at S 250, so ОА = 6144·10⁷ /
// (157868 · 250) = 1556.744 and U = 2·ОА·√(0.075² + 1/6144) = 236.87 (15.2155 %).
TEST(RadreportStats, TheFactorAsGivenAndTheVerdictsFigures) {
  struct Case {
    const char* factor;
    const char* want;
  };
  // The uncertainty is printed to two figures and the value to match: 236.87 becomes 240 beside
  // 1560, and half of it 120 beside 780. The verdict of the second case keeps a decimal, since 87
  // + 13 = 100 would hide that 99.904 is below the level. Options take a decimal point, while the
  // text prints a comma.
  for (const Case& c : {
           // 0.065 × 1556.744 = 101.19 ± 15.40: F is not rounded to 0.07 (which gives 109).
           Case{"0.065", "Расчётная ЭРОА за период измерений при принятом F = 0,065: 101 ± 15 Бк/м³"},
           // 0.0557 × 1556.744 = 86.711 ± 13.193, 99.904 ≤ 100: printed so that it shows.
           Case{"0.0557",
                "Контрольный уровень ЭРОА 100 Бк/м³: соответствует: ЭРОА за период измерений 86,7 + "
                "13,2 = 99,9 ≤ 100\n"},
           Case{"0.5", "ОА за период измерений: 1560 ± 240 Бк/м³ (U = 15,2 %)"},
           Case{"0.5", "при принятом F = 0,5: 780 ± 120 Бк/м³"},
       }) {
    // Every case passes the same level, but only the one with factor 0.0557 looks at its verdict.
    const Result r = runRadreport(
        {samplePath("one-series.rad"), "--series", "1", "--stats", "--factor", c.factor, "--level", "КУ:ЭРОА:100"});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.out.find(c.want), std::string::npos) << c.want << "\n" << r.out;
  }
  // The JSON keeps the figures unrounded.
  const Result json =
      runRadreport({samplePath("one-series.rad"), "--series", "1", "--stats", "--factor", "0.065", "--json"});
  EXPECT_NE(json.out.find("\"eroa_factor\":0.065,"), std::string::npos) << json.out;
  // The text is cut after 101.18833, so further digits may follow. The factor appears with a point
  // here, not the comma of the plain text.
  EXPECT_NE(json.out.find("\"eroa_bq_m3\":101.18833"), std::string::npos) << json.out;
}

// The hint to measure longer only where time could decide. Measurement 1 of
// one-series.rad: 128 counts over 5235 s, ОА 978.03. At F = 0.1, ЭРОА 97.80 ± 22.67
// against 100; the instrument's part alone, 2 × 97.80 × 0.075 = 14.67, passes 100 already.
// At F = 0.5, ЭРОА 489.0 ± 113.3 against 600: (111/978.03)² = 0.01288 > 0.005625, so
// N > 1/0.007257: 138 counts, 138 × 5235 / 128 = 5644 s ≈ 1.6 h.
TEST(RadreportStats, ALongerMeasurementOnlyWhereTimeCouldDecide) {
  const Result none = runRadreport({samplePath("one-series.rad"), "--series", "1", "--stats", "--range", "1-1",
                                    "--factor", "0.1", "--level", "КУ:ЭРОА:100"});
  ASSERT_EQ(none.code, 0) << none.err;
  // The sum is that of the printed terms, 98 + 23 = 121, although 97.80 + 22.67 is 120.47. A
  // reader can thus redo the line from what it shows.
  EXPECT_NE(none.out.find("не определено: ЭРОА за период измерений 98 − 23 = 75 ≤ 100 < 98 + 23 = 121; длительность "
                          "измерения не решит"),
            std::string::npos)
      << none.out;
  EXPECT_EQ(none.out.find("более длительное измерение"), std::string::npos) << none.out;
  // No --factor is given, so the figures rest on a default of 0.5. The hint divides 111 by twice
  // the ЭРОА, 2 × 489.0, which at this factor equals the ОА of 978.03.
  const Result longer = runRadreport(
      {samplePath("one-series.rad"), "--series", "1", "--stats", "--range", "1-1", "--level", "КУ:ЭРОА:600"});
  EXPECT_NE(longer.out.find("более длительное измерение может решить: при той же средней нужно не менее 138 "
                            "отсчётов (сейчас 128), около 1,6 ч"),
            std::string::npos)
      << longer.out;
}

// What radreport adds to the protocol: the lab's facts from its settings file with
// each --field in place of the file's, a number taken from the file's counter, the
// file's name and its SHA-256 (as sha256sum computes it), the program, today; the
// drawing is tested with the protocol itself. A required fact left empty is named and
// no protocol written, unless the lab has them written «не указано».
TEST(RadreportProtocol, CarriesTheFieldsTheHashAndTheProgram) {
  TempDir dir;
  const std::string pdf = (dir.path / "протокол.pdf").string();
  const std::string settings = (dir.path / "lab.ini").string();
  // next_number=5 with the prefix РЛ must come out as № РЛ-5. The entry under [verification]
  // supplies the certificate line, where its date is printed as 01.01.2004.
  const std::string lab =
      "[laboratory]\nlab=ИЛ «Радон-Тест»\nlab_address=\"Томск, пр. Ленина, 36\"\naccreditation=RA.RU.21АБ12\n"
      "method=МУ 2.6.1.2838-11\ncompiler_position=инженер\ncompiler=Петров П. П.\nchecker_position=заведующий\n"
      "checker=Сидорова А. В.\nnumber_prefix=РЛ\nnext_number=5\n[verification]\n400=С-ВЯ/1, 2004-01-01\n";
  std::ofstream(settings) << lab;
  const std::string sample = samplePath("bad-record.rad");
  std::vector<std::string> args{sample,       "--series", "1",       "--protocol", pdf,        "--range", "10-14",
                                "--settings", settings,   "--level", "ОА:2000",    "--factor", "0.4"};
  // Field names are given both as keys and as Russian labels, and both must work. The checker here
  // competes with the one in the settings file, and floor=-1 shows that a value may begin with a
  // minus sign.
  for (const char* f : {"заказчик=ООО «Жилстрой»", "object=Томск, ул. Ленина, 1", "room=подвал", "floor=-1",
                        "ventilation=нет", "doors_windows=закрыты", "season=зима", "temperature=18", "отклонения=нет",
                        "оператор=Иванов И. И.", "note=замер 1", "checker=Кузнецов И. И."})
    args.insert(args.end(), {"--field", f});
  const Result r = runRadreport(args);
  ASSERT_EQ(r.code, 0) << r.err;
  // Runs a shell command and returns its stdout. If the tool cannot be run the text is empty, so
  // the checks that follow fail instead of passing unnoticed.
  auto command = [](const std::string& c) {
    std::string out;
    if (FILE* p = popen(c.c_str(), "r")) {
      char buf[4096];
      for (std::size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
      pclose(p);
    }
    return out;
  };
  const std::string text = command("pdftotext '" + pdf + "' -");
  // SHA-256 is 256 bits, that is 64 hex digits, and sha256sum prints them before the file name.
  // The length check after it matters: with an empty sum the search for "SHA-256: " would match
  // any digest.
  const std::string sum = command("sha256sum '" + sample + "'").substr(0, 64);
  ASSERT_EQ(sum.size(), 64u);
  for (const std::string& want : {std::string("ИЛ «Радон-Тест»"),
                                  std::string("Аттестат аккредитации № RA.RU.21АБ12"),
                                  std::string("№ РЛ-5 от "),
                                  std::string("Протокол № РЛ-5"),
                                  std::string("Заказчик: ООО «Жилстрой»"),
                                  std::string("Объект и адрес: Томск, ул. Ленина, 1"),
                                  std::string("Помещение: подвал"),
                                  std::string("Этаж: -1"),
                                  std::string("Измерения выполнил: Иванов И. И."),
                                  std::string("Примечание: замер 1"),
                                  std::string("Свидетельство о поверке: № С-ВЯ/1, действительно до 01.01.2004"),
                                  std::string("Проверил: заведующий"),
                                  std::string("Кузнецов И. И."),  // the --field, not the file's
                                  std::string("Измерения: 10 … 14 (5)"),
                                  std::string("Повреждённые измерения: 12"),
                                  std::string("при принятом F = 0,4"),
                                  std::string("Норматив ОА 2000 Бк/м³"),
                                  std::string("Файл измерений: bad-record.rad"),
                                  "SHA-256: " + sum,
                                  std::string("Программа: radreport "),
                                  std::string("Дата выдачи протокола: ")})
    EXPECT_NE(text.find(want), std::string::npos) << want << "\n" << text;
  // The replaced name must be gone altogether, not printed beside the one from --field.
  EXPECT_EQ(text.find("Сидорова"), std::string::npos);
  // The program writes the counter back: number 5 has been used, so the file now says 6.
  EXPECT_NE(readText(settings).find("next_number=6\n"), std::string::npos) << readText(settings);

  // Without the protocol's own facts: each is named, nothing written, no number taken.
  const std::string missing = (dir.path / "missing.pdf").string();
  const Result refused =
      runRadreport({sample, "--series", "1", "--protocol", missing, "--settings", settings, "--field", "season=зима"});
  EXPECT_EQ(refused.code, 1);
  // season is missing from this list because the command supplied it. The names appear as the
  // protocol labels them, followed by the option that fills them.
  EXPECT_NE(refused.err.find("Протокол не записан: не заполнены обязательные сведения: Заказчик, Объект и адрес, "
                             "Помещение, Этаж, Вентиляция, Двери и окна, Температура воздуха, °C, Отклонения от "
                             "методики (--field"),
            std::string::npos)
      << refused.err;
  EXPECT_FALSE(fs::exists(missing));
  // Still 6: a refused protocol uses up no number, which would otherwise leave a gap in the lab's
  // numbering.
  EXPECT_NE(readText(settings).find("next_number=6\n"), std::string::npos);
  // The lab that writes them «не указано» gets its protocol, and the next number.
  std::ofstream(settings) << lab << "[laboratory]\nmissing_fields=mark\nnext_number=6\n";
  // The settings were written anew with a second [laboratory] section. Its next_number=6 has to
  // win over the 5 in the first one, as the expected № РЛ-6 shows.
  const Result marked = runRadreport({sample, "--series", "1", "--protocol", missing, "--settings", settings});
  ASSERT_EQ(marked.code, 0) << marked.err;
  const std::string markedText = command("pdftotext '" + missing + "' -");
  EXPECT_NE(markedText.find("Заказчик: не указано"), std::string::npos) << markedText;
  EXPECT_NE(markedText.find("Протокол № РЛ-6"), std::string::npos) << markedText;

  // The measurement file is never the protocol's target.
  const std::string before = readText(sample);
  // All required facts may be left empty with these settings, so the refusal can come only from
  // the target being the input.
  const Result self = runRadreport({sample, "--series", "1", "--protocol", sample, "--settings", settings});
  EXPECT_EQ(self.code, 1);
  EXPECT_NE(self.err.find("Невозможно сохранить файл"), std::string::npos) << self.err;
  // The bytes are compared as well as the status, since a program could truncate the file first
  // and then report the error.
  EXPECT_EQ(readText(sample), before);
}
