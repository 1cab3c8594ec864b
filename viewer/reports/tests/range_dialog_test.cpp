/*
 * Drives the range dialog with simulated keys and clicks and checks which measurements it returns.
 * A test calls open, which prepares and shows the dialog, then picks one of three items: 0 for the
 * visible region, 1 for the whole series, 2 for a range typed into two fields. It confirms or
 * cancels and reads range(), which is empty after a cancel. The dialog is reused when a test opens
 * it again, so prepare has to clear what the previous run left. Key presses follow the keyboard
 * focus, so the window must be active first.
 */
#include "viewer/reports/ui/range_dialog.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>

namespace rad {
namespace {

class RangeDialogTest : public ::testing::Test {
 protected:
  // prepare comes before show, so the dialog appears with its limits and default choice in place.
  // Without the wait for activation, focus checks and key presses could run before any widget has
  // the focus.
  void open(int n, int firstVisible, int visibleCount) {
    dlg_.prepare(n, firstVisible, visibleCount);
    dlg_.show();
    dlg_.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dlg_));
  }
  QWidget* focus() const { return QApplication::focusWidget(); }
  // Also true when a child of w holds the focus, as the line edit inside a spin box may. With no
  // focus at all it is false for an existing widget.
  bool hasFocus(QWidget* w) const { return focus() == w || (focus() && w->isAncestorOf(focus())); }
  // Keys go to the focused widget, as from a real keyboard, so Tab and Enter depend on where
  // earlier steps left the focus. The dialog itself receives them if nothing has it.
  void pressKey(int key, Qt::KeyboardModifiers mods = {}) {
    QTest::keyClick(focus() ? focus() : &dlg_, static_cast<Qt::Key>(key), mods);
  }
  // Replaces the text of the focused field as a user would.
  void type(const char* text) {
    // Selecting everything first makes Backspace clear the field, so an empty text leaves it truly
    // empty. Some widget must have the focus, because keyClicks has no fallback here.
    pressKey(Qt::Key_A, Qt::ControlModifier);
    pressKey(Qt::Key_Backspace);
    QTest::keyClicks(focus(), text);
  }
  void pickItem(int item) {
    // A radio button reacts on its indicator and label, not on its full width, so the click lands
    // near the left edge at half height.
    QTest::mouseClick(dlg_.item(item), Qt::LeftButton, {}, QPoint(8, dlg_.item(item)->height() / 2));
  }

  viewer::reports::RangeDialog dlg_;
};

TEST_F(RangeDialogTest, LaidOutAsDesigned) {
  open(37, 1, 37);
  EXPECT_EQ(dlg_.windowTitle(), "Выбор диапазона");
  EXPECT_EQ(dlg_.size(), QSize(278, 142));
  for (const char* name : {"rangeChoice", "firstField", "toLabel", "lastField", "okButton", "cancelButton"})
    EXPECT_NE(dlg_.findChild<QWidget*>(name), nullptr) << name;
  EXPECT_EQ(dlg_.findChild<QLineEdit*>("toLabel")->text(), "до");
  EXPECT_EQ(dlg_.item(2)->text(), "Измерения от ");
  EXPECT_TRUE(dlg_.item(1)->isChecked());
  EXPECT_FALSE(dlg_.firstField()->isEnabled());
  EXPECT_FALSE(dlg_.lastField()->isEnabled());
  EXPECT_EQ(dlg_.firstField()->value(), 1);
  EXPECT_EQ(dlg_.lastField()->value(), 37);
  EXPECT_TRUE(dlg_.okButton()->isDefault());
  // All on screen, nothing overlapping the fields.
  const QRect client = dlg_.rect();
  // Positions are mapped to the dialog's coordinates, since a widget's own geometry is relative to
  // its parent.
  for (QWidget* w : std::initializer_list<QWidget*>{dlg_.item(2), dlg_.firstField(), dlg_.lastField(), dlg_.okButton(),
                                                    dlg_.cancelButton()})
    EXPECT_TRUE(client.contains(QRect(w->mapTo(&dlg_, QPoint(0, 0)), w->size()))) << w->objectName().toStdString();
  EXPECT_LE(dlg_.item(2)->geometry().right(), dlg_.firstField()->geometry().left());
}

