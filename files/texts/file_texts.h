#pragma once
// The files' faults in words for people, in Russian: the system's reasons, why a file
// was not read, written or opened, an INI file's fault, counts with their nouns. Every
// program words what the ground floor tells it here. Plain C++: no Qt.
#include <cstdint>
#include <string>

#include "files/file_fault.h"
#include "files/ini_file.h"

namespace rad::files {

// A short Russian reason for `err` (an errno value), lower case, no full stop:
// "нет прав доступа", "нет места на диске" … A rare error without a wording of its
// own gives "системная ошибка N", never the system's English text.
std::string systemReason(int err);

// The reasons of the files' own refusals (the rest come from systemReason).
inline constexpr const char* kReasonSource = "это открытый файл измерений";
inline constexpr const char* kReasonDirectory = "это папка";
inline constexpr const char* kReasonFifo = "это канал (FIFO)";
inline constexpr const char* kReasonDevice = "это устройство";
inline constexpr const char* kReasonSocket = "это сокет";
inline constexpr const char* kReasonOtherKind = "это не обычный файл";
inline constexpr const char* kReasonLink = "это символическая ссылка";  // where a link is not followed
inline constexpr const char* kReasonNoReader = "канал (FIFO) никто не читает";
// Standard output refused what a program printed (a full disk, a reader that left).
inline constexpr const char* kStandardOutputUnwritten = "Ошибка записи в стандартный вывод";
// Why a file of this kind (st_mode) is no save target: a folder, FIFO, device, socket.
const char* kindReason(unsigned mode);

// Russian, lower case, no full stop, as systemReason.
std::string faultReason(const FileFault& fault);
// The same of a result: empty when it holds a value.
template <typename T>
std::string reasonOf(const Result<T, FileFault>& r) {
  return r.ok() ? std::string() : faultReason(r.error());
}

// A save as people are told of it.
struct Outcome {
  bool ok = true;
  std::string reason;  // Russian, empty on success
};
inline Outcome worded(const Saved& saved) { return {saved.ok(), reasonOf(saved)}; }

// Russian, lower case, no full stop: "строка 3: нет знака «=» …".
std::string iniFaultReason(const IniFault& fault);

// A count with the Russian noun in the case the number asks for: `one` after 1, 21…,
// `few` after 2–4, 22–24…, `many` otherwise (and after 11–14).
std::string countOf(uint64_t n, const char* one, const char* few, const char* many);

// A size in bytes with the Russian noun in the right case: "1 байт", "3 байта",
// "8195 байт".
std::string byteCount(uint64_t n);

}  // namespace rad::files
