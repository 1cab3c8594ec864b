#pragma once
// A decoded series as the viewer words it: its title, a message for each bad
// measurement, the activity texts and the measurement table. Plain C++: no Qt.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "measurement/decode.h"

namespace rad::viewer::data {

struct DecodeOutcome {
  measurement::DecodeStatus status = measurement::DecodeStatus::Ok;
  std::string title;                  // set in every case but NoSuchSeries
  std::vector<std::string> messages;  // one per bad measurement, in order
};

inline constexpr const char* kNoMeasurementsText = "Серия не определена. Нет  измерений";
inline constexpr const char* kBadDateText = "Invalid argument to date encode";
inline constexpr const char* kBadTimeText = "Invalid argument to time encode";

std::string makeSeriesTitle(const std::string& fileName, uint16_t seriesNumber);

// measurement::decodeSeries, with the series titled after its file and its bad
// measurements worded.
DecodeOutcome decodeSeries(const measurement::SeriesIndex& index, std::size_t k, const std::string& fileName,
                           measurement::DecodedSeries& out);

// "4267±640", or the undefined word for a measurement without activity.
std::string activityText(const measurement::DecodedSeries& s, std::size_t i);
// ЭРОА value text "40±6"; the undefined word when the mean has no value.
std::string meanActivityText(const measurement::DecodedSeries& s);

// The lines about the instrument above a saved or printed table.
inline constexpr const char* kInstrumentNumberLabel = "Номер прибора ";
inline constexpr const char* kReportSensitivityLabel = "чувствительность=";
inline constexpr const char* kPrintSensitivityLabel = "Чувствительность=";
inline constexpr const char* kPrintSensitivityUnit = "*10-5   Бк-1 * м3 * c-1";  // Latin c
inline constexpr const char* kMeanActivityLabel = "ЭРОА=";
inline constexpr const char* kActivityUnit = " Бк/м3";
inline constexpr const char* kActivityUnitCaption = "(Бк/м3)";  // under the activity column
inline constexpr const char* kRangeOutsideTableText = "диапазон вне таблицы измерений";

// The measurement table: row 0 holds the captions, row i measurement i; cells are
// addressed by logical column whatever order a view shows them in. The cells are
// made from the series when asked for, so the table keeps no text of its own; the
// series it was filled from must outlive its use.
class MeasurementTable {
 public:
  static constexpr int kColumns = 5;
  using Row = std::array<std::string, kColumns>;
  static const Row& headerRow();

  void fill(const measurement::DecodedSeries& s);
  // Before a series: the captions and one empty row.
  int rowCount() const { return rows_; }
  // Empty outside the table. The report and the printed table keep these texts.
  std::string cell(int col, int row) const;
  // The cell as the table window and the information panel show it: the dates of a
  // history that crosses a year carry their year («1 янв 2026 00:26:58»); a file's
  // series, and a history within one year, show cell's texts.
  std::string shownCell(int col, int row) const;
  bool datesWithYear() const { return withYear_; }
  Row row(int r) const;
  // HistoryMarks flags of row r: what the table marks (0 for a file's series).
  uint8_t rowFlags(int r) const;

 private:
  const measurement::DecodedSeries* series_ = nullptr;
  int rows_ = 2;
  bool withYear_ = false;
};

}  // namespace rad::viewer::data
