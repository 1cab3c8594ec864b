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
    EXPECT_EQ(crlf.text(), "a,b\r\n" + k.written + ",-42,\r\n");
    CsvWriter lf("a,b", LineEnd::Lf);
    lf.field(int64_t{7}).field(k.field);
    lf.endRow();
    lf.field(k.field);
    lf.endRow();
    EXPECT_EQ(lf.take(), "a,b\n7," + k.written + "\n" + k.written + "\n");
  }
}

TEST(CsvWriter, WithoutRowsIsTheHeaderAlone) {
  EXPECT_EQ(CsvWriter("number,start", LineEnd::CrLf).text(), "number,start\r\n");
  EXPECT_EQ(CsvWriter("number,start", LineEnd::Lf).text(), "number,start\n");
}

}  // namespace
}  // namespace rad::output
