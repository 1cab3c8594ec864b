/*
 * Turns the session's typed values, faults and notices into the Russian sentences people read. The
 * free functions keep no state and build on one another: noticeText picks a wording function by
 * the notice's kind, and that may in turn call the one for an incomplete file. DialogWording sends
 * the results to the session::Dialogs it refers to, which must outlive it, and hands the answers
 * back unchanged. Download paths pass through files::printableName and device names through
 * files::printableUtf8Name before they enter a sentence.
 */
#include "link/texts/link_texts.h"

#include <vector>

#include "files/ini_file.h"
#include "files/printable_name.h"
#include "files/texts/file_texts.h"

namespace rad::link::texts {

// Puts the point after the first character: "123" gives "1.23 *10e-5". Missing characters are
// tolerated: "1" gives "1. *10e-5", and empty input puts a space before the point.
std::string sensitivityText(std::string_view d) {
  // By characters, not bytes: a reply may hold letters of the code page.
  std::vector<std::string> c;
  // Stops at three characters; whatever follows them is dropped.
  for (std::size_t i = 0; i < d.size() && c.size() < 3;) {
    // The first byte is taken whatever it is, then the UTF-8 continuation bytes (10xxxxxx) after
    // it. A stray byte therefore counts as a character of its own, and i moves on by at least one,
    // so the loop ends.
    std::size_t len = 1;
    while (i + len < d.size() && (static_cast<unsigned char>(d[i + len]) & 0xC0) == 0x80) ++len;
    c.emplace_back(d.substr(i, len));
    i += len;
  }
  std::string s = c.size() > 0 ? c[0] : " ";
  s += '.';
  if (c.size() > 1) s += c[1];
  if (c.size() > 2) s += c[2];
  return s + " *10e-5";
}

std::string sensitivityLabel(std::string_view sensitivityText) {
  return "Чувствительность: " + std::string(sensitivityText) + " м^3/(c*Бк)";
}

std::string progressText(int percent) { return std::to_string(percent) + " %"; }

// Without a reading the caption and the unit still appear, with nothing but spaces between them;
// numberLabel, by contrast, returns an empty string.
std::string activityLabel(bool mean, const std::optional<protocol::Reading>& activity) {
  return std::string(mean ? kMeanOaCaption : kLastOaCaption) + " " + (activity ? activity->text : std::string()) + " " +
         kActivityUnit;
}

std::string noAnswerText(int64_t timeoutMs) {
  // Rounded up to whole seconds, so that a short wait does not read as 0: 1500 ms gives 2499 /
  // 1000 = 2, and 1 ms gives 1.
  const int64_t s = (timeoutMs + 999) / 1000;
  return "Прибор не отвечает: за " + std::to_string(s) + " с не получено ни одного байта.";
}

std::string unfinishedReplyText(int64_t deadlineMs, bool download) {
  // Rounded up in the same way as in noAnswerText.
  const std::string s = std::to_string((deadlineMs + 999) / 1000);
  return (download ? "Передача данных не завершилась за " + s + " с" : "Прибор не закончил ответ за " + s + " с") +
         ", хотя байты приходили: прибор передаёт слишком медленно или не то, что ожидалось.";
}

std::string incompleteDownloadText(const std::string& path, uint64_t bytes) {
  return "Передача данных прервана. Файл «" + files::printableName(path) + "» неполный: в нём " +
         files::byteCount(bytes) + ".";
}

std::string cannotCreateFileText(const std::string& path, const std::string& why) {
  return "Не удаётся создать файл «" + files::printableName(path) + "»: " + why;
}

std::string writeErrorText(const std::string& path, const std::string& why) {
  return "Ошибка записи в файл «" + files::printableName(path) + "»: " + why;
}

std::string nameKeptText(const std::string& path, const std::string& partial, const session::NameKept& kept) {
  using Why = session::NameKept::Why;
  // Both the wanted name and the partial file's name go through here, so they are cleaned and
  // quoted alike.
  const auto quoted = [](const std::string& p) { return "«" + files::printableName(p) + "»"; };
  std::string why;
  switch (kept.why) {
    case Why::Failed:
    // These two kinds bring their reason ready-made in kept.detail; the others are worded here.
    case Why::NotAFile: why = kept.detail; break;
    case Why::Replaced: why = "файл " + quoted(partial) + " подменён во время загрузки"; break;
    case Why::Appeared: why = "он появился во время загрузки"; break;
    case Why::Link: why = "на его месте появилась символическая ссылка"; break;
  }
  return "Загрузка завершена, но файл " + quoted(path) + " не заменён: " + why + ". Данные сохранены в " +
         quoted(partial) + ".";
}

// `cut` is a whole sentence, normally from incompleteDownloadText, and is added as it stands.
std::string streamTooLongText(const std::string& cut) {
  return "Последовательность данных длиннее " + files::byteCount(protocol::kLastSeriesLimit) + " и не завершена. " +
         cut;
}

// Drops the folders and leaves the wording to savedAsText, so the two cannot drift apart.
std::string savedText(const std::string& path, uint64_t bytes) { return savedAsText(files::baseName(path), bytes); }

std::string savedAsText(const std::string& name, uint64_t bytes) {
  return "Сохранено в «" + files::printableName(name) + "»: " + files::byteCount(bytes) + ".";
}

std::string connectionText(session::Connection connection) {
  switch (connection) {
    case session::Connection::NotConnected: return kNotConnected;
    case session::Connection::Connecting: return kConnecting;
    case session::Connection::Fetching: return kFetching;
    case session::Connection::Connected: return kConnected;
  }
  // Reached only by a value outside the enumerators. With no default in the switch, a compiler can
  // warn when a new state lacks its text.
  return {};
}

std::string countdownText(int ticksLeft) {
  static const char* const kCountdown[] = {"", "*", "* *", "* * *", "* * * *"};
  // The range test guards the array index: 3 gives "* * *", while 0, negative numbers and anything
  // above 4 give an empty string.
  return ticksLeft >= 1 && ticksLeft <= 4 ? kCountdown[ticksLeft] : "";
}

std::string noteText(const session::OperationNote& note) {
  using Kind = session::OperationNote::Kind;
  switch (note.kind) {
    case Kind::None: return {};
    case Kind::Transferring: return kTransferring;
    case Kind::Clearing: return kClearing;
    case Kind::MemoryCleared: return kMemoryCleared;
    case Kind::MeasuringStopped: return kMeasuringStopped;
    case Kind::MeasuringStarted: return kMeasuringStarted;
    case Kind::NumberChanged: return kNumberChanged;
    case Kind::SensitivityChanged: return kSensitivityChanged;
    // Here the text names the file without its folders, while the incomplete case below passes on
    // the whole path.
    case Kind::Saved: return savedText(note.path, note.bytes);
    case Kind::Incomplete: return incompleteDownloadText(note.path, note.bytes);
  }
  return {};
}

std::string numberLabel(const std::optional<protocol::Reading>& number) {
  return number ? kNumberPrefix + number->text : std::string();
}

std::string settingsFaultText(const session::SettingsFault& f) {
  using Kind = session::SettingsFault::Kind;
  // Answered before the prefixes are built, since this fault concerns the whole file and not one
  // line. The limit is shown in whole KiB.
  if (f.kind == Kind::TooLarge) return "файл больше " + std::to_string(session::kSettingsFileLimit / 1024) + " КиБ";
  const std::string where = "строка " + std::to_string(f.line) + ": ";
  // An entry standing before the first group header has an empty group and is described as outside
  // the sections.
  const std::string in = f.group.empty() ? "вне разделов" : "в разделе [" + f.group + "]";
  const std::string entry = "запись «" + f.key + "»";
  switch (f.kind) {
    // Already returned above; listed so that the switch names this kind as well.
    case Kind::TooLarge: break;
    case Kind::NotPlainText:
    case Kind::BadGroupHeader:
    // Faults of the INI syntax itself take their words from the files module. The dereference
    // relies on files::iniKind having a value for each of these three kinds.
    case Kind::NoEquals: return files::iniFaultReason({*files::iniKind(f.kind), f.line, f.group});
    case Kind::UnknownGroup: return where + "неизвестный раздел [" + f.group + "]";
    case Kind::UnknownEntry: return where + "неизвестная " + entry + " " + in;
    case Kind::RepeatedEntry: return where + entry + " " + in + " повторяется";
    case Kind::AtValue: return where + entry + ": значение вида «@…» не допускается";
    case Kind::UnquotedSpecial: return where + entry + ": кавычки, «\\», «,» и «;» допустимы только внутри кавычек";
    case Kind::BadQuotes:
      return where + entry + ": значение в кавычках должно кончаться кавычкой; внутри допустимы только \\\\ и \\\"";
    case Kind::NotBoolean: return where + entry + ": допустимы только true и false";
  }
  // Only a kind outside the enumerators gets here, and it still tells the line.
  return where;
}

std::string damagedPasswordText(const std::string& file, const std::string& fault) {
  // The colon is added together with the reason, so an empty `fault` leaves a complete sentence.
  return "Настройка пароля ServicePassword в файле " + file + " повреждена" + (fault.empty() ? "" : ": " + fault) + ".";
}

std::string protectedTargetText(const std::string& path, bool companion) {
  return "Файл «" + files::printableName(path) + "» — " + (companion ? "служебный файл архива" : "это сам архив") +
         "; выберите другое имя.";
}

std::string replaceLeftoverText(const session::Cut& partial) {
  return "Файл «" + files::printableName(partial.path) + "» остался от прерванной загрузки (" +
         files::byteCount(partial.bytes) + "). Заменить его?";
}

std::string secretTooLongText() {
  return "Строка пароля длиннее " + std::to_string(protocol::kSecretLineLimit) + " байт: пароль не принят.";
}

std::string describeOpenFailure(session::OpenFailure kind, const std::string& name, const std::string& group,
                                const std::string& detail) {
  // A path given by hand: no escape and no byte that is no UTF-8 reaches the terminal.
  const std::string device = files::printableUtf8Name(name);
  switch (kind) {
    case session::OpenFailure::NotConfigured:
      // No device is assigned in this case, so `name` is not used.
      return "Этому порту не назначено устройство (файл настроек radcomm.ini, раздел [ports]).";
    case session::OpenFailure::NotFound:
      return "Устройство " + device + " не найдено: прибор или переходник не подключён.";
    case session::OpenFailure::NoPermission:
      // Empty: no group whose membership would help (groupMembershipHelps).
      if (group.empty())
        return "Нет прав на доступ к устройству " + device +
               ": доступ к этому устройству должен предоставить администратор.";
      // The group appears twice, in the explanation and inside the command the user can copy, so
      // it must be the system's exact group name.
      return "Нет прав на доступ к устройству " + device + ": пользователь должен входить в группу «" + group +
             "» (sudo usermod -aG " + group + " $USER, затем войти в систему заново).";
    case session::OpenFailure::Busy: return "Устройство " + device + " занято другой программой.";
    case session::OpenFailure::Other: break;
  }
  // For Other, `detail` is the whole explanation, for example notSerialText's result or
  // kDeviceNameNotUtf8.
  return "Устройство " + device + ": " + detail;
}

std::string notSerialText(session::NotSerial kind) {
  switch (kind) {
    case session::NotSerial::Fifo: return "это канал (FIFO), а не последовательный порт";
    case session::NotSerial::RegularFile: return "это обычный файл, а не последовательный порт";
    // Nothing more exact is known about this kind, so it shares the general sentence after the
    // switch.
    case session::NotSerial::OtherKind: break;
    case session::NotSerial::NoLineSettings:
      return "устройство не принимает настройки последовательного порта (9600 бод, 8 бит, 2 стоп-бита)";
  }
  return "это не последовательный порт";
}

// Returns a fragment in lower case without a full stop, because callers set it after a colon;
// lineLostText adds the stop itself.
std::string portErrorText(session::PortError error) {
  switch (error) {
    case session::PortError::Write: return "ошибка записи в порт";
    case session::PortError::Read: return "ошибка чтения из порта";
    case session::PortError::Resource: return "устройство стало недоступно";
    case session::PortError::Unsupported: return "устройство не поддерживает эту операцию";
    case session::PortError::Timeout: return "истекло время ожидания";
    case session::PortError::NotOpen: return "порт не открыт";
    case session::PortError::Other: break;
  }
  return "ошибка последовательного порта";
}

std::string sendFailedText(session::PortError error) { return "Ошибка передачи: " + portErrorText(error); }

std::string lineLostText(const std::string& device, std::optional<session::PortError> error) {
  // nullopt means that the port reported no error, and the text then says the device was
  // disconnected.
  return "Связь с устройством " + files::printableUtf8Name(device) +
         " прервана: " + (error ? portErrorText(*error) + "." : "устройство отключено.");
}

std::string unassignedPortText(const std::string& com, const std::string& file, const std::string& fault) {
  return "Порт " + com + " не назначен: файл настроек " + file + " не читается (" + fault + ").";
}

std::string settingsWriteText(const session::SettingsWriteFault& f) {
  using Kind = session::SettingsWriteFault::Kind;
  // The detail is the default reason, which System keeps. FolderNotMade uses it as the folder's
  // path, and the remaining kinds that reach the end replace it.
  std::string why = f.detail;
  switch (f.kind) {
    case Kind::NotSettings:
      // Returns a sentence of its own: the file is left alone on purpose, so the closing "Не
      // удаётся записать" would not fit.
      return "Файл " + f.file + " не читается как файл настроек (" + f.detail +
             "); он не перезаписывается: исправьте его вручную или удалите.";
    case Kind::ControlCharacter: why = "значение содержит управляющие символы"; break;
    case Kind::System: break;
    case Kind::FolderNotMade: why = "папку " + f.detail + " не удаётся создать"; break;
    case Kind::SymbolicLink:
      why =
          "это символическая ссылка, а пароль для всех пользователей через ссылку не записывается; запишите его в "
          "сам файл или удалите ссылку";
      break;
  }
  return "Не удаётся записать " + f.file + ": " + why + ".";
}

// Cases that break go on to the end, where a line about the incomplete file is added if the notice
// has a cut. Cases that return have either worked the cut into their text or do not mention it.
std::string noticeText(const session::Notice& n) {
  using Kind = session::Notice::Kind;
  std::string text;
  switch (n.kind) {
    case Kind::Busy: text = kBusy; break;
    case Kind::NoPortChosen: text = kNoPortChosen; break;
    // The parentheses make "\n" + n.detail a std::string first; without them two plain character
    // pointers would be added, which does not compile.
    case Kind::CannotOpen: text = n.detail.empty() ? kCannotOpen : kCannotOpen + ("\n" + n.detail); break;
    case Kind::NoInstrument: text = kNoInstrument; break;
    case Kind::NoAnswer: text = noAnswerText(n.ms); break;
    case Kind::Unfinished: text = unfinishedReplyText(n.ms, n.download); break;
    // Leaves the text empty, so the sentence about the incomplete file becomes the whole message.
    case Kind::DownloadCut: break;
    case Kind::NoData: text = kNoData; break;
    case Kind::StreamTooLong:
      // Returns at once because the cut is already inside the text; a break would say it twice.
      return streamTooLongText(n.cut ? incompleteDownloadText(n.cut->path, n.cut->bytes) : std::string());
    case Kind::CannotCreateFile: text = cannotCreateFileText(n.path, n.detail); break;
    case Kind::ArchiveTarget: text = protectedTargetText(n.path, n.companion); break;
    case Kind::WriteFailed: text = writeErrorText(n.path, n.detail); break;
    case Kind::NotRenamed:
      // The partial file's path travels in n.cut, here as the place where the complete data was
      // kept, so the "incomplete" line must not be added.
      return nameKeptText(n.path, n.cut ? n.cut->path : std::string(), n.kept.value_or(session::NameKept{}));
    case Kind::PasswordRefused:
      // The first line tells why the password was refused, a damaged setting or a wrong entry; the
      // second names the parameter that stays as it was.
      return (n.damaged ? damagedPasswordText(n.path, n.detail) : std::string(kWrongPassword)) + "\n" +
             (n.number ? kNumberUnchangeable : kSensitivityUnchangeable);
    case Kind::BadNumber: text = kBadNumber; break;
    case Kind::BadSensitivity: text = kBadSensitivity; break;
    case Kind::LineLost:
    // The sender has already worded these, as sendFailedText and lineLostText do, so the detail is
    // used as it is.
    case Kind::SendFailed: text = n.detail; break;
  }
  if (!n.cut) return text;
  const std::string cut = incompleteDownloadText(n.cut->path, n.cut->bytes);
  // With a text of its own the notice takes a further line: noAnswerText's sentence, say, then the
  // one about the incomplete file.
  return text.empty() ? cut : text + "\n" + cut;
}

// Failures of the line or of a file get an error box. Everything else is information, and so is a
// newly added kind until it is listed here.
void DialogWording::tell(const session::Notice& notice) {
  using Kind = session::Notice::Kind;
  switch (notice.kind) {
    case Kind::SendFailed:
    case Kind::LineLost:
    case Kind::CannotCreateFile:
    case Kind::ArchiveTarget:
    case Kind::WriteFailed:
    case Kind::NotRenamed: dialogs_.error(noticeText(notice)); return;
    default: dialogs_.inform(noticeText(notice)); return;
  }
}

bool DialogWording::confirm(session::Question question) {
  // Any question other than ClearMemory is asked as the exit question, so a new Question value
  // needs its own branch.
  return dialogs_.askConfirmation(question == session::Question::ClearMemory ? kClearQuestion : kExitQuestion);
}

std::optional<std::string> DialogWording::askPassword(session::Parameter parameter) {
  // The final argument is true here and false in askValue: it sets a password apart from an
  // ordinary value.
  return dialogs_.askText(kPasswordCaption,
                          parameter == session::Parameter::Number ? kNumberPasswordPrompt : kSensitivityPasswordPrompt,
                          "", true);
}

std::optional<std::string> DialogWording::askValue(session::Parameter parameter) {
  // The number's box is given "400" as its third argument, the sensitivity's none. What was typed
  // is returned unchecked; the ranges named in the prompts are not enforced here.
  if (parameter == session::Parameter::Number) return dialogs_.askText(kNumberCaption, kNumberPrompt, "400", false);
  return dialogs_.askText(kSensitivityCaption, kSensitivityPrompt, "", false);
}

std::optional<std::string> DialogWording::askSaveFile() { return dialogs_.askSaveFile(kSaveTitle); }

bool DialogWording::replaceLeftover(const session::Cut& partial) {
  // Asked through askYesNo, not the askConfirmation that confirm uses; the answer decides whether
  // the earlier partial file may be replaced.
  return dialogs_.askYesNo(replaceLeftoverText(partial));
}

}  // namespace rad::link::texts
