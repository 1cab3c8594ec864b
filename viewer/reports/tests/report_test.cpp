/*
 * Checks the fixed-width text report from its lines to the saved file. makeReportHeader takes the
 * heading figures from the index and series, buildReportLines lays out the chosen rows below them
 * in DOS Cyrillic bytes, and buildReportBytes gives the whole text with CR LF line ends.
 * saveReport puts it on disk and must leave either the complete report or what was there before.
 * The file tests work in folders of their own, and the umask and file size limit are put back
 * before the saved result is checked.
 */
#include "viewer/reports/core/report.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "tests/support/as_user.h"
#include "tests/support/temp_dir.h"
#include "viewer/reports/core/codepage.h"
#include "viewer/reports/tests/report_fixture.h"

namespace rad {
namespace {

namespace fs = std::filesystem;

// A file that can't be opened reads as an empty string, not as an error. Binary mode keeps CR LF
// as it is.
std::string readAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string expectedReport() { return readAll(fs::path(RAD_REPORTS_TEST_DATA) / "report_expected.txt"); }

// Text after the last CR LF is not returned; it fails the check on start instead. "a\r\nb" gives
// one line and start 3 against size 4. Empty input gives no lines.
std::vector<std::string> splitCrLf(const std::string& bytes) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t p; (p = bytes.find("\r\n", start)) != std::string::npos; start = p + 2)
    lines.push_back(bytes.substr(start, p - start));
  EXPECT_EQ(start, bytes.size()) << "the last line must end with CR LF";
  return lines;
}

class TempDir : public ::testing::Test {
 protected:
  test::TempDir tmp_;
  const fs::path dir_ = tmp_.path;
  // Directory order is unspecified, hence the sort. Hidden names are listed too, so comparing with
  // an exact list also shows up a leftover temporary file.
  std::vector<std::string> entries() const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir_)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
};

TEST(Report, MatchesTheHandCheckedFile) {
  const test::Decoded d = test::threeMeasurements();
  const std::string expected = expectedReport();
  ASSERT_FALSE(expected.empty());
  EXPECT_EQ(viewer::reports::buildReportBytes(viewer::reports::makeReportHeader(*d.index, *d.series), d.table, {1, 3}),
            expected);
}

TEST(Report, HeaderLinesAndColumns) {
  const test::Decoded d = test::threeMeasurements();
  const auto lines =
      viewer::reports::buildReportLines(viewer::reports::makeReportHeader(*d.index, *d.series), d.table, {1, 3});
  // Four heading lines and two lines of column titles precede the rows: 6 + 3 = 9.
  ASSERT_EQ(lines.size(), 9u);
  const std::string title = lines[0];
  EXPECT_EQ(title.substr(0, 5), "\x94\xA0\xA9\xAB ");                         // "Файл "
  EXPECT_NE(title.find("\xA8\xAB\xAA\xA0 \xB8\xA6.rad"), std::string::npos);  // Ёлка ёж: Ё, ё kept
  // The literals are split before the 3 because a hex escape takes in every hex digit that
  // follows: \xAC3 would be read as one escape.
  EXPECT_EQ(lines[2].substr(lines[2].find('=')),
            "=2.50 * 10-5 \x81\xAA-1 * \xAC"
            "3 * c-1");
  EXPECT_EQ(lines[3],
            "\x9D\x90\x8E\x80=40+/-6 \x81\xAA/\xAC"
            "3");
  EXPECT_EQ(lines[4].substr(0, 2), "N ");
  EXPECT_EQ(lines[4].substr(8, 5), "\x82\xE0\xA5\xAC\xEF");  // Время
  EXPECT_EQ(lines[4].substr(lines[4].size() - 2), ",c");
  EXPECT_EQ(lines[5].find('('), 46u);  // position 47
  for (std::size_t i = 6; i < lines.size(); ++i) {
    EXPECT_EQ(lines[i][64], ' ') << i;
    // A digit must be present, or the next check would pass on a blank column.
    EXPECT_NE(lines[i].substr(65).find_first_of("0123456789"), std::string::npos) << i;
    EXPECT_EQ(lines[i].substr(65).find_first_not_of("0123456789"), std::string::npos) << i;  // from 66 on
  }
}

