#pragma once
// Code page 1251 text (the program's own) and code page 866 (the text report's).
// Plain C++: no Qt. A "1251 string" holds one byte per character.
#include <string>
#include <string_view>

namespace rad::viewer::reports {

// UTF-8 to code page 1251. A character the code page lacks, and every byte of a
// malformed UTF-8 sequence, becomes '?', so the result always has one byte per
// character of the input.
std::string utf8ToCp1251(std::string_view utf8);
// Code page 1251 to UTF-8; the one unassigned byte (0x98) becomes U+FFFD.
std::string cp1251ToUtf8(std::string_view cp1251);

// Code page 1251 to 866 for the letters А..я; "±" becomes "+/-"; every other byte,
// Ё and ё included, passes unchanged.
std::string toDosCyrillic(std::string_view cp1251);

// The text followed by blanks up to `width` bytes (= characters in code page 1251);
// a longer text is returned whole, never cut.
std::string padRight(std::string_view cp1251, int width);
// The same over UTF-8, counting code points: gives the 1251 layout for any text
// that code page 1251 can hold.
std::string padRightUtf8(std::string_view utf8, int width);

}  // namespace rad::viewer::reports
