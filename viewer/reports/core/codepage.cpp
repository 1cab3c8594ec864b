#include "viewer/reports/core/codepage.h"

#include <array>
#include <cstdint>

#include "files/utf8.h"

namespace rad::viewer::reports {

namespace {

// Unicode code points of bytes 0x80..0xFF; 0 marks the unassigned 0x98.
constexpr std::array<char32_t, 128> kHigh = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021, 0x20AC, 0x2030, 0x0409, 0x2039, 0x040A,
    0x040C, 0x040B, 0x040F, 0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0x0000, 0x2122,
    0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F, 0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6,
    0x00A7, 0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407, 0x00B0, 0x00B1, 0x0406, 0x0456,
    0x0491, 0x00B5, 0x00B6, 0x00B7, 0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457, 0x0410,
    0x0411, 0x0412, 0x0413, 0x0414, 0x0415, 0x0416, 0x0417, 0x0418, 0x0419, 0x041A, 0x041B, 0x041C, 0x041D,
    0x041E, 0x041F, 0x0420, 0x0421, 0x0422, 0x0423, 0x0424, 0x0425, 0x0426, 0x0427, 0x0428, 0x0429, 0x042A,
    0x042B, 0x042C, 0x042D, 0x042E, 0x042F, 0x0430, 0x0431, 0x0432, 0x0433, 0x0434, 0x0435, 0x0436, 0x0437,
    0x0438, 0x0439, 0x043A, 0x043B, 0x043C, 0x043D, 0x043E, 0x043F, 0x0440, 0x0441, 0x0442, 0x0443, 0x0444,
    0x0445, 0x0446, 0x0447, 0x0448, 0x0449, 0x044A, 0x044B, 0x044C, 0x044D, 0x044E, 0x044F,
};

char fromCodePoint(char32_t cp) {
  if (cp < 0x80) return static_cast<char>(cp);
  // The letters А..я are contiguous in both sets, so an offset replaces the table search: U+0416
  // gives 0xC0 + 6 = 0xC6.
  if (cp >= 0x0410 && cp <= 0x044F) return static_cast<char>(0xC0 + (cp - 0x0410));
  // The index found is the byte's distance from 0x80: U+20AC sits at index 8, giving 0x88.
  for (std::size_t i = 0; i < kHigh.size(); ++i)
    if (kHigh[i] == cp && cp != 0) return static_cast<char>(0x80 + i);
  return '?';
}

// Decodes one UTF-8 character at s[i]; advances i. Returns false (and steps one
// byte) on a malformed, overlong or surrogate sequence.
bool nextCodePoint(std::string_view s, std::size_t& i, char32_t& cp) {
  const auto b0 = static_cast<uint8_t>(s[i]);
  if (b0 < 0x80) {
    cp = b0;
    ++i;
    return true;
  }
  int len = 0;
  // Smallest value that needs this length; a lower result is overlong, as 0xC0 0x80 would be for
  // zero.
  char32_t min = 0;
  if ((b0 & 0xE0) == 0xC0) {
    len = 2;
    cp = b0 & 0x1Fu;
    min = 0x80;
  } else if ((b0 & 0xF0) == 0xE0) {
    len = 3;
    cp = b0 & 0x0Fu;
    min = 0x800;
  } else if ((b0 & 0xF8) == 0xF0) {
    len = 4;
    cp = b0 & 0x07u;
    min = 0x10000;
  } else {
    ++i;
    return false;
  }
  // Must precede the continuation loop, which reads up to s[i + len - 1].
  if (i + static_cast<std::size_t>(len) > s.size()) {
    ++i;
    return false;
  }
  for (int k = 1; k < len; ++k) {
    const auto b = static_cast<uint8_t>(s[i + static_cast<std::size_t>(k)]);
    if ((b & 0xC0) != 0x80) {
      // Stepping one byte, not len, lets a valid character right after a broken lead byte still be
      // decoded.
      ++i;
      return false;
    }
    cp = (cp << 6) | (b & 0x3Fu);
  }
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
    ++i;
    return false;
  }
  i += static_cast<std::size_t>(len);
  return true;
}

}  // namespace

std::string utf8ToCp1251(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  std::size_t i = 0;
  while (i < utf8.size()) {
    char32_t cp = 0;
    out += nextCodePoint(utf8, i, cp) ? fromCodePoint(cp) : '?';
  }
  return out;
}

std::string cp1251ToUtf8(std::string_view cp1251) {
  std::string out;
  out.reserve(cp1251.size() * 2);
  for (char c : cp1251) {
    const auto b = static_cast<uint8_t>(c);
    if (b < 0x80) {
      out += c;
    } else {
      const char32_t cp = kHigh[b - 0x80u];
      files::appendUtf8(out, cp != 0 ? cp : 0xFFFD);
    }
  }
  return out;
}

// Code page 866 splits the lowercase letters, hence two offsets: п goes 239 to 175, but р goes 240
// to 224. Each "±" lengthens the text by two bytes, so columns padded beforehand shift.
std::string toDosCyrillic(std::string_view cp1251) {
  std::string out;
  out.reserve(cp1251.size() + 8);
  for (char c : cp1251) {
    const auto b = static_cast<uint8_t>(c);
    if (b == 177)
      out += "+/-";
    else if (b >= 192 && b <= 239)
      out += static_cast<char>(b - 64);
    else if (b >= 240)
      out += static_cast<char>(b - 16);
    else
      out += c;
  }
  return out;
}

std::string padRight(std::string_view cp1251, int width) {
  std::string out(cp1251);
  // Testing width > 0 first keeps a negative width from turning into a huge unsigned count.
  if (width > 0 && out.size() < static_cast<std::size_t>(width))
    out.append(static_cast<std::size_t>(width) - out.size(), ' ');
  return out;
}

std::string padRightUtf8(std::string_view utf8, int width) {
  std::size_t chars = 0;
  for (std::size_t i = 0; i < utf8.size();) {
    char32_t cp = 0;
    // The result is ignored because a malformed byte still takes one column, matching the single
    // '?' utf8ToCp1251 writes for it.
    nextCodePoint(utf8, i, cp);
    ++chars;
  }
  std::string out(utf8);
  if (width > 0 && chars < static_cast<std::size_t>(width)) out.append(static_cast<std::size_t>(width) - chars, ' ');
  return out;
}

}  // namespace rad::viewer::reports