TEST(Report, SensitivityLine) {
  struct Case {
    uint16_t sens;
    const char* number;
  };
  // The sensitivity is a whole number of hundredths, and two decimals are kept even for 5 and 0.
  const Case cases[] = {{250, "2.50"}, {5, "0.05"}, {1234, "12.34"}, {0, "0.00"}};
  const test::Decoded d = test::threeMeasurements();
  for (const Case& c : cases) {
    viewer::reports::ReportHeader h = viewer::reports::makeReportHeader(*d.index, *d.series);
    h.sensitivity = c.sens;
    const auto lines = viewer::reports::buildReportLines(h, d.table, {1, 1});
    EXPECT_EQ(lines[2], viewer::reports::toDosCyrillic(viewer::reports::utf8ToCp1251(
                            std::string("чувствительность=") + c.number + " * 10-5 Бк-1 * м3 * c-1")));
  }
}

TEST(Report, RangeSelectsRowsAndEmptyRangeWritesHeaderOnly) {
  const test::Decoded d = test::threeMeasurements();
  const viewer::reports::ReportHeader h = viewer::reports::makeReportHeader(*d.index, *d.series);
  const auto all = viewer::reports::buildReportLines(h, d.table, {1, 3});
  const auto middle = viewer::reports::buildReportLines(h, d.table, {2, 2});
  ASSERT_EQ(middle.size(), 7u);
  EXPECT_EQ(middle[6], all[7]);
  EXPECT_EQ(viewer::reports::buildReportLines(h, d.table, {3, 2}).size(), 6u);
}

TEST(Report, ActivityLongerThanEighteenPushesTheLineRight) {
  // Sensitivity 1 and one-second measurements: 1280000000±192000000, 20 characters.
  const test::Decoded d = test::regular(2, 1, 1);
  const auto lines =
      viewer::reports::buildReportLines(viewer::reports::makeReportHeader(*d.index, *d.series), d.table, {1, 2});
  // Activity starts at index 45 and is padded to 18 characters before ± becomes +/-, so exposure
  // normally starts at 65. Here 20 characters overflow the field: nothing is cut, and the final 1
  // is the exposure in seconds, set directly behind.
  EXPECT_EQ(lines[6].substr(45), "1280000000+/-1920000001");
  EXPECT_EQ(lines[6].size(), 7u + 19 + 19 + 22 + 1);
}

TEST(Report, FileNameOutsideCp1251AndUnknownMean) {
  const test::Decoded d = test::regular(2, 60, 0);  // sensitivity 0: no ЭРОА value
  viewer::reports::ReportHeader h = viewer::reports::makeReportHeader(*d.index, *d.series);
  h.title = "Файл 日本.rad; Серия N 3";
  const auto lines = viewer::reports::buildReportLines(h, d.table, {1, 2});
  // One question mark stands for each character, not for each of its three UTF-8 bytes.
  EXPECT_EQ(lines[0], viewer::reports::toDosCyrillic(viewer::reports::utf8ToCp1251("Файл ")) + "??.rad; " +
                          viewer::reports::toDosCyrillic(viewer::reports::utf8ToCp1251("Серия N 3")));
  EXPECT_EQ(lines[3], viewer::reports::toDosCyrillic(viewer::reports::utf8ToCp1251("ЭРОА=не определено Бк/м3")));
}

using ReportFile = TempDir;

TEST_F(ReportFile, WritesUnderACyrillicNameAndReplacesAnExistingFile) {
  const test::Decoded d = test::threeMeasurements();
  const viewer::reports::ReportHeader h = viewer::reports::makeReportHeader(*d.index, *d.series);
  const fs::path target = dir_ / "Подвал Ёлка ёж.txt";
  // A fixed umask makes the expected mode 0644 independent of the caller's environment.
  const mode_t old = ::umask(022);
  viewer::reports::WriteResult r = viewer::reports::saveReport(target.string(), h, d.table, {1, 3});
  ::umask(old);
  ASSERT_TRUE(r.ok) << r.reason;
  EXPECT_EQ(readAll(target), expectedReport());
  EXPECT_EQ(fs::status(target).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read);

  // This is longer than the new report, so a rewrite without truncation would leave x characters
  // behind the last CR LF and fail splitCrLf.
  std::ofstream(target, std::ios::binary) << std::string(5000, 'x');
  r = viewer::reports::saveReport(target.string(), h, d.table, {2, 2});
  ASSERT_TRUE(r.ok) << r.reason;
  EXPECT_EQ(splitCrLf(readAll(target)).size(), 7u);
  EXPECT_EQ(entries(), std::vector<std::string>{"Подвал Ёлка ёж.txt"});
}

