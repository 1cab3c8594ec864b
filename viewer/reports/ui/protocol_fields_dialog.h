#pragma once
// The lab's fields of the measurement protocol. The dialog keeps what was confirmed
// last, so the next protocol starts from it.
#include <QDialog>
#include <array>

#include "protocol_text.h"

class QLineEdit;
class QPushButton;

namespace rad {

class ProtocolFieldsDialog : public QDialog {
  Q_OBJECT

 public:
  explicit ProtocolFieldsDialog(QWidget* parent = nullptr);
  // What was confirmed last (empty fields before the first time); a cancel keeps it.
  const ProtocolFields& fields() const { return confirmed_; }
  QLineEdit* edit(std::size_t i) const { return edits_[i]; }
  QPushButton* okButton() const { return ok_; }
  // Before every show: the edits start from the last confirmed fields, so a
  // cancelled edit is forgotten.
  void prepare();
  void accept() override;

 private:
  std::array<QLineEdit*, kProtocolFieldCount> edits_{};
  QPushButton* ok_ = nullptr;
  ProtocolFields confirmed_;
};

}  // namespace rad
