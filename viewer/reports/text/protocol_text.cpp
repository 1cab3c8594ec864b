#include "viewer/reports/text/protocol_text.h"

#include <algorithm>
#include <cmath>
#include <ctime>

#include "files/printable_name.h"
#include "measurement/time_record.h"
#include "viewer/data/text/series_list.h"
#include "viewer/reports/text/stats_text.h"

namespace rad::viewer::reports {

const std::array<const char*, kProtocolFieldCount>& protocolFieldCaptions() {
  static const std::array<const char*, kProtocolFieldCount> captions{"Организация", "Объект и адрес", "Помещение",
                                                                     "Оператор", "Примечание"};
  return captions;
}

std::optional<std::size_t> protocolFieldByName(std::string_view name) {
  static const std::array<std::array<std::string_view, 2>, kProtocolFieldCount> names{{
      {"organization", "организация"},
      {"object", "объект"},
      {"room", "помещение"},
      {"operator", "оператор"},
      {"note", "примечание"},
  }};
  for (std::size_t i = 0; i < names.size(); ++i)
    if (name == names[i][0] || name == names[i][1]) return i;
  return std::nullopt;
}

std::string protocolFieldValue(std::string_view typed) {
  std::string out;
  std::size_t letters = 0;
  for (std::size_t i = 0; i < typed.size() && letters < kProtocolFieldMax;) {
    const auto c = static_cast<unsigned char>(typed[i]);
    // The length of this UTF-8 sequence; a stray byte counts as one.
    std::size_t len = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 1;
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

ProtocolFacts makeProtocolFacts(const measurement::SeriesIndex& index, const measurement::DecodedSeries& s,
                                const std::string& path, const ProtocolFields& fields, const RangeStats& stats,
                                const std::string& program) {
  ProtocolFacts f;
  f.fields = fields;
  f.instrumentNumber = index.instrumentNumber;
  f.sensitivity = index.sensitivity;
  f.seriesTitle = s.seriesTitle;
  f.fileName = files::baseName(path);
  f.sha256 = measurement::sha256Hex(index);
  f.hashCoversFile = index.fileSize <= index.bytesRead;
  f.bytesHashed = index.bytesRead;
  f.program = program;
  f.issueDate = todayText();
  f.stats = stats;
  return f;
}

std::vector<ProtocolLine> protocolSummaryLines(const ProtocolFacts& f) {
  std::vector<ProtocolLine> out;
  const auto& captions = protocolFieldCaptions();
  for (std::size_t i = 0; i < kProtocolFieldCount; ++i)
    out.push_back({std::string(captions[i]) + ": " + f.fields[i], false});
  out.push_back({"Прибор", true});
  out.push_back({"ОРИС-01, номер " + measurement::decimal(f.instrumentNumber) + ", чувствительность " +
                     sensitivityText(f.sensitivity),
                 false});
  out.push_back({f.seriesTitle, false});
  out.push_back({"Результаты", true});
  for (const StatsLine& l : statsLines(f.stats)) {
    std::string value = l.value;
    if (l.name == "Повреждённые измерения" && damagedInTable(f.stats)) value += " (в таблице отмечены *)";
    out.push_back({l.name + ": " + value, false});
  }
  out.push_back({"Заключение", true});
  for (const StatsLine& l : verdictLines(f.stats)) out.push_back({l.name + ": " + l.value, false});
  out.push_back({"Источник", true});
  out.push_back({"Файл измерений: " + f.fileName, false});
  out.push_back({"SHA-256: " + f.sha256 +
                     (f.hashCoversFile ? std::string()
                                       : " (первые " + measurement::decimal(static_cast<int64_t>(f.bytesHashed)) +
                                             " байт, прочитанные программой)"),
                 false});
  out.push_back({"Программа: " + f.program, false});
  out.push_back({"Дата выдачи протокола: " + f.issueDate, false});
  return out;
}

std::string rangeEroaLine(const RangeStats& st) {
  const std::string head = "Расчётная ЭРОА (измерения " + measurement::decimal(st.range.first) + " … " +
                           measurement::decimal(st.range.last) + ", F = " + inputText(st.eroaFactor) + "): ";
  if (!st.meanKnown) return head + viewer::data::kUndefinedText;
  return head + resultText(st.eroa, st.eroaExpanded) + " " + kUnit;
}

std::string sensitivityText(uint16_t sensitivity) {
  std::string s = fixedText(sensitivity / 100.0, 2);
  for (char& c : s)
    if (c == '.') c = ',';
  return s + " · 10⁻⁵ м³·Бк⁻¹·с⁻¹";
}

bool damagedInTable(const RangeStats& st) {
  return std::any_of(st.damaged.begin(), st.damaged.end(), [&](int d) { return d >= st.range.first; });
}

std::string pageNumberText(int page, int pages) {
  return "стр. " + measurement::decimal(page) + " из " + measurement::decimal(pages);
}

std::string todayText() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char buf[16];
  std::strftime(buf, sizeof buf, "%d.%m.%Y", &local);
  return buf;
}

}  // namespace rad::viewer::reports
