/*
 * Holds the members of arrays and objects and writes a value tree as JSON text. The writer visits
 * the variant inside each value and calls itself for nested arrays and objects, appending
 * everything to one string. Keys and string values both pass through the same escaping, which uses
 * the UTF-8 check that putFileName also relies on to decide whether a name survives being written.
 */
#include "output/json_writer.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace rad::output {

void JsonArray::append(JsonValue value) { items_.push_back(std::move(value)); }

JsonValue& JsonObject::operator[](std::string_view key) {
  for (auto& [name, value] : members_)
    if (name == key) return value;
  // Adding a member can move the vector's storage, so a reference returned earlier must not be
  // used after a new key is added.
  return members_.emplace_back(std::string(key), JsonValue()).second;
}

bool JsonObject::contains(std::string_view key) const {
  return std::any_of(members_.begin(), members_.end(), [&](const auto& m) { return m.first == key; });
}

namespace {

// The length of the well-formed UTF-8 character at `s[i]` (no overlong form, no
// surrogate, nothing past U+10FFFF), or 0.
std::size_t utf8Length(std::string_view s, std::size_t i) {
  // The caller must pass i < s.size(). As an example, C3 A9 starts with c = 3, and the second byte
  // makes it (3 << 6) | 0x29 = 0xE9, length 2.
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
  const unsigned char b = byte(i);
  std::size_t n;
  char32_t c;
  if (b < 0x80) return 1;
  // 0x80..0xBF only continue a character, and 0xC0 and 0xC1 could only start overlong forms.
  if (b < 0xc2) return 0;
  if (b < 0xe0) {
    n = 2, c = b & 0x1f;
  } else if (b < 0xf0) {
    n = 3, c = b & 0x0f;
  } else if (b < 0xf5) {
    n = 4, c = b & 0x07;
  } else {
    return 0;
  }
  if (s.size() - i < n) return 0;
  for (std::size_t k = 1; k < n; ++k) {
    if ((byte(i + k) & 0xc0) != 0x80) return 0;
    c = (c << 6) | (byte(i + k) & 0x3f);
  }
  // The smallest code point that needs n bytes: E0 80 80 decodes to 0, below 0x800, and is refused
  // as overlong.
  const char32_t least = n == 2 ? 0x80 : n == 3 ? 0x800 : 0x10000;
  if (c < least || (c >= 0xd800 && c <= 0xdfff) || c > 0x10ffff) return 0;
  return n;
}

void writeString(std::string_view s, std::string& out) {
  static constexpr char kHex[] = "0123456789abcdef";
  out += '"';
  for (std::size_t i = 0; i < s.size();) {
    const auto c = static_cast<unsigned char>(s[i]);
    const std::size_t n = utf8Length(s, i);
    if (n == 0) {
      out += "\xef\xbf\xbd";  // U+FFFD for the byte, as QString::fromStdString reads it
      // Only one byte is skipped, so a valid character right after a bad byte is kept. A
      // three-byte character cut after two bytes gives two replacements.
      ++i;
      continue;
    }
    if (n > 1) {
      out.append(s.substr(i, n));
    } else if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20) {
      out += '\\';
      switch (c) {
        case '\b': out += 'b'; break;
        case '\f': out += 'f'; break;
        case '\n': out += 'n'; break;
        case '\r': out += 'r'; break;
        case '\t': out += 't'; break;
        default:
          out += "u00";
          out += kHex[c >> 4];
          out += kHex[c & 0xf];
      }
    } else {
      out += static_cast<char>(c);
    }
    i += n;
  }
  out += '"';
}

void write(const JsonValue& value, KeyOrder order, std::string& out) {
  struct Writer {
    KeyOrder order;
    std::string& out;
    void operator()(std::monostate) const { out += "null"; }
    void operator()(bool b) const { out += b ? "true" : "false"; }
    void operator()(int64_t n) const {
      char buf[24];
      out.append(buf, std::to_chars(buf, buf + sizeof buf, n).ptr);
    }
    void operator()(double real) const {
      // JSON has no notation for infinity or NaN.
      if (!std::isfinite(real)) {
        out += "null";
        return;
      }
      char buf[40];
      out.append(buf, std::to_chars(buf, buf + sizeof buf, real, std::chars_format::general, 10).ptr);
    }
    void operator()(const std::string& s) const { writeString(s, out); }
    void operator()(const JsonArray& a) const {
      out += '[';
      bool first = true;
      for (const JsonValue& v : a.items()) {
        if (!first) out += ',';
        first = false;
        write(v, order, out);
      }
      out += ']';
    }
    void operator()(const JsonObject& o) const {
      // Sorting pointers leaves the object itself in its written order and copies no values. The
      // same order is passed on to nested objects.
      std::vector<const std::pair<std::string, JsonValue>*> members;
      for (const auto& m : o.members()) members.push_back(&m);
      if (order == KeyOrder::Sorted)
        std::sort(members.begin(), members.end(), [](auto* a, auto* b) { return a->first < b->first; });
      out += '{';
      bool first = true;
      for (const auto* m : members) {
        if (!first) out += ',';
        first = false;
        writeString(m->first, out);
        out += ':';
        write(m->second, order, out);
      }
      out += '}';
    }
  };
  std::visit(Writer{order, out}, value.variant());
}

}  // namespace

std::string base64(std::string_view bytes) {
  static constexpr char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  for (std::size_t i = 0; i < bytes.size(); i += 3) {
    const std::size_t n = std::min<std::size_t>(3, bytes.size() - i);
    uint32_t group = 0;
    // Missing bytes count as zero bits. The cast to unsigned char keeps bytes from 0x80 up from
    // being sign-extended over the rest of the group.
    for (std::size_t k = 0; k < 3; ++k) group = (group << 8) | (k < n ? static_cast<unsigned char>(bytes[i + k]) : 0u);
    // n bytes yield n + 1 digits and the rest is padding: the single byte 0x61 makes group
    // 0x610000, digits 24 and 16, so "YQ==".
    for (std::size_t k = 0; k < 4; ++k) out += k <= n ? kDigits[(group >> (18 - 6 * k)) & 0x3f] : '=';
  }
  return out;
}

std::string toJson(const JsonValue& value, KeyOrder order) {
  std::string out;
  write(value, order, out);
  return out;
}

void putFileName(JsonObject& object, std::string_view key, std::string_view name, std::string_view shown) {
  object[key] = shown;
  bool utf8 = true;
  // Stops at the first byte that begins no well-formed character; an empty name counts as UTF-8.
  for (std::size_t i = 0; utf8 && i < shown.size();) {
    const std::size_t n = utf8Length(shown, i);
    utf8 = n > 0;
    i += n;
  }
  // The UTF-8 test is needed even when both names are equal, because writeString replaces bad
  // bytes and the original name would be lost.
  if (!utf8 || shown != name) object[std::string(key) + "_bytes"] = base64(name);
}

}  // namespace rad::output
