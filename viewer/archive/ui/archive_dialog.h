#pragma once
// «Открыть архив»: the archive (the default one, a file, or a PostgreSQL address),
// one of its instruments and the period. Reading the archive is the core's
// (viewer/archive/core); this only binds the controls to it.
#include <QDialog>
#include <functional>

#include "viewer/archive/core/history_opening.h"

class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPushButton;

namespace rad::viewer::archive {

class ArchiveDialog : public QDialog {
  Q_OBJECT
 public:
  // `browse` asks for an archive file (empty when cancelled).
  ArchiveDialog(const HistoryRequest& last, std::function<QString()> browse, QWidget* parent = nullptr);

  // The archive's instruments into the list; false (and the reason shown) when it cannot be read.
  bool readInstruments();
  // What was chosen; nullopt (and the reason shown) when the choice is incomplete.
  std::optional<HistoryRequest> request();

  void accept() override;

 private:
  void periodChanged();
  void instrumentChanged();

  std::function<QString()> browse_;
  QLineEdit* archive_ = nullptr;
  QComboBox* instrument_ = nullptr;
  QComboBox* period_ = nullptr;
  QDateEdit *from_ = nullptr, *to_ = nullptr;
  QLabel* problem_ = nullptr;
  InstrumentList list_;
  uint16_t wanted_ = 0;  // the instrument to select once the list is read
};

}  // namespace rad::viewer::archive
