#include "output/csv_writer.h"

#include <charconv>

namespace rad::output {

CsvWriter::CsvWriter(std::string_view header, LineEnd lineEnd)
    : text_(header), lineEnd_(lineEnd == LineEnd::CrLf ? "\r\n" : "\n") {
  text_ += lineEnd_;
}

void CsvWriter::separate() {
  if (rowStarted_) text_ += ',';
  rowStarted_ = true;
}

CsvWriter& CsvWriter::field(std::string_view text) {
  separate();
  if (text.find_first_of(",\"\r\n") == std::string_view::npos) {
    text_ += text;
    return *this;
  }
  text_ += '"';
  for (const char c : text) {
    if (c == '"') text_ += '"';
    text_ += c;
  }
  text_ += '"';
  return *this;
}

CsvWriter& CsvWriter::field(int64_t number) {
  separate();
  char buf[24];
  const auto r = std::to_chars(buf, buf + sizeof buf, number);
  text_.append(buf, r.ptr);
  return *this;
}

void CsvWriter::endRow() {
  text_ += lineEnd_;
  rowStarted_ = false;
}

}  // namespace rad::output
