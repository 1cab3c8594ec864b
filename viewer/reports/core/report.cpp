#include "report.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "codepage.h"
#include "series_list.h"
#include "time_record.h"

namespace rad {

ReportHeader MakeReportHeader(const SeriesIndex& index, const DecodedSeries& s) {
  return {s.SeriesTitle, index.InstrumentNumber, s.Sensitivity, MeanActivityText(s)};
}

std::vector<std::string> BuildReportLines(const ReportHeader& h, const MeasurementTable& table,
                                          const MeasRange& range) {
  auto cell = [&](int col, int row) { return Utf8ToCp1251(table.cell(col, row)); };
  std::vector<std::string> lines;
  lines.push_back(Utf8ToCp1251(h.title));
  lines.push_back(Utf8ToCp1251("Номер прибора ") + Dec(h.instrumentNumber));
  lines.push_back(Utf8ToCp1251("чувствительность=" + SensitivityNumber(h.sensitivity) + kSensitivityUnit));
  lines.push_back(Utf8ToCp1251("ЭРОА=" + h.meanText + " Бк/м3"));
  lines.push_back(PadRight(cell(0, 0), 8) + PadRight(cell(1, 0), 19) + PadRight(cell(2, 0), 19) +
                  cell(3, 0) + ",    " + cell(4, 0) + ",c");
  lines.push_back(std::string(46, ' ') + Utf8ToCp1251("(Бк/м3)"));
  for (int r = std::max(range.first, 1); r <= range.last && r < table.rowCount(); ++r)
    lines.push_back(PadRight(cell(0, r), 7) + PadRight(cell(1, r), 19) + PadRight(cell(2, r), 19) +
                    PadRight(cell(3, r), 18) + cell(4, r));
  for (std::string& line : lines) line = ToDosCyrillic(line);
  return lines;
}

std::string BuildReportBytes(const ReportHeader& h, const MeasurementTable& table,
                             const MeasRange& range) {
  std::string out;
  for (const std::string& line : BuildReportLines(h, table, range)) {
    out += line;
    out += "\r\n";
  }
  return out;
}

namespace {

WriteResult Failure(int err) { return {false, std::strerror(err)}; }

std::string DirectoryOf(const std::string& path) {
  const auto slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// The mode a newly created file would get, or the old file's when it is replaced.
mode_t TargetMode(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) return st.st_mode & 07777;
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;
}

}  // namespace

WriteResult WriteFileReplacing(const std::string& path, std::string_view bytes) {
  if (path.empty() || path.back() == '/') return Failure(EISDIR);
  std::string tmp = DirectoryOf(path) + "/.radreport-XXXXXX";
  const int fd = ::mkstemp(tmp.data());
  if (fd < 0) return Failure(errno);
  auto fail = [&](int err) {
    ::close(fd);
    ::unlink(tmp.c_str());
    return Failure(err);
  };
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(errno);
    }
    done += static_cast<std::size_t>(n);
  }
  if (::fchmod(fd, TargetMode(path)) != 0) return fail(errno);
  if (::fsync(fd) != 0) return fail(errno);
  if (::close(fd) != 0) {
    const int err = errno;
    ::unlink(tmp.c_str());
    return Failure(err);
  }
  if (::rename(tmp.c_str(), path.c_str()) != 0) {
    const int err = errno;
    ::unlink(tmp.c_str());
    return Failure(err);
  }
  return {};
}

WriteResult SaveReport(const std::string& path, const ReportHeader& h,
                       const MeasurementTable& table, const MeasRange& range) {
  // An empty range (last < first) writes the header alone; rows that do not exist are refused.
  if (range.first <= range.last && !RangeInside(range, table.rowCount() - 1))
    return {false, "measurement range outside the table"};
  return WriteFileReplacing(path, BuildReportBytes(h, table, range));
}

}  // namespace rad
