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
  constexpr std::size_t kNamed = 5;
  using Fault = SchemaObject::Fault;
  std::string out;
  for (const auto& [fault, lead] :
       {std::pair{Fault::Foreign, "в ней есть чужие объекты: "}, std::pair{Fault::Missing, "нет объектов архива: "},
        std::pair{Fault::Changed, "объекты архива изменены: "}}) {
    std::string names;
    std::size_t count = 0;
    for (const SchemaObject& o : objects) {
      if (o.fault != fault) continue;
      if (++count <= kNamed)
        names += (names.empty() ? "" : ", ") + kindText(o.kind) + " «" + files::printableName(o.name) + "»";
    }
    if (count > kNamed) names += " и ещё " + std::to_string(count - kNamed);
    if (count) out += (out.empty() ? "" : "; ") + std::string(lead) + names;
  }
  return out;
}

}  // namespace

std::string errorText(const ArchiveError& e) {
  const ArchiveFault& f = e.fault();
  const std::string& w = f.where;
  using Cause = ArchiveFault::Cause;
  switch (f.cause) {
    case Cause::Database: return databaseText(f);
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
  }
  return e.what();
}

std::string problemText(const CheckProblem& p) {
  const std::string file = "файл " + std::to_string(p.file);
  const std::string measurement = "измерение " + std::to_string(p.measurement);
  using Kind = CheckProblem::Kind;
  switch (p.kind) {
    case Kind::Structure: return "структура базы: " + p.detail;
    case Kind::HashDiffers: return file + ": SHA-256 не совпадает с сохранённым";
    case Kind::SizeDiffers: return file + ": размер не совпадает";
    case Kind::NotInArchive: return file + ": измерения " + measurement::codeText(p.code) + " нет в архиве";
    case Kind::SourceLacks: return measurement + ": " + file + " указан источником, но его не содержит";
    case Kind::SourceUnnamed: return measurement + ": " + file + " не указан среди источников";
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
                        int busyTimeoutMs) {
  DownloadAdd out;
  out.where = shownName(name);
  const auto added = addDownloadFile(name, path, provenance, now, busyTimeoutMs);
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

}  // namespace rad::archive
