#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

#include "printable_name.h"
#include "system_reason.h"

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
      {"c1\xc2\x9b" "2J", "c1?2J"},               // U+009B, the one-byte CSI
      {"Серия №5.rad", "Серия №5.rad"},           // letters and signs pass
      {"\xc2", "\xc2"},                          // a cut sequence is left alone
      {"bad\xff\xfe.rad", "bad\xff\xfe.rad"},   // bytes of other encodings pass
  };
  for (const auto& c : cases) EXPECT_EQ(printableName(c.in), c.out) << c.in;
}

TEST(ByteCount, NounAgreesWithTheNumber) {
  const struct {
    uint64_t n;
    const char* text;
  } cases[] = {{0, "0 байт"},     {1, "1 байт"},       {2, "2 байта"},       {4, "4 байта"},
               {5, "5 байт"},     {11, "11 байт"},     {12, "12 байт"},      {21, "21 байт"},
               {22, "22 байта"},  {111, "111 байт"},   {114, "114 байт"},    {8194, "8194 байта"}};
  for (const auto& c : cases) EXPECT_EQ(byteCount(c.n), c.text);
}

TEST(SystemReason, CommonCasesInRussianOthersFromTheSystem) {
  EXPECT_EQ(systemReason(ENOENT), "нет такого файла или папки");
  EXPECT_EQ(systemReason(EACCES), "нет прав доступа");
  EXPECT_EQ(systemReason(ENOSPC), "нет места на диске");
  EXPECT_EQ(systemReason(EROFS), "файловая система доступна только для чтения");
  EXPECT_EQ(systemReason(EISDIR), "это папка");
  EXPECT_EQ(systemReason(EBUSY), "устройство занято");
  EXPECT_EQ(systemReason(ENODEV), systemReason(ENXIO));
  EXPECT_EQ(systemReason(EXDEV), std::strerror(EXDEV));
}

}  // namespace
}  // namespace rad::files
