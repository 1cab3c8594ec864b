// Every way the archive refuses, typed in the core and worded in archive/texts: the
// words people read and the kind a program decides by.
#include "archive/texts/archive_texts.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <cerrno>

namespace rad::archive {
namespace {

// Checks the two outputs of a refusal: the kind that code branches on and the Russian text a
// person reads. Faults are built by hand and no archive is opened, so neither a database nor a
// server is needed. The first test runs a table through ArchiveError and compares kind() and
// errorText() with fixed values. The second checks fileReason(), which words a single file's
// refusal as a short fragment. Texts are compared whole, so changing even a comma in the wording
// means changing it here too.
TEST(ArchiveTexts, EveryFaultHasItsKindAndItsWords) {
  using Cause = ArchiveFault::Cause;
  using Kind = ArchiveError::Kind;
  // One path serves the whole table, even the rows about a server. The wording therefore has to
  // follow from the cause and the database kind, not from what the location looks like.
  const std::string w = "/srv/a.sqlite";
  // A row names just the fault fields its cause needs and leaves the others at their defaults.
  // Designated initializers must keep the order in which ArchiveFault declares its fields, so
  // reordering that struct breaks these rows at compile time.
  const struct {
    // Objects are grouped in the text as foreign, missing, then changed, whatever their order in
    // the fault; within a group the given order stays. A group names five at most: seven foreign
    // objects give "a" to "e" and then "ещё 2", since 7 - 5 = 2.
    ArchiveFault fault;
    // The kind is coarser than the cause, and one cause can give several: Database yields Damaged,
    // NotAllowed, Busy or Other by its DbError kind. A lock timeout counts as Busy, while a
    // statement timeout is Other.
    Kind kind;
    // Details are cleaned before they are shown: in "gone\n\tfor\x1b[2J good\n" the newline and
    // tab become one space, the escape byte becomes "?" and the last newline goes. Both timeout
    // rows carry a detail that the text must leave out. The schema number comes from
    // kSchemaVersion, so raising it needs no edit here, but the 30 s, 15 s and 1 МиБ limits are
    // spelled out and do.
    std::string text;
  } cases[] = {
      {{.cause = Cause::Database, .where = w, .database = DbError::Kind::Corrupt, .detail = "malformed"},
       Kind::Damaged,
       "Архив /srv/a.sqlite повреждён: часть его страниц испорчена. Он не изменён. Восстановите архив из резервной "
       "копии.\nПодробности: malformed"},
      {{.cause = Cause::Database, .where = w, .database = DbError::Kind::NotADatabase, .detail = "not a database"},
       Kind::Damaged,
       "Архив /srv/a.sqlite повреждён или это не архив: файл не база SQLite. Он не изменён. Проверьте, тот ли файл "
       "назван архивом.\nПодробности: not a database"},
      {{.cause = Cause::Database, .where = w, .database = DbError::Kind::NotAllowed, .detail = "permission denied"},
       Kind::NotAllowed,
       "Нет прав на это действие с архивом /srv/a.sqlite. Право читать и добавлять даёт роли станции администратор "
       "сервера командой radarchive --db АДРЕС init --grant-station РОЛЬ; менять и удалять записи станция не может."
       "\nПодробности: permission denied"},
      {{.cause = Cause::Database, .where = w, .database = DbError::Kind::Busy, .detail = "database is locked"},
       Kind::Busy,
       "Архив /srv/a.sqlite занят: в него сейчас пишет другая программа. Ничего не изменено; повторите позже."
       "\nПодробности: database is locked"},
      // libpq's lines and a server's control characters: one printable detail line.
      {{.cause = Cause::Database,
        .where = w,
        .database = DbError::Kind::ConnectionLost,
        .detail = "gone\n\tfor\x1b[2J good\n"},
       Kind::Other,
       "Сервер архива /srv/a.sqlite закрыл соединение: он остановлен, перезапущен или прервал его. Незаконченное "
       "изменение не записано; повторите позже.\nПодробности: gone for?[2J good"},
      {{.cause = Cause::Database, .where = w, .database = DbError::Kind::Other, .detail = "no such column: e"},
       Kind::Other,
       "Ошибка архива /srv/a.sqlite: база не выполнила запрос. Незаконченное изменение не записано.\nПодробности: no "
       "such column: e"},
      {{.cause = Cause::Database, .where = w, .database = DbError::Kind::Timeout, .detail = "canceling statement"},
       Kind::Other,
       "Сервер архива /srv/a.sqlite не выполнил запрос за 30 с; ничего не изменено, повторите позже."},
      {{.cause = Cause::Database, .where = w, .database = DbError::Kind::LockTimeout, .detail = "lock timeout"},
       Kind::Busy,
       "Архив /srv/a.sqlite занят: другое соединение с сервером держит блокировку дольше 15 с; ничего не изменено, "
       "повторите позже."},
      {{.cause = Cause::ForeignObjects,
        .where = w,
        .objects = {{SchemaObject::Kind::Trigger, "wipe\x1b", SchemaObject::Fault::Foreign},
                    {SchemaObject::Kind::Table, "measurement", SchemaObject::Fault::Changed},
                    {SchemaObject::Kind::View, "v", SchemaObject::Fault::Foreign},
                    {SchemaObject::Kind::Index, "measurement_end", SchemaObject::Fault::Missing}}},
       Kind::Damaged,
       "База /srv/a.sqlite не архив измерений этой программы: в ней есть чужие объекты: триггер «wipe?», "
       "представление «v»; нет объектов архива: индекс «measurement_end»; объекты архива изменены: таблица "
       "«measurement». Она не изменена."},
      {{.cause = Cause::ForeignObjects,
        .where = w,
        .objects = {{SchemaObject::Kind::Table, "a"},
                    {SchemaObject::Kind::Table, "b"},
                    {SchemaObject::Kind::Rule, "c"},
                    {SchemaObject::Kind::Table, "d"},
                    {SchemaObject::Kind::Table, "e"},
                    {SchemaObject::Kind::Table, "f"},
                    {SchemaObject::Kind::Table, "g"}}},
       Kind::Damaged,
       "База /srv/a.sqlite не архив измерений этой программы: в ней есть чужие объекты: таблица «a», таблица «b», "
       "правило «c», таблица «d», таблица «e» и ещё 2. Она не изменена."},
      {{.cause = Cause::NotKept, .where = w},
       Kind::Damaged,
       "Архив /srv/a.sqlite не сохранил добавленное: записанные строки исчезли (их убирает чужой триггер или "
       "правило). Файл не добавлен, архив не изменён."},
      {{.cause = Cause::FileDamaged, .where = w, .fileId = 5},
       Kind::Damaged,
       "В архиве /srv/a.sqlite повреждён файл 5: его байты не дают сохранённые SHA-256 и размер. Он не отправлен; "
       "проверьте архив командой check."},
      {{.cause = Cause::NoArchive, .where = w},
       Kind::NoSchema,
       "В базе /srv/a.sqlite нет архива: администратор создаёт его командой init."},
      {{.cause = Cause::NoVersion, .where = w}, Kind::Damaged, "В архиве /srv/a.sqlite нет версии схемы."},
      {{.cause = Cause::BadVersion, .where = w, .detail = "1\x1b"},
       Kind::Damaged,
       "База /srv/a.sqlite не архив измерений этой программы: версия схемы «1?» не целое число от 1 до " +
           std::to_string(kSchemaVersion) + ". Она не изменена."},
      {{.cause = Cause::NewerSchema, .where = w, .version = 7},
       Kind::Newer,
       "Архив /srv/a.sqlite создан более новой версией программы (схема 7, эта программа знает " +
           std::to_string(kSchemaVersion) + "). Он не изменён."},
      {{.cause = Cause::FileTooLarge}, Kind::Other, "файл больше 1 МиБ: это не файл измерений прибора"},
      {{.cause = Cause::RolesNeedPostgres, .where = w}, Kind::Other, "Роли есть только у архива PostgreSQL."},
      {{.cause = Cause::NotOpenable, .where = w, .file = files::kindFault(S_IFDIR)},
       Kind::Other,
       "Архив /srv/a.sqlite не открывается: это папка."},
      {{.cause = Cause::NotOpenable, .where = w, .file = files::systemFault(EACCES)},
       Kind::Other,
       "Архив /srv/a.sqlite не открывается: нет прав доступа."},
      {{.cause = Cause::Missing, .where = w, .origin = NameOrigin::Environment},
       Kind::NoSchema,
       "Архива /srv/a.sqlite нет (путь взят из RADON_ARCHIVE); ничего не создано. Архив создают команды init и "
       "add и загрузка с прибора."},
  };
  // EXPECT rather than ASSERT lets the loop go on after a mismatch, so one run reports all the
  // rows that differ.
  for (const auto& c : cases) {
    const ArchiveError e(c.fault);
    // The expected text is added to the message because a kind alone would not tell which row
    // failed.
    EXPECT_EQ(e.kind(), c.kind) << c.text;
    EXPECT_EQ(errorText(e), c.text);
  }
}

// A file the archive does not take: itself, one too large for an instrument, and what
// the files say of the rest.
TEST(ArchiveTexts, AFileThatIsNotAddedSaysWhy) {
  // These reasons have no path, capital letter or full stop, unlike most of the sentences above.
  EXPECT_EQ(fileReason({files::FileFault::Kind::Protected, 0, 0, 0}), "это сам архив");
  // The limit goes in the last field. The words must equal those of the FileTooLarge row above, so
  // both routes to this refusal read alike.
  EXPECT_EQ(fileReason({files::FileFault::Kind::TooLarge, 0, 0, kMaxFileSize}),
            "файл больше 1 МиБ: это не файл измерений прибора");
  // kindFault takes the file type bits of st_mode; the table uses it with S_IFDIR for a folder.
  EXPECT_EQ(fileReason(files::kindFault(S_IFIFO)), "это канал (FIFO)");
  // systemFault takes an errno value. The expected words are fixed Russian, so they cannot come
  // from strerror, whose text varies with platform and locale.
  EXPECT_EQ(fileReason(files::systemFault(ENOENT)), "нет такого файла или папки");
}

}  // namespace
}  // namespace rad::archive
