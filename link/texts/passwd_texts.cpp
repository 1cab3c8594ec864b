/*
 * Joins fixed Russian wording with a file name or a reason to make the password tool's longer
 * messages. Nothing is printed and no state is kept; the strings end without a newline, so the
 * caller ends the line.
 */
#include "link/texts/passwd_texts.h"

namespace rad::link::texts {

std::string endOfInputText(const std::string& notDone) { return "Конец ввода: " + notDone; }

std::string damagedPasswordAdvice(bool unreadable, bool system) {
  // Tested first, so it also wins for the system file: setting the password anew would not help
  // with a file that is not rewritten.
  if (unreadable)
    return "Исправьте этот файл вручную или удалите его: файл, который не читается как файл настроек,\n"
           "radcomm-passwd не перезаписывает.";
  if (system) return "Задайте пароль заново от имени root: radcomm-passwd --system";
  return "Исправьте или удалите строку ServicePassword в этом файле.";
}

std::string setByAdministratorText(const std::string& file) {
  return "Пароль задан администратором в " + file +
         ";\nизменить его может только администратор (radcomm-passwd --system).";
}

std::string notChangedText(const std::string& reason) { return reason + "\nПароль не изменён."; }

std::string changedText(const std::string& file, bool system) {
  return (system ? "Пароль для всех пользователей изменён (" : "Пароль изменён (") + file + ").";
}

std::string onlyRootText(const std::string& file) {
  return "Пароль для всех пользователей (" + file + ") задаёт только root:\nsudo radcomm-passwd --system";
}

}  // namespace rad::link::texts
