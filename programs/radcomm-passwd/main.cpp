// radcomm-passwd: sets radcomm's service password (the user's or, as root, the one
// for every user of the machine) and checks a password for scripts.
#include <unistd.h>

#include <QCoreApplication>
#include <cstdio>
#include <iostream>
#include <string>
#include <variant>
#include <vector>

#include "command_line/option_table.h"
#include "link/host/settings.h"
#include "link/protocol/password.h"
#include "link/protocol/secret_input.h"
#include "link/texts/link_texts.h"
#include "link/texts/passwd_texts.h"
#include "link/texts/radlink_texts.h"
#include "rad_version.h"

namespace {

using rad::link::protocol::PasswordCheck;
using rad::link::protocol::PasswordSource;
namespace texts = rad::link::texts;

// Scripts depend on these values, and the help footer in table() spells them out, so the two must
// change together.
constexpr int kExitOk = 0;
constexpr int kExitRefused = 1;
constexpr int kExitUsage = 2;
constexpr int kExitDamaged = 3;
constexpr int kExitNotAllowed = 4;

// ChangeUsers is the starting value and also means that neither option has been seen yet; table()
// relies on this.
enum class Mode { ChangeUsers, System, Check };

// radcomm-passwd's options; `mode` gets the one asked for.
rad::command_line::OptionTable table(Mode& mode) {
  rad::command_line::OptionTable t(
      "radcomm-passwd [--system | --check]",
      "Служебный пароль radcomm (смена номера и чувствительности прибора). Без параметров:\n"
      "сменить пароль пользователя (текущий пароль, затем дважды новый) в\n"
      "$XDG_CONFIG_HOME/radcomm/radcomm.ini.");
  // Builds one handler per option. The outer call fixes m while the table is built; the inner
  // lambda runs during parsing and writes through the reference, so the caller's mode must outlive
  // the table. Once mode has left ChangeUsers a further choice is refused: with --system --check,
  // the first sets System and the second is turned down.
  auto choose = [&mode](Mode m) {
    return [&mode, m] {
      if (mode != Mode::ChangeUsers) return rad::command_line::Refusal("--system и --check не указывают вместе");
      mode = m;
      return rad::command_line::Refusal();
    };
  };
  t.flag("--system",
         "(root) задать пароль для всех пользователей: дважды новый;\n"
         "в radcomm/radcomm.ini первой папки $XDG_CONFIG_DIRS\n"
         "(обычно /etc/xdg/radcomm/radcomm.ini)",
         choose(Mode::System))
      .flag("--check", "прочитать одну строку из стандартного ввода и проверить,\nдействующий ли это пароль",
            choose(Mode::Check))
      .footer(
          "Действует пароль администратора, если он задан; иначе пароль пользователя;\n"
          "иначе заводской. Хранится только хеш (Argon2id). Повреждённая запись не\n"
          "пропускает никакой пароль, пока её не исправят.\n"
          "Код выхода: 0 успех (--check: пароль верен), 1 пароль неверен, 2 неверный вызов,\n"
          "конец ввода, строка длиннее 1024 байт или новый пароль пуст либо не совпал,\n"
          "3 запись пароля повреждена, 4 смена запрещена (--system без root; пароль задан\n"
          "администратором) или файл не записан (файл, который не читается как файл\n"
          "настроек, не перезаписывается; --system не пишет через символическую ссылку).\n");
  return t;
}

// Messages go to stderr, which keeps them out of the output a script may capture from stdout.
void say(const std::string& line) { std::fprintf(stderr, "%s\n", line.c_str()); }

// Says what is wrong and then what to do. The advice depends on whether a fault text exists and on
// whether the entry is the system one.
void sayDamaged(const rad::link::protocol::ServicePassword& inForce) {
  say(texts::damagedPasswordText(inForce.entry().file, inForce.entry().fault));
  say(texts::damagedPasswordAdvice(!inForce.entry().fault.empty(), inForce.entry().source == PasswordSource::System));
}

// False, with the refusal said, when no line was read: end of input or a line too long.
bool readLine(const char* prompt, std::string& out, const char* notDone) {
  // Both failures say their reason here and fall through to the common false, so callers add no
  // message of their own.
  switch (rad::link::protocol::readSecretLine(prompt, out)) {
    case rad::link::protocol::SecretLine::Read: return true;
    case rad::link::protocol::SecretLine::EndOfInput: say(texts::endOfInputText(notDone)); break;
    case rad::link::protocol::SecretLine::TooLong: say(texts::secretTooLongText()); break;
  }
  return false;
}

// Reads one line, then maps the result to the exit status: accepted 0, refused 1, damaged 3, and 2
// when no line could be read.
int check(const rad::link::host::Settings& settings) {
  std::string typed;
  if (!readLine(texts::kPasswordPrompt, typed, texts::kNotChecked)) return kExitUsage;
  const auto inForce = settings.servicePassword();
  switch (inForce.check(typed).result) {
    case PasswordCheck::Result::Accepted: say(texts::kPasswordAccepted); return kExitOk;
    case PasswordCheck::Result::Refused: say(texts::kWrongPassword); return kExitRefused;
    case PasswordCheck::Result::Damaged: sayDamaged(inForce); return kExitDamaged;
  }
  // Reached only if the result is none of the three above; it then counts as damaged, not as
  // accepted.
  return kExitDamaged;
}

// Asks twice; the new hash, or an exit status.
std::variant<std::string, int> askNewHash() {
  // The || stops at the first failed read, so the repeat is not asked for after end of input. An
  // int result means the reason has already been said, and the caller has only to return it.
  std::string fresh, again;
  if (!readLine(texts::kNewPasswordPrompt, fresh, texts::kNotChanged) ||
      !readLine(texts::kRepeatPasswordPrompt, again, texts::kNotChanged))
    return kExitUsage;
  // Tested after both reads, so an empty new password is reported only once the repeat has been
  // entered too.
  if (fresh.empty()) {
    say(texts::kEmptyPassword);
    return kExitUsage;
  }
  if (fresh != again) {
    say(texts::kPasswordsDiffer);
    return kExitUsage;
  }
  std::string hash = rad::link::protocol::makePasswordHash(fresh);
  // An empty string is how a failed hash shows itself. It must stop here, or the callers would
  // pass it on to be stored as the password entry.
  if (hash.empty()) {
    say(texts::kNoMemoryForHash);
    return kExitNotAllowed;
  }
  return hash;
}

// The order matters: refusals that need no input come first, then the current password, then the
// new one. The file is written last, so any earlier exit leaves the stored entry as it was.
int changeUsers(rad::link::host::Settings& settings) {
  const auto inForce = settings.servicePassword();
  if (inForce.entry().source == PasswordSource::System) {
    say(texts::setByAdministratorText(inForce.entry().file));
    return kExitNotAllowed;
  }
  // The administrator's entry has already returned above, so a damaged system entry gives 4 from
  // this function, while --check gives 3 for it.
  if (inForce.damaged()) {
    sayDamaged(inForce);
    return kExitDamaged;
  }
  std::string current;
  if (!readLine(texts::kCurrentPasswordPrompt, current, texts::kNotChanged)) return kExitUsage;
  if (!inForce.check(current).accepted()) {
    say(texts::kWrongPassword);
    return kExitRefused;
  }
  const auto hash = askNewHash();
  if (const int* status = std::get_if<int>(&hash)) return *status;
  // A failed write shares status 4 with a forbidden change; the printed reason tells them apart.
  if (const auto written = settings.setServicePasswordHash(std::get<std::string>(hash)); !written.ok) {
    say(texts::notChangedText(written.reason));
    return kExitNotAllowed;
  }
  say(texts::changedText(settings.fileName().toStdString(), false));
  return kExitOk;
}

// Root can write the file anyway, so the current password is not asked: this is also
// how a damaged system entry is repaired.
int changeSystem() {
  // Taken before the root test because the refusal names this file as well.
  const QString file = rad::link::host::Settings::systemFileName();
  // The effective user counts, so running through sudo passes.
  if (::geteuid() != 0) {
    say(texts::onlyRootText(file.toStdString()));
    return kExitNotAllowed;
  }
  const auto hash = askNewHash();
  if (const int* status = std::get_if<int>(&hash)) return *status;
  if (const auto written = rad::link::host::Settings::setSystemServicePasswordHash(std::get<std::string>(hash));
      !written.ok) {
    say(texts::notChangedText(written.reason));
    return kExitNotAllowed;
  }
  say(texts::changedText(file.toStdString(), true));
  return kExitOk;
}

}  // namespace

// Parsing fills mode through the reference held by the table, so the switch must come after it.
// Help, version and wrong usage are answered before Qt or the settings are touched.
int main(int argc, char** argv) {
  Mode mode = Mode::ChangeUsers;
  const rad::command_line::OptionTable options = table(mode);
  const rad::command_line::Parsed parsed = options.parse(std::vector<std::string>(argv + 1, argv + argc));
  if (const std::optional<int> status = options.answered(parsed, "radcomm-passwd", kRadVersion, kExitUsage))
    return *status;
  // Qt gets the program name alone. QCoreApplication keeps references to these variables, so they
  // must live as long as app.
  int qtArgc = 1;
  char* qtArgv[] = {argv[0], nullptr};
  QCoreApplication app(qtArgc, qtArgv);
  rad::link::host::Settings settings;
  switch (mode) {
    case Mode::ChangeUsers: return changeUsers(settings);
    case Mode::Check: return check(settings);
    case Mode::System: return changeSystem();
  }
  return kExitUsage;
}
