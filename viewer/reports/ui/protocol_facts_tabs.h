#pragma once
// The two pages of the protocol's dialog that hold the facts of a complete test report:
// this protocol's (customer, object, conditions, deviations) and the lab's (its name,
// accreditation, method, signatories, numbering, what an empty field does, and the
// verification of the instrument at hand).
#include <QString>
#include <array>
#include <optional>

#include "viewer/reports/text/protocol_text.h"

class QCheckBox;
class QGroupBox;
class QLineEdit;
class QWidget;

namespace rad::viewer::reports {

// A one-line edit of the protocol's dialog, wide enough for an address.
QLineEdit* protocolLineEdit(QWidget* parent, int maxLength);

class ProtocolFactsTabs {
 public:
  explicit ProtocolFactsTabs(QWidget* parent);
  QWidget* protocolPage() const { return protocolPage_; }
  QWidget* labPage() const { return labPage_; }

  // The edits start from `s`; the verification shown is that of `instrument`.
  void show(const ProtocolSettings& s, uint16_t instrument);
  // What is typed, into `s`. A fault, or a required fact left empty where the lab wants
  // it named, comes back with the widget to put right.
  struct Problem {
    QString text;
    QWidget* where = nullptr;
  };
  std::optional<Problem> read(ProtocolSettings& s, uint16_t instrument) const;

  QLineEdit* edit(std::size_t field) const { return edits_[field]; }
  QCheckBox* approvalCheck() const { return approval_; }
  QCheckBox* markMissingCheck() const { return markMissing_; }
  QLineEdit* prefixEdit() const { return prefix_; }
  QLineEdit* certificateEdit() const { return certificate_; }
  QLineEdit* validUntilEdit() const { return validUntil_; }

 private:
  QWidget* protocolPage_ = nullptr;
  QWidget* labPage_ = nullptr;
  std::array<QLineEdit*, kProtocolFieldCount> edits_{};
  QCheckBox* approval_ = nullptr;
  QCheckBox* markMissing_ = nullptr;
  QLineEdit* prefix_ = nullptr;
  QGroupBox* verificationBox_ = nullptr;
  QLineEdit* certificate_ = nullptr;
  QLineEdit* validUntil_ = nullptr;
};

}  // namespace rad::viewer::reports
