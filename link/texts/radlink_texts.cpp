/*
 * Turns the results of radlink's commands into Russian lines, converting units and signs where a
 * bare number would mislead. It only returns strings; printing is the caller's.
 */
#include "link/texts/radlink_texts.h"

#include "files/printable_name.h"
#include "link/texts/link_texts.h"

namespace rad::link::texts {

// Whole seconds, rounded up: 1500 ms gives (1500 + 999) / 1000 = 2, and 1000 ms stays 1.
std::string clockNotReadText(int64_t timeoutMs) {
  return "Время прибора не получено за " + std::to_string((timeoutMs + 999) / 1000) +
         " с, хотя байты приходили: ответ на запрос времени неполон или не распознан.";
}

std::string answersText(const std::string& port) { return "Прибор ОРИС на порту " + port + " отвечает."; }

// to_string writes the minus itself, so a plus is added only from zero up: 5 gives "+5", 0 gives
// "+0", -5 stays "-5".
std::string clockOffsetText(int64_t seconds) {
  return "Часы прибора относительно компьютера: " + std::string(seconds >= 0 ? "+" : "") + std::to_string(seconds) +
         " с";
}

std::string timeSetText(const std::string& time) { return "Время прибора установлено: " + time; }

std::string dateSetText(const std::string& date) { return "Дата прибора установлена: " + date; }

std::string emptyDownloadText(const std::string& path) {
  return std::string(kNoData) + ": файл «" + files::printableName(path) + "» пуст.";
}

}  // namespace rad::link::texts
