// radcomm-passwd: changes radcomm's service password after asking for the current one.
#include <termios.h>
#include <unistd.h>

#include <QCoreApplication>
#include <cstdio>
#include <iostream>
#include <string>

#include "password.h"
#include "settings.h"

namespace {

// One line from standard input; typed characters are not echoed on a terminal.
bool ReadSecret(const char* prompt, std::string& out) {
  // Without a terminal, as with piped input, there is no prompt and no change of echo; the line is
  // simply read.
  const bool tty = ::isatty(STDIN_FILENO);
  termios old{};
  if (tty) {
    std::fputs(prompt, stderr);
    std::fflush(stderr);
    tcgetattr(STDIN_FILENO, &old);
    termios quiet = old;
    quiet.c_lflag &= ~tcflag_t(ECHO);
    // TCSAFLUSH also discards input typed before the prompt. The untouched copy in old restores
    // the terminal afterwards.
    tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
  }
  const bool ok = static_cast<bool>(std::getline(std::cin, out));
  if (tty) {
    tcsetattr(STDIN_FILENO, TCSAFLUSH, &old);
    // The Enter key was not echoed either, so the line is ended here.
    std::fputs("\n", stderr);
  }
  // Lines ending in CR LF would otherwise leave the CR in the password.
  if (!out.empty() && out.back() == '\r') out.pop_back();
  return ok;
}

}  // namespace

// Exit codes: 0 changed, 1 wrong current password, 2 bad usage or unusable input, 3 settings not
// written.
int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  if (argc > 1) {
    std::fputs("usage: radcomm-passwd\n"
               "Asks for radcomm's current service password, then twice for the new one,\n"
               "and stores the new one's salted hash in radcomm's settings.\n", stderr);
    return 2;
  }
  radcomm::Settings settings;
  std::string current, fresh, again;
  if (!ReadSecret("Текущий пароль: ", current)) return 2;
  if (!rad::link::ServicePassword(settings.servicePasswordHash()).Matches(current)) {
    std::fputs("Пароль введен неверно.\n", stderr);
    return 1;
  }
  if (!ReadSecret("Новый пароль: ", fresh) || !ReadSecret("Повторите новый пароль: ", again)) return 2;
  // Tested before the comparison, because two empty entries would match.
  if (fresh.empty()) {
    std::fputs("Пустой пароль не допускается.\n", stderr);
    return 2;
  }
  if (fresh != again) {
    std::fputs("Пароли не совпадают; пароль не изменён.\n", stderr);
    return 2;
  }
  // Only the hash made from the new password is handed to the settings.
  if (!settings.setServicePasswordHash(rad::link::MakePasswordHash(fresh))) {
    std::fprintf(stderr, "Не удаётся записать %s\n", qPrintable(settings.fileName()));
    return 3;
  }
  std::fprintf(stderr, "Пароль изменён (%s).\n", qPrintable(settings.fileName()));
  return 0;
}
