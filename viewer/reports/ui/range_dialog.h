#pragma once
// The range dialog: the visible measurements, the whole series, or "from N to M".
#include <QDialog>
#include <QSpinBox>
#include <optional>

#include "viewer/reports/core/range.h"

class QButtonGroup;
class QFrame;
class QGroupBox;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace rad::viewer::reports {

// A number field that brings its value into its limits on every step and whenever
// it loses the focus, and tells when the focus left it.
class SpinEdit : public QSpinBox {
  Q_OBJECT
 public:
  explicit SpinEdit(QWidget* parent = nullptr);
  // The field's text as a number inside the limits; the lower limit when the text is
  // no whole number. Does not wait for the field to lose the focus.
  int committedValue() const;
 signals:
  void exited();

 protected:
  void focusOutEvent(QFocusEvent* event) override;
};

class RangeDialog : public QDialog {
  Q_OBJECT
 public:
  explicit RangeDialog(QWidget* parent = nullptr);

  // Prepares the controls for a show, like every show of the dialog: "Весь диапазон",
  // the fields at 1 and measCount, both disabled.
  void prepare(int measCount, int firstVisible, int visibleCount);
  // The range confirmed by the last OK; nothing after Cancel or before any OK.
  std::optional<MeasRange> range() const { return range_; }

  QRadioButton* item(int i) const { return items_[i]; }
  SpinEdit* firstField() const { return firstField_; }
  SpinEdit* lastField() const { return lastField_; }
  QPushButton* okButton() const { return ok_; }
  QPushButton* cancelButton() const { return cancel_; }

 public slots:
  void accept() override;  // the OK button: stores the range
  void reject() override;

 private:
  void choiceClicked(int item);
  void firstFieldLeft();
  int selectedItem() const;

  QGroupBox* choiceGroup_;
  QButtonGroup* buttons_;
  QRadioButton* items_[3];
  SpinEdit* firstField_;
  QLineEdit* toLabel_;
  SpinEdit* lastField_;
  QFrame* panel_;
  QPushButton* ok_;
  QPushButton* cancel_;
  int measCount_ = 0;
  int firstVisible_ = 0;
  int visibleCount_ = 0;
  std::optional<MeasRange> range_;
};

}  // namespace rad::viewer::reports
