/*
 * Parses the text of the alert settings into AlertSettings, or reports the earliest fault with its
 * place. The ini reader splits the text into groups and entries; each entry is looked up in a
 * table of known keys, its value is cut into bare items, and the key's taker checks and stores
 * them. The takers for the command and mail groups write into optionals, so those must be created
 * before the entries are read. Settings are handed over only when nothing failed.
 */
#include "stations/core/alert_settings.h"

#include <algorithm>
#include <charconv>
#include <functional>
#include <set>

#include "files/ini_file.h"

namespace rad::stations {

namespace {

using Kind = AlertSettingsFault::Kind;

// One key: what it takes and where it goes. A failed take names its fault.
struct Key {
  const char* group;
  const char* name;
  // Called with at least one item, because bareItems never returns an empty vector; the takers
  // read the first item without checking.
  std::function<std::optional<AlertSettingsFault>(const std::vector<std::string>&, AlertSettings&)> take;
  bool list = false;  // a comma-separated list
};

// Sets only the kind and the bounds; the place in the file is added by parseAlertSettings, which
// knows the line.
AlertSettingsFault fault(Kind kind, double low = 0, double high = 0) {
  AlertSettingsFault f;
  f.kind = kind;
  f.low = low;
  f.high = high;
  return f;
}

// from_chars skips no blanks and takes no plus sign, and the whole text must be used up, so "12h"
// and "1.5" are refused, as is a number too large for int64_t. A minus sign passes here and is
// left to the callers' range checks.
std::optional<int64_t> wholeNumber(const std::string& text) {
  int64_t v = 0;
  const char* end = text.data() + text.size();
  const auto [p, ec] = std::from_chars(text.data(), end, v);
  if (text.empty() || ec != std::errc() || p != end) return std::nullopt;
  return v;
}

std::optional<double> decimalNumber(const std::string& text) {
  // Digits with at most one point: no sign, exponent, "inf" or "nan".
  if (text.empty() || text.front() == '.' || text.back() == '.' ||
      text.find_first_not_of("0123456789.") != std::string::npos || std::count(text.begin(), text.end(), '.') > 1)
    return std::nullopt;
  // What gets here is digits with at most one inner point: "0.5" passes, ".5", "5." and "1e3" do
  // not. from_chars ignores the locale, so the point is the decimal sign everywhere.
  double v = 0;
  const auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (ec != std::errc() || p != text.data() + text.size()) return std::nullopt;
  return v;
}

// The keys' takers.
template <typename Set>
auto onOff(Set set) {
  // The lambda holds its own copy of the setter, because it lives on in the static key table after
  // onOff has returned. The match is exact: "True" and "1" are refused.
  return [set](const std::vector<std::string>& v, AlertSettings& s) -> std::optional<AlertSettingsFault> {
    if (v[0] != "true" && v[0] != "false") return fault(Kind::NotBoolean);
    set(s, v[0] == "true");
    return std::nullopt;
  };
}

// A whole number in [low, high], stored times `scale` (hours as seconds).
template <typename Set>
auto whole(int64_t low, int64_t high, int64_t scale, Set set) {
  return [=](const std::vector<std::string>& v, AlertSettings& s) -> std::optional<AlertSettingsFault> {
    const auto n = wholeNumber(v[0]);
    if (!n) return fault(Kind::NotNumber);
    // The range is checked before scaling, so the reported bounds are in the unit the file uses.
    // It also keeps the product small: 8784 hours, the highest allowed, become 31622400 s.
    if (*n < low || *n > high) return fault(Kind::OutOfRange, static_cast<double>(low), static_cast<double>(high));
    set(s, *n * scale);
    return std::nullopt;
  };
}

// Items are gathered aside and replace the default level as a whole, so a given list does not add
// to 200. An empty value arrives as one empty item and is refused as no number, which keeps the
// list from ever being empty.
std::optional<AlertSettingsFault> takeLevels(const std::vector<std::string>& items, AlertSettings& s) {
  constexpr int64_t kLow = 1, kHigh = 1'000'000;
  std::vector<int64_t> levels;
  for (const std::string& item : items) {
    const auto n = wholeNumber(item);
    if (!n) return fault(Kind::NotNumber);
    if (*n < kLow || *n > kHigh) return fault(Kind::OutOfRange, kLow, kHigh);
    // Compared as numbers, so "200" and "0200" repeat each other. The level is part of the alert
    // state's key, and a repeated one would be judged twice under the same key.
    if (std::find(levels.begin(), levels.end(), *n) != levels.end()) return fault(Kind::RepeatedLevel);
    levels.push_back(*n);
  }
  // The order in the file does not matter: "300, 100" is kept as 100, 300.
  std::sort(levels.begin(), levels.end());
  s.level.levelsBqM3 = std::move(levels);
  return std::nullopt;
}

// The windows the status judges: the last day or the last 30 days.
std::optional<AlertSettingsFault> takeWindow(const std::vector<std::string>& v, AlertSettings& s) {
  // The spelling is exact: "1d" or "24 h" is refused, although it would mean the same length.
  if (v[0] == "24h")
    s.level.windowS = kDayWindowS;
  else if (v[0] == "30d")
    s.level.windowS = kMonthWindowS;
  else
    return fault(Kind::NotWindow);
  return std::nullopt;
}

std::optional<AlertSettingsFault> takeDrift(const std::vector<std::string>& v, AlertSettings& s) {
  constexpr double kLow = 0.1, kHigh = 86400;
  const auto d = decimalNumber(v[0]);
  if (!d) return fault(Kind::NotNumber);
  // Both bounds are allowed and fractions are taken: 0.5 passes, 0.05 is out of range.
  if (*d < kLow || *d > kHigh) return fault(Kind::OutOfRange, kLow, kHigh);
  s.clock.driftSPerDay = *d;
  return std::nullopt;
}

template <typename Set>
auto absolutePath(Set set) {
  return [set](const std::vector<std::string>& v, AlertSettings& s) -> std::optional<AlertSettingsFault> {
    // Only the leading slash is tested; whether the file exists is not looked at.
    if (!v[0].starts_with('/')) return fault(Kind::NotAbsolutePath);
    set(s, v[0]);
    return std::nullopt;
  };
}

// name@host, nothing sendmail would read as an option or a second address.
bool mailAddress(const std::string& a) {
  const auto at = a.find('@');
  return !a.empty() && a.front() != '-' && at != std::string::npos && at > 0 && at + 1 < a.size() &&
         a.find('@', at + 1) == std::string::npos && a.find_first_of(" \t<>()[]:\"'`|&$") == std::string::npos;
}

// The program by its absolute path, then its arguments, one word an item.
std::optional<AlertSettingsFault> takeProgram(const std::vector<std::string>& items, AlertSettings& s) {
  // "/opt/notify, -v, two words" gives the program and two arguments, the second with its inner
  // space. The comma separates words, so an argument cannot contain one.
  if (!items[0].starts_with('/')) return fault(Kind::NotAbsolutePath);
  // A trailing comma or two in a row leaves an empty item, which would otherwise become an empty
  // argument.
  for (const std::string& word : items)
    if (word.empty()) return fault(Kind::EmptyWord);
  // Relies on parseAlertSettings having created the command when it saw the group's header; the
  // same holds for the timeout.
  s.command->program = items;
  return std::nullopt;
}

std::optional<AlertSettingsFault> takeSender(const std::vector<std::string>& v, AlertSettings& s) {
  if (!mailAddress(v[0])) return fault(Kind::BadAddress);
  s.mail->from = v[0];
  return std::nullopt;
}

std::optional<AlertSettingsFault> takeRecipients(const std::vector<std::string>& items, AlertSettings& s) {
  for (const std::string& a : items)
    if (!mailAddress(a)) return fault(Kind::BadAddress);
  // Created only if absent: emplacing over an existing value would reset a sender read on an
  // earlier line.
  if (!s.mail) s.mail.emplace();
  s.mail->to = items;
  return std::nullopt;
}

// The table is built once, on first use. It is also the list of known groups: a group is accepted
// because at least one key here names it, so a new group needs only its keys.
const std::vector<Key>& keys() {
  using S = AlertSettings;
  // kYearH is 8784 hours, the length of a leap year.
  constexpr int64_t kHour = 3600, kYearH = 366 * 24;
  static const std::vector<Key> table = {
      {"level", "on", onOff([](S& s, bool v) { s.level.on = v; })},
      {"level", "levels_bq_m3", takeLevels, true},
      {"level", "window", takeWindow},
      {"silent", "on", onOff([](S& s, bool v) { s.silent.on = v; })},
      {"silent", "after_h", whole(1, kYearH, kHour, [](S& s, int64_t v) { s.silent.afterS = v; })},
      {"idle", "on", onOff([](S& s, bool v) { s.idle.on = v; })},
      {"idle", "after_h", whole(1, kYearH, kHour, [](S& s, int64_t v) { s.idle.afterS = v; })},
      {"clock", "on", onOff([](S& s, bool v) { s.clock.on = v; })},
      {"clock", "offset_s", whole(1, 86400, 1, [](S& s, int64_t v) { s.clock.offsetS = v; })},
      {"clock", "drift_s_per_day", takeDrift},
      {"failed", "on", onOff([](S& s, bool v) { s.failed.on = v; })},
      {"failed", "in_a_row", whole(1, 1000, 1, [](S& s, int64_t v) { s.failed.inARow = v; })},
      {"conflict", "on", onOff([](S& s, bool v) { s.conflict.on = v; })},
      {"gap", "on", onOff([](S& s, bool v) { s.gap.on = v; })},
      {"gap", "longer_than_h", whole(1, kYearH, kHour, [](S& s, int64_t v) { s.gap.longerThanS = v; })},
      {"command", "program", takeProgram, true},
      {"command", "timeout_s", whole(1, 3600, 1, [](S& s, int64_t v) { s.command->timeoutS = v; })},
      {"mail", "to", takeRecipients, true},
      {"mail", "from", takeSender},
      {"mail", "sendmail", absolutePath([](S& s, const std::string& v) { s.mail->sendmail = v; })},
      {"journal", "on", onOff([](S& s, bool v) { s.journal = v; })},
  };
  return table;
}

bool knownGroup(std::string_view g) {
  const auto& k = keys();
  return std::any_of(k.begin(), k.end(), [&](const Key& key) { return g == key.group; });
}

// A strict value is bare: no quotes, escapes or comments, nothing the settings
// library would read as another type. A list is bare items between commas.
std::optional<std::vector<std::string>> bareItems(const std::string& raw, bool list) {
  if (raw.starts_with('@') || raw.find_first_of("\"\\;") != std::string::npos) return std::nullopt;
  if (!list && raw.find(',') != std::string::npos) return std::nullopt;
  std::vector<std::string> items;
  std::size_t from = 0;
  // Each pass adds an item, even for an empty text: "100, 200," gives 100, 200 and an empty one.
  for (;;) {
    const std::size_t comma = raw.find(',', from);
    std::string item = raw.substr(from, comma == std::string::npos ? std::string::npos : comma - from);
    const auto first = item.find_first_not_of(" \t");
    // Blanks around an item go, blanks inside stay. An item of blanks only becomes empty instead
    // of being dropped, so that the taker can refuse it.
    item = first == std::string::npos ? std::string() : item.substr(first, item.find_last_not_of(" \t") - first + 1);
    items.push_back(item);
    if (comma == std::string::npos) break;
    from = comma + 1;
  }
  return items;
}

}  // namespace

AlertSettingsRead parseAlertSettings(std::string_view bytes) {
  AlertSettingsRead r;
  // Checked before any parsing; a text of exactly the limit still passes.
  if (bytes.size() > kAlertSettingsLimit) {
    r.fault = fault(Kind::TooLarge);
    return r;
  }
  const files::IniText ini = files::parseIni(bytes);
  // The first fault in line order: the dialect's own (the parse stops there), or the
  // first header or entry before it that this file does not allow.
  std::optional<AlertSettingsFault> first;
  if (const auto& f = ini.fault) {
    first = fault(files::readerKind<Kind>(f->kind));
    first->line = f->line;
    first->group = f->group;
  }
  auto fail = [&](AlertSettingsFault f, std::size_t lineIndex, const std::string& group, const std::string& key) {
    if (first && lineIndex + 1 >= first->line) return;
    f.line = lineIndex + 1;
    f.group = group;
    f.key = key;
    first = f;
  };
  std::set<std::string> groupsSeen;
  for (const files::IniText::Group& g : ini.groups) {
    if (!knownGroup(g.name))
      fail(fault(Kind::UnknownGroup), g.line, g.name, {});
    else if (!groupsSeen.insert(g.name).second)
      fail(fault(Kind::RepeatedGroup), g.line, g.name, {});
  }
  AlertSettings s;
  // A delivery group that is there is a target, even before its keys are read.
  if (groupsSeen.count("command")) s.command.emplace();
  if (groupsSeen.count("mail")) s.mail.emplace();
  std::set<std::pair<std::string, std::string>> seen;
  for (const files::IniText::Entry& e : ini.entries) {
    if (first && e.line + 1 >= first->line) break;
    if (e.group.empty()) {
      fail(fault(Kind::OutsideGroup), e.line, e.group, e.key);
      break;
    }
    const auto& table = keys();
    const auto key =
        std::find_if(table.begin(), table.end(), [&](const Key& k) { return e.group == k.group && e.key == k.name; });
    // Entries below an unknown header were cut off above, so here the group is known and only the
    // key is not.
    if (key == table.end()) {
      fail(fault(Kind::UnknownEntry), e.line, e.group, e.key);
      break;
    }
    if (!seen.insert({e.group, e.key}).second) {
      fail(fault(Kind::RepeatedEntry), e.line, e.group, e.key);
      break;
    }
    const auto items = bareItems(e.value, key->list);
    if (!items) {
      fail(fault(Kind::NotPlainValue), e.line, e.group, e.key);
      break;
    }
    if (const auto why = key->take(*items, s)) {
      fail(*why, e.line, e.group, e.key);
      break;
    }
  }
  // A command group without its program, a mail group without recipients: the line
  // of the group names what is missing.
  for (const files::IniText::Group& g : ini.groups) {
    // Missing keys are looked for only when all else passed. After a fault the remaining entries
    // were not read, and a program given further down would seem to be missing.
    if (first) break;
    if (g.name == "command" && s.command && s.command->program.empty())
      fail(fault(Kind::NotAbsolutePath), g.line, g.name, "program");
    if (g.name == "mail" && s.mail && s.mail->to.empty()) fail(fault(Kind::BadAddress), g.line, g.name, "to");
  }
  r.fault = first;
  // After a fault s may be half filled, so it is dropped and the caller gets the defaults.
  if (!r.fault) r.settings = std::move(s);
  return r;
}

}  // namespace rad::stations
