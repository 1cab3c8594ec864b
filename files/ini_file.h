#pragma once
// The INI files of the programs (radcomm.ini, radplot.ini): the settings library's
// format, read line by line so that a save changes the entries it sets and keeps every
// other line as it was (comments, entries of others, values it cannot read). Plain C++:
// no Qt. What a file may hold is the reader's to decide: radcomm.ini refuses a file with
// anything unknown, radplot.ini skips what it does not know.
//
// The dialect:
// - a line is blank, a comment (";" or "#" first), a group header "[name]" ("[General]"
//   is the group outside all others) or an entry "key=value"; a text that is no UTF-8
//   or holds control characters other than a tab is no settings file;
// - a value is a text, a list (commas outside double quotes) or a typed value (a text
//   starting with "@"; "@@" stands for one "@"); double quotes keep commas and ";",
//   which outside them starts a comment; "\" escapes as in the settings library:
//   \\ \" \n \t \r \a \b \f \v \? \' \xHHHH and octal \ooo;
// - of an entry given twice the last counts, as the settings library reads it.
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace rad::files {

// The first line that makes a text no settings file; files/texts words it.
struct IniFault {
  enum class Kind {
    NotPlainText,    // control characters or bytes that are no UTF-8
    BadGroupHeader,  // a "[" line that is no "[name]"
    NoEquals,        // a line that is neither blank, comment, header nor "key=value"
  };
  Kind kind = Kind::NotPlainText;
  std::size_t line = 0;  // 1-based
  std::string group;     // the group the line stands in; "" outside any
};

// A reader's own faults name these three alike (NotPlainText, BadGroupHeader, NoEquals):
// the reader's kind of one of them, and back.
template <typename Kind>
Kind readerKind(IniFault::Kind k) {
  switch (k) {
    case IniFault::Kind::NotPlainText: return Kind::NotPlainText;
    case IniFault::Kind::BadGroupHeader: return Kind::BadGroupHeader;
    case IniFault::Kind::NoEquals: return Kind::NoEquals;
  }
  return Kind::NotPlainText;
}
template <typename Kind>
std::optional<IniFault::Kind> iniKind(Kind k) {
  if (k == Kind::NotPlainText) return IniFault::Kind::NotPlainText;
  if (k == Kind::BadGroupHeader) return IniFault::Kind::BadGroupHeader;
  if (k == Kind::NoEquals) return IniFault::Kind::NoEquals;
  return std::nullopt;
}

struct IniText {
  struct Group {
    std::string name;  // "" for [General]
    std::size_t line = 0;
  };
  struct Entry {
    std::string group;  // "" outside any group
    std::string key;
    std::string value;     // as the line holds it, without the blanks around it
    std::size_t line = 0;  // index into lines
  };
  std::vector<std::string> lines;  // as they were, without their line ends
  std::vector<Group> groups;       // the headers, up to a fault
  std::vector<Entry> entries;      // up to a fault
  std::optional<IniFault> fault;

  // The entry that counts: the last with this key in this group.
  const Entry* find(std::string_view group, std::string_view key) const;
};

IniText parseIni(std::string_view bytes);

// A value read as the settings library reads it.
struct IniValue {
  enum class Kind { Text, List, Typed };
  // How it is written: Bare (no quote, "\", "," or ";"), Quoted (wholly in double
  // quotes, with \\ and \" as its only escapes) or Other (any other spelling: escapes,
  // several quoted parts, a comment). A strict reader takes the first two only.
  enum class Form { Bare, Quoted, Other };
  Kind kind = Kind::Text;
  Form form = Form::Bare;
  std::vector<std::string> items;  // Text: one; List: each item; Typed: the text as written
};

IniValue readIniValue(std::string_view value);

// A text or a list as a line holds it, in the two strict forms; nullopt for a text with
// a control character, which no line holds without an escape.
std::optional<std::string> iniValueText(std::string_view text);
std::optional<std::string> iniListText(std::span<const std::string> items);

// One entry to set: `value` as iniValueText or iniListText gives it.
struct IniChange {
  std::string group;  // "" outside any group
  std::string key;
  std::string value;
};

// The text of `parsed` (which must have no fault) with every change made: an entry that
// is there gets its line replaced, a new one goes after the last line of its group (a
// new group at the end; outside any group, first in the file); every other line stays.
std::string withIniEntries(const IniText& parsed, std::span<const IniChange> changes);

}  // namespace rad::files
