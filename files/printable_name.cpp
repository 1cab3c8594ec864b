#include "files/printable_name.h"

#include <algorithm>

namespace rad::files {

namespace {

bool isContinuation(unsigned char b) { return (b & 0xC0) == 0x80; }

// Length of the well-formed UTF-8 sequence at s[i], or 0 when none starts there.
std::size_t utf8Length(std::string_view s, std::size_t i) {
  const auto at = [&](std::size_t k) { return static_cast<unsigned char>(s[i + k]); };
  const unsigned char b = at(0);
  std::size_t n = 0;
  unsigned char low = 0x80, high = 0xBF;  // bounds of the second byte
  if (b >= 0xC2 && b <= 0xDF)
    n = 2;
  else if (b == 0xE0)
    n = 3, low = 0xA0;
  else if (b >= 0xE1 && b <= 0xEF)
    n = 3, high = b == 0xED ? 0x9F : 0xBF;  // no surrogates
  else if (b == 0xF0)
    n = 4, low = 0x90;
  else if (b >= 0xF1 && b <= 0xF4)
    n = 4, high = b == 0xF4 ? 0x8F : 0xBF;
  else
    return 0;
  if (i + n > s.size() || at(1) < low || at(1) > high) return 0;
  for (std::size_t k = 2; k < n; ++k)
    if (!isContinuation(at(k))) return 0;
  return n;
}

// `keepForeign`: a byte outside UTF-8 from 0xA0 up passes (printableName), or becomes "?".
std::string printable(std::string_view name, bool keepForeign) {
  std::string out;
  out.reserve(name.size());
  for (std::size_t i = 0; i < name.size(); ++i) {
    const auto b = static_cast<unsigned char>(name[i]);
    if (b < 0x20 || b == 0x7F) {
      out += '?';
      continue;
    }
    if (b < 0x80) {
      out += name[i];
      continue;
    }
    if (const std::size_t n = utf8Length(name, i)) {
      // U+0080..U+009F are the C1 controls written in UTF-8.
      if (b == 0xC2 && static_cast<unsigned char>(name[i + 1]) <= 0x9F)
        out += '?';
      else
        out.append(name.substr(i, n));
      i += n - 1;
      continue;
    }
    // A byte of another encoding: 0x80..0x9F is a C1 control to an 8-bit terminal
    // (0x9B starts an escape sequence as ESC [ does).
    out += b <= 0x9F || !keepForeign ? '?' : name[i];
  }
  return out;
}

}  // namespace

std::string printableName(std::string_view name) { return printable(name, true); }

std::string printableUtf8Name(std::string_view name) { return printable(name, false); }

std::string baseName(std::string_view path) {
  const std::size_t slash = path.find_last_of('/');
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

std::string zeroPadded(int64_t v, int width) {
  std::string text = std::to_string(v);
  const auto wanted = static_cast<std::size_t>(std::max(width, 0));
  if (text.size() < wanted) text.insert(v < 0 ? 1 : 0, wanted - text.size(), '0');  // after a sign
  return text;
}

}  // namespace rad::files
