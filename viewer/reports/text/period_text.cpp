/*
 * Turns the figures of an archive period into Russian text: caption and value pairs, a table of
 * months in fixed columns, and two lines for each source file. Coverage, means and the verdict on
 * the year arrive ready in PeriodStats; the arithmetic here is limited to lengths of spans and
 * changes of unit. Small helpers for times, days, percentages and padding feed the public
 * functions, so a change in one shows in several sections. What is absent gets a word or a dash
 * instead of an empty place.
 */
#include "viewer/reports/text/period_text.h"

#include <algorithm>
#include <cstdio>

#include "measurement/calendar.h"
#include "measurement/time_record.h"
#include "output/time_text.h"
#include "viewer/data/text/series_list.h"
#include "viewer/reports/text/protocol_text.h"

namespace rad::viewer::reports {

namespace {

// At least two digits: 7 gives "07", while a longer number keeps its digits as far as the buffer
// allows.
std::string two(int v) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "%02d", v);
  return buf;
}

// The share is a fraction, so 0.5 with one decimal becomes "50,0". The sign is left to the caller.
std::string percentText(double share, int decimals) {
  std::string s = fixedText(share * 100, decimals);
  for (char& c : s)
    if (c == '.') c = ',';
  return s;
}

// Letters, not bytes: the columns hold Cyrillic and signs as well as digits.
std::size_t letters(const std::string& s) {
  // UTF-8 continuation bytes look like 10xxxxxx and are skipped, so "Месяц" counts 5 although it
  // takes 10 bytes.
  std::size_t n = 0;
  for (const char c : s) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return n;
}

// Text that already fills the width is returned whole: the column shifts but no figure is lost,
// and width - n cannot wrap below zero.
std::string padLeft(const std::string& s, std::size_t width) {
  const std::size_t n = letters(s);
  return n >= width ? s : std::string(width - n, ' ') + s;
}

std::string padRight(const std::string& s, std::size_t width) {
  const std::size_t n = letters(s);
  return n >= width ? s : s + std::string(width - n, ' ');
}

std::string spanText(const TimeSpan& t) { return periodTimeText(t.from) + " — " + periodTimeText(t.to); }

std::string monthName(const MonthStats& m) { return two(m.month) + "." + measurement::decimal(m.year); }

// percentText multiplies by 100, so the days are divided by 100 first: 129600 s is 1.5 days and
// prints "1,5 сут".
std::string daysText(int64_t seconds) { return percentText(static_cast<double>(seconds) / 86400 / 100, 1) + " сут"; }

// The longest kMaxNamedSpans by time, and how many more and how long: a page holds the list.
std::string spansText(const std::vector<TimeSpan>& spans, bool withLength) {
  if (spans.empty()) return "нет";
  // A copy, because sorting and cutting must leave the full list intact for the total below.
  std::vector<TimeSpan> named = spans;
  if (named.size() > kMaxNamedSpans) {
    // Longest first for the cut; the stable sort lets spans of equal length keep their given
    // order, so which of them is dropped is settled.
    std::stable_sort(named.begin(), named.end(),
                     [](const TimeSpan& a, const TimeSpan& b) { return a.to - a.from > b.to - b.from; });
    named.resize(kMaxNamedSpans);
    // Back into order of time, since the list is read as a chronology.
    std::sort(named.begin(), named.end(), [](const TimeSpan& a, const TimeSpan& b) { return a.from < b.from; });
  }
  std::string out;
  int64_t namedSeconds = 0, allSeconds = 0;
  for (const TimeSpan& t : named) {
    out += (out.empty() ? "" : "; ") + spanText(t) + (withLength ? " (" + daysText(t.to - t.from) + ")" : "");
    namedSeconds += t.to - t.from;
  }
  // Summed over the full list, so the difference from namedSeconds is the length of the spans left
  // out. With 14 spans, 12 are named and the text adds 2 more with their joint length.
  for (const TimeSpan& t : spans) allSeconds += t.to - t.from;
  if (spans.size() > named.size())
    out += "; и ещё " + measurement::decimal(static_cast<int64_t>(spans.size() - named.size())) + " покороче, " +
           daysText(allSeconds - namedSeconds) + " вместе";
  return out;
}

}  // namespace

std::string periodTimeText(int64_t seconds) {
  const measurement::CivilTime t = measurement::fromSeconds(seconds);
  return two(t.day) + "." + two(t.month) + "." + measurement::decimal(t.year) + " " + two(t.hour) + ":" +
         two(t.minute) + ":" + two(t.second);
}

