#pragma once
// CSV for spreadsheets and scripts: a header, then rows of fields, a field in quotes
// (its quotes doubled) when it holds a comma, a quote or a line break (RFC 4180).
// Plain C++: no Qt.
#include <cstdint>
#include <string>
#include <string_view>

namespace rad::output {

// Each program keeps the line end it documents.
enum class LineEnd { CrLf, Lf };

class CsvWriter {
 public:
  // `header`: the column names with their commas, names that need no quotes.
  CsvWriter(std::string_view header, LineEnd lineEnd);

  // The next field of the current row.
  CsvWriter& field(std::string_view text);
  CsvWriter& field(int64_t number);
  // An empty field: a value not known.
  CsvWriter& empty() { return field(std::string_view{}); }
  void endRow();

  // The text so far: the header and every ended row.
  const std::string& text() const { return text_; }
  std::string take() { return std::move(text_); }

 private:
  void separate();

  std::string text_;
  std::string_view lineEnd_;
  bool rowStarted_ = false;
};

}  // namespace rad::output
