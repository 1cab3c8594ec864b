/*
 * Turns an errno value into a short Russian phrase through one switch, with no state and no call
 * to strerror, so the result depends on neither the locale nor the current errno. Callers pass the
 * number by value, so one that must close a descriptor first saves errno before doing so.
 */
#include "files/system_reason.h"

#include <cerrno>

namespace rad::files {

// Total over int: 0 and negative values also reach the default, so 4095 gives "системная ошибка
// 4095". A new text must hold no Latin letter, as the names test checks for 1 to 139.
std::string systemReason(int err) {
  switch (err) {
    case ENOENT: return "нет такого файла или папки";
    case EACCES: return "нет прав доступа";
    case EPERM: return "операция не разрешена";
    case ENOSPC: return "нет места на диске";
    case EDQUOT: return "превышена дисковая квота";
    case EROFS: return "файловая система доступна только для чтения";
    // Same wording as kReasonDirectory, so a folder reads alike whether found by its mode or by a
    // failed call.
    case EISDIR: return "это папка";
    case ENOTDIR: return "часть пути не является папкой";
    case ENOTEMPTY: return "папка не пуста";
    case EBUSY: return "устройство занято";
    // writeDirect answers ENXIO from its open with kReasonNoReader before it gets here.
    case ENODEV:
    case ENXIO: return "устройство отсутствует или отключено";
    case ENOMEDIUM: return "в устройстве нет носителя";
    case ENOTTY: return "устройство не является последовательным портом или терминалом";
    case EIO: return "ошибка ввода-вывода";
    case EREMOTEIO: return "ошибка ввода-вывода на удалённой стороне";
    case EUCLEAN: return "файловая система повреждена";
    case ENAMETOOLONG: return "слишком длинное имя файла";
    // Also what resolveLinks returns after 40 hops.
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
    // On Linux EWOULDBLOCK is the same number, so a case of its own would not compile.
    // rewriteInPlace also reports EAGAIN when the file opened is not the one examined before.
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
    // ENOTSUP shares this number on Linux and gets this text too.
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

}  // namespace rad::files
