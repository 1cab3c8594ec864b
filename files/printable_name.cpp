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

// The bytes of the character at s[i]: a UTF-8 sequence, or a byte of another encoding.
std::size_t charLength(std::string_view s, std::size_t i) { return std::max<std::size_t>(utf8Length(s, i), 1); }

// The byte offsets where the characters of `s` begin, and its end.
std::vector<std::size_t> charStarts(std::string_view s) {
  std::vector<std::size_t> at;
  for (std::size_t i = 0; i < s.size(); i += charLength(s, i)) at.push_back(i);
  at.push_back(s.size());
  return at;
}

constexpr std::string_view kOpenQuote = "\u00ab", kCloseQuote = "\u00bb", kEllipsis = "\u2026";

bool isBlank(char c) { return c == ' ' || c == '\n' || c == '\t'; }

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

std::vector<TextSpan> fileNameSpans(std::string_view text) {
  std::vector<TextSpan> out, quotes;  // quotes: the names with their « and »
  for (std::size_t from = 0;;) {
    const std::size_t open = text.find(kOpenQuote, from);
    if (open == std::string_view::npos) break;
    const std::size_t begin = open + kOpenQuote.size(), close = text.find(kCloseQuote, begin);
    if (close == std::string_view::npos) break;
    from = close + kCloseQuote.size();
    quotes.push_back({open, from});
    if (close > begin) out.push_back({begin, close});
  }
  auto quoted = [&](std::size_t b, std::size_t e) {
    return std::any_of(quotes.begin(), quotes.end(), [&](const TextSpan& q) { return b < q.end && q.begin < e; });
  };
  // Paths standing bare among the words.
  for (std::size_t i = 0; i < text.size();) {
    while (i < text.size() && isBlank(text[i])) ++i;
    std::size_t b = i, e = i;
    while (e < text.size() && !isBlank(text[e])) ++e;
    i = e;
    if (text.substr(b, e - b).find('/') == std::string_view::npos || quoted(b, e)) continue;
    while (b < e && (text[b] == '(' || text[b] == '"')) ++b;
    while (e > b && std::string_view(".,:;!?)\"").find(text[e - 1]) != std::string_view::npos) --e;
    if (e > b) out.push_back({b, e});
  }
  std::sort(out.begin(), out.end(), [](const TextSpan& a, const TextSpan& c) { return a.begin < c.begin; });
  return out;
}

std::vector<TextSpan> spansOf(std::string_view text, std::string_view name) {
  const std::size_t at = name.empty() ? std::string_view::npos : text.rfind(name);
  if (at == std::string_view::npos) return {};
  return {{at, at + name.size()}};
}

std::string shortenNames(std::string_view text, const std::vector<TextSpan>& names,
                         const std::function<bool(std::string_view)>& fits) {
  if (fits(text)) return std::string(text);
  std::vector<std::vector<std::size_t>> starts;
  std::size_t longest = 0;
  for (const TextSpan& n : names) {
    starts.push_back(charStarts(text.substr(n.begin, n.end - n.begin)));
    longest = std::max(longest, starts.back().size() - 1);
  }
  // Every name kept to at most `keep` characters besides the "…".
  auto shortened = [&](std::size_t keep) {
    std::string out;
    std::size_t from = 0;
    for (std::size_t k = 0; k < names.size(); ++k) {
      const TextSpan& n = names[k];
      const std::vector<std::size_t>& at = starts[k];
      const std::size_t chars = at.size() - 1;
      out.append(text.substr(from, n.begin - from));
      const std::string_view name = text.substr(n.begin, n.end - n.begin);
      if (chars <= keep) {
        out.append(name);
      } else {
        const std::size_t head = keep / 2, tail = keep - head;
        out.append(name.substr(0, at[head]));
        out.append(kEllipsis);
        out.append(name.substr(at[chars - tail]));
      }
      from = n.end;
    }
    out.append(text.substr(from));
    return out;
  };
  // The most characters that fit, by bisection: fewer always fit where more do.
  std::size_t lo = 0, hi = longest;  // shortened(hi) is the whole text, which does not fit
  if (longest == 0 || !fits(shortened(0))) return shortened(0);
  while (hi - lo > 1) {
    const std::size_t mid = lo + (hi - lo) / 2;
    (fits(shortened(mid)) ? lo : hi) = mid;
  }
  return shortened(lo);
}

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
