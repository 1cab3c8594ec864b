/*
 * Parses settings text into entries that remember their line, and rewrites it by replacing or
 * adding one line. A line passes a character check, then trimming, then the group and key checks,
 * and its value is unquoted last. The first fault stops the parse and drops the entries, so a
 * caller gets all of them or none. Rewriting starts from the stored raw lines, not the entries,
 * which is how comments and spacing survive.
 */
#include "link/session/settings_file.h"

#include <algorithm>

namespace rad::link::session {

namespace {

bool knownKey(std::string_view group, std::string_view key) {
  if (group.empty()) return key == kPasswordKey || key == kSaveFolderKey || key == kArchiveKey;
  if (group == kPortsGroup) return key.size() == 4 && key.substr(0, 3) == "COM" && key[3] >= '1' && key[3] <= '4';
  return false;
}

std::string_view trimmed(std::string_view s) {
  const auto first = s.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  return s.substr(first, s.find_last_not_of(" \t") - first + 1);
}

// Valid UTF-8 without control characters other than a tab: anything else is not a
// settings file someone wrote.
bool plainText(std::string_view line) {
  for (std::size_t i = 0; i < line.size();) {
    const auto b = static_cast<unsigned char>(line[i]);
    if (b < 0x80) {
      if ((b < 0x20 && b != '\t') || b == 0x7F) return false;
      ++i;
      continue;
    }
    // Lead bytes 0x80 to 0xC1 give 0: continuation bytes, or two-byte forms of plain ASCII.
    const std::size_t n = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC2 ? 2 : 0;
    if (n == 0 || b > 0xF4 || i + n > line.size()) return false;
    // Keeps the payload bits of the lead byte: the mask is 0x1F, 0x0F or 0x07 for 2, 3 or 4 bytes.
    char32_t cp = b & (0x3F >> (n - 1));
    for (std::size_t k = 1; k < n; ++k) {
      const auto c = static_cast<unsigned char>(line[i + k]);
      if ((c & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (c & 0x3F);
    }
    // Refuses overlong forms, values past the Unicode range, surrogates and the control characters
    // U+0080 to U+009F.
    if ((n == 3 && cp < 0x800) || (n == 4 && (cp < 0x10000 || cp > 0x10FFFF)) || (cp >= 0xD800 && cp <= 0xDFFF) ||
        (cp >= 0x80 && cp < 0xA0))
      return false;
    i += n;
  }
  return true;
}

// One value: either bare (no quote, backslash, comma or semicolon, not starting with
// "@", which the settings library reads as a list, an escape, a comment or another
// type) or wholly in double quotes with \\ and \" as its only escapes.
std::optional<std::string> parseValue(std::string_view raw, SettingsFault::Kind& why) {
  // An empty value is accepted and yields an empty string, not a fault.
  if (raw.empty() || raw.front() != '"') {
    if (!raw.empty() && raw.front() == '@') {
      why = SettingsFault::Kind::AtValue;
      return std::nullopt;
    }
    if (raw.find_first_of("\"\\,;") != std::string_view::npos) {
      why = SettingsFault::Kind::UnquotedSpecial;
      return std::nullopt;
    }
    return std::string(raw);
  }
  std::string out;
  for (std::size_t i = 1; i < raw.size(); ++i) {
    const char c = raw[i];
    if (c == '"') {
      // A closing quote must be the last character: "a"b ends as BadQuotes.
      if (i + 1 != raw.size()) break;
      return out;
    }
    if (c == '\\') {
      if (i + 1 >= raw.size() || (raw[i + 1] != '\\' && raw[i + 1] != '"')) break;
      out.push_back(raw[++i]);
      continue;
    }
    out.push_back(c);
  }
  why = SettingsFault::Kind::BadQuotes;
  return std::nullopt;
}

}  // namespace

std::optional<std::string> SettingsText::value(std::string_view group, std::string_view key) const {
  for (const Entry& e : entries)
    if (e.group == group && e.key == key) return e.value;
  return std::nullopt;
}

SettingsText parseSettings(std::string_view bytes) {
  using Kind = SettingsFault::Kind;
  SettingsText t;
  if (bytes.size() > kSettingsFileLimit) {
    t.fault = SettingsFault{Kind::TooLarge, 0, {}, {}};
    return t;
  }
  for (std::size_t at = 0; at < bytes.size();) {
    // Without a final newline find gives npos, which min turns into the end of the text.
    const std::size_t end = std::min(bytes.find('\n', at), bytes.size());
    t.lines.emplace_back(bytes.substr(at, end - at));
    at = end + 1;
  }
  std::string group;
  for (std::size_t n = 0; n < t.lines.size() && !t.fault; ++n) {
    std::string_view line = t.lines[n];
    // Only the view loses the carriage return, which plainText would refuse; the stored line keeps
    // it.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    auto fail = [&](Kind kind, std::string key = {}) { t.fault = SettingsFault{kind, n + 1, group, std::move(key)}; };
    if (!plainText(line)) {
      fail(Kind::NotPlainText);
      break;
    }
    line = trimmed(line);
    if (line.empty() || line.front() == ';' || line.front() == '#') continue;
    if (line.front() == '[') {
      if (line.back() != ']' || line.size() < 3) {
        fail(Kind::BadGroupHeader);
        break;
      }
      group = std::string(line.substr(1, line.size() - 2));
      // Entries under [General] and those before any header share the empty group, so a key in
      // both counts as repeated.
      if (group == "General") group.clear();
      if (!group.empty() && group != kPortsGroup) fail(Kind::UnknownGroup);
      continue;
    }
    // Splits at the first "=", so a value may contain more of them.
    const std::size_t eq = line.find('=');
    if (eq == std::string_view::npos) {
      fail(Kind::NoEquals);
      break;
    }
    const std::string key(trimmed(line.substr(0, eq)));
    if (!knownKey(group, key)) {
      fail(Kind::UnknownEntry, key);
      break;
    }
    if (t.value(group, key)) {
      fail(Kind::RepeatedEntry, key);
      break;
    }
    Kind why = Kind::BadQuotes;
    auto value = parseValue(trimmed(line.substr(eq + 1)), why);
    if (!value) {
      fail(why, key);
      break;
    }
    // Checked after unquoting and case-sensitive: "true" in quotes passes, True does not.
    if (key == kArchiveKey && *value != "true" && *value != "false") {
      fail(Kind::NotBoolean, key);
      break;
    }
    // n is the 0-based index that withTopLevelEntry uses, while a fault reports n + 1.
    t.entries.push_back({group, key, std::move(*value), n});
  }
  if (t.fault) t.entries.clear();
  return t;
}

std::optional<std::string> settingsValueText(std::string_view value) {
  std::string out = "\"";
  for (const char c : value) {
    // The cast matters where char is signed: UTF-8 bytes would be negative and pass for control
    // characters. A tab is refused here too.
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return std::nullopt;
    if (c == '\\' || c == '"') out.push_back('\\');
    out.push_back(c);
  }
  return out + "\"";
}

std::optional<std::string> withTopLevelEntry(const SettingsText& parsed, std::string_view key, std::string_view value) {
  const auto text = settingsValueText(value);
  if (!text) return std::nullopt;
  const std::string line = std::string(key) + "=" + *text;
  std::vector<std::string> lines = parsed.lines;
  // Needs a clean parse: a faulty one has no entries, so an existing key would be added a second
  // time.
  const auto it = std::find_if(parsed.entries.begin(), parsed.entries.end(),
                               [&](const SettingsText::Entry& e) { return e.group.empty() && e.key == key; });
  if (it != parsed.entries.end())
    lines[it->line] = line;
  else
    lines.insert(lines.begin(), line);  // before any group header: outside all groups
  std::string out;
  // Ends every line with a newline, also a last line that had none.
  for (const std::string& l : lines) out += l + "\n";
  return out;
}

}  // namespace rad::link::session
