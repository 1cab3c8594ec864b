#pragma once
// What a protocol over a period of the archive is made from: the instrument's history
// over the period, the period's bounds, and the files its measurements came from with
// their hashes and provenance. Read through the archive's own queries. Plain C++: no Qt.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "archive/core/archive.h"
#include "measurement/decode.h"
#include "viewer/archive/core/history_load.h"
#include "viewer/reports/text/protocol_text.h"

namespace rad::viewer::archive {

struct PeriodProtocolInput {
  measurement::DecodedSeries history;  // empty when the period has no measurement
  std::optional<int64_t> from, to;     // seconds since 2000; nullopt: open
  std::vector<reports::SourceFile> sources;
};

// The period `choice` of `instrument` (the presets count back from its last measurement).
PeriodProtocolInput loadPeriodProtocolInput(rad::archive::Archive& archive, uint16_t instrument,
                                            const PeriodChoice& choice);

// The facts of a protocol over the input's period, with the lab's settings applied.
reports::ProtocolFacts periodProtocolFacts(const PeriodProtocolInput& input, uint16_t instrument,
                                           const std::string& where, const reports::ProtocolSettings& settings,
                                           const reports::ProtocolFields& fields, const std::string& program);

}  // namespace rad::viewer::archive
