#include "archive/texts/archive_texts.h"

#include "files/printable_name.h"
#include "files/texts/file_texts.h"
#include "measurement/time_code.h"

namespace rad::archive {

namespace {

constexpr const char* kNoMeasurementFile = "файл больше 1 МиБ: это не файл измерений прибора";

std::string originText(NameOrigin origin) {
  switch (origin) {
    case NameOrigin::Option: return "путь задан явно";
    case NameOrigin::Environment: return "путь взят из RADON_ARCHIVE";
    case NameOrigin::Default: return "путь по умолчанию";
  }
  return {};
}

std::string databaseText(const ArchiveFault& f) {
  const std::string& w = f.where;
  switch (f.database) {
    case DbError::Kind::Corrupt: return "Архив " + w + " повреждён или это не архив: " + f.detail + ". Он не изменён.";
    case DbError::Kind::NotAllowed: return "Нет прав на это действие с архивом " + w + ": " + f.detail;
    case DbError::Kind::Busy: return "Архив " + w + " занят другой программой: " + f.detail;
    case DbError::Kind::Timeout:
      return "Сервер архива " + w + " не выполнил запрос за " + std::to_string(kPgStatementTimeoutS) +
             " с; ничего не изменено, повторите позже.";
    case DbError::Kind::LockTimeout:
      return "Архив " + w + " занят: другое соединение с сервером держит блокировку дольше " +
             std::to_string(kPgLockTimeoutS) + " с; ничего не изменено, повторите позже.";
    default: return "Ошибка архива " + w + ": " + f.detail;
  }
}

std::string grantText(const ArchiveFault& f) {
  const std::string role = "«" + files::printableName(f.detail) + "»";
  const std::string lead = "Права не даны: ";
  using Grant = ArchiveFault::Grant;
  switch (f.grant) {
    case Grant::EmptyName: return lead + "пустое имя роли.";
    case Grant::Public:
      return lead + "public — это все роли сервера, а не одна станция или читатель; заведите для неё свою роль.";
    case Grant::NoSuchRole:
      return lead + "роли " + role + " на сервере " + f.where + " нет; её заводят командой CREATE ROLE.";
    case Grant::Owner:
      return lead + "роль " + role +
             " — владелец архива или базы (или входит в роль владельца) и может всё; станции и читателю нужна своя "
             "роль.";
    case Grant::Superuser: return lead + "роль " + role + " — суперпользователь и может всё, ограничить её нельзя.";
    case Grant::BypassesPolicies:
      return lead + "роль " + role + " обходит защиту строк (BYPASSRLS) и могла бы писать от имени других станций.";
    case Grant::MayCreate:
      return lead + "роль " + role +
             " может создавать объекты в схеме архива и подменить ими функции владельца; сначала "
             "REVOKE CREATE ON SCHEMA public FROM PUBLIC (или от этой роли).";
  }
  return lead + role;
}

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

std::string numberText(const std::optional<int64_t>& v) { return v ? std::to_string(*v) : "нет"; }

// A column's value as the measurements list shows it; "нет" for none.
std::string valueText(CheckProblem::Field f, const std::optional<int64_t>& v) {
  using Field = CheckProblem::Field;
  if (!v || (f == Field::Activity && *v == measurement::kUnknownActivity)) return "нет";
  switch (f) {
    case Field::StartCode:
    case Field::EndCode: return measurement::codeText(*v);
    case Field::Start:
    case Field::End: return measurement::codeText(measurement::secondsCode(*v));
    case Field::Exposure: return std::to_string(*v) + " с";
    case Field::Activity: return std::to_string(*v) + " Бк/м³";
    default: return numberText(v);
  }
}

}  // namespace

std::string errorText(const ArchiveError& e) {
  const ArchiveFault& f = e.fault();
  const std::string& w = f.where;
  using Cause = ArchiveFault::Cause;
  switch (f.cause) {
    case Cause::Database: return databaseText(f);
    case Cause::ForeignTables: return "База " + w + " не архив измерений: в ней другие таблицы. Она не изменена.";
    case Cause::NoArchive: return "В базе " + w + " нет архива: администратор создаёт его командой init.";
    case Cause::NoVersion: return "В архиве " + w + " нет версии схемы.";
    case Cause::BadVersion:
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
  }
  return e.what();
}

std::string problemText(const CheckProblem& p) {
  const std::string file = "файл " + std::to_string(p.file);
  const std::string measurement = "измерение " + std::to_string(p.measurement);
  const std::string pair = "измерений " + std::to_string(p.other) + " и " + std::to_string(p.measurement);
  using Kind = CheckProblem::Kind;
  switch (p.kind) {
    case Kind::Structure: return "структура базы: " + p.detail;
    case Kind::HashDiffers: return file + ": SHA-256 не совпадает с сохранённым";
    case Kind::SizeDiffers: return file + ": размер не совпадает";
    case Kind::InstrumentDiffers:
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
    default: return files::faultReason(fault);
  }
}

std::string cannotOpenText(const std::string& where, const DbError& e) {
  if (e.kind() == DbError::Kind::Timeout)
    return "Сервер архива " + where + " не ответил за " + std::to_string(e.seconds()) + " с: соединения нет.";
  return "Архив " + where + " не открывается: " + e.what();
}

DownloadAdd addDownload(const ArchiveName& name, const std::string& path, const Provenance& provenance, int64_t now,
                        int busyTimeoutMs, const std::optional<DownloadAttempt>& attempt) {
  DownloadAdd out;
  out.where = shownName(name);
  const auto added = addDownloadFile(name, path, provenance, now, busyTimeoutMs, attempt);
  if (added) {
    out.ok = true;
    out.result = *added;
    return out;
  }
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
  if (!fault) return {};
  if (const auto* e = std::get_if<ArchiveError>(&*fault)) return errorText(*e);
  if (const auto* db = std::get_if<DbError>(&*fault)) return cannotOpenText(shownName(name), *db);
  return {};
}

}  // namespace rad::archive
