/*
 * Builds CSV text in memory: the constructor writes the optional byte order mark and the header,
 * field calls append to the current row, and endRow closes it. The dialect chosen at the start
 * decides separator, decimal mark and line end for the whole text.
 */
#include "output/csv_writer.h"

#include <charconv>

namespace rad::output {

std::optional<CsvStyle> parseCsvStyle(std::string_view name) {
  if (name == "plain") return CsvStyle::Plain;
  if (name == "excel-ru") return CsvStyle::ExcelRu;
  return std::nullopt;
}

CsvDialect csvDialect(CsvStyle style, LineEnd plainLineEnd) {
  if (style == CsvStyle::ExcelRu) return {';', ',', true, LineEnd::CrLf};
  return {',', '.', false, plainLineEnd};
}

CsvWriter::CsvWriter(std::string_view header, const CsvDialect& dialect)
    : dialect_(dialect), lineEnd_(dialect.lineEnd == LineEnd::CrLf ? "\r\n" : "\n") {
  if (dialect_.byteOrderMark) text_ = "\xEF\xBB\xBF";
  for (const char c : header) text_ += c == ',' ? dialect_.separator : c;
  text_ += lineEnd_;
}

void CsvWriter::separate() {
  // The flag, not the text, tells whether a field came before, so an empty first field still gets
  // its separator after it.
  if (rowStarted_) text_ += dialect_.separator;
  rowStarted_ = true;
}

CsvWriter& CsvWriter::field(std::string_view text) {
  separate();
  const char special[] = {dialect_.separator, '"', '\r', '\n'};
  // The array has no terminating zero, so the view needs its explicit size.
  if (text.find_first_of(std::string_view(special, sizeof special)) == std::string_view::npos) {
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

CsvWriter& CsvWriter::field(double number) {
  // to_chars knows no locale: its point is always a point.
  char buf[32];
  const auto r = std::to_chars(buf, buf + sizeof buf, number, std::chars_format::general, 10);
  std::string text(buf, r.ptr);
  for (char& c : text)
    if (c == '.') c = dialect_.decimalMark;
  // The text overload writes the separator, so separate() must not be called here as well. It also
  // quotes the number if the decimal mark is the separator.
  return field(std::string_view(text));
}

void CsvWriter::endRow() {
  text_ += lineEnd_;
  rowStarted_ = false;
}

}  // namespace rad::output
