/*
 * Checks the conversions between UTF-8, code page 1251 and code page 866, and the padding of such
 * texts. Whole ranges of bytes are compared with iconv, while malformed input, the plus-minus sign
 * and padding widths have their expected results written out. convertWithIconv reports failure as
 * a marker text, so a missing converter shows up as a failed comparison.
 */
#include "viewer/reports/core/codepage.h"

#include <gtest/gtest.h>
#include <iconv.h>

#include <string>

namespace rad {
namespace {

// glibc's converter as an independent reference.
std::string convertWithIconv(const char* from, const char* to, const std::string& in) {
  iconv_t cd = iconv_open(to, from);
  if (cd == reinterpret_cast<iconv_t>(-1)) return "<no converter>";
  std::string src = in;
  // Four bytes for each input byte leave room for UTF-8, where no character is longer.
  std::string out(in.size() * 4 + 4, '\0');
  char* ip = src.data();
  char* op = out.data();
  std::size_t il = src.size(), ol = out.size();
  const std::size_t rc = iconv(cd, &ip, &il, &op, &ol);
  iconv_close(cd);
  if (rc == static_cast<std::size_t>(-1)) return "<failed>";
  // iconv lowers ol by what it writes, so the difference is the length of the result.
  out.resize(out.size() - ol);
  return out;
}

// The count constructor makes byte(0) a string of one NUL, where a C string would be empty.
std::string byte(int b) { return std::string(1, static_cast<char>(b)); }

TEST(CodePage, Cp1251AgreesWithIconvBothWays) {
  for (int b = 0x80; b <= 0xFF; ++b) {
    if (b == 0x98) continue;  // unassigned in code page 1251
    const std::string utf8 = convertWithIconv("CP1251", "UTF-8", byte(b));
    EXPECT_EQ(viewer::reports::cp1251ToUtf8(byte(b)), utf8) << b;
    EXPECT_EQ(viewer::reports::utf8ToCp1251(utf8), byte(b)) << b;
  }
  EXPECT_EQ(viewer::reports::utf8ToCp1251("N изм. ±"), "N \xE8\xE7\xEC. \xB1");
}

TEST(CodePage, CharactersOutsideCp1251BecomeOneQuestionMarkEach) {
  struct Case {
    std::string in, out;
  };
  // In these cases a malformed sequence costs one mark per byte, so the surrogate gives three,
  // while a well-formed character gives one however long it is.
  const Case cases[] = {
      {"日本.rad", "??.rad"},
      {"a\xF0\x9F\x98\x80z", "a?z"},  // a four-byte character
      {"\xFF"
       "a",
       "?a"},                   // not UTF-8 at all
      {"\xD0", "?"},            // cut short
      {"\xC0\xAF", "??"},       // overlong '/'
      {"\xED\xA0\x80", "???"},  // a surrogate
      {"Ёё№", "\xA8\xB8\xB9"},
  };
  for (const Case& c : cases) EXPECT_EQ(viewer::reports::utf8ToCp1251(c.in), c.out) << c.in;
  // 0x98 has no character to map to, so it comes back as U+FFFD, which is three bytes in UTF-8.
  EXPECT_EQ(viewer::reports::cp1251ToUtf8("\x98"), "\xEF\xBF\xBD");
}

TEST(ToDosCyrillic, LettersMoveToCp866AndEverythingElseStays) {
  // "Время" is 130, 224, 165, 172, 239 in code page 866.
  EXPECT_EQ(viewer::reports::toDosCyrillic(viewer::reports::utf8ToCp1251("Время")), "\x82\xE0\xA5\xAC\xEF");
  struct Case {
    int in;
    std::string out;
  };
  // Codes 192 to 239 move down by 64 and 240 to 255 by 16, so the cases sit on both sides of the
  // jump: 239 gives 175 and 240 gives 224.
  const Case cases[] = {
      {192, byte(128)}, {223, byte(159)}, {224, byte(160)}, {239, byte(175)}, {240, byte(224)},
      {255, byte(239)}, {177, "+/-"},     {168, byte(168)}, {184, byte(184)},  // Ё and ё pass unchanged
      {185, byte(185)}, {128, byte(128)}, {191, byte(191)}, {0, byte(0)},     {'N', "N"},
      {'c', "c"},       {127, byte(127)},
  };
  for (const Case& c : cases) EXPECT_EQ(viewer::reports::toDosCyrillic(byte(c.in)), c.out) << c.in;
}

TEST(ToDosCyrillic, AllSixtyFourLettersAgreeWithIconv) {
  std::string letters;
  for (int b = 192; b <= 255; ++b) letters += byte(b);
  EXPECT_EQ(viewer::reports::toDosCyrillic(letters), convertWithIconv("CP1251", "CP866", letters));
}

TEST(PadRight, PadsToWidthAndNeverCuts) {
  struct Case {
    std::string in;
    int width;
    std::string out;
  };
  const Case cases[] = {
      {"abc", 2, "abc"},
      {"", 3, "   "},
      {"abc", 3, "abc"},
      {"ab", 5, "ab   "},
      {"\xC2\xF0", 4, "\xC2\xF0  "},  // two 1251 letters count as two characters
      {"x", -1, "x"},
      {"x", 0, "x"},
  };
  for (const Case& c : cases) EXPECT_EQ(viewer::reports::padRight(c.in, c.width), c.out) << c.in << "/" << c.width;
  // Five letters are ten bytes here, yet three spaces are added: the width counts characters.
  EXPECT_EQ(viewer::reports::padRightUtf8("Время", 8), "Время   ");
  EXPECT_EQ(viewer::reports::padRightUtf8("4267±640", 10), "4267±640  ");
  EXPECT_EQ(viewer::reports::padRightUtf8("Экспозиция", 3), "Экспозиция");
}

}  // namespace
}  // namespace rad
