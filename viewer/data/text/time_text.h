#pragma once
// A time stamp of the instrument's clock as the viewer writes it, with Russian month
// names. Plain C++: no Qt.
#include <string>
#include <string_view>

#include "measurement/time_record.h"

namespace rad::viewer::data {

// "янв" … "дек" for 1..12; any other month reads as kNoMonthText.
std::string_view monthName(unsigned month);
inline constexpr std::string_view kNoMonthText = "???";

// " 5 мар 07:04:09" / "25 дек 23:59:00" (UTF-8).
std::string formatRecordTime(const measurement::TimeRecord& r);
// The same with its year after the month: " 1 янв 2026 00:26:58".
std::string formatRecordTime(const measurement::TimeRecord& r, int year);

}  // namespace rad::viewer::data
