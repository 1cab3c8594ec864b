#pragma once
// radlink's lines for people: what a command found or did, and the refusals before the
// port is touched. The session's own messages are link_texts'. Plain C++: no Qt.
#include <cstdint>
#include <string>

namespace rad::link::texts {

// The prompt for the service password on standard input (radlink, radcomm-passwd).
inline constexpr const char* kPasswordPrompt = "Пароль: ";
inline constexpr const char* kNoPasswordGiven = "Пароль не введён: он читается со стандартного ввода.";
// After a wrong call.
inline constexpr const char* kRadlinkHelpHint = "radlink --help: список команд.";

// Bytes came for `timeoutMs`, yet no time of day could be read from them.
std::string clockNotReadText(int64_t timeoutMs);
// status: the instrument answers on `port`; its clock is `seconds` ahead of the computer's.
std::string answersText(const std::string& port);
std::string clockOffsetText(int64_t seconds);
// sync-time: what was set, "12:00:05" and "01.02.24".
std::string timeSetText(const std::string& time);
std::string dateSetText(const std::string& date);
// A download that found no data: its file `path` is empty.
std::string emptyDownloadText(const std::string& path);

}  // namespace rad::link::texts