TEST_F(RangeDialogTest, ConfirmAtOnceGivesTheWholeSeries) {
  // Measurements 10 to 20 are visible here, so a result of 1 to 37 proves that the default is the
  // whole series and not the view.
  open(37, 10, 11);
  pressKey(Qt::Key_Return);
  EXPECT_EQ(dlg_.result(), QDialog::Accepted);
  EXPECT_EQ(dlg_.range(), (viewer::reports::MeasRange{1, 37}));
}

TEST_F(RangeDialogTest, VisibleItemGivesTheZoomedRegion) {
  open(37, 10, 11);
  pickItem(0);
  EXPECT_TRUE(dlg_.item(0)->isChecked());
  dlg_.okButton()->click();
  // The last measurement is the first plus the count less one: 10 + 11 - 1 = 20.
  EXPECT_EQ(dlg_.range(), (viewer::reports::MeasRange{10, 20}));
}

TEST_F(RangeDialogTest, EndFieldNeverGoesBelowTheStart) {
  open(37, 1, 37);
  pickItem(2);
  EXPECT_TRUE(dlg_.firstField()->isEnabled());
  EXPECT_TRUE(hasFocus(dlg_.firstField()));
  EXPECT_FALSE(dlg_.lastField()->isEnabled());  // reached only through firstField
  type("5");
  pressKey(Qt::Key_Tab);  // leave firstField
  EXPECT_TRUE(dlg_.lastField()->isEnabled());
  EXPECT_TRUE(hasFocus(dlg_.lastField()));
  // Leaving firstField passes its value on as the lower limit of lastField.
  EXPECT_EQ(dlg_.lastField()->minimum(), 5);
  // From 37 down to 5 is 32 steps, so 40 presses would go past the start if the limit did not
  // hold.
  for (int i = 0; i < 40; ++i) pressKey(Qt::Key_Down);
  EXPECT_EQ(dlg_.lastField()->value(), 5);
  type("9");
  pressKey(Qt::Key_Return);
  EXPECT_EQ(dlg_.range(), (viewer::reports::MeasRange{5, 9}));
}

// Keyboard only: Down from «Весь диапазон» lands in the start field, not the end one.
TEST_F(RangeDialogTest, ArrowOntoTheRangeItemFocusesTheStartField) {
  open(37, 1, 37);
  ASSERT_TRUE(hasFocus(dlg_.item(1)));
  pressKey(Qt::Key_Down);
  // Handles pending events first, so that a queued focus change has taken place before it is
  // checked.
  QCoreApplication::processEvents();
  EXPECT_TRUE(dlg_.item(2)->isChecked());
  EXPECT_TRUE(hasFocus(dlg_.firstField()));
  EXPECT_FALSE(dlg_.lastField()->isEnabled());
  type("7");
  pressKey(Qt::Key_Tab);
  EXPECT_TRUE(hasFocus(dlg_.lastField()));
  type("9");
  pressKey(Qt::Key_Return);
  EXPECT_EQ(dlg_.range(), (viewer::reports::MeasRange{7, 9}));
}

TEST_F(RangeDialogTest, EnterWhileTypingStillGivesARangeInsideTheSeries) {
  struct Case {
    const char* beg;
    const char* end;
    viewer::reports::MeasRange want;
  };
  // beg is typed, left with Tab; end is typed and confirmed with Enter at once.
  const Case endCases[] = {
      {"5", "3", {5, 5}},  // below lastField's lower limit
      {"5", "", {5, 5}},   // no number at all
      {"5", "+", {5, 5}},
      {"12", "99", {12, 12}},  // the second 9 is refused as typed; 9 comes up to 12
  };
  for (const Case& c : endCases) {
    // The dialog is the same one each time, so the limit of 5 or 12 from the previous case must be
    // gone before the next start is typed.
    open(37, 1, 37);
    pickItem(2);
    type(c.beg);
    pressKey(Qt::Key_Tab);
    type(c.end);
    pressKey(Qt::Key_Return);
    EXPECT_EQ(dlg_.result(), QDialog::Accepted);
    EXPECT_EQ(dlg_.range(), c.want) << c.beg << " " << c.end;
  }

  // Back in firstField, a start beyond the end field, confirmed before firstField is left.
  open(37, 1, 37);
  pickItem(2);
  type("8");
  pressKey(Qt::Key_Tab);
  type("10");
  pressKey(Qt::Key_Backtab);
  ASSERT_TRUE(hasFocus(dlg_.firstField()));
  // The end field still holds 10 when 30 is confirmed. Enter has to settle the start and raise the
  // end with it, giving 30 to 30 and not a reversed range.
  type("30");
  pressKey(Qt::Key_Return);
  EXPECT_EQ(dlg_.range(), (viewer::reports::MeasRange{30, 30}));

  open(37, 1, 37);
  pickItem(2);
  // 0 lies before the first measurement and comes up to 1; lastField was never reached and keeps
  // 37.
  type("0");
  pressKey(Qt::Key_Return);
  EXPECT_EQ(dlg_.range(), (viewer::reports::MeasRange{1, 37}));

  // OK pressed without the field ever settling its half-typed text.
  open(37, 1, 37);
  pickItem(2);
  type("5");
  pressKey(Qt::Key_Tab);
  type("3");
  // click() does not move the focus, so lastField sees neither Enter nor a loss of focus; the 3
  // still has to come up to the limit of 5.
  dlg_.okButton()->click();
  EXPECT_EQ(dlg_.range(), (viewer::reports::MeasRange{5, 5}));
}

