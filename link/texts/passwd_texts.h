#pragma once
// radcomm-passwd's lines on standard error: its prompts, what came of a check or a
// change and why one was refused. Its usage stays in its option table. Plain C++: no Qt.
#include <string>

namespace rad::link::texts {

inline constexpr const char* kCurrentPasswordPrompt = "Текущий пароль: ";
inline constexpr const char* kNewPasswordPrompt = "Новый пароль: ";
inline constexpr const char* kRepeatPasswordPrompt = "Повторите новый пароль: ";
// What an input that ended, or a line too long, leaves undone.
inline constexpr const char* kNotChecked = "пароль не проверен.";
inline constexpr const char* kNotChanged = "пароль не изменён.";
inline constexpr const char* kPasswordAccepted = "Пароль верен.";
inline constexpr const char* kEmptyPassword = "Пустой пароль не допускается.";
inline constexpr const char* kPasswordsDiffer = "Пароли не совпадают; пароль не изменён.";
inline constexpr const char* kNoMemoryForHash = "Не хватает памяти для вычисления хеша; пароль не изменён.";

// "Конец ввода: " and what is left undone.
std::string endOfInputText(const std::string& notDone);
// How a damaged password entry is mended: a file that does not read as settings is
// never rewritten (`unreadable`); otherwise the administrator's entry (`system`) or
// the user's. Two lines for a file.
std::string damagedPasswordAdvice(bool unreadable, bool system);
// The user's password cannot be changed: the administrator's in `file` is in force.
std::string setByAdministratorText(const std::string& file);
// `reason` the settings file was not written, and that the password stays.
std::string notChangedText(const std::string& reason);
// Changed: the user's password in `file`; with `system`, everyone's.
std::string changedText(const std::string& file, bool system);
// --system without root.
std::string onlyRootText(const std::string& file);

}  // namespace rad::link::texts
