/*
 * Checks CSV text by building small tables through the writer and comparing the whole output. A
 * header and a dialect go into the constructor, chained calls add fields, endRow closes a row, and
 * text or take hands back the result. Quoting, line ends and the semicolon dialect are covered.
 */
#include "output/csv_writer.h"

#include <gtest/gtest.h>

namespace rad::output {
namespace {

TEST(CsvWriter, QuotesOnlyWhatNeedsItAndEndsLinesAsAsked) {
  struct Case {
    std::string field;
    std::string written;
  } cases[] = {
      {"2004-04-06T12:00:00", "2004-04-06T12:00:00"},
      {"", ""},
      {"a,b", "\"a,b\""},
      {"say \"hi\"", "\"say \"\"hi\"\"\""},
      {"two\nlines", "\"two\nlines\""},
      {"cr\r", "\"cr\r\""},
      {"Бк/м³; x", "Бк/м³; x"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.field);
    CsvWriter crlf("a,b", LineEnd::CrLf);
    crlf.field(k.field).field(int64_t{-42}).empty();
    crlf.endRow();
    // The row ends in a comma because empty() adds a third field with no characters after -42.
    EXPECT_EQ(crlf.text(), "a,b\r\n" + k.written + ",-42,\r\n");
    CsvWriter lf("a,b", LineEnd::Lf);
    lf.field(int64_t{7}).field(k.field);
    lf.endRow();
    lf.field(k.field);
    lf.endRow();
    // The second row starts without a comma, so endRow must also reset the separator state.
    EXPECT_EQ(lf.take(), "a,b\n7," + k.written + "\n" + k.written + "\n");
  }
}

TEST(CsvWriter, WithoutRowsIsTheHeaderAlone) {
  EXPECT_EQ(CsvWriter("number,start", LineEnd::CrLf).text(), "number,start\r\n");
  EXPECT_EQ(CsvWriter("number,start", LineEnd::Lf).text(), "number,start\n");
}

// The Russian spreadsheet's dialect: a byte order mark, the header's commas as
// semicolons, a decimal comma, quotes where a field holds a semicolon (not a comma).
TEST(CsvWriter, ExcelRuSeparatesBySemicolonsWithADecimalComma) {
  EXPECT_EQ(parseCsvStyle("excel-ru"), CsvStyle::ExcelRu);
  EXPECT_EQ(parseCsvStyle("plain"), CsvStyle::Plain);
  EXPECT_FALSE(parseCsvStyle("Excel-RU"));
  for (const LineEnd plainEnd : {LineEnd::CrLf, LineEnd::Lf}) {
    CsvWriter ru("a,b,c,d", csvDialect(CsvStyle::ExcelRu, plainEnd));
    ru.field(1.25).field(int64_t{-42}).field("x;y").field("1,5");
    ru.endRow();
    // The literal is split after the byte order mark because the hex escape \xBF would otherwise
    // swallow the header's "a" as another digit. Both values of plainEnd must give CRLF here.
    EXPECT_EQ(ru.text(),
              "\xEF\xBB\xBF"
              "a;b;c;d\r\n1,25;-42;\"x;y\";1,5\r\n");
    CsvWriter plain("a,b", csvDialect(CsvStyle::Plain, plainEnd));
    plain.field(1.25).field(1.25e-5);
    plain.endRow();
    const std::string end = plainEnd == LineEnd::CrLf ? "\r\n" : "\n";
    EXPECT_EQ(plain.text(), "a,b" + end + "1.25,1.25e-05" + end);
  }
}

}  // namespace
}  // namespace rad::output
