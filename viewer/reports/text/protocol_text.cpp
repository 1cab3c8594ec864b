/*
 * Turns statistics and typed fields into the wording of a measurement protocol. A ProtocolFacts
 * starts in makeProtocolFacts or makePeriodProtocolFacts, depending on where the measurements came
 * from, and addLabFacts then completes it with the lab's choices, the number and the verification.
 * The functions that return lines read the finished facts and change nothing in them, so they can
 * be called in whatever order the page needs. Called before addLabFacts, they would show an empty
 * number, no verification and no approval block.
 */
#include "viewer/reports/text/protocol_text.h"

#include <algorithm>
#include <cmath>
#include <ctime>

#include "files/printable_name.h"
#include "measurement/time_record.h"
#include "viewer/data/text/series_list.h"
#include "viewer/reports/text/period_text.h"
#include "viewer/reports/text/stats_text.h"

namespace rad::viewer::reports {

// Leaves f.period empty, which is what makes protocolSummaryLines name one file and its hash as
// the source.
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
  // False when reading stopped short: a file of 1000 bytes with 800 read gives false, and the
  // summary then says that the hash is of the first 800 bytes.
  f.hashCoversFile = index.fileSize <= index.bytesRead;
  f.bytesHashed = index.bytesRead;
  f.program = program;
  f.issueDate = todayText();
  f.stats = stats;
  return f;
}

// Leaves fileName and sha256 empty, since the summary does not print them once f.period is set.
ProtocolFacts makePeriodProtocolFacts(uint16_t instrument, const measurement::DecodedSeries& history,
                                      const PeriodStats& stats, std::string archive, std::vector<SourceFile> sources,
                                      const ProtocolFields& fields, const std::string& program) {
  ProtocolFacts f;
  f.fields = fields;
  f.instrumentNumber = instrument;
  f.sensitivity = history.sensitivity;
  f.seriesTitle = history.seriesTitle;
  f.program = program;
  f.issueDate = todayText();
  f.stats = stats.stats;
  // The range statistics now stand twice, in f.stats and in f.period->stats.stats. Whoever changes
  // one later must change the other, because the result lines read the first and the period lines
  // are given the second.
  f.period = PeriodFacts{stats, std::move(archive), std::move(sources)};
  return f;
}

// Needs f.instrumentNumber already set, as both make functions do: the verification is looked up
// by it, and a default ProtocolFacts would ask for instrument 0.
void addLabFacts(ProtocolFacts& f, const LabOptions& lab, const VerificationBook& book, std::string number) {
  f.lab = lab;
  f.number = std::move(number);
  f.verification = book.find(f.instrumentNumber);
}

namespace {

// "Заказчик: ООО «Радон»", or «не указано» for a required field left empty; an optional
// field left empty is not listed.
void addField(std::vector<ProtocolLine>& out, const ProtocolFacts& f, std::size_t field) {
  const std::string& v = f.fields[field];
  // A value of spaces alone counts as empty here, so an optional field holding "  " leaves no bare
  // caption on the page.
  if (!fieldRequired(field, f.lab) && v.find_first_not_of(' ') == std::string::npos) return;
  out.push_back({std::string(protocolFieldCaptions()[field]) + ": " + shownField(v), false});
}

// Who the protocol is about, where and how it was measured, and with what.
void addIdentification(std::vector<ProtocolLine>& out, const ProtocolFacts& f) {
  out.push_back({"Сведения об измерениях", true});
  // The order inside the braces is the order on the page; it differs from the enum's, where the
  // method comes before the customer.
  for (std::size_t field : {kCustomer, kObject, kRoom, kMethod, kOperator, kNote}) addField(out, f, field);
  out.push_back({"Условия измерений", true});
  for (std::size_t field : {kFloor, kVentilation, kDoorsWindows, kSeason, kTemperature, kDeviations})
    addField(out, f, field);
  out.push_back({"Средство измерений", true});
  out.push_back({"ОРИС-01, номер " + measurement::decimal(f.instrumentNumber) + ", чувствительность " +
                     sensitivityText(f.sensitivity),
                 false});
  // One line or two: the second is the warning about an expired verification, and it goes in as
  // ordinary text, not as a heading.
  for (const std::string& line : verificationLines(f)) out.push_back({line, false});
  out.push_back({f.seriesTitle, false});
}

}  // namespace

std::vector<std::string> verificationLines(const ProtocolFacts& f) {
  const std::string caption = "Свидетельство о поверке: ";
  // A record whose certificate number is blank is treated like no record, so its validity date is
  // not printed either.
  if (!f.verification || f.verification->certificate.find_first_not_of(' ') == std::string::npos)
    return {caption + kNotGivenText};
  const VerificationRecord& v = *f.verification;
  std::vector<std::string> out{caption + "№ " + v.certificate + ", действительно до " + typedDateText(v.validUntil)};
  // The period's end is that of its last good measurement (a damaged one after it counts in none).
  const CalendarDate last = dateOf(f.stats.end, f.stats.endYear);
  // Validity is judged on the day the measurements ended, not on the day of issue: a certificate
  // that ran out between the two gives no warning. Without a known period there is no such day,
  // and the check is skipped.
  if (f.stats.periodKnown && verificationState(v, last) == VerificationState::Expired)
    out.push_back("ВНИМАНИЕ: измерения продолжались до " + typedDateText(last) +
                  ", после окончания срока действия свидетельства о поверке " + typedDateText(v.validUntil) +
                  "; результаты получены прибором без действующей поверки");
  return out;
}

// Gives three lines whatever is filled in; an empty field keeps its place and reads «не указано».
std::vector<std::string> labHeaderLines(const ProtocolFacts& f) {
  return {shownField(f.fields[kLabName]), "Адрес: " + shownField(f.fields[kLabAddress]),
          "Аттестат аккредитации № " + shownField(f.fields[kAccreditation])};
}

