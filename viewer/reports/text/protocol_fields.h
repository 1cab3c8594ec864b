#pragma once
// What a complete test report names besides its results: the lab's fixed facts
// (entered once, kept in the settings file), the facts of each protocol (asked every
// time), which of them are required, and how an empty one is handled. Plain C++.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "viewer/reports/core/verification.h"

namespace rad::viewer::reports {

// Every field, in the order the dialog and the protocol list them.
enum ProtocolField : std::size_t {
  kLabName,
  kLabAddress,
  kAccreditation,
  kMethod,
  kCompilerPosition,
  kCompiler,
  kCheckerPosition,
  kChecker,
  kApproverPosition,
  kApprover,
  kCustomer,
  kObject,
  kRoom,
  kFloor,
  kVentilation,
  kDoorsWindows,
  kSeason,
  kTemperature,
  kDeviations,
  kOperator,
  kNote,
  kProtocolFieldCount
};
using ProtocolFields = std::array<std::string, kProtocolFieldCount>;

enum class FieldScope {
  Laboratory,  // the lab's: remembered in the settings file
  Protocol,    // this protocol's: asked each time, kept for the run only
};

struct ProtocolFieldInfo {
  const char* key;      // on the command line and in the settings file
  const char* russian;  // its Russian name on the command line
  const char* caption;  // in the dialog and on the page
  FieldScope scope;
  bool required;  // the approver's only where the lab uses «Утверждаю»
};
const std::array<ProtocolFieldInfo, kProtocolFieldCount>& protocolFieldTable();
// The captions alone, in the same order.
const std::array<const char*, kProtocolFieldCount>& protocolFieldCaptions();
// A field by its name on the command line: the key or the Russian name. "organization"
// and "организация", the lab's name before the lab had fields of its own, still count.
std::optional<std::size_t> protocolFieldByName(std::string_view name);
// A value as it goes on the page: control characters become blanks, at most
// kProtocolFieldMax characters (UTF-8 letters kept whole).
inline constexpr std::size_t kProtocolFieldMax = 200;
std::string protocolFieldValue(std::string_view typed);

// What a protocol does with a required field left empty.
enum class MissingFields {
  Refuse,  // named before the PDF is written, which is then not written
  Mark,    // written as «не указано»
};
inline constexpr const char* kNotGivenText = "не указано";

// The lab's choices besides its fields.
struct LabOptions {
  bool approval = false;  // its protocols carry «Утверждаю» and the approver's signature
  MissingFields missing = MissingFields::Refuse;
  std::string numberPrefix;  // of every protocol number, "РЛ" in «РЛ-17»
  bool operator==(const LabOptions&) const = default;
};

bool fieldRequired(std::size_t field, const LabOptions& lab);
// The captions of the required fields left empty, in their order, and the verification
// record when the instrument has none.
std::vector<std::string> missingProtocolFacts(const ProtocolFields& fields, const LabOptions& lab,
                                              const std::optional<VerificationRecord>& verification,
                                              uint16_t instrument);
// «Свидетельство о поверке прибора 400», as the missing facts name it.
std::string verificationCaption(uint16_t instrument);
// A field as the page shows it: its value, or «не указано» when it is empty.
std::string shownField(const std::string& value);

// The protocol number: the lab's prefix and a counter, «РЛ-17», or the counter alone.
std::string protocolNumberText(const std::string& prefix, uint64_t counter);

}  // namespace rad::viewer::reports
