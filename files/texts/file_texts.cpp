/*
 * Turns fault values into short Russian phrases for messages. A file fault is worded by its kind:
 * errno values go through systemReason, st_mode values through kindReason, and a size limit
 * through sizeText. INI faults get a line number in front, and counts get the noun form their last
 * digits call for. Nothing here keeps state, so the functions can be called in any order.
 */
#include "files/texts/file_texts.h"

#include <sys/stat.h>

#include <cerrno>

namespace rad::files {

namespace {

// Picks the largest unit that divides the size exactly, so nothing is rounded: 2097152 gives "2
// МиБ", 1536 stays "1536 байт". The >= tests keep 0, which divides evenly by everything, from
// becoming "0 МиБ".
std::string sizeText(std::size_t bytes) {
  constexpr std::size_t kKiB = 1024, kMiB = 1024 * 1024;
  if (bytes >= kMiB && bytes % kMiB == 0) return std::to_string(bytes / kMiB) + " МиБ";
  if (bytes >= kKiB && bytes % kKiB == 0) return std::to_string(bytes / kKiB) + " КиБ";
  return std::to_string(bytes) + " байт";
}

}  // namespace

// Takes the error as an argument instead of reading errno, so a caller can save it before a later
// call overwrites it.
std::string systemReason(int err) {
  switch (err) {
    case ENOENT: return "нет такого файла или папки";
    case EACCES: return "нет прав доступа";
    case ENOEXEC: return "это не программа: формат не исполняемый";
    case EPERM: return "операция не разрешена";
    case ENOSPC: return "нет места на диске";
    case EDQUOT: return "превышена дисковая квота";
    case EROFS: return "файловая система доступна только для чтения";
    case EISDIR: return "это папка";
    case ENOTDIR: return "часть пути не является папкой";
    case ENOTEMPTY: return "папка не пуста";
    case EBUSY: return "устройство занято";
    case ENODEV:
    case ENXIO: return "устройство отсутствует или отключено";
    case ENOMEDIUM: return "в устройстве нет носителя";
    case ENOTTY: return "устройство не является последовательным портом или терминалом";
    case EIO: return "ошибка ввода-вывода";
    case EREMOTEIO: return "ошибка ввода-вывода на удалённой стороне";
    case EUCLEAN: return "файловая система повреждена";
    case ENAMETOOLONG: return "слишком длинное имя файла";
    case ELOOP: return "слишком много символических ссылок";
    case EMLINK: return "слишком много ссылок на файл";
    case EMFILE:
    case ENFILE: return "открыто слишком много файлов";
    case EFBIG: return "файл слишком велик";
    case EOVERFLOW: return "значение слишком велико";
    case ETXTBSY: return "файл занят";
    case EXDEV: return "файлы на разных файловых системах";
    case EBADF: return "файл не открыт для этой операции";
    case ESPIPE: return "в этом файле нельзя перейти к другому месту";
    case EPIPE: return "читающая сторона закрыла канал";
    // On Linux EWOULDBLOCK has the same value as EAGAIN; a case of its own would be a duplicate
    // label and would not compile.
    case EAGAIN: return "ресурс временно недоступен";
    case ENOMEM: return "недостаточно памяти";
    case ENOBUFS: return "недостаточно места в буфере";
    case EEXIST: return "файл уже существует";
    case EINVAL: return "недопустимый аргумент";
    case EINTR: return "операция прервана";
    case ECANCELED: return "операция отменена";
    case ETIMEDOUT: return "время ожидания истекло";
    case ENOLCK: return "нет свободных блокировок";
    case EDEADLK: return "блокировка привела бы к взаимному ожиданию";
    case ESTALE: return "файл на сетевом диске больше недоступен";
    case ENOSYS:
    // ENOTSUP equals EOPNOTSUPP on Linux, so it is covered here too.
    case EOPNOTSUPP: return "операция не поддерживается";
    case EPROTO: return "ошибка протокола";
    case ECONNRESET: return "соединение сброшено";
    case ECONNREFUSED: return "в соединении отказано";
    case ENOTCONN: return "нет соединения";
    case EHOSTUNREACH:
    case ENETUNREACH: return "сеть недоступна";
    case ENOLINK: return "связь разорвана";
    // The system's own texts are English: the number lets one look it up.
    default: return "системная ошибка " + std::to_string(err);
  }
}

// Looks at the file type bits alone, so permissions do not matter: 040755 is a directory. A
// regular file would fall through to kReasonOtherKind, so ask once the file is known not to be
// regular. A link shows up only in a mode from lstat, as stat follows links.
const char* kindReason(unsigned mode) {
  if (S_ISDIR(mode)) return kReasonDirectory;
  if (S_ISFIFO(mode)) return kReasonFifo;
  if (S_ISCHR(mode) || S_ISBLK(mode)) return kReasonDevice;
  if (S_ISSOCK(mode)) return kReasonSocket;
  if (S_ISLNK(mode)) return kReasonLink;
  return kReasonOtherKind;
}

// The kind decides which field of the fault counts: error, mode or limit.
std::string faultReason(const FileFault& f) {
  switch (f.kind) {
    case FileFault::Kind::Missing:
    case FileFault::Kind::System: return systemReason(f.error);
    case FileFault::Kind::NotRegular: return kindReason(f.mode);
    case FileFault::Kind::TooLarge: return "файл больше " + sizeText(f.limit);
    case FileFault::Kind::Protected: return kReasonSource;
    case FileFault::Kind::NoReader: return kReasonNoReader;
  }
  // Reached only by a kind outside the cases above. With no default label, compiler warnings can
  // point out a newly added kind.
  return systemReason(f.error);
}

// The line number goes in front of whichever wording is chosen, as in "строка 3: ".
std::string iniFaultReason(const IniFault& f) {
  const std::string where = "строка " + std::to_string(f.line) + ": ";
  switch (f.kind) {
    case IniFault::Kind::NotPlainText: return where + "управляющие символы или байты не в UTF-8";
    case IniFault::Kind::BadGroupHeader: return where + "заголовок раздела должен быть вида [имя]";
    case IniFault::Kind::NoEquals: return where + "нет знака «=» между именем и значением";
  }
  return where;
}

std::string countOf(uint64_t n, const char* one, const char* few, const char* many) {
  const uint64_t last = n % 10, lastTwo = n % 100;
  const char* noun = many;
  // 11 to 14 keep `many` despite their last digit: 21 takes `one` and 22 takes `few`, but 11 and
  // 112 take `many`. Zero ends up with `many` as well.
  if (lastTwo < 11 || lastTwo > 14) {
    if (last == 1)
      noun = one;
    else if (last >= 2 && last <= 4)
      noun = few;
  }
  return std::to_string(n) + " " + noun;
}

// The forms for `one` and `many` are spelled alike here; just the `few` form differs, as in "22
// байта".
std::string byteCount(uint64_t n) { return countOf(n, "байт", "байта", "байт"); }

}  // namespace rad::files
