#include "stations/texts/alert_texts.h"

#include <cstdio>

namespace rad::stations {

namespace {

std::string number(double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%g", v);
  return buf;
}

}  // namespace

std::string alertSettingsFaultText(const AlertSettingsFault& f, const std::string& file) {
  using Kind = AlertSettingsFault::Kind;
  const std::string head =
      "Файл настроек оповещений " + file + " не принят целиком, ни одно правило из него не действует: ";
  const std::string where = f.line ? "строка " + std::to_string(f.line) + ": " : std::string();
  const std::string entry = "«" + f.key + "» в [" + f.group + "]";
  std::string why;
  switch (f.kind) {
    case Kind::TooLarge:
      why = "файл больше " + std::to_string(kAlertSettingsLimit / 1024) + " КиБ, это не файл настроек";
      break;
    case Kind::NotPlainText: why = "управляющие символы или байты не в UTF-8"; break;
    case Kind::BadGroupHeader: why = "заголовок раздела должен быть вида [имя]"; break;
    case Kind::NoEquals: why = "нет знака «=» между именем и значением"; break;
    case Kind::OutsideGroup: why = "«" + f.key + "» вне раздела: каждое значение стоит в своём разделе"; break;
    case Kind::UnknownGroup: why = "неизвестный раздел [" + f.group + "]"; break;
    case Kind::RepeatedGroup: why = "раздел [" + f.group + "] второй раз"; break;
    case Kind::UnknownEntry: why = "неизвестное имя " + entry; break;
    case Kind::RepeatedEntry: why = entry + " второй раз"; break;
    case Kind::NotPlainValue:
      why = entry + ": значение пишется без кавычек, «\\», «;» и «@» в начале (комментарий — отдельной строкой)";
      break;
    case Kind::NotBoolean: why = entry + ": нужно true или false"; break;
    case Kind::NotWindow: why = entry + ": нужно 24h (последние сутки) или 30d (последние 30 суток)"; break;
    case Kind::NotNumber: why = entry + ": не число"; break;
    case Kind::OutOfRange: why = entry + ": нужно от " + number(f.low) + " до " + number(f.high); break;
    case Kind::RepeatedLevel: why = entry + ": уровень указан дважды"; break;
    case Kind::NotAbsolutePath: why = entry + ": нужен полный путь к программе (от «/»)"; break;
    case Kind::BadAddress: why = entry + ": нужны адреса вида имя@узел через запятую"; break;
  }
  return head + where + why + ".";
}

}  // namespace rad::stations
