#pragma once
// The lab's fields of the measurement protocol and the figures of its verdict. The
// dialog keeps what was confirmed last and remembers it in the viewer's settings
// file, so the next protocol, also in a later run, starts from it.
#include <QDialog>
#include <array>

#include "viewer/reports/text/protocol_text.h"
#include "viewer/reports/ui/protocol_facts_tabs.h"
#include "viewer/reports/ui/protocol_settings_file.h"

class QComboBox;
class QLabel;
class QTabWidget;
class QLineEdit;
class QPushButton;

namespace rad::viewer::reports {

class ProtocolFieldsDialog : public QDialog {
  Q_OBJECT

 public:
  // `settingsPath` is read now and written at every confirmation.
  explicit ProtocolFieldsDialog(const QString& settingsPath, QWidget* parent = nullptr);
  // What was confirmed last (the settings file's before the first time); a cancel keeps it.
  const ProtocolSettings& settings() const { return confirmed_; }
  const ProtocolFields& fields() const { return confirmed_.fields; }
  // Why the last confirmation was not remembered in the file; empty when it was.
  const files::Outcome& lastSave() const { return lastSave_; }
  const QString& settingsPath() const { return settingsPath_; }

  QLineEdit* edit(std::size_t i) const { return facts_.edit(i); }
  const ProtocolFactsTabs& facts() const { return facts_; }
  QTabWidget* tabs() const { return tabs_; }
  // The instrument whose verification the dialog shows and checks; before prepare().
  void setInstrument(uint16_t number) { instrumentNumber_ = number; }
  QLineEdit* levelsEdit() const { return levels_; }
  QLineEdit* factorEdit() const { return factor_; }
  QLineEdit* instrumentEdit() const { return instrument_; }
  // What the figures rest on; the coefficients count only all three together.
  QComboBox* instrumentKindBox() const { return instrumentKind_; }
  QLineEdit* instrumentSourceEdit() const { return instrumentSource_; }
  QLineEdit* factorUncertaintyEdit() const { return factorUncertainty_; }
  QLineEdit* factorSourceEdit() const { return factorSource_; }
  QLineEdit* seasonalEdit() const { return seasonal_; }
  QLineEdit* variationEdit() const { return variation_; }
  QLineEdit* annualSourceEdit() const { return annualSource_; }
  QLabel* problemLabel() const { return problem_; }
  QPushButton* okButton() const { return ok_; }
  QPushButton* defaultsButton() const { return defaults_; }
  // Before every show: the edits start from the last confirmed settings, so a
  // cancelled edit is forgotten.
  void prepare();
  // Confirms only valid figures; otherwise says which one is wrong and stays open.
  void accept() override;

 private:
  void showFigures(const StatsSettings& stats);
  // The figures' sources and coefficients as typed into `stats`; false (with the
  // word said) when one is wrong.
  bool readFigureSources(StatsSettings& stats);
  // Says why an entry is refused and puts the focus on it, on its tab; false.
  bool refuse(QWidget* where, const QString& why);

  QString settingsPath_;
  QTabWidget* tabs_ = nullptr;
  ProtocolFactsTabs facts_;
  uint16_t instrumentNumber_ = 0;
  QLineEdit* levels_ = nullptr;
  QLineEdit* factor_ = nullptr;
  QLineEdit* instrument_ = nullptr;
  QComboBox* instrumentKind_ = nullptr;
  QLineEdit* instrumentSource_ = nullptr;
  QLineEdit* factorUncertainty_ = nullptr;
  QLineEdit* factorSource_ = nullptr;
  QLineEdit* seasonal_ = nullptr;
  QLineEdit* variation_ = nullptr;
  QLineEdit* annualSource_ = nullptr;
  QLabel* problem_ = nullptr;
  QPushButton* ok_ = nullptr;
  QPushButton* defaults_ = nullptr;
  ProtocolSettings confirmed_;
  files::Outcome lastSave_;
};

}  // namespace rad::viewer::reports
