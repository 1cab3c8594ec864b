#pragma once
// UTF-8 for the code points the programs make themselves (code pages, escapes). Plain
// C++: no Qt.
#include <string>

namespace rad::files {

// `cp` (of the Basic Multilingual Plane) appended in UTF-8; half a UTF-16 pair stands
// for nothing and becomes U+FFFD.
inline void appendUtf8(std::string& out, char32_t cp) {
  if (cp >= 0xD800 && cp <= 0xDFFF) cp = 0xFFFD;
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

}  // namespace rad::files
