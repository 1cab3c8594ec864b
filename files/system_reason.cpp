#include "system_reason.h"

#include <cerrno>
#include <cstring>

namespace rad::files {

std::string systemReason(int err) {
  switch (err) {
    case ENOENT: return "нет такого файла или папки";
    case EACCES: return "нет прав доступа";
    case EPERM: return "операция не разрешена";
    case ENOSPC: return "нет места на диске";
    case EDQUOT: return "превышена дисковая квота";
    case EROFS: return "файловая система доступна только для чтения";
    case EISDIR: return "это папка";
    case ENOTDIR: return "часть пути не является папкой";
    case EBUSY: return "устройство занято";
    case ENODEV:
    case ENXIO: return "устройство отсутствует или отключено";
    case EIO: return "ошибка ввода-вывода";
    case ENAMETOOLONG: return "слишком длинное имя файла";
    case ELOOP: return "слишком много символических ссылок";
    case EMFILE:
    case ENFILE: return "открыто слишком много файлов";
    case EFBIG: return "файл слишком велик";
    case ETXTBSY: return "файл занят";
    case EPIPE: return "читающая сторона закрыла канал";
    case EAGAIN: return "ресурс временно недоступен";
    case ENOMEM: return "недостаточно памяти";
    case EEXIST: return "файл уже существует";
    case EINVAL: return "недопустимый аргумент";
    case EINTR: return "операция прервана";
    case ENOTTY: return "устройство не является последовательным портом или терминалом";
    case ETIMEDOUT: return "истекло время ожидания";
    case EOPNOTSUPP: return "операция не поддерживается";
    default: return std::strerror(err);
  }
}

}  // namespace rad::files
