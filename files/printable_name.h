#pragma once
// File names and numbers as shown to people. Plain C++: no Qt.
#include <cstdint>
#include <string>
#include <string_view>

namespace rad::files {

// `name` with every control character replaced by "?": C0, DEL and C1, the latter
// both as U+0080..U+009F in UTF-8 and as a raw byte 0x80..0x9F outside a UTF-8
// sequence. A newline or an escape sequence in a file name must not reach a report
// line or a message raw. Other bytes pass unchanged.
std::string printableName(std::string_view name);

// `name` as printableName shows it, and every byte that is no part of a UTF-8 character
// a "?" as well: for a name that only text may hold, such as a device's path, which
// the serial port library takes as UTF-8 text, and whose messages go to the journal.
std::string printableUtf8Name(std::string_view name);

// The file's own name: what follows the last "/" of `path` (all of it without one).
std::string baseName(std::string_view path);

// `v` in decimal, zeros in front up to `width` characters ("07", "00042"); a value
// that needs more characters is written in full.
std::string zeroPadded(int64_t v, int width);

}  // namespace rad::files
