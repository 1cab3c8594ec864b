/*
 * Builds the Russian sentences that title a period of the archive and explain why one has nothing
 * to show. The title and the empty-period message treat codes differently: the title cuts them
 * down to the day, while the message leaves formatting to codeText.
 */
#include "viewer/archive/text/history_text.h"

#include <cstdio>

#include "measurement/time_code.h"

namespace rad::viewer::archive {

namespace {

std::string dayText(int64_t code) {
  int year = 0;
  measurement::TimeRecord r;
  measurement::splitCode(code, year, r);
  char buf[32];
  // The time of day is dropped, so 20040308103000 becomes "08.03.2004".
  std::snprintf(buf, sizeof buf, "%02d.%02d.%04d", r.day, r.month, year);
  return buf;
}

}  // namespace

std::string historyTitleText(uint16_t instrument, std::string_view periodWords, std::optional<int64_t> firstCode,
                             std::optional<int64_t> lastCode) {
  std::string title = "Прибор " + std::to_string(instrument) + ", " + std::string(periodWords);
  // Words rather than a dash: the report's code page has none.
  if (firstCode) title += ": с " + dayText(*firstCode);
  // The colon belongs to whichever bound comes first: with no firstCode the title ends ": по
  // 15.03.2004", and with neither bound it stops after the period's words.
  if (lastCode) title += std::string(firstCode ? " по " : ": по ") + dayText(*lastCode);
  return title;
}

std::string noInstrumentText(const std::string& where, uint16_t instrument) {
  return "В архиве " + where + " нет измерений прибора " + std::to_string(instrument) + ".";
}

std::string emptyPeriodText(const std::string& where, uint16_t instrument, int64_t firstCode, int64_t lastCode) {
  return "В архиве " + where + " нет измерений прибора " + std::to_string(instrument) + " за этот период; они есть с " +
         measurement::codeText(firstCode) + " по " + measurement::codeText(lastCode) + ".";
}

}  // namespace rad::viewer::archive
