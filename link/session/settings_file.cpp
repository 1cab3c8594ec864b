#include "link/session/settings_file.h"

#include <algorithm>

namespace rad::link::session {

namespace {

using Kind = SettingsFault::Kind;

bool knownKey(std::string_view group, std::string_view key) {
  if (group.empty()) return key == kPasswordKey || key == kSaveFolderKey || key == kArchiveKey;
  if (group == kPortsGroup) return key.size() == 4 && key.substr(0, 3) == "COM" && key[3] >= '1' && key[3] <= '4';
  return false;
}

// Only the two strict forms of a single text: bare (no quote, "\", "," or ";", not
// starting with "@", which the settings library reads as a list, an escape, a comment
// or another type) or wholly in double quotes with \\ and \" as its only escapes.
std::optional<Kind> strictValueFault(std::string_view raw, const files::IniValue& v) {
  if (raw.starts_with('@')) return Kind::AtValue;
  if (v.form == files::IniValue::Form::Other) return raw.starts_with('"') ? Kind::BadQuotes : Kind::UnquotedSpecial;
  if (v.kind != files::IniValue::Kind::Text) return Kind::AtValue;  // a quoted "@…"
  return std::nullopt;
}

}  // namespace

std::optional<std::string> SettingsText::value(std::string_view group, std::string_view key) const {
  for (const Entry& e : entries)
    if (e.group == group && e.key == key) return e.value;
  return std::nullopt;
}

SettingsText parseSettings(std::string_view bytes) {
  SettingsText t;
  if (bytes.size() > kSettingsFileLimit) {
    t.fault = SettingsFault{Kind::TooLarge, 0, {}, {}};
    return t;
  }
  t.ini = files::parseIni(bytes);
  // The first fault in line order: the dialect's own (the parse stops there), or the
  // first header or entry before it that radcomm.ini does not allow.
  if (const auto& f = t.ini.fault) t.fault = SettingsFault{files::readerKind<Kind>(f->kind), f->line, f->group, {}};
  auto fail = [&](Kind kind, std::size_t lineIndex, std::string group, std::string key = {}) {
    if (!t.fault || lineIndex + 1 < t.fault->line)
      t.fault = SettingsFault{kind, lineIndex + 1, std::move(group), std::move(key)};
  };
  for (const files::IniText::Group& g : t.ini.groups)
    if (!g.name.empty() && g.name != kPortsGroup) {
      fail(Kind::UnknownGroup, g.line, g.name);
      break;
    }
  for (const files::IniText::Entry& e : t.ini.entries) {
    if (t.fault && e.line + 1 >= t.fault->line) break;
    if (!knownKey(e.group, e.key)) {
      fail(Kind::UnknownEntry, e.line, e.group, e.key);
      break;
    }
    if (t.value(e.group, e.key)) {
      fail(Kind::RepeatedEntry, e.line, e.group, e.key);
      break;
    }
    const files::IniValue v = files::readIniValue(e.value);
    if (const auto why = strictValueFault(e.value, v)) {
      fail(*why, e.line, e.group, e.key);
      break;
    }
    if (e.key == kArchiveKey && v.items[0] != "true" && v.items[0] != "false") {
      fail(Kind::NotBoolean, e.line, e.group, e.key);
      break;
    }
    t.entries.push_back({e.group, e.key, v.items[0]});
  }
  if (t.fault) t.entries.clear();
  return t;
}

std::optional<std::string> withTopLevelEntry(const SettingsText& parsed, std::string_view key, std::string_view value) {
  const auto text = files::iniValueText(value);
  if (!text) return std::nullopt;
  const files::IniChange change{"", std::string(key), *text};
  return files::withIniEntries(parsed.ini, std::span(&change, 1));
}

}  // namespace rad::link::session
