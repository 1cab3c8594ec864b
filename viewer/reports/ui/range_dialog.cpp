/*
 * Lets the user choose one of three ranges of measurements and hands the confirmed one back
 * through range(). prepare() has to run before a show: it stores the counts that accept() later
 * passes to rangeForChoice() and returns the controls to their starting state. The fields then
 * unlock in steps: checking the third button enables the first field, and leaving that field
 * enables the last one and raises its lower limit. accept() fills range_ before the dialog closes,
 * while reject() empties it.
 */
#include "viewer/reports/ui/range_dialog.h"

#include <QButtonGroup>
#include <QFocusEvent>
#include <QFrame>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <algorithm>

namespace rad::viewer::reports {

SpinEdit::SpinEdit(QWidget* parent) : QSpinBox(parent) {
  // An unfinished number below the minimum moves to the nearest limit when editing ends, instead
  // of falling back to the previous value.
  setCorrectionMode(QAbstractSpinBox::CorrectToNearestValue);
  setRange(0, 0);
  setSingleStep(1);
  setWrapping(false);
}

// Works on the text, not on value(), and changes nothing in the field. With limits 10 to 50, the
// text "4" gives 10, and so does an empty field.
int SpinEdit::committedValue() const {
  bool ok = false;
  const int v = cleanText().trimmed().toInt(&ok);
  if (!ok) return minimum();
  return std::clamp(v, minimum(), maximum());
}

void SpinEdit::focusOutEvent(QFocusEvent* event) {
  QSpinBox::focusOutEvent(event);  // brings the typed value into the limits first
  // Switching windows is no exit from the field.
  if (event->reason() != Qt::ActiveWindowFocusReason && event->reason() != Qt::PopupFocusReason) emit exited();
}

RangeDialog::RangeDialog(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint) {
  setObjectName(QStringLiteral("RangeDialog"));
  setWindowTitle(QStringLiteral("Выбор диапазона"));
  setFont(QFont(QStringLiteral("MS Sans Serif"), 8, QFont::Bold));
  setFixedSize(278, 142);

  choiceGroup_ = new QGroupBox(this);
  choiceGroup_->setObjectName(QStringLiteral("rangeChoice"));
  choiceGroup_->setGeometry(0, 0, 278, 106);
  buttons_ = new QButtonGroup(this);
  const QString texts[3] = {QStringLiteral("Видимые на гистограмме измерения"), QStringLiteral("Весь диапазон"),
                            QStringLiteral("Измерения от ")};
  // The loop index becomes the button id, which accept() casts to RangeChoice, so the order of the
  // texts has to match that enum.
  for (int i = 0; i < 3; ++i) {
    items_[i] = new QRadioButton(texts[i], choiceGroup_);
    items_[i]->adjustSize();
    items_[i]->move(8, 12 + i * 30);
    buttons_->addButton(items_[i], i);
  }

  const int fieldH = 22;
  // Centres the fields on the third button: at y 72 with a height of 16, the fields start at 72 +
  // 8 - 11 = 69.
  const int midY = items_[2]->y() + items_[2]->height() / 2 - fieldH / 2;
  int x = items_[2]->x() + items_[2]->width() + 2;
  // The two fields share the width left after the 22 pixel caption and a right margin of 8. With x
  // at 120 that is (278 - 8 - 120 - 22) / 2 = 64; a long button text cannot push a field below 48.
  const int fieldW = std::max(48, (278 - 8 - x - 22) / 2);
  firstField_ = new SpinEdit(choiceGroup_);
  firstField_->setObjectName(QStringLiteral("firstField"));
  firstField_->setGeometry(x, midY, fieldW, fieldH);
  x += fieldW;
  toLabel_ = new QLineEdit(QStringLiteral("до"), choiceGroup_);
  toLabel_->setObjectName(QStringLiteral("toLabel"));
  toLabel_->setFrame(false);
  toLabel_->setEnabled(false);
  toLabel_->setAlignment(Qt::AlignCenter);
  QPalette pal = toLabel_->palette();
  // With the window colour behind it and no frame, the disabled edit looks like a plain caption
  // between the fields.
  pal.setColor(QPalette::Base, pal.color(QPalette::Window));
  toLabel_->setPalette(pal);
  toLabel_->setGeometry(x, midY, 22, fieldH);
  x += 22;
  lastField_ = new SpinEdit(choiceGroup_);
  lastField_->setObjectName(QStringLiteral("lastField"));
  lastField_->setGeometry(x, midY, fieldW, fieldH);

  panel_ = new QFrame(this);
  panel_->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  panel_->setGeometry(0, 106, 278, 36);
  ok_ = new QPushButton(QStringLiteral("OK"), panel_);
  ok_->setObjectName(QStringLiteral("okButton"));
  ok_->setGeometry(52, 5, 80, 26);
  ok_->setDefault(true);
  cancel_ = new QPushButton(QStringLiteral("Отмена"), panel_);
  cancel_->setObjectName(QStringLiteral("cancelButton"));
  cancel_->setGeometry(146, 5, 80, 26);

  // A call places its second widget right after its first, so the calls have to follow the chain
  // from its start. The number fields come after the two push buttons.
  setTabOrder(items_[0], items_[1]);
  setTabOrder(items_[1], items_[2]);
  setTabOrder(items_[2], ok_);
  setTabOrder(ok_, cancel_);
  setTabOrder(cancel_, firstField_);
  setTabOrder(firstField_, lastField_);

  // A switch reports both the button that went off and the one that went on; reacting to both
  // would run choiceClicked() for the choice just left.
  connect(buttons_, &QButtonGroup::idToggled, this, [this](int id, bool checked) {
    if (checked) choiceClicked(id);
  });
  connect(firstField_, &SpinEdit::exited, this, &RangeDialog::firstFieldLeft);
  connect(ok_, &QPushButton::clicked, this, &RangeDialog::accept);
  connect(cancel_, &QPushButton::clicked, this, &RangeDialog::reject);
}

void RangeDialog::prepare(int measCount, int firstVisible, int visibleCount) {
  measCount_ = measCount;
  firstVisible_ = firstVisible;
  visibleCount_ = visibleCount;
  range_.reset();
  // An empty series still needs valid limits, so the fields get 1 to 1; accept() turns OK into a
  // cancel in that case.
  const int n = std::max(measCount, 1);
  items_[1]->setChecked(true);
  firstField_->setRange(1, n);
  firstField_->setValue(1);
  firstField_->setEnabled(false);
  // Also takes back the lower limit that firstFieldLeft() may have raised during an earlier show.
  lastField_->setRange(1, n);
  lastField_->setValue(n);
  lastField_->setEnabled(false);
  items_[1]->setFocus();
}

// checkedId() is -1 while no button is checked; that counts as the first choice, 0.
int RangeDialog::selectedItem() const { return std::max(buttons_->checkedId(), 0); }

void RangeDialog::choiceClicked(int item) {
  if (item == 2) {
    // The last field stays locked until firstFieldLeft() knows the lower limit for it.
    firstField_->setEnabled(true);
    if (items_[2]->hasFocus()) {
      firstField_->setFocus(Qt::OtherFocusReason);
    } else {
      // An arrow key checks the item before it moves the focus onto it; focusing
      // firstField now would make it lose the focus at once and pass it on to lastField.
      QTimer::singleShot(0, this, [this] {
        // The choice may have changed again before the timer fires, so it is checked once more.
        if (selectedItem() == 2 && firstField_->isEnabled()) firstField_->setFocus(Qt::OtherFocusReason);
      });
    }
  } else {
    firstField_->setEnabled(false);
    // Clicking another button can itself take the focus out of the first field, and
    // firstFieldLeft() then has just enabled this one.
    lastField_->setEnabled(false);
  }
}

void RangeDialog::firstFieldLeft() {
  // Hiding the dialog can also take the focus from the field; that must not unlock the last field.
  if (!isVisible()) return;
  // Raising the minimum also lifts a smaller value: 30 in the first field turns a 20 in the last
  // one into 30. The field is enabled before it gets the focus because a disabled widget cannot
  // take it.
  lastField_->setMinimum(firstField_->value());
  lastField_->setEnabled(true);
  lastField_->setFocus(Qt::OtherFocusReason);
}

void RangeDialog::accept() {
  if (measCount_ < 1) {  // nothing to choose from
    reject();
    return;
  }
  // A field may still hold typed text that never left it: read it as the field would.
  const int first = firstField_->committedValue();
  // Enter can press OK while the first field still has the focus, before firstFieldLeft() has
  // raised the limit. If 40 was just typed there and the last field holds 25, the range becomes 40
  // to 40.
  const int last = std::max(lastField_->committedValue(), first);
  range_ =
      rangeForChoice(static_cast<RangeChoice>(selectedItem()), measCount_, firstVisible_, visibleCount_, first, last);
  QDialog::accept();
}

void RangeDialog::reject() {
  range_.reset();
  QDialog::reject();
}

}  // namespace rad::viewer::reports
