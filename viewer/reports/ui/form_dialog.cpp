/*
 * Asks for a range of measurements: the visible ones, the whole series, or a typed first and last.
 * ask() resets the form through prepare(), runs it modally and returns range_, which accept()
 * fills and reject() clears, so a cancelled dialog yields no range. The chosen radio item decides
 * whether the number fields are enabled, and leaving the first field opens the second. The button
 * ids 0 to 2 are cast to RangeChoice, so the order of the items must match that enumeration.
 */
#include "form_dialog.h"

#include <QButtonGroup>
#include <QFocusEvent>
#include <QFrame>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <algorithm>

namespace rad {

SpinEdit::SpinEdit(QWidget* parent) : QSpinBox(parent) {
  // A number outside the limits goes to the nearest limit instead of back to the previous value.
  setCorrectionMode(QAbstractSpinBox::CorrectToNearestValue);
  setRange(0, 0);
  setSingleStep(1);
  setWrapping(false);
}

// Reads the text as it stands, without waiting for the field to be left. With limits 1 to 30, "45"
// gives 30; an empty text, or a number too large for an int, gives 1.
int SpinEdit::committedValue() const {
  bool ok = false;
  const int v = cleanText().trimmed().toInt(&ok);
  if (!ok) return minimum();
  return std::clamp(v, minimum(), maximum());
}

void SpinEdit::focusOutEvent(QFocusEvent* event) {
  QSpinBox::focusOutEvent(event);  // brings the typed value into the limits first
  // Switching windows is no exit from the field.
  if (event->reason() != Qt::ActiveWindowFocusReason && event->reason() != Qt::PopupFocusReason)
    emit exited();
}

TFormDialog::TFormDialog(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowCloseButtonHint) {
  setObjectName(QStringLiteral("TFormDialog"));
  setWindowTitle(QStringLiteral("Выбор диапазона"));
  setFont(QFont(QStringLiteral("MS Sans Serif"), 8, QFont::Bold));
  setFixedSize(278, 142);

  radioGroup_ = new QGroupBox(this);
  radioGroup_->setObjectName(QStringLiteral("RadioGroup"));
  radioGroup_->setGeometry(0, 0, 278, 106);
  buttons_ = new QButtonGroup(this);
  const QString texts[3] = {QStringLiteral("Видимые на гистограмме измерения"),
                            QStringLiteral("Весь диапазон"), QStringLiteral("Измерения от ")};
  for (int i = 0; i < 3; ++i) {
    items_[i] = new QRadioButton(texts[i], radioGroup_);
    items_[i]->adjustSize();
    items_[i]->move(8, 12 + i * 30);
    buttons_->addButton(items_[i], i);
  }

  const int fieldH = 22;
  const int midY = items_[2]->y() + items_[2]->height() / 2 - fieldH / 2;
  int x = items_[2]->x() + items_[2]->width() + 2;
  // The two fields share what remains beside the 22 pixels of "до" and a margin of 8, but get no
  // less than 48 each. With x at 120 that is (278 - 8 - 120 - 22) / 2 = 64.
  const int fieldW = std::max(48, (278 - 8 - x - 22) / 2);
  edBeg_ = new SpinEdit(radioGroup_);
  edBeg_->setObjectName(QStringLiteral("EdBeg"));
  edBeg_->setGeometry(x, midY, fieldW, fieldH);
  x += fieldW;
  edit1_ = new QLineEdit(QStringLiteral("до"), radioGroup_);
  edit1_->setObjectName(QStringLiteral("Edit1"));
  edit1_->setFrame(false);
  edit1_->setEnabled(false);
  edit1_->setAlignment(Qt::AlignCenter);
  QPalette pal = edit1_->palette();
  // Disabled, frameless and in the window's colour, the edit looks like plain text between the
  // fields.
  pal.setColor(QPalette::Base, pal.color(QPalette::Window));
  edit1_->setPalette(pal);
  edit1_->setGeometry(x, midY, 22, fieldH);
  x += 22;
  edEnd_ = new SpinEdit(radioGroup_);
  edEnd_->setObjectName(QStringLiteral("EDEnd"));
  edEnd_->setGeometry(x, midY, fieldW, fieldH);

  panel_ = new QFrame(this);
  panel_->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  panel_->setGeometry(0, 106, 278, 36);
  ok_ = new QPushButton(QStringLiteral("OK"), panel_);
  ok_->setObjectName(QStringLiteral("BBOK"));
  ok_->setGeometry(52, 5, 80, 26);
  ok_->setDefault(true);
  cancel_ = new QPushButton(QStringLiteral("Cancel"), panel_);
  cancel_->setObjectName(QStringLiteral("BBCancel"));
  cancel_->setGeometry(146, 5, 80, 26);

  setTabOrder(items_[0], items_[1]);
  setTabOrder(items_[1], items_[2]);
  setTabOrder(items_[2], ok_);
  setTabOrder(ok_, cancel_);
  setTabOrder(cancel_, edBeg_);
  setTabOrder(edBeg_, edEnd_);

  // The signal comes for the button switched off as well as for the one switched on; the check
  // handles each change once. It also comes when prepare() sets the item from code.
  connect(buttons_, &QButtonGroup::idToggled, this, [this](int id, bool checked) {
    if (checked) radioGroupClick(id);
  });
  connect(edBeg_, &SpinEdit::exited, this, &TFormDialog::edBegExit);
  connect(ok_, &QPushButton::clicked, this, &TFormDialog::accept);
  connect(cancel_, &QPushButton::clicked, this, &TFormDialog::reject);
}

void TFormDialog::prepare(int measCount, int firstVisible, int visibleCount) {
  measCount_ = measCount;
  firstVisible_ = firstVisible;
  visibleCount_ = visibleCount;
  range_.reset();
  // With no measurements the fields still need a proper range, 1 to 1; accept() then refuses the
  // choice.
  const int n = std::max(measCount, 1);
  items_[1]->setChecked(true);
  edBeg_->setRange(1, n);
  edBeg_->setValue(1);
  // Set here too, because an item that is already checked sends no signal and radioGroupClick()
  // does not run.
  edBeg_->setEnabled(false);
  // Limits before the value, since setValue() clamps to the current ones. This also undoes the
  // minimum that edBegExit() raised in an earlier run.
  edEnd_->setRange(1, n);
  edEnd_->setValue(n);
  edEnd_->setEnabled(false);
  items_[1]->setFocus();
}

std::optional<MeasRange> TFormDialog::ask(int measCount, int firstVisible, int visibleCount) {
  prepare(measCount, firstVisible, visibleCount);
  return exec() == QDialog::Accepted ? range_ : std::nullopt;
}

// checkedId() is -1 when nothing is checked, which counts as item 0.
int TFormDialog::selectedItem() const { return std::max(buttons_->checkedId(), 0); }

void TFormDialog::radioGroupClick(int item) {
  if (item == 2) {
    edBeg_->setEnabled(true);
    if (items_[2]->hasFocus()) {
      edBeg_->setFocus(Qt::OtherFocusReason);
    } else {
      // An arrow key checks the item before it moves the focus onto it; focusing
      // EdBeg now would make it lose the focus at once and pass it on to EDEnd.
      QTimer::singleShot(0, this, [this] {
        // Checked again, as the choice may have changed before the timer fired.
        if (selectedItem() == 2 && edBeg_->isEnabled()) edBeg_->setFocus(Qt::OtherFocusReason);
      });
    }
  } else {
    // The order matters: disabling EdBeg while it has the focus makes it lose it, and edBegExit()
    // then enables EDEnd. The next line undoes that.
    edBeg_->setEnabled(false);
    edEnd_->setEnabled(false);
  }
}

void TFormDialog::edBegExit() {
  if (!isVisible()) return;
  // Also lifts a smaller last value: with 10 in EdBeg, a 5 in EDEnd becomes 10.
  edEnd_->setMinimum(edBeg_->value());
  edEnd_->setEnabled(true);
  edEnd_->setFocus(Qt::OtherFocusReason);
}

void TFormDialog::accept() {
  if (measCount_ < 1) {  // nothing to choose from
    reject();
    return;
  }
  // A field may still hold typed text that never left it: read it as the field would.
  const int first = edBeg_->committedValue();
  // The range is never reversed: 12 and 5 give 12 to 12.
  const int last = std::max(edEnd_->committedValue(), first);
  range_ = RangeForChoice(static_cast<RangeChoice>(selectedItem()), measCount_, firstVisible_,
                          visibleCount_, first, last);
  QDialog::accept();
}

// Esc and the window's close button end here too, through QDialog.
void TFormDialog::reject() {
  range_.reset();
  QDialog::reject();
}

}  // namespace rad
