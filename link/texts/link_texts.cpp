#include "link/texts/link_texts.h"

#include <vector>

#include "files/printable_name.h"

namespace rad::link::texts {

std::string sensitivityText(std::string_view d) {
  // By characters, not bytes: a reply may hold letters of the code page.
  std::vector<std::string> c;
  for (std::size_t i = 0; i < d.size() && c.size() < 3;) {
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

std::string activityLabel(bool mean, const std::optional<protocol::Reading>& activity) {
  return (mean ? "Среднее значение ОА: " : "Последнее значение ОА: ") + (activity ? activity->text : std::string()) +
         " Бк/м^3";
}

std::string noAnswerText(int64_t timeoutMs) {
  const int64_t s = (timeoutMs + 999) / 1000;
  return "Прибор не отвечает: за " + std::to_string(s) + " с не получено ни одного байта.";
}

std::string unfinishedReplyText(int64_t deadlineMs, bool download) {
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

std::string streamTooLongText(const std::string& cut) {
  return "Последовательность данных длиннее " + files::byteCount(protocol::kLastSeriesLimit) + " и не завершена. " +
         cut;
}

std::string savedText(const std::string& path, uint64_t bytes) {
  return "Сохранено в «" + files::printableName(files::baseName(path)) + "»: " + files::byteCount(bytes) + ".";
}

std::string connectionText(session::Connection connection) {
  switch (connection) {
    case session::Connection::NotConnected: return kNotConnected;
    case session::Connection::Connecting: return kConnecting;
    case session::Connection::Fetching: return kFetching;
    case session::Connection::Connected: return kConnected;
  }
  return {};
}

std::string countdownText(int ticksLeft) {
  static const char* const kCountdown[] = {"", "*", "* *", "* * *", "* * * *"};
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
    case Kind::Saved: return savedText(note.path, note.bytes);
    case Kind::Incomplete: return incompleteDownloadText(note.path, note.bytes);
  }
  return {};
}

std::string numberLabel(const std::optional<protocol::Reading>& number) {
  return number ? kNumberPrefix + number->text : std::string();
}

}  // namespace rad::link::texts
