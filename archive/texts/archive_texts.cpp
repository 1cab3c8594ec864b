/*
 * Turns the archive's structured faults into Russian text that a person can act on. errorText
 * chooses the wording by the fault's cause. Database failures from it and from cannotOpenText meet
 * in failureText, which joins a Russian lead to the library's own words after kDetailLine;
 * withoutDetail and detailOf later cut the text at that same marker. addDownload and keepAttempt
 * first run the archive operation, then word whichever fault it returned. Nothing here keeps state
 * between calls, and archive names are inserted as given, so callers must pass them already fit to
 * show.
 */
#include "archive/texts/archive_texts.h"

#include "files/printable_name.h"
#include "files/texts/file_texts.h"
#include "measurement/time_code.h"

namespace rad::archive {

namespace {

// Shared by errorText and fileReason so that both word the limit alike. It has no capital and no
// full stop because addDownload puts it after a colon and adds the stop itself.
constexpr const char* kNoMeasurementFile = "файл больше 1 МиБ: это не файл измерений прибора";

// A lower-case fragment: errorText sets it in brackets after the name of a missing archive, so the
// reader learns which setting led to that path.
std::string originText(NameOrigin origin) {
  switch (origin) {
    case NameOrigin::Option: return "путь задан явно";
    case NameOrigin::Environment: return "путь взят из RADON_ARCHIVE";
    case NameOrigin::Default: return "путь по умолчанию";
  }
  // Reached only by a value outside the enumerators. The switch has no default, so a compiler with
  // switch warnings on can point out a new origin that lacks its words.
  return {};
}

// The library's text on one line: libpq breaks its own with newlines and tabs, and a
// server's may hold control characters.
std::string oneLine(const std::string& text) {
  std::string out;
  // A blank seen but not yet written. It is written only before the next visible character, so a
  // run shrinks to one space and a trailing run vanishes: "\nFATAL:\t no\n" becomes "FATAL: no".
  bool space = false;
  for (char c : text) {
    if (c == '\n' || c == '\r' || c == '\t' || c == ' ') {
      // While nothing has been written the blank is forgotten, which drops leading whitespace.
      space = !out.empty();
      continue;
    }
    if (space) out += ' ';
    space = false;
    out += c;
  }
  // Line breaks and tabs are already gone here, so words they separated stay apart by a plain
  // space, and printableName has only the other unprintable characters left to deal with.
  return files::printableName(out);
}

// What a person reads and does for each class of the database's failure. `opening`:
// the archive was not opened at all.
std::string leadText(const std::string& w, DbError::Kind kind, int seconds, bool opening) {
  using Kind = DbError::Kind;
  // Each class but Other returns its own text. The promises differ and must stay true to the
  // class: some say that nothing was changed, others only that the unfinished change was not
  // written.
  switch (kind) {
    case Kind::Busy:
      return "Архив " + w + " занят: в него сейчас пишет другая программа. Ничего не изменено; повторите позже.";
    case Kind::Corrupt:
      return "Архив " + w +
             " повреждён: часть его страниц испорчена. Он не изменён. Восстановите архив из резервной "
             "копии.";
    case Kind::NotADatabase:
      return "Архив " + w +
             " повреждён или это не архив: файл не база SQLite. Он не изменён. Проверьте, тот ли файл "
             "назван архивом.";
    case Kind::CannotOpen:
      return "Архив " + w +
             " не открывается: файл нельзя открыть или создать. Проверьте, что его папка есть и что у "
             "вас есть права на неё и на файл.";
    case Kind::ReadOnly:
      return "В архив " + w +
             " нельзя писать: нет прав на запись в файл или в его папку, или диск подключён только "
             "для чтения. Ничего не изменено. Дайте права на запись или назовите другой архив.";
    case Kind::Full:
      return "Для архива " + w +
             " не хватило места: диск заполнен. Незаконченное изменение не записано. Освободите "
             "место и повторите.";
    case Kind::IoError:
      return "Ошибка ввода-вывода в архиве " + w +
             ": диск не дал прочитать или записать данные. Незаконченное "
             "изменение не записано. Проверьте диск и повторите.";
    case Kind::NotAllowed:
      return "Нет прав на это действие с архивом " + w +
             ". Право читать и добавлять даёт роли станции администратор "
             "сервера командой radarchive --db АДРЕС init --grant-station РОЛЬ; менять и удалять записи станция не "
             "может.";
    case Kind::NoRole:
      // Opening: the address's role; else the one --grant-station names.
      return "На сервере архива " + w +
             " нет такой роли. Роль создаёт администратор сервера (CREATE ROLE РОЛЬ LOGIN); " +
             (opening ? "проверьте имя роли в адресе архива." : "проверьте имя роли в --grant-station.");
    case Kind::Authentication:
      return "Сервер архива " + w +
             " не впустил роль: пароль не задан или не подошёл, или вход с этого компьютера не "
             "разрешён. Пароль хранят в ~/.pgpass; вход разрешает администратор сервера (pg_hba.conf).";
    case Kind::NoDatabase:
      return "На сервере архива " + w +
             " нет такой базы. Проверьте имя базы в адресе; базу создаёт администратор "
             "сервера (createdb), архив в ней — radarchive init.";
    case Kind::Connection:
      return "Нет соединения с сервером архива " + w + ". Проверьте адрес, сеть и что сервер запущен.";
    case Kind::ConnectionRefused:
      return "Сервер архива " + w +
             " недоступен: по этому адресу никто не принимает соединения. Проверьте адрес "
             "(сервер и порт или папку сокета) и что PostgreSQL там запущен.";
    case Kind::ConnectionLost:
      return "Сервер архива " + w +
             " закрыл соединение: он остановлен, перезапущен или прервал его. Незаконченное "
             "изменение не записано; повторите позже.";
    case Kind::BadAddress:
      return "Адрес архива " + w +
             " записан неверно. Форма адреса: postgresql://РОЛЬ@СЕРВЕР:ПОРТ/БАЗА или "
             "postgresql:///БАЗА?host=ПАПКА_СОКЕТА.";
    // One class covers two waits, told apart by `seconds`. A positive value is the time spent
    // waiting for a connection: 5 gives "не ответил за 5 с". Zero means a statement ran into its
    // limit, and the text takes the number from kPgStatementTimeoutS.
    case Kind::Timeout:
      if (seconds > 0)
        return "Сервер архива " + w + " не ответил за " + std::to_string(seconds) + " с: соединения нет.";
      return "Сервер архива " + w + " не выполнил запрос за " + std::to_string(kPgStatementTimeoutS) +
             " с; ничего не изменено, повторите позже.";
    // The wait named here is the constant kPgLockTimeoutS; `seconds` plays no part.
    case Kind::LockTimeout:
      return "Архив " + w + " занят: другое соединение с сервером держит блокировку дольше " +
             std::to_string(kPgLockTimeoutS) + " с; ничего не изменено, повторите позже.";
    // No advice fits an unclassified failure, so it drops to the general sentence below, and the
    // detail line that failureText adds carries what is known.
    case Kind::Other: break;
  }
  return opening ? "Архив " + w + " не открывается."
                 : "Ошибка архива " + w + ": база не выполнила запрос. Незаконченное изменение не записано.";
}

// The lead, then the library's own words on a line of their own. A time limit is
// said whole by the lead: libpq's words there add nothing.
std::string failureText(const std::string& w, DbError::Kind kind, const std::string& detail, int seconds,
                        bool opening) {
  std::string text = leadText(w, kind, seconds, opening);
  // May come out empty even when `detail` is not, for instance when it holds only line breaks; the
  // test below therefore looks at the cleaned text, and no bare "Подробности:" is left hanging.
  const std::string said = oneLine(detail);
  if (!said.empty() && kind != DbError::Kind::Timeout && kind != DbError::Kind::LockTimeout)
    text += std::string(kDetailLine) + said;
  return text;
}

std::string grantText(const ArchiveFault& f) {
  // For a refused grant `detail` holds the role's name. It passes through printableName because it
  // is shown as it was given, even when no such role exists.
  const std::string role = "«" + files::printableName(f.detail) + "»";
  const std::string lead = "Права не даны: ";
  using Grant = ArchiveFault::Grant;
  switch (f.grant) {
    case Grant::EmptyName: return lead + "пустое имя роли.";
    // In PostgreSQL this word stands for every role at once, so a grant to it would reach far
    // beyond one station.
    case Grant::Public:
      return lead + "public — это все роли сервера, а не одна станция или читатель; заведите для неё свою роль.";
    case Grant::NoSuchRole:
      return lead + "роли " + role + " на сервере " + f.where + " нет; её заводят командой CREATE ROLE.";
    case Grant::Owner:
      return lead + "роль " + role +
             " — владелец архива или базы (или входит в роль владельца) и может всё; станции и читателю нужна своя "
             "роль.";
    case Grant::Superuser: return lead + "роль " + role + " — суперпользователь и может всё, ограничить её нельзя.";
    // Row-level security policies do not apply to a role with this attribute, so they could not
    // hold it to its own station's rows.
    case Grant::BypassesPolicies:
      return lead + "роль " + role + " обходит защиту строк (BYPASSRLS) и могла бы писать от имени других станций.";
    // PUBLIC comes first in the advice because a right held through it cannot be taken away by a
    // REVOKE from the single role.
    case Grant::MayCreate:
      return lead + "роль " + role +
             " может создавать объекты в схеме архива и подменить ими функции владельца; сначала "
             "REVOKE CREATE ON SCHEMA public FROM PUBLIC (или от этой роли).";
  }
  // Only a reason with no case above gets here; the text then still names the role but gives no
  // explanation.
  return lead + role;
}

// Lower-case nouns in the nominative, since problemText puts them in mid-sentence, before "в
// архиве".
std::string fieldName(CheckProblem::Field f) {
  using Field = CheckProblem::Field;
  switch (f) {
    case Field::Instrument: return "прибор";
    case Field::Sensitivity: return "чувствительность";
    case Field::Series: return "серия";
    case Field::SeriesIndex: return "номер в серии";
    case Field::StartCode: return "отметка начала";
    case Field::EndCode: return "отметка конца";
    case Field::Start: return "начало";
    case Field::End: return "конец";
    case Field::Exposure: return "экспозиция";
    case Field::Activity: return "активность";
    case Field::Flags: return "признаки";
  }
  return {};
}

// An absent number and zero stay distinct: no value reads "нет", while 0 reads "0".
std::string numberText(const std::optional<int64_t>& v) { return v ? std::to_string(*v) : "нет"; }

// A column's value as the measurements list shows it; "нет" for none.
std::string valueText(CheckProblem::Field f, const std::optional<int64_t>& v) {
  using Field = CheckProblem::Field;
  // The marker for unknown activity reads like an absent value, but only in the activity column;
  // the same number in another column is printed. Past this line `v` holds a value, so it can be
  // dereferenced below.
  if (!v || (f == Field::Activity && *v == measurement::kUnknownActivity)) return "нет";
  switch (f) {
    case Field::StartCode:
    case Field::EndCode: return measurement::codeText(*v);
    // These two columns hold seconds, unlike the codes above, so they are converted first; passing
    // them straight to codeText would show a wrong time.
    case Field::Start:
    case Field::End: return measurement::codeText(measurement::secondsCode(*v));
    case Field::Exposure: return std::to_string(*v) + " с";
    case Field::Activity: return std::to_string(*v) + " Бк/м³";
    // The remaining columns are plain numbers without a unit. A new field lands here silently, so
    // one with a unit or a time needs its own case.
    default: return numberText(v);
  }
}

std::string kindText(SchemaObject::Kind kind) {
  switch (kind) {
    case SchemaObject::Kind::Table: return "таблица";
    case SchemaObject::Kind::Index: return "индекс";
    case SchemaObject::Kind::View: return "представление";
    case SchemaObject::Kind::Trigger: return "триггер";
    case SchemaObject::Kind::Rule: return "правило";
    case SchemaObject::Kind::Other: break;
  }
  return "объект";
}

// "в ней есть чужие объекты: триггер «t»; …", each fault once, a few names each.
std::string schemaText(const std::vector<SchemaObject>& objects) {
  // The limit applies to each fault separately, so a text may name up to five foreign, five
  // missing and five changed objects.
  constexpr std::size_t kNamed = 5;
  using Fault = SchemaObject::Fault;
  std::string out;
  // The outer loop fixes the order of the groups whatever the order of `objects`; within a group
  // the input order stays. A new Fault value needs a pair here, or its objects go unmentioned.
  for (const auto& [fault, lead] :
       {std::pair{Fault::Foreign, "в ней есть чужие объекты: "}, std::pair{Fault::Missing, "нет объектов архива: "},
        std::pair{Fault::Changed, "объекты архива изменены: "}}) {
    std::string names;
    std::size_t count = 0;
    for (const SchemaObject& o : objects) {
      if (o.fault != fault) continue;
      // Counting goes on past the limit, which gives the remainder below: with 7 foreign triggers
      // five are named and " и ещё 2" follows.
      if (++count <= kNamed)
        names += (names.empty() ? "" : ", ") + kindText(o.kind) + " «" + files::printableName(o.name) + "»";
    }
    if (count > kNamed) names += " и ещё " + std::to_string(count - kNamed);
    // A group without objects adds neither its lead nor a separator; with no objects at all the
    // result is empty.
    if (count) out += (out.empty() ? "" : "; ") + std::string(lead) + names;
  }
  return out;
}

}  // namespace

// The cause decides which other members of the fault are read, such as `detail`, `version`,
// `fileId` or `objects`. Only `where` is common to nearly all the texts.
std::string errorText(const ArchiveError& e) {
  const ArchiveFault& f = e.fault();
  const std::string& w = f.where;
  using Cause = ArchiveFault::Cause;
  switch (f.cause) {
    // Here the archive is already in use, not being opened: zero seconds makes a timeout read as a
    // statement's limit, and `false` picks the wording for a failed request.
    case Cause::Database: return failureText(w, f.database, f.detail, 0, false);
    case Cause::ForeignObjects:
      return "База " + w + " не архив измерений этой программы: " + schemaText(f.objects) + ". Она не изменена.";
    case Cause::NotKept:
      return "Архив " + w +
             " не сохранил добавленное: записанные строки исчезли (их убирает чужой триггер или правило). Файл не "
             "добавлен, архив не изменён.";
    case Cause::FileDamaged:
      return "В архиве " + w + " повреждён файл " + std::to_string(f.fileId) +
             ": его байты не дают сохранённые SHA-256 и размер. Он не отправлен; проверьте архив командой check.";
    case Cause::NoArchive: return "В базе " + w + " нет архива: администратор создаёт его командой init.";
    case Cause::NoVersion: return "В архиве " + w + " нет версии схемы.";
    case Cause::BadVersion:
      // The version is shown as text, not as a number, because this cause covers values that are
      // not whole numbers at all.
      return "База " + w + " не архив измерений этой программы: версия схемы «" + files::printableName(f.detail) +
             "» не целое число от 1 до " + std::to_string(kSchemaVersion) + ". Она не изменена.";
    case Cause::NewerSchema:
      return "Архив " + w + " создан более новой версией программы (схема " + std::to_string(f.version) +
             ", эта программа знает " + std::to_string(kSchemaVersion) + "). Он не изменён.";
    case Cause::FileTooLarge: return kNoMeasurementFile;
    case Cause::RolesNeedPostgres: return "Роли есть только у архива PostgreSQL.";
    case Cause::NotOpenable: return "Архив " + w + " не открывается: " + files::faultReason(f.file) + ".";
    case Cause::Missing:
      return "Архива " + w + " нет (" + originText(f.origin) +
             "); ничего не создано. Архив создают команды init и add и загрузка с прибора.";
    case Cause::OlderSchema:
      return "Архив " + w + " создан более старой версией программы (схема " + std::to_string(f.version) +
             ", эта программа пишет " + std::to_string(kSchemaVersion) +
             "): писать в него можно после обновления схемы командой init его владельца. Он не изменён.";
    case Cause::IngestNeedsPostgres:
      return "Приём файлов станций есть только у архива PostgreSQL: в архив SQLite файлы добавляют командой add.";
    case Cause::GrantRefused: return grantText(f);
    case Cause::ZonesNeedPostgres:
      return "Часовые пояса станций есть только у архива PostgreSQL: времена архива SQLite — часы прибора.";
    case Cause::UnknownZone:
      return "Часовой пояс «" + files::printableName(f.detail) + "» неизвестен серверу архива " + w +
             ": нужно имя из его базы поясов (pg_timezone_names, например Europe/Moscow) или смещение от UTC"
             " ±чч:мм (например +03:00). Ничего не изменено.";
    case Cause::UnknownStation:
      return "В архиве " + w + " нет станции «" + files::printableName(f.detail) +
             "»: ни её файлов, ни попыток загрузки, ни прав станции (init --grant-station). Ничего не изменено.";
    case Cause::ZoneNeedsOwner:
      return "Часовой пояс станции задаёт только владелец архива " + w + ". Ничего не изменено.";
  }
  // A cause without a case still yields something to read: the exception's own message.
  return e.what();
}

std::string problemText(const CheckProblem& p) {
  const std::string file = "файл " + std::to_string(p.file);
  const std::string measurement = "измерение " + std::to_string(p.measurement);
  // The earlier-named `other` comes first, and the genitive plural lets the phrase follow
  // "конфликт" as well as open a sentence. All three phrases are built for every kind; those a
  // kind does not use are simply dropped.
  const std::string pair = "измерений " + std::to_string(p.other) + " и " + std::to_string(p.measurement);
  using Kind = CheckProblem::Kind;
  switch (p.kind) {
    case Kind::Structure: return "структура базы: " + p.detail;
    case Kind::HashDiffers: return file + ": SHA-256 не совпадает с сохранённым";
    case Kind::SizeDiffers: return file + ": размер не совпадает";
    case Kind::InstrumentDiffers:
      // Throughout, `stored` is what the archive holds and `derived` what the file yields;
      // swapping them would blame the wrong side.
      return file + ": прибор в архиве " + numberText(p.stored) + ", а заголовок файла даёт " + numberText(p.derived);
    case Kind::NotInArchive: return file + ": измерения " + measurement::codeText(p.code) + " нет в архиве";
    case Kind::SourceLacks: return measurement + ": " + file + " указан источником, но его не содержит";
    case Kind::SourceUnnamed: return measurement + ": " + file + " не указан среди источников";
    case Kind::FieldDiffers:
      return measurement + ": " + fieldName(p.field) + " в архиве " + valueText(p.field, p.stored) + ", а " + file +
             " даёт " + valueText(p.field, p.derived);
    case Kind::ConflictMissing:
      return pair + " расходятся (" + std::to_string(p.measurement) + " из файла " + std::to_string(p.file) +
             "), но конфликт не записан";
    case Kind::ConflictInvented: return "записан конфликт " + pair + " (" + file + "), которого файлы не дают";
    // Both numbers are file ids here. With other 4, measurement 9, stored 2 and derived 3 the text
    // says that the conflict of 4 and 9 names file 2, while measurement 9 comes from file 3.
    case Kind::ConflictFileDiffers:
      return "конфликт " + pair + ": записан файл " + numberText(p.stored) + ", а измерение " +
             std::to_string(p.measurement) + " из файла " + numberText(p.derived);
  }
  return p.detail;
}

std::string fileReason(const files::FileFault& fault) {
  switch (fault.kind) {
    case files::FileFault::Kind::Protected: return "это сам архив";
    case files::FileFault::Kind::TooLarge: return kNoMeasurementFile;
    // Other kinds mean the same for the archive as for any file, so their words come from the
    // files library, and a new kind needs its text there.
    default: return files::faultReason(fault);
  }
}

std::string cannotOpenText(const std::string& where, const DbError& e) {
  // Unlike errorText, this passes on the error's own seconds, so a connection that timed out names
  // how long it was waited for, and `true` selects the wording for an archive that never opened.
  return failureText(where, e.kind(), e.what(), e.seconds(), true);
}

// Without the marker find gives npos, and substr then returns the whole text.
std::string withoutDetail(const std::string& text) { return text.substr(0, text.find(kDetailLine)); }

std::string detailOf(const std::string& text) {
  const std::size_t at = text.find(kDetailLine);
  // The marker stays in the result with its leading newline, so withoutDetail and detailOf joined
  // give back the original text. The npos test is needed because substr throws when it starts
  // beyond the end.
  return at == std::string::npos ? std::string() : text.substr(at);
}

DownloadAdd addDownload(const ArchiveName& name, const std::string& path, const Provenance& provenance, int64_t now,
                        int busyTimeoutMs, const std::optional<DownloadAttempt>& attempt) {
  DownloadAdd out;
  // Set before the attempt, so the caller can name the archive whether or not the file was added.
  out.where = shownName(name);
  const auto added = addDownloadFile(name, path, provenance, now, busyTimeoutMs, attempt);
  if (added) {
    out.ok = true;
    out.result = *added;
    return out;
  }
  // The fault is one of three types. An archive error brings its own name of the archive, a
  // database error is worded as a failure to open, and only a file fault mentions `path`. The
  // final std::get throws if a further type is ever added without a branch.
  const DownloadFault& fault = added.error();
  if (const auto* e = std::get_if<ArchiveError>(&fault))
    out.error = errorText(*e);
  else if (const auto* db = std::get_if<DbError>(&fault))
    out.error = cannotOpenText(out.where, *db);
  else
    out.error =
        "Файл " + files::printableName(path) + " не прочитан: " + fileReason(std::get<files::FileFault>(fault)) + ".";
  return out;
}

std::string keepAttempt(const ArchiveName& name, const DownloadAttempt& attempt, int busyTimeoutMs) {
  const std::optional<DownloadFault> fault = keepDownloadAttempt(name, attempt, busyTimeoutMs);
  // Empty text is the sign of success, so a caller tests the string itself.
  if (!fault) return {};
  if (const auto* e = std::get_if<ArchiveError>(&*fault)) return errorText(*e);
  if (const auto* db = std::get_if<DbError>(&*fault)) return cannotOpenText(shownName(name), *db);
  return {};
}

}  // namespace rad::archive