// Gives five lines in a fixed order whatever the figures; an empty list of gaps or conflicts is
// stated as "нет", not omitted.
std::vector<StatsLine> periodLines(const PeriodStats& p) {
  std::vector<StatsLine> out;
  out.push_back({"Период архива", spanText(p.period) + " (" + daysText(p.period.to - p.period.from) + ")"});
  out.push_back({"Покрытие периода измерениями",
                 percentText(p.coverage, 1) + " % (" + daysText(p.measured) + " измерений с активностью)"});
  // thinMonths holds positions in p.months, so the two must come from the same calculation.
  std::string months;
  for (const std::size_t i : p.thinMonths)
    months +=
        (months.empty() ? "" : ", ") + monthName(p.months[i]) + " (" + percentText(p.months[i].coverage, 1) + " %)";
  // Worded once for both verdicts, with the threshold taken from the constant so that the text
  // follows it.
  const std::string rule = "период не короче года, каждый его месяц покрыт измерениями не менее чем на " +
                           percentText(kYearMonthCoverage, 0) + " %";
  if (p.stats.coversYear) {
    out.push_back({"Охват года", "да: " + rule + "; средняя за период принята за среднегодовую"});
  } else {
    // A short period and thin months can both apply; they are then joined by "; ".
    std::string missing;
    if (p.period.to - p.period.from < kYearSeconds)
      missing = "период " + daysText(p.period.to - p.period.from) + " короче года";
    if (!months.empty()) missing += (missing.empty() ? "" : "; ") + std::string("покрыты менее: ") + months;
    out.push_back({"Охват года", "нет (" + missing + "); нужно: " + rule});
  }
  out.push_back({"Промежутки без измерений длиннее " + measurement::decimal(kNamedGapSeconds / 3600) + " ч",
                 spansText(p.gaps, true)});
  // spansText would answer "нет" for an empty list, and the counts would then be attached to it;
  // the empty string keeps that case apart.
  const std::string conflicts = p.conflicts.empty() ? "" : spansText(p.conflicts, false);
  out.push_back({"Конфликты загрузок",
                 conflicts.empty() ? "нет"
                                   : conflicts + " (измерений в конфликте " + measurement::decimal(p.conflicting) +
                                         "; копии, не вошедшие в средние: " + measurement::decimal(p.copies) + ")"});
  return out;
}

std::vector<StatsLine> periodSourceLines(const PeriodFacts& f) {
  return {{"Архив", f.archive},
          {"Исходные файлы", measurement::decimal(static_cast<int64_t>(f.sources.size())) +
                                 " (в приложении: имя, SHA-256 и происхождение каждого)"}};
}

std::vector<std::string> monthTableLines(const PeriodStats& p) {
  // Widths in letters. A month such as "07.2025" takes 7 of its 9, which leaves a gap before the
  // next column.
  constexpr std::size_t kMonth = 9, kMean = 12, kU = 10, kCover = 12;
  std::vector<std::string> out;
  out.push_back(padRight("Месяц", kMonth) + padLeft("ОА, Бк/м³", kMean) + padLeft("U, Бк/м³", kU) +
                padLeft("Покрытие, %", kCover));
  for (const MonthStats& m : p.months) {
    // These stay when the mean is unknown; the month still gets its row, with its coverage.
    std::string mean = viewer::data::kUndefinedText, u = "—";
    if (m.meanKnown) {
      // Mean and U are formatted together, so the table shows the same rounding as a result
      // written in full, and then split. The split depends on resultText putting " ± " between
      // them; find and size both count bytes, so the two-byte sign does no harm.
      const std::string both = resultText(m.mean, m.expanded);
      const auto pm = both.find(" ± ");
      mean = both.substr(0, pm);
      u = both.substr(pm + std::string(" ± ").size());
    }
    out.push_back(padRight(monthName(m), kMonth) + padLeft(mean, kMean) + padLeft(u, kU) +
                  padLeft(percentText(m.coverage, 1), kCover));
  }
  return out;
}

std::vector<std::string> appendixLines(const std::vector<SourceFile>& sources) {
  std::vector<std::string> out;
  int n = 0;
  for (const SourceFile& f : sources) {
    std::string line = measurement::decimal(++n) + ". " + f.name + " (файл " + measurement::decimal(f.id) + ", " +
                       measurement::decimal(f.size) + " байт); ";
    if (f.download) {
      // Each fact of a download is replaced by kNotGivenText on its own, so a missing port does
      // not hide a known time.
      line += "загрузка " + (f.downloadedAt ? output::computerTimeText(*f.downloadedAt) : std::string(kNotGivenText)) +
              ", порт " + (f.port.empty() ? std::string(kNotGivenText) : f.port) + ", смещение часов " +
              (f.clockOffsetS ? measurement::decimal(*f.clockOffsetS) + " с" : std::string(kNotGivenText));
    } else {
      // For a file added by hand the time shown is when it was added, and the line says that the
      // download facts are unknown.
      line += "добавлен вручную " + output::computerTimeText(f.addedAt) +
              " (время загрузки, порт и смещение часов "
              "не известны)";
    }
    out.push_back(line);
    out.push_back("SHA-256: " + f.sha256);
  }
  return out;
}

}  // namespace rad::viewer::reports
