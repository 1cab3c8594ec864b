#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>

#include "files/printable_name.h"
#include "files/texts/file_texts.h"

namespace rad::files {
namespace {

TEST(PrintableName, ControlCharactersBecomeQuestionMarks) {
  const struct {
    std::string in, out;
  } cases[] = {
      {"plain.rad", "plain.rad"},
      {"a\nb.rad", "a?b.rad"},
      {"\x1b[31mred.rad", "?[31mred.rad"},
      {"tab\there\r", "tab?here?"},
      {"del\x7f", "del?"},
      {"c1\xc2\x9b"
       "2J",
       "c1?2J"},  // U+009B, the one-byte CSI
      {"raw\x9b"
       "2J",
       "raw?2J"},                                          // the same as a raw byte of an 8-bit name
      {"\x80\x85\x9f\xa0", "???\xa0"},                     // C1 bytes outside UTF-8; 0xA0 is no control
      {"\xc0\x9b", "\xc0?"},                               // a byte that starts no sequence, then CSI
      {"\xe2\x82\xac \xd1\x80", "\xe2\x82\xac \xd1\x80"},  // € and р: 0x82, 0x80 inside a character
      {"\xe2\x82"
       "x",
       "\xe2?x"},                              // a cut sequence: its 0x82 stands alone
      {"Серия №5.rad", "Серия №5.rad"},        // letters and signs pass
      {"\xc2", "\xc2"},                        // a cut sequence is left alone
      {"bad\xff\xfe.rad", "bad\xff\xfe.rad"},  // bytes of other encodings pass
  };
  for (const auto& c : cases) EXPECT_EQ(printableName(c.in), c.out) << c.in;
}

// Where only UTF-8 may go, a byte of another encoding becomes "?" too.
TEST(PrintableName, InUtf8OnlyEveryByteOutsideACharacterBecomesAQuestionMark) {
  const struct {
    std::string in, out;
  } cases[] = {
      {"/dev/ttyUSB0", "/dev/ttyUSB0"},
      {"/dev/\x1b[2J", "/dev/?[2J"},
      {"bad\xff\xfe.rad", "bad??.rad"},
      {"\xc2", "?"},
      {"\xe2\x82"
       "x",
       "??x"},
      {"\xa0\x9b", "??"},
      {"Серия №5 \xe2\x82\xac", "Серия №5 \xe2\x82\xac"},
  };
  for (const auto& c : cases) EXPECT_EQ(printableUtf8Name(c.in), c.out) << c.in;
}

// Characters, not bytes: the width of a text in a face where every character is one wide.
std::size_t chars(std::string_view s) {
  return static_cast<std::size_t>(std::count_if(s.begin(), s.end(), [](char c) { return (c & 0xC0) != 0x80; }));
}

// A message too long for its room loses the middle of its file names, never a word of
// what it says; within the room it stays whole.
TEST(ShortenNames, OnlyTheNamesLoseTheirMiddles) {
  const struct {
    std::string text;
    std::size_t room;  // characters
    std::string shown;
  } cases[] = {
      {"Сохранено в «oris-2027-01-02_163257.rad»: 8195 байт.", 60,
       "Сохранено в «oris-2027-01-02_163257.rad»: 8195 байт."},
      {"Сохранено в «oris-2027-01-02_163257.rad»: 8195 байт.", 40, "Сохранено в «oris-2…257.rad»: 8195 байт."},
      {"Сохранено в «oris-2027-01-02_163257.rad»: 8195 байт.", 28, "Сохранено в «…d»: 8195 байт."},
      // Two names keep alike, a short one whole.
      {"Файл «/srv/radon/oris-2027-01-02.rad» не заменён. Данные сохранены в «x.partial».", 70,
       "Файл «/srv/rado…01-02.rad» не заменён. Данные сохранены в «x.partial»."},
      {"Файл «aaaaaaaaaa» и «bbbbbbbbbb».", 25, "Файл «aa…aaa» и «bb…bbb»."},
      // A bare path, its sentence's stop and the colon after it kept.
      {"Не добавлено в архив: Архив /home/lab/.local/share/radon/archive.sqlite: занят.", 60,
       "Не добавлено в архив: Архив /home/lab/.…chive.sqlite: занят."},
      {"(см. /tmp/очень-длинное-имя.rad).", 20, "(см. /tmp/о…мя.rad)."},
      // Letters of many bytes are characters: a name is never cut inside one.
      {"файл «серия-март.rad» — загрузки расходятся", 36, "файл «сер…rad» — загрузки расходятся"},
      // No name, or no room even for names of "…": the message stays as it is.
      {"Прибор 1234, последние 30 дней: с 01.12.2025 по 31.12.2025", 20,
       "Прибор 1234, последние 30 дней: с 01.12.2025 по 31.12.2025"},
      {"Сохранено в «oris.rad»: 8195 байт.", 10, "Сохранено в «…»: 8195 байт."},
      {"«»/", 1, "«»/"},
  };
  for (const auto& c : cases) {
    const std::string shown =
        shortenNames(c.text, fileNameSpans(c.text), [&](std::string_view s) { return chars(s) <= c.room; });
    EXPECT_EQ(shown, c.shown) << c.text << " in " << c.room;
  }
}

TEST(ShortenNames, NamesFoundInAText) {
  const std::string t = "Серия 100, изм. 1, файл station.rad — загрузки расходятся; station.rad";
  EXPECT_EQ(spansOf(t, "station.rad"), (std::vector<TextSpan>{{t.rfind("station.rad"), t.size()}}));
  EXPECT_TRUE(spansOf(t, "other.rad").empty());
  EXPECT_TRUE(spansOf(t, "").empty());
  const std::string p = "«/a b/c.rad» и /d/e, «f»";
  const std::size_t q = std::string("«").size();
  EXPECT_EQ(fileNameSpans(p),
            (std::vector<TextSpan>{{q, p.find("»")}, {p.find("/d"), p.find(",")}, {p.rfind("f"), p.rfind("»")}}));
}

TEST(NameTexts, BaseNameAndZeroPadded) {
  EXPECT_EQ(baseName("/home/u/данные/a.rad"), "a.rad");
  EXPECT_EQ(baseName("a.rad"), "a.rad");
  EXPECT_EQ(baseName("/tmp/dir/"), "");
  EXPECT_EQ(baseName("/"), "");
  const struct {
    int64_t v;
    int width;
    const char* text;
  } padded[] = {{7, 2, "07"},      {0, 2, "00"},        {59, 2, "59"},  {100, 2, "100"},
                {42, 5, "00042"},  {65520, 5, "65520"}, {-5, 3, "-05"}, {-5, 2, "-5"},
                {2004, 4, "2004"}, {3, 0, "3"},         {3, -1, "3"}};
  for (const auto& c : padded) EXPECT_EQ(zeroPadded(c.v, c.width), c.text) << c.v << " " << c.width;
}

TEST(ByteCount, NounAgreesWithTheNumber) {
  const struct {
    uint64_t n;
    const char* text;
  } cases[] = {{0, "0 байт"},    {1, "1 байт"},     {2, "2 байта"},    {4, "4 байта"},
               {5, "5 байт"},    {11, "11 байт"},   {12, "12 байт"},   {21, "21 байт"},
               {22, "22 байта"}, {111, "111 байт"}, {114, "114 байт"}, {8194, "8194 байта"}};
  for (const auto& c : cases) EXPECT_EQ(byteCount(c.n), c.text);
}

TEST(SystemReason, EveryErrorInRussian) {
  EXPECT_EQ(systemReason(ENOENT), "нет такого файла или папки");
  EXPECT_EQ(systemReason(EACCES), "нет прав доступа");
  EXPECT_EQ(systemReason(ENOSPC), "нет места на диске");
  EXPECT_EQ(systemReason(EROFS), "файловая система доступна только для чтения");
  EXPECT_EQ(systemReason(EISDIR), "это папка");
  EXPECT_EQ(systemReason(EBUSY), "устройство занято");
  EXPECT_EQ(systemReason(ENODEV), systemReason(ENXIO));
  EXPECT_EQ(systemReason(EINVAL), "недопустимый аргумент");
  EXPECT_EQ(systemReason(EAGAIN), "ресурс временно недоступен");
  EXPECT_EQ(systemReason(EXDEV), "файлы на разных файловых системах");
  // No English text of the system, whatever the error: a Latin letter would be one.
  for (int err = 1; err < 140; ++err) {
    const std::string reason = systemReason(err);
    EXPECT_FALSE(reason.empty()) << err;
    EXPECT_EQ(
        std::count_if(reason.begin(), reason.end(), [](char c) { return std::isalpha(static_cast<unsigned char>(c)); }),
        0)
        << err << ": " << reason;
  }
  EXPECT_EQ(systemReason(4095), "системная ошибка 4095");
}

}  // namespace
}  // namespace rad::files
