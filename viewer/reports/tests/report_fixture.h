#pragma once
// Small decoded series for the report tests, built through the real decoder.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "measurement/decode.h"
#include "measurement/series_index.h"
#include "measurement/tests/file_builder.h"
#include "viewer/data/text/decode_text.h"
#include "viewer/reports/core/range_stats.h"

namespace rad::test {

struct Decoded {
  std::unique_ptr<measurement::SeriesIndex> index = std::make_unique<measurement::SeriesIndex>();
  std::unique_ptr<measurement::DecodedSeries> series = std::make_unique<measurement::DecodedSeries>();
  viewer::data::MeasurementTable table;
};

// Series 1 of the index already read into d.
inline Decoded decodeFirst(Decoded d, const std::string& fileName) {
  const viewer::data::DecodeOutcome o = viewer::data::decodeSeries(*d.index, 1, fileName, *d.series);
  EXPECT_EQ(o.status, measurement::DecodeStatus::Ok) << fileName;
  d.table.fill(*d.series);
  return d;
}

inline Decoded decodeBytes(const std::vector<uint8_t>& bytes, const std::string& fileName) {
  Decoded d;
  measurement::parseSeriesIndex(bytes.data(), bytes.size(), *d.index);
  return decodeFirst(std::move(d), fileName);
}

// Series 1 of a measurement file on disk.
inline Decoded decodeFile(const std::string& path) {
  Decoded d;
  measurement::readSeriesIndex(path, *d.index);
  return decodeFirst(std::move(d), path);
}

// Instrument 4711, sensitivity 250, series 7 of 2003: exposures 32000, 96000 and
// 64000 s (activities 160, 53, 80), so the ЭРОА value is 40.
inline Decoded threeMeasurements(const std::string& fileName = "/data/Подвал Ёлка ёж.rad") {
  FileBuilder f(4711, 250);
  f.block(7, 3, {{3, 5, 7, 4, 9}, {3, 5, 15, 57, 29}, {3, 6, 18, 37, 29}, {3, 7, 12, 24, 9}});
  return decodeBytes(f.bytes, fileName);
}

// `count` measurements of `step` seconds each from 1 January 00:00:00.
inline Decoded regular(int count, int step, uint16_t sensitivity = 1000) {
  std::vector<Rec> recs;
  for (int i = 0; i <= count; ++i) {
    const int t = i * step;
    recs.push_back({1, 1 + t / 86400, t / 3600 % 24, t / 60 % 60, t % 60});
  }
  FileBuilder f(12, sensitivity);
  f.block(3, 4, recs);
  return decodeBytes(f.bytes, "/tmp/regular.rad");
}

// A control level of the lab's: judged on the period's value.
inline viewer::reports::ReferenceLevel control(viewer::reports::LevelKind k, double v) {
  return {k, v, viewer::reports::LevelPurpose::ControlLevel};
}

}  // namespace rad::test