std::vector<std::string> approvalLines(const ProtocolFacts& f) {
  if (!f.lab.approval) return {};
  return {"УТВЕРЖДАЮ", shownField(f.fields[kApproverPosition]), "____________ " + shownField(f.fields[kApprover]),
          "«____» ______________ 20____ г."};
}

// f.number must be the bare number, such as «РЛ-17»: this line, the footer and the end mark each
// write «№» before it themselves.
std::string protocolNumberLine(const ProtocolFacts& f) { return "№ " + f.number + " от " + f.issueDate; }

std::string protocolFooterText(const ProtocolFacts& f) { return "Протокол № " + f.number; }

std::vector<std::string> signatureLines(const ProtocolFacts& f) {
  // position and name are indexes into f.fields; swapping them at a call would print the name
  // where the position belongs.
  auto line = [&](const char* role, std::size_t position, std::size_t name) {
    return std::string(role) + ": " + shownField(f.fields[position]) + "   ____________ (подпись)   " +
           shownField(f.fields[name]);
  };
  return {line("Протокол составил", kCompilerPosition, kCompiler), line("Проверил", kCheckerPosition, kChecker)};
}

std::string endMarkText(const ProtocolFacts& f) { return "Конец протокола № " + f.number; }

std::string graphPeriodText(const RangeStats& st) {
  return "Измерения " + measurement::decimal(st.range.first) + " … " + measurement::decimal(st.range.last) +
         ", период: " +
         (st.periodKnown ? recordTimeWithYear(st.start, st.startYear) + " — " + recordTimeWithYear(st.end, st.endYear)
                         : std::string(viewer::data::kUndefinedText));
}

std::string graphMeanText(const RangeStats& st) {
  return "Средняя ОА за период: " + (st.meanKnown ? measurement::decimal(st.meanRounded) + " " + kUnit
                                                  : std::string(viewer::data::kUndefinedText));
}

// Lists the levels in the order of st.verdicts. With F = 0,5 an ЭРОА level of 100 is followed by
// ОА 200, rounded to a whole number; an F that is not above 0 gives a dash in place of a division
// by zero.
std::string graphLevelsText(const RangeStats& st) {
  std::string out = "Уровни на графике в единицах ОА (F = " + inputText(st.eroaFactor) + "): ";
  bool first = true;
  for (const LevelVerdict& v : st.verdicts) {
    out += first ? "" : "; ";
    first = false;
    out += levelPurposeText(v.level.purpose) + " " + levelKindText(v.level.kind) + " " + inputText(v.level.value) +
           " " + kUnit;
    if (v.level.kind == LevelKind::Eroa)
      out += " — ОА " +
             (st.eroaFactor > 0 ? inputText(std::nearbyint(v.level.value / st.eroaFactor)) : std::string("—")) + " " +
             kUnit;
  }
  return out;
}

std::vector<ProtocolLine> protocolSummaryLines(const ProtocolFacts& f) {
  std::vector<ProtocolLine> out;
  addIdentification(out, f);
  out.push_back({"Результаты", true});
  for (const StatsLine& l : statsLines(f.stats)) {
    std::string value = l.value;
    // Matched against the literal name that statsLines gives this line. Rename it in one place
    // alone and the note about the asterisk silently disappears.
    if (l.name == "Повреждённые измерения" && damagedInTable(f.stats)) value += " (в таблице отмечены *)";
    out.push_back({l.name + ": " + value, false});
  }
  if (f.period)
    for (const StatsLine& l : periodLines(f.period->stats)) out.push_back({l.name + ": " + l.value, false});
  out.push_back({"Заключение", true});
  for (const StatsLine& l : verdictLines(f.stats)) out.push_back({l.name + ": " + l.value, false});
  out.push_back({"Источник", true});
  // This branch returns early, so the program and issue date lines are written both here and at
  // the end of the function; a change to them belongs in both places.
  if (f.period) {
    for (const StatsLine& l : periodSourceLines(*f.period)) out.push_back({l.name + ": " + l.value, false});
    out.push_back({"Программа: " + f.program, false});
    out.push_back({"Дата выдачи протокола: " + f.issueDate, false});
    return out;
  }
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
  // The range and F are still named when there is no mean, so the reader sees what the undefined
  // value refers to.
  if (!st.meanKnown) return head + viewer::data::kUndefinedText;
  return head + resultText(st.eroa, st.eroaExpanded) + " " + kUnit;
}

// The argument is in hundredths: 250 becomes 2.50 and is printed as "2,50".
std::string sensitivityText(uint16_t sensitivity) {
  std::string s = fixedText(sensitivity / 100.0, 2);
  for (char& c : s)
    if (c == '.') c = ',';
  return s + " · 10⁻⁵ м³·Бк⁻¹·с⁻¹";
}

bool damagedInTable(const RangeStats& st) {
  // st.damaged may begin before the range: for the range 10 … 20, {9} gives false and {9, 12}
  // gives true. The upper end is not tested, so the answer relies on the list holding nothing past
  // range.last.
  return std::any_of(st.damaged.begin(), st.damaged.end(), [&](int d) { return d >= st.range.first; });
}

std::string pageNumberText(int page, int pages) {
  return "стр. " + measurement::decimal(page) + " из " + measurement::decimal(pages);
}

std::string todayText() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  // The result goes into the local struct, not into the static one that localtime shares between
  // threads.
  localtime_r(&now, &local);
  // Ten characters of "15.12.2026" and the terminating zero fit with room to spare.
  char buf[16];
  std::strftime(buf, sizeof buf, "%d.%m.%Y", &local);
  return buf;
}

}  // namespace rad::viewer::reports