TEST_F(RangeDialogTest, OtherItemDisablesTheFieldsAgain) {
  open(37, 1, 37);
  pickItem(2);
  type("4");
  pressKey(Qt::Key_Tab);
  ASSERT_TRUE(dlg_.lastField()->isEnabled());
  pickItem(1);
  EXPECT_FALSE(dlg_.firstField()->isEnabled());
  EXPECT_FALSE(dlg_.lastField()->isEnabled());
  pressKey(Qt::Key_Return);
  // The 4 typed earlier must not leak into the result, which would then be 4 to 37.
  EXPECT_EQ(dlg_.range(), (viewer::reports::MeasRange{1, 37}));
}

TEST_F(RangeDialogTest, EscapeAndCloseBoxCancel) {
  open(37, 1, 37);
  pressKey(Qt::Key_Escape);
  EXPECT_EQ(dlg_.result(), QDialog::Rejected);
  EXPECT_FALSE(dlg_.range().has_value());

  open(37, 1, 37);
  // Closing a QDialog's window rejects it, so it has to end like Esc.
  dlg_.close();
  EXPECT_EQ(dlg_.result(), QDialog::Rejected);
  EXPECT_FALSE(dlg_.range().has_value());

  open(37, 1, 37);
  pickItem(2);
  dlg_.cancelButton()->click();
  EXPECT_FALSE(dlg_.range().has_value());
}

TEST_F(RangeDialogTest, ShowResetsTheChoice) {
  open(37, 1, 37);
  pickItem(2);
  type("6");
  pressKey(Qt::Key_Tab);
  pressKey(Qt::Key_Return);
  ASSERT_EQ(dlg_.range(), (viewer::reports::MeasRange{6, 37}));
  // A shorter series follows, so both old figures would show if they stayed: the lower limit of 6
  // and the end of 37. The accepted range has to be forgotten as well, before anything is
  // confirmed.
  open(12, 1, 12);
  EXPECT_TRUE(dlg_.item(1)->isChecked());
  EXPECT_FALSE(dlg_.lastField()->isEnabled());
  EXPECT_EQ(dlg_.lastField()->minimum(), 1);
  EXPECT_EQ(dlg_.lastField()->value(), 12);
  EXPECT_FALSE(dlg_.range().has_value());
}

// Run modally, as the viewer's dialog interface runs it: Enter confirms the prepared
// choice, Esc cancels and leaves no range.
TEST_F(RangeDialogTest, ModalRunConfirmsWithEnterAndCancelsWithEsc) {
  auto ask = [this](Qt::Key key) {
    dlg_.prepare(5, 2, 3);
    // exec blocks until the dialog closes, so the key press is queued beforehand and runs inside
    // exec's own event loop, when the dialog is already the active modal widget.
    QTimer::singleShot(0, [key] {
      QWidget* modal = QApplication::activeModalWidget();
      ASSERT_NE(modal, nullptr);
      QTest::keyClick(modal, key);
    });
    return dlg_.exec() == QDialog::Accepted ? dlg_.range() : std::nullopt;
  };
  // The visible part is 2 to 4, so 1 to 5 shows that Enter confirmed the whole series. The Esc run
  // after it must not return this range again.
  EXPECT_EQ(ask(Qt::Key_Return), (viewer::reports::MeasRange{1, 5}));
  EXPECT_EQ(ask(Qt::Key_Escape), std::nullopt);
}

}  // namespace
}  // namespace rad
