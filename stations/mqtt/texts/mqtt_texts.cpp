#include "stations/mqtt/texts/mqtt_texts.h"

#include <cstring>

#include "files/printable_name.h"
#include "files/texts/file_texts.h"

namespace rad::stations::mqtt {

std::string uriFaultText(UriFault fault, const std::string& given) {
  const std::string shown = "«" + files::printableName(given) + "»";
  switch (fault) {
    case UriFault::None: return {};
    case UriFault::NotMqtt: return "Адрес брокера " + shown + " не mqtt://ХОСТ[:ПОРТ] и не mqtts://ХОСТ[:ПОРТ].";
    case UriFault::HasPassword:
      // Not the address itself: it holds the password.
      return "В адресе брокера --mqtt есть пароль: пароль не пишут в командной строке (его видят все процессы),"
             " он хранится в файле --credentials (права 0600).";
    case UriFault::NoHost: return "В адресе брокера " + shown + " нет имени хоста.";
    case UriFault::BadPort: return "Неверный порт в адресе брокера " + shown + " (число от 1 до 65535).";
    case UriFault::HasPath:
      return "В адресе брокера " + shown + " есть путь: начало тем задаётся параметром --topic-prefix.";
  }
  return {};
}

std::string prefixFaultText(const std::string& given) {
  return "Неверное начало тем --topic-prefix «" + files::printableName(given) +
         "»: уровни через «/», без пустых, без «+», «#» и пробелов, не с «$».";
}

std::string credentialsFaultText(const CredentialsRead& r, const std::string& path) {
  const std::string shown = "«" + files::printableName(path) + "»";
  switch (r.fault) {
    case CredentialsFault::None: return {};
    case CredentialsFault::Unreadable:
      return "Файл учётных данных " + shown + " не прочитан: " + files::faultReason(r.file) + ".";
    case CredentialsFault::NotPrivate: {
      char mode[8];
      std::snprintf(mode, sizeof mode, "%04o", r.mode);
      return "Файл учётных данных " + shown + " доступен не только владельцу (права " + mode +
             "): пароль не читается из него. Исправьте: chmod 600 " + files::printableName(path) + ".";
    }
    case CredentialsFault::Malformed:
      return "Файл учётных данных " + shown +
             (r.line ? " не разобран в строке " + std::to_string(r.line) : std::string(" не содержит строки user")) +
             ": нужны строки «user ИМЯ» и «password ПАРОЛЬ».";
  }
  return {};
}

std::string sessionFaultText(const SessionError& e, const std::string& broker, int timeoutS) {
  const std::string b = "Брокер MQTT " + files::printableName(broker);
  std::string own = e.detail;
  while (!own.empty() && own.back() == '.') own.pop_back();
  const std::string detail = own.empty() ? "" : " (" + own + ")";
  switch (e.fault) {
    case SessionFault::None: return {};
    case SessionFault::Resolve: return b + ": имя хоста не найдено" + detail + ".";
    case SessionFault::Unreachable: return b + " недоступен: соединение не установлено" + detail + ".";
    case SessionFault::Timeout: return b + " не ответил за " + std::to_string(timeoutS) + " с.";
    case SessionFault::NotAuthorised:
      return b + " отказал во входе: неверное имя или пароль (файл --credentials) или нет прав" + detail + ".";
    case SessionFault::Refused: return b + " отказал в соединении" + detail + ".";
    case SessionFault::Tls: return b + ": TLS не установлен (сертификат, файл --ca-file)" + detail + ".";
    case SessionFault::Lost: return b + ": соединение разорвано" + detail + ".";
    case SessionFault::Other: return b + ": ошибка" + detail + ".";
  }
  return {};
}

std::string remainderText() { return "Неотправленное уйдёт при следующем запуске: ничего не потеряно."; }

DiscoveryNames discoveryNames(const std::string& station, uint16_t instrument) {
  return {"Радон: " + station + ", прибор " + std::to_string(instrument), "Объёмная активность радона",
          "Возраст данных", "Состояние станции", "ОРИС-01"};
}

}  // namespace rad::stations::mqtt
