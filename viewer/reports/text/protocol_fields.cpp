/*
 * Holds the one table that describes the protocol's fields and the functions that read it: lookup
 * by name, cleaning of typed text, and the check for facts still missing. A field is known by its
 * position in the table, and the same position indexes the ProtocolFields values and the captions.
 * Blank text is treated as no answer both in the check and in what is shown.
 */
#include "viewer/reports/text/protocol_fields.h"

#include "measurement/time_record.h"

namespace rad::viewer::reports {

// Each row gives the key, the Russian key, the caption, the scope and whether the field is
// required. The order must match the constants such as kLabName and kApprover, which are positions
// in this table; moving a row alone would attach values to the wrong captions.
const std::array<ProtocolFieldInfo, kProtocolFieldCount>& protocolFieldTable() {
  using S = FieldScope;
  static const std::array<ProtocolFieldInfo, kProtocolFieldCount> table{{
      {"lab", "лаборатория", "Лаборатория", S::Laboratory, true},
      {"lab_address", "адрес_лаборатории", "Адрес лаборатории", S::Laboratory, true},
      {"accreditation", "аккредитация", "Номер аттестата аккредитации", S::Laboratory, true},
      {"method", "методика", "Методика измерений", S::Laboratory, true},
      {"compiler_position", "должность_составившего", "Составил: должность", S::Laboratory, true},
      {"compiler", "составил", "Составил: фамилия, инициалы", S::Laboratory, true},
      {"checker_position", "должность_проверившего", "Проверил: должность", S::Laboratory, true},
      {"checker", "проверил", "Проверил: фамилия, инициалы", S::Laboratory, true},
      {"approver_position", "должность_утверждающего", "Утверждает: должность", S::Laboratory, true},
      {"approver", "утверждает", "Утверждает: фамилия, инициалы", S::Laboratory, true},
      {"customer", "заказчик", "Заказчик", S::Protocol, true},
      {"object", "объект", "Объект и адрес", S::Protocol, true},
      {"room", "помещение", "Помещение", S::Protocol, true},
      {"floor", "этаж", "Этаж", S::Protocol, true},
      {"ventilation", "вентиляция", "Вентиляция", S::Protocol, true},
      {"doors_windows", "двери_окна", "Двери и окна", S::Protocol, true},
      {"season", "сезон", "Сезон", S::Protocol, true},
      {"temperature", "температура", "Температура воздуха, °C", S::Protocol, true},
      {"deviations", "отклонения", "Отклонения от методики", S::Protocol, true},
      {"operator", "оператор", "Измерения выполнил", S::Protocol, false},
      {"note", "примечание", "Примечание", S::Protocol, false},
  }};
  return table;
}

const std::array<const char*, kProtocolFieldCount>& protocolFieldCaptions() {
  // Built on the first call; the pointers refer to the static table's captions and stay good for
  // the whole run.
  static const std::array<const char*, kProtocolFieldCount> captions = [] {
    std::array<const char*, kProtocolFieldCount> c{};
    for (std::size_t i = 0; i < kProtocolFieldCount; ++i) c[i] = protocolFieldTable()[i].caption;
    return c;
  }();
  return captions;
}

// Names must match exactly, letter case included; an unknown one gives nullopt.
std::optional<std::size_t> protocolFieldByName(std::string_view name) {
  // Two extra spellings for the laboratory's name, which are not keys in the table.
  if (name == "organization" || name == "организация") return kLabName;
  for (std::size_t i = 0; i < kProtocolFieldCount; ++i)
    if (name == protocolFieldTable()[i].key || name == protocolFieldTable()[i].russian) return i;
  return std::nullopt;
}

// The limit counts characters, not bytes, so Cyrillic text may take twice as many bytes and a cut
// does not split a letter. Control characters turn into blanks, which keeps the value on one line:
// "a", a tab and "b" become "a b".
std::string protocolFieldValue(std::string_view typed) {
  std::string out;
  std::size_t letters = 0;
  for (std::size_t i = 0; i < typed.size() && letters < kProtocolFieldMax;) {
    const auto c = static_cast<unsigned char>(typed[i]);
    // The length of this UTF-8 sequence; a stray byte counts as one.
    std::size_t len = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 1;
    // A lead byte at the very end may announce more bytes than remain; only those present are
    // taken.
    if (i + len > typed.size()) len = typed.size() - i;
    if (c < 0x20 || c == 0x7F)
      out += ' ';
    else
      out.append(typed.substr(i, len));
    i += len;
    ++letters;
  }
  return out;
}

// The approver's two fields follow the laboratory's approval setting, which overrides the mark in
// the table.
bool fieldRequired(std::size_t field, const LabOptions& lab) {
  if (field == kApproverPosition || field == kApprover) return lab.approval;
  return protocolFieldTable()[field].required;
}

std::string verificationCaption(uint16_t instrument) {
  return "Свидетельство о поверке прибора " + measurement::decimal(instrument);
}

// Captions of what is still missing, in table order with the certificate last; an empty result
// means that nothing is.
std::vector<std::string> missingProtocolFacts(const ProtocolFields& fields, const LabOptions& lab,
                                              const std::optional<VerificationRecord>& verification,
                                              uint16_t instrument) {
  std::vector<std::string> out;
  for (std::size_t i = 0; i < kProtocolFieldCount; ++i)
    // A field of blanks says nothing either.
    if (fieldRequired(i, lab) && fields[i].find_first_not_of(' ') == std::string::npos)
      out.push_back(protocolFieldTable()[i].caption);
  // A record with a blank certificate number counts as missing too. Its last day is not looked at
  // here.
  if (!verification || verification->certificate.find_first_not_of(' ') == std::string::npos)
    out.push_back(verificationCaption(instrument));
  return out;
}

// Only a wholly blank value is replaced; other text is returned as it is, with its outer blanks.
std::string shownField(const std::string& value) {
  return value.find_first_not_of(' ') == std::string::npos ? kNotGivenText : value;
}

// Counter 7 gives "7" without a prefix and "A-7" with the prefix "A".
std::string protocolNumberText(const std::string& prefix, uint64_t counter) {
  const std::string n = measurement::decimal(static_cast<int64_t>(counter));
  return prefix.empty() ? n : prefix + "-" + n;
}

}  // namespace rad::viewer::reports
