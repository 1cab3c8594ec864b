#pragma once
// File names and numbers as shown to people. Plain C++: no Qt.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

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

// A part of a text, in bytes: [begin, end).
struct TextSpan {
  std::size_t begin = 0, end = 0;
  bool operator==(const TextSpan&) const = default;
};

// The file names a message names: what stands between « and », and every word (between
// blanks) that holds a "/", a path, without the brackets and the punctuation around it.
std::vector<TextSpan> fileNameSpans(std::string_view text);
// The last place `name` stands in `text`; none when it is not there or empty.
std::vector<TextSpan> spansOf(std::string_view text, std::string_view name);

// `text` shortened only inside `names` (apart, in order), as little as `fits` allows:
// each name longer than the rest is cut in its middle to the same number of
// characters, "…" where the middle was, its end never shorter than its start (the
// end tells a file from its neighbours). Everything else stays whole, so what a
// message says is never cut. Where names down to "…" still do not fit, that text
// comes back: the room is too small for the message itself. `fits` must accept every
// shorter text of a name when it accepts a longer one.
std::string shortenNames(std::string_view text, const std::vector<TextSpan>& names,
                         const std::function<bool(std::string_view)>& fits);

// The file's own name: what follows the last "/" of `path` (all of it without one).
std::string baseName(std::string_view path);

// `v` in decimal, zeros in front up to `width` characters ("07", "00042"); a value
// that needs more characters is written in full.
std::string zeroPadded(int64_t v, int width);

}  // namespace rad::files
