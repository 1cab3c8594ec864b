#pragma once
// radcomm.ini as the link programs read and write it: a strict form of the programs'
// INI dialect (files/ini_file.h). A file an editor damaged (a line without "=", an entry
// under the wrong group, binary bytes, a value the library would read as a list or as
// another type) is refused whole rather than half-read, since what it fails to say may
// be the service password or the device of a port. Plain C++: no Qt.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "files/ini_file.h"

namespace rad::link::session {

// Every real radcomm.ini is a few lines; a larger file is refused unread.
inline constexpr std::size_t kSettingsFileLimit = 64 * 1024;

// The keys: ServicePassword, LastSaveFolder and AddToArchive outside any group (or
// under [General], as the settings library writes them), COM1..COM4 under [ports].
inline constexpr const char* kPasswordKey = "ServicePassword";
inline constexpr const char* kSaveFolderKey = "LastSaveFolder";
// "true" (as when the entry is missing) or "false": whether each finished download
// is added to the archive.
inline constexpr const char* kArchiveKey = "AddToArchive";
inline constexpr const char* kPortsGroup = "ports";

// The first fault of a text that is no settings file, and where it lies; worded at
// the edges.
struct SettingsFault {
  enum class Kind {
    TooLarge,         // over kSettingsFileLimit
    NotPlainText,     // control characters or bytes that are no UTF-8
    BadGroupHeader,   // a "[" line that is no "[name]"
    UnknownGroup,     // group: any but General and ports, spelt so
    NoEquals,         // a line without "="
    UnknownEntry,     // key in group
    RepeatedEntry,    // key in group, a second time
    AtValue,          // key: a bare value starting with "@"
    UnquotedSpecial,  // key: a quote, "\", "," or ";" outside quotes
    BadQuotes,        // key: a quoted value not closed or with another escape
    NotBoolean,       // key: neither true nor false
  };
  Kind kind = Kind::TooLarge;
  std::size_t line = 0;  // 1-based; 0 for the whole file
  std::string group;     // "" outside any group
  std::string key;
};

struct SettingsText {
  struct Entry {
    std::string group;  // "" outside any group
    std::string key, value;
  };
  files::IniText ini;                  // the lines as they were, for a writer
  std::vector<Entry> entries;          // none when there is a fault
  std::optional<SettingsFault> fault;  // the first; none when the text is clean

  bool clean() const { return !fault; }
  std::optional<std::string> value(std::string_view group, std::string_view key) const;
};

SettingsText parseSettings(std::string_view bytes);

// Why a radcomm.ini was not written; worded at the edges.
struct SettingsWriteFault {
  enum class Kind {
    NotSettings,       // detail: why the file does not read as settings; such a file is never rewritten
    ControlCharacter,  // the value holds one, which no line can
    System,            // detail: the system's reason
    FolderNotMade,     // detail: the folder that could not be made
    SymbolicLink,      // the administrator's file is a link, which is not written through
  };
  Kind kind = Kind::System;
  std::string file;  // as shown to the user
  std::string detail;
};

// `parsed` (which must be clean) with `key` of the group outside all others set to
// `value`: its line replaced where it has one, a new first line otherwise; every
// other line, comments included, stays as it was. nullopt for a value that no line
// holds (a control character).
std::optional<std::string> withTopLevelEntry(const SettingsText& parsed, std::string_view key, std::string_view value);

}  // namespace rad::link::session
