#pragma once
// CSV for spreadsheets and scripts: a header, then rows of fields, a field in quotes
// (its quotes doubled) when it holds the separator, a quote or a line break (RFC 4180).
// Plain C++: no Qt.
#include <concepts>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace rad::output {

// Each program keeps the line end it documents.
enum class LineEnd { CrLf, Lf };

// The dialects a user names (--csv-dialect): `plain`, the programs' own (comma, decimal
// point, UTF-8 without a byte order mark, the program's line end), and `excel-ru`, what
// a spreadsheet set to Russian opens by a double click (semicolon, decimal comma, UTF-8
// with a byte order mark, CR LF).
enum class CsvStyle { Plain, ExcelRu };
inline constexpr const char* kCsvStyleNames = "plain, excel-ru";
std::optional<CsvStyle> parseCsvStyle(std::string_view name);

struct CsvDialect {
  char separator = ',';
  char decimalMark = '.';
  bool byteOrderMark = false;
  LineEnd lineEnd = LineEnd::CrLf;
};
// `plainLineEnd`: the line end the program documents for its plain CSV.
CsvDialect csvDialect(CsvStyle style, LineEnd plainLineEnd);

class CsvWriter {
 public:
  // `header`: the column names with their commas, names that need no quotes.
  CsvWriter(std::string_view header, const CsvDialect& dialect);
  CsvWriter(std::string_view header, LineEnd lineEnd) : CsvWriter(header, CsvDialect{.lineEnd = lineEnd}) {}

  // The next field of the current row.
  CsvWriter& field(std::string_view text);
  CsvWriter& field(int64_t number);
  template <std::integral T>
  requires(!std::same_as<T, bool>) CsvWriter& field(T number) { return field(static_cast<int64_t>(number)); }
  // A real with ten significant digits and the dialect's decimal mark.
  CsvWriter& field(double number);
  // An empty field: a value not known.
  CsvWriter& empty() { return field(std::string_view{}); }
  void endRow();

  // The text so far: the header and every ended row.
  const std::string& text() const { return text_; }
  std::string take() { return std::move(text_); }

 private:
  void separate();

  CsvDialect dialect_;
  std::string text_;
  std::string_view lineEnd_;
  bool rowStarted_ = false;
};

}  // namespace rad::output
