#pragma once
// The words of a protocol over a period of the archive: its coverage, gaps and
// conflicts, the table of monthly means and the appendix of source files. Plain C++.
#include <string>
#include <vector>

#include "viewer/reports/core/period_stats.h"
#include "viewer/reports/text/stats_text.h"

namespace rad::viewer::reports {

struct PeriodFacts;
struct SourceFile;

inline constexpr const char* kMonthTableTitle = "Среднемесячные значения ОА";
inline constexpr const char* kAppendixTitle = "Приложение. Исходные файлы измерений";
inline constexpr const char* kAppendixNote =
    "Каждое измерение периода взято из файла, указанного ниже; SHA-256 — контрольная сумма файла, как он хранится в "
    "архиве (radarchive extract ID ВЫХОД выдаёт его байты). Время загрузки — по часам компьютера; смещение часов — "
    "часы прибора минус часы компьютера.";

// Gaps and conflicts named one by one at most; the rest counted.
inline constexpr std::size_t kMaxNamedSpans = 12;

// "10.07.2025 00:00:00" on the instrument's clock.
std::string periodTimeText(int64_t seconds);
// The coverage, the rule for the year, what is missing for it, the gaps and the conflicts.
std::vector<StatsLine> periodLines(const PeriodStats& p);
// The archive, the period and the files, for the «Источник» section.
std::vector<StatsLine> periodSourceLines(const PeriodFacts& f);
// The table of months in fixed columns: month, mean, U, coverage %; the head first.
std::vector<std::string> monthTableLines(const PeriodStats& p);
// Each file as two lines: its name, size and provenance; its SHA-256.
std::vector<std::string> appendixLines(const std::vector<SourceFile>& sources);

}  // namespace rad::viewer::reports
