/*
 * Turns the text of an INI file into lines, group headers and entries, decodes single values, and
 * writes changed entries back into the text. parseIni keeps the raw lines and notes for each
 * header and entry which line it came from; withIniEntries uses those line numbers to replace or
 * insert lines. Entry values stay undecoded until readIniValue is called on them. In the other
 * direction iniValueText and iniListText spell a value first, and the result goes into an
 * IniChange as it stands. Nothing here touches the disk.
 */
#include "files/ini_file.h"

#include <algorithm>

#include "files/utf8.h"

namespace rad::files {

namespace {

std::string_view trimmed(std::string_view s) {
  const auto first = s.find_first_not_of(" \t");
  // Without this return a text of blanks alone would reach substr with npos, which throws.
  if (first == std::string_view::npos) return {};
  return s.substr(first, s.find_last_not_of(" \t") - first + 1);
}

bool isBlank(char c) { return c == ' ' || c == '\t'; }

// Valid UTF-8 without control characters other than a tab (C1 ones included): anything
// else is not a settings file someone wrote.
bool plainText(std::string_view line) {
  for (std::size_t i = 0; i < line.size();) {
    const auto b = static_cast<unsigned char>(line[i]);
    if (b < 0x80) {
      if ((b < 0x20 && b != '\t') || b == 0x7F) return false;
      ++i;
      continue;
    }
    // Continuation bytes and the overlong leads 0xC0 and 0xC1 get 0 here, so the range check below
    // needs no case for two-byte sequences.
    const std::size_t n = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC2 ? 2 : 0;
    if (n == 0 || b > 0xF4 || i + n > line.size()) return false;
    // The mask keeps the payload bits of the lead byte: 0x1F, 0x0F or 0x07 for 2, 3 or 4 bytes. E2
    // 82 AC starts as 2, becomes 0x82, then 0x20AC.
    char32_t cp = b & (0x3F >> (n - 1));
    for (std::size_t k = 1; k < n; ++k) {
      const auto c = static_cast<unsigned char>(line[i + k]);
      if ((c & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (c & 0x3F);
    }
    if ((n == 3 && cp < 0x800) || (n == 4 && (cp < 0x10000 || cp > 0x10FFFF)) || (cp >= 0xD800 && cp <= 0xDFFF) ||
        (cp >= 0x80 && cp < 0xA0))
      return false;
    i += n;
  }
  return true;
}

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// One escape after a "\" at value[i - 1]; advances i. Unknown ones stand for nothing,
// as in the settings library.
void unescape(std::string_view value, std::size_t& i, std::string& out) {
  if (i >= value.size()) return;
  const char c = value[i++];
  // Paired by position: the character at k in kFrom stands for the one at k in kTo, so both must
  // change together.
  constexpr std::string_view kFrom = "abfnrtv\"?'\\", kTo = "\a\b\f\n\r\t\v\"?'\\";
  if (const auto k = kFrom.find(c); k != std::string_view::npos) {
    out.push_back(kTo[k]);
    return;
  }
  const int base = c == 'x' ? 16 : c >= '0' && c <= '7' ? 8 : 0;
  if (base == 0) return;
  // An octal escape has its first digit in c already, a hex one only the "x". \101 goes 1, 8, 65
  // and gives "A".
  char32_t code = base == 8 ? char32_t(c - '0') : 0;
  bool any = base == 8;
  // Takes digits for as long as they come, with no limit on their number: \x41b is one character,
  // 0x41B, not "A" and "b".
  for (; i < value.size(); ++i) {
    const int d = hexDigit(value[i]);
    if (d < 0 || d >= base) break;
    code = ((code * char32_t(base)) + char32_t(d)) & 0xFFFF;  // one UTF-16 unit, as the library keeps it
    any = true;
  }
  if (any) appendUtf8(out, code);
}

IniValue::Form formOf(std::string_view v) {
  if (v.find_first_of("\"\\,;") == std::string_view::npos) return IniValue::Form::Bare;
  if (v.size() < 2 || v.front() != '"' || v.back() != '"') return IniValue::Form::Other;
  for (std::size_t i = 1; i + 1 < v.size(); ++i) {
    if (v[i] == '"') return IniValue::Form::Other;
    if (v[i] == '\\') {
      // A backslash right before the last quote escapes that quote, so the value has no closing
      // one: "a\" is Other.
      if (i + 2 >= v.size() || (v[i + 1] != '\\' && v[i + 1] != '"')) return IniValue::Form::Other;
      ++i;
    }
  }
  return IniValue::Form::Quoted;
}

// A tab may stand in a line that is read, but not in a value to be written.
bool hasControl(std::string_view text) { return !plainText(text) || text.find('\t') != std::string_view::npos; }

// "@" starts a typed value; a text that starts with one is written with two.
std::string withAtDoubled(std::string_view text) {
  return text.starts_with('@') ? "@" + std::string(text) : std::string(text);
}

std::string quoted(std::string_view text) {
  std::string out = "\"";
  for (const char c : text) {
    if (c == '\\' || c == '"') out.push_back('\\');
    out.push_back(c);
  }
  return out + "\"";
}

// Bare where a strict reader takes it so and nothing in it is read otherwise.
std::string written(std::string_view text) {
  // Blanks at either end need quotes because parseIni trims them off a bare value. The "@" test
  // sees the text after withAtDoubled, so "@x" ends up as "@@x" in quotes.
  const bool bare = text.find_first_of("\"\\,;") == std::string_view::npos && !text.starts_with('@') &&
                    (text.empty() || (!isBlank(text.front()) && !isBlank(text.back())));
  return bare ? std::string(text) : quoted(text);
}

}  // namespace

// Searches from the back so that the last duplicate wins. The pointer goes into `entries` and is
// good only while that vector is unchanged.
const IniText::Entry* IniText::find(std::string_view group, std::string_view key) const {
  const auto it =
      std::find_if(entries.rbegin(), entries.rend(), [&](const Entry& e) { return e.group == group && e.key == key; });
  return it == entries.rend() ? nullptr : &*it;
}

IniText parseIni(std::string_view bytes) {
  IniText t;
  // All lines are split before any is interpreted, so `lines` is complete even when a fault stops
  // the loop below. A newline at the very end adds no empty line.
  for (std::size_t at = 0; at < bytes.size();) {
    const std::size_t end = std::min(bytes.find('\n', at), bytes.size());
    t.lines.emplace_back(bytes.substr(at, end - at));
    at = end + 1;
  }
  std::string group;
  for (std::size_t n = 0; n < t.lines.size(); ++n) {
    std::string_view line = t.lines[n];
    // Only the view loses the "\r"; the stored line keeps it.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    auto fail = [&](IniFault::Kind kind) { t.fault = IniFault{kind, n + 1, group}; };
    if (!plainText(line)) {
      fail(IniFault::Kind::NotPlainText);
      break;
    }
    line = trimmed(line);
    if (line.empty() || line.front() == ';' || line.front() == '#') continue;
    if (line.front() == '[') {
      if (line.back() != ']' || line.size() < 3) {
        fail(IniFault::Kind::BadGroupHeader);
        break;
      }
      group = std::string(line.substr(1, line.size() - 2));
      // Entries under [General] and those before any header thus share the group "".
      if (group == "General") group.clear();
      t.groups.push_back({group, n});
      continue;
    }
    // The first "=" divides the line, so a value may hold more of them: a=b=c is key "a", value
    // "b=c".
    const std::size_t eq = line.find('=');
    if (eq == std::string_view::npos) {
      fail(IniFault::Kind::NoEquals);
      break;
    }
    t.entries.push_back(
        {group, std::string(trimmed(line.substr(0, eq))), std::string(trimmed(line.substr(eq + 1))), n});
  }
  return t;
}

IniValue readIniValue(std::string_view value) {
  IniValue v;
  v.form = formOf(value);
  std::string item;
  std::size_t kept = 0;  // what quotes or escapes made stays, trailing blanks included
  bool inQuotes = false, isList = false;
  auto endItem = [&] {
    while (item.size() > kept && isBlank(item.back())) item.pop_back();
    v.items.push_back(std::move(item));
    item.clear();
    kept = 0;
  };
  std::size_t i = 0;
  auto skipBlanks = [&] {
    while (i < value.size() && isBlank(value[i])) ++i;
  };
  skipBlanks();
  while (i < value.size()) {
    const char c = value[i++];
    if (c == '\\') {
      // Escapes are taken before quotes are looked at, inside quotes and outside, so \" never
      // opens or closes a quoted part.
      unescape(value, i, item);
      kept = item.size();
    } else if (c == '"') {
      inQuotes = !inQuotes;
      kept = item.size();
      // Blanks after a closing quote are dropped, and what follows joins the same item: "a" "b"
      // reads as ab.
      if (!inQuotes) skipBlanks();
    } else if (!inQuotes && c == ',') {
      endItem();
      isList = true;
      skipBlanks();
    } else if (!inQuotes && c == ';') {
      break;  // a comment to the end of the line
    } else {
      item.push_back(c);
      if (inQuotes) kept = item.size();
    }
  }
  // The last item has no comma after it. An empty value therefore gives one empty item, and "a,"
  // gives two.
  endItem();
  v.kind = isList ? IniValue::Kind::List : IniValue::Kind::Text;
  // Looks at the decoded items, so quotes do not hide an "@": a quoted @x is Typed too.
  for (std::string& s : v.items) {
    if (s.starts_with("@@")) {
      s.erase(0, 1);
    } else if (s.starts_with('@')) {
      v.kind = IniValue::Kind::Typed;
      v.items = {std::string(value)};
      // Must leave the loop: the assignment above replaced the vector being iterated.
      break;
    }
  }
  return v;
}

std::optional<std::string> iniValueText(std::string_view text) {
  if (hasControl(text)) return std::nullopt;
  return written(withAtDoubled(text));
}

// One item with a control character refuses the whole list. Items are quoted one by one: a and b;c
// give a, "b;c".
std::optional<std::string> iniListText(std::span<const std::string> items) {
  std::string out;
  for (const std::string& item : items) {
    if (hasControl(item)) return std::nullopt;
    if (!out.empty()) out += ", ";
    out += written(withAtDoubled(item));
  }
  return out;
}

std::string withIniEntries(const IniText& parsed, std::span<const IniChange> changes) {
  const std::size_t n = parsed.lines.size();
  std::vector<std::optional<std::string>> replaced(n);
  // Places refer to the lines as parsed, so an insertion never shifts the target of another
  // change. after[i + 1] follows line i.
  std::vector<std::vector<std::string>> after(n + 1);  // [0]: before the first line
  std::vector<std::pair<std::string, std::vector<std::string>>> newGroups;
  for (const IniChange& c : changes) {
    std::string line = c.key + "=" + c.value;
    if (const IniText::Entry* e = parsed.find(c.group, c.key)) {
      replaced[e->line] = std::move(line);
      continue;
    }
    if (c.group.empty()) {  // before any group header: outside all groups
      after[0].push_back(std::move(line));
      continue;
    }
    std::optional<std::size_t> last;
    for (const IniText::Group& g : parsed.groups)
      if (g.name == c.group) last = std::max(last.value_or(0), g.line);
    for (const IniText::Entry& e : parsed.entries)
      if (e.group == c.group) last = std::max(last.value_or(0), e.line);
    if (last) {
      after[*last + 1].push_back(std::move(line));
      continue;
    }
    // Changes to the same new group gather under one header, and new groups keep the order in
    // which the changes first name them.
    auto g = std::find_if(newGroups.begin(), newGroups.end(), [&](const auto& p) { return p.first == c.group; });
    if (g == newGroups.end()) g = newGroups.insert(newGroups.end(), {c.group, {}});
    g->second.push_back(std::move(line));
  }
  std::string out;
  for (const std::string& l : after[0]) out += l + "\n";
  for (std::size_t i = 0; i < n; ++i) {
    // Ends every line with a newline, also a last one that had none.
    out += (replaced[i] ? *replaced[i] : parsed.lines[i]) + "\n";
    for (const std::string& l : after[i + 1]) out += l + "\n";
  }
  for (const auto& [group, lines] : newGroups) {
    if (!out.empty() && !out.ends_with("\n\n")) out += "\n";
    out += "[" + group + "]\n";
    for (const std::string& l : lines) out += l + "\n";
  }
  return out;
}

}  // namespace rad::files
