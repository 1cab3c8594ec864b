/*
 * Checks the JSON writer against literal text and against Qt's own JSON output. Values are built
 * as JsonObject and JsonArray trees, turned into text by toJson and compared as strings, so
 * spacing, key order and escapes all count. The file name test goes the other way: Qt parses the
 * output and the name is recovered from it. Random inputs come from fixed seeds, so a failure
 * repeats on the next run.
 */
#include "output/json_writer.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <cmath>
#include <limits>
#include <random>

namespace rad::output {
namespace {

// Rounding is to significant digits, not decimals, and trailing zeros go: 1216.1520190023753
// becomes 1216.152019. With eleven digits before the point, 12345678901 no longer fits and takes
// the exponent form, its tenth digit a dropped zero.
TEST(JsonWriter, RealsHaveTenSignificantDigitsAndNoNumberIsNull) {
  struct Case {
    double real;
    const char* written;
  } cases[] = {
      {0.0625, "0.0625"},
      {1216.1520190023753, "1216.152019"},
      {0.14475496535126815, "0.1447549654"},
      {100.0, "100"},
      {-0.5, "-0.5"},
      {0.0, "0"},
      {1e-9, "1e-09"},
      {123456789.123, "123456789.1"},
      {12345678901.0, "1.23456789e+10"},
      {std::numeric_limits<double>::quiet_NaN(), "null"},
      {std::numeric_limits<double>::infinity(), "null"},
      {-std::numeric_limits<double>::infinity(), "null"},
  };
  for (const Case& k : cases) EXPECT_EQ(toJson(k.real, KeyOrder::AsWritten), k.written) << k.real;
  // This is -(2^53 + 1), which a double cannot hold, so the test fails if integers are ever routed
  // through the real number path.
  EXPECT_EQ(toJson(int64_t{-9007199254740993}, KeyOrder::AsWritten), "-9007199254740993");
}

// radlink's sensitivity is the instrument's digits over 10^7: with up to ten digits,
// ten significant digits are all Qt's shortest form writes.
TEST(JsonWriter, RealsOfTenDigitsAreWrittenAsQJsonDocumentWritesThem) {
  std::mt19937 random(7);
  // The fixed values cover zero, the smallest step of 1e-7 and the largest ten-digit number;
  // 790861, for example, gives 0.0790861.
  std::vector<int64_t> digits = {0, 1, 125, 250, 790861, 9999999999};
  for (int i = 0; i < 2000; ++i) digits.push_back(static_cast<int64_t>(random() % 10000000000ULL));
  for (const int64_t d : digits) {
    const double real = static_cast<double>(d) / 1e7;
    JsonObject ours;
    ours["s"] = real;
    QJsonObject qt;
    qt["s"] = real;
    EXPECT_EQ(toJson(ours, KeyOrder::Sorted), QJsonDocument(qt).toJson(QJsonDocument::Compact).toStdString()) << d;
  }
}

TEST(JsonWriter, MembersFollowAsWrittenOrSortedAndARepeatedKeyKeepsItsPlace) {
  JsonObject inner;
  inner["z"] = 1;
  inner["a"] = nullptr;
  JsonArray list;
  list.append(inner);
  list.append(JsonArray());
  list.append(JsonObject());
  JsonObject o;
  o["first"] = 2;
  o["last"] = true;
  o["count"] = "x";
  o["levels"] = list;
  o["first"] = 3;  // replaced where it stood
  o["none"] = JsonValue::orNull(std::optional<int>());
  o["some"] = JsonValue::orNull(std::optional<int>(5));
  EXPECT_TRUE(o.contains("count"));
  EXPECT_FALSE(o.contains("counts"));
  EXPECT_EQ(toJson(o, KeyOrder::AsWritten),
            R"({"first":3,"last":true,"count":"x","levels":[{"z":1,"a":null},[],{}],"none":null,"some":5})");
  // Sorting reaches the object inside the list, where "a" now precedes "z", while array elements
  // keep their order.
  EXPECT_EQ(toJson(o, KeyOrder::Sorted),
            R"({"count":"x","first":3,"last":true,"levels":[{"a":null,"z":1},[],{}],"none":null,"some":5})");
}

// radarchive printed its objects through QJsonDocument: every string, whatever its
// bytes (a file name of another encoding, a control character), comes out the same.
TEST(JsonWriter, StringsAreWrittenAsQJsonDocumentWritesThem) {
  std::vector<std::string> strings = {
      "",
      "plain",
      "quote \" and backslash \\ and slash /",
      "\b\f\n\r\t\x01\x1f\x7f",
      std::string("nul\0inside", 10),
      "Измерений: 5, «кавычки» — Бк/м³",
      "emoji \xf0\x9f\x98\x80 and U+2028 \xe2\x80\xa8",
      "latin-1 caf\xe9",
      "cut at the end \xe2\x82",
      "cut inside \xe2\x82x",
      "overlong \xc0\xaf \xe0\x80\x80 \xf0\x80\x80\x80",
      "surrogate \xed\xa0\x80 past U+10FFFF \xf4\x90\x80\x80 \xf5\x80",
      "lone continuation \x80\xbf and \xfe\xff",
  };
  std::mt19937 random(32);
  for (int i = 0; i < 400; ++i) {
    std::string s(random() % 12, '\0');
    // About a quarter of the bytes are control characters and the rest lie in 0x80 to 0xFF, so
    // most of these strings are malformed UTF-8 or need escapes.
    for (char& c : s) c = static_cast<char>(random() % 4 == 0 ? random() % 0x20 : 0x80 + random() % 0x80);
    strings.push_back(s);
  }
  for (const std::string& s : strings) {
    JsonObject ours;
    // The string serves as key and as value, so both ways of writing it are compared.
    ours[s] = s;
    ours["list"] = JsonArray();
    JsonArray list;
    list.append(s);
    ours["list"] = list;
    QJsonObject qt;
    qt[QString::fromStdString(s)] = QString::fromStdString(s);
    qt["list"] = QJsonArray{QString::fromStdString(s)};
    // Sorted order is needed because QJsonObject keeps its keys sorted, whatever the order of
    // insertion.
    EXPECT_EQ(toJson(ours, KeyOrder::Sorted), QJsonDocument(qt).toJson(QJsonDocument::Compact).toStdString())
        << testing::PrintToString(s);
  }
}

// A name that its string does not hold byte for byte comes with its bytes as well,
// which a script decodes (here Qt, as any base64 decoder) back to the very name.
TEST(JsonWriter, AFileNameTheStringLosesComesWithItsBytes) {
  const struct {
    std::string name, shown;
    bool bytes;
  } cases[] = {
      {"/data/oris-7.rad", "/data/oris-7.rad", false},
      {"/data/Серия 5.rad", "/data/Серия 5.rad", false},
      {"a\nb.rad", "a\nb.rad", false},  // JSON escapes it: the string is exact
      {"", "", false},
      {"oris-\xff.rad", "oris-\xff.rad", true},
      {"cp1251-\xd1\xe5\xf0\xe8\xff.rad", "cp1251-\xd1\xe5\xf0\xe8\xff.rad", true},
      {"cut-\xe2\x82", "cut-\xe2\x82", true},
      {"a\nb.rad", "a?b.rad", true},  // shown with its control character replaced
      {"\xff", "\xff", true},
      {"\xfe\xff", "\xfe\xff", true},
      {"\x80\xfe\xff", "\x80\xfe\xff", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.name));
    JsonObject o;
    putFileName(o, "path", c.name, c.shown);
    const QJsonObject read = QJsonDocument::fromJson(QByteArray::fromStdString(toJson(o, KeyOrder::Sorted))).object();
    // For a malformed name both sides hold Qt's replacement characters, so this string alone
    // cannot give the name back.
    EXPECT_EQ(read["path"].toString(), QString::fromStdString(c.shown));
    // The bytes depend on the shown text as well as on the name: "a\nb.rad" needs none when shown
    // as it is, but does when shown as "a?b.rad".
    EXPECT_EQ(read.contains("path_bytes"), c.bytes);
    if (c.bytes) {
      // Strict decoding matters: by default Qt skips characters that are not base64, and a damaged
      // value could still pass.
      const auto decoded = QByteArray::fromBase64Encoding(read["path_bytes"].toString().toLatin1(),
                                                          QByteArray::AbortOnBase64DecodingErrors);
      ASSERT_TRUE(decoded);
      EXPECT_EQ(decoded.decoded.toStdString(), c.name);
    }
  }
}

}  // namespace
}  // namespace rad::output