TEST_F(ReportFile, FailuresReportAReasonAndLeaveNoFile) {
  const test::Decoded d = test::threeMeasurements();
  const viewer::reports::ReportHeader h = viewer::reports::makeReportHeader(*d.index, *d.series);

  viewer::reports::WriteResult r =
      viewer::reports::saveReport((dir_ / "missing" / "r.txt").string(), h, d.table, {1, 3});
  EXPECT_FALSE(r.ok);
  EXPECT_FALSE(r.reason.empty());

  fs::create_directory(dir_ / "taken.txt");  // a folder under the chosen name
  r = viewer::reports::saveReport((dir_ / "taken.txt").string(), h, d.table, {1, 3});
  EXPECT_FALSE(r.ok);
  EXPECT_TRUE(fs::is_directory(dir_ / "taken.txt"));

  // Rows count from 1 to 3, so both ranges are refused, not clipped, and no range.txt remains.
  r = viewer::reports::saveReport((dir_ / "range.txt").string(), h, d.table, {2, 4});  // no row 4
  EXPECT_FALSE(r.ok);
  r = viewer::reports::saveReport((dir_ / "range.txt").string(), h, d.table, {0, 1});
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(entries(), std::vector<std::string>{"taken.txt"});
}

TEST_F(ReportFile, AWriteCutShortKeepsTheOldFile) {
  // The disk "fills up" after 100 bytes: the old report must survive untouched.
  const test::Decoded d = test::threeMeasurements();
  const fs::path target = dir_ / "old.txt";
  std::ofstream(target, std::ios::binary) << "old report\r\n";
  rlimit saved{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  rlimit small = saved;
  // Only the soft limit drops, since a process without privileges could not raise the hard one
  // again. Three rows of over 65 characters already exceed 100 bytes.
  small.rlim_cur = 100;
  // The default action of SIGXFSZ ends the process; ignored, it lets the write fail with an error
  // instead. This must be in place before the limit is lowered.
  auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  const viewer::reports::WriteResult r = viewer::reports::saveReport(
      target.string(), viewer::reports::makeReportHeader(*d.index, *d.series), d.table, {1, 3});
  // Restored before the checks, as the limit holds for every file the process writes, test logs
  // included.
  setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, oldHandler);
  EXPECT_FALSE(r.ok);
  EXPECT_FALSE(r.reason.empty());
  EXPECT_EQ(readAll(target), "old report\r\n");
  EXPECT_EQ(entries(), std::vector<std::string>{"old.txt"});
}

TEST_F(ReportFile, ReadOnlyFolderFailsForOrdinaryUsers) {
  const test::Decoded d = test::threeMeasurements();
  const std::string target = (dir_ / "r.txt").string();
  // Root passes over permission bits, so the folder is handed to another user and the save runs as
  // an ordinary one. The owner keeps read and search but not write, which creating a file needs.
  if (::geteuid() == 0) {
    ASSERT_EQ(::chown(dir_.c_str(), test::kNobody, test::kNobody), 0);
  }
  fs::permissions(dir_, fs::perms::owner_read | fs::perms::owner_exec);
  EXPECT_TRUE(test::asOrdinaryUser([&] {
    const viewer::reports::WriteResult r =
        viewer::reports::saveReport(target, viewer::reports::makeReportHeader(*d.index, *d.series), d.table, {1, 3});
    return !r.ok && !r.reason.empty();
  }));
  EXPECT_FALSE(fs::exists(target));
}

}  // namespace
}  // namespace rad
