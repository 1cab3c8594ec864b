/*
 * Drives the range dialog with simulated keys and clicks and checks the range it hands back.
 * Except in the modal test, Open comes first: it passes in the series length and the visible part,
 * shows the window and waits until it is active. Key and Type then send to whatever has the focus,
 * so the order of steps matters. Item 0 is the visible region, 1 the whole series and 2 a typed
 * pair. One dialog object serves a whole test, so a new Open must clear what the last one left.
 */
#include "form_dialog.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

namespace rad {
namespace {

class FormDialogTest : public ::testing::Test {
 protected:
  void Open(int n, int firstVisible, int visibleCount) {
    dlg_.prepare(n, firstVisible, visibleCount);
    dlg_.show();
    dlg_.activateWindow();
    // Keyboard focus needs an active window. A failed ASSERT leaves this helper, not the test that
    // called it.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dlg_));
  }
  QWidget* Focus() const { return QApplication::focusWidget(); }
  // The focus may sit in a child of the widget, so descendants count too.
  bool HasFocus(QWidget* w) const { return Focus() == w || (Focus() && w->isAncestorOf(Focus())); }
  void Key(int key, Qt::KeyboardModifiers mods = {}) {
    QTest::keyClick(Focus() ? Focus() : &dlg_, static_cast<Qt::Key>(key), mods);
  }
  // Replaces the text of the focused field as a user would.
  void Type(const char* text) {
    Key(Qt::Key_A, Qt::ControlModifier);
    Key(Qt::Key_Backspace);
    QTest::keyClicks(Focus(), text);
  }
  // A radio button reacts to clicks on its mark and label, not on empty space beside them, so the
  // click goes near the left edge.
  void Pick(int item) { QTest::mouseClick(dlg_.item(item), Qt::LeftButton, {}, QPoint(8, dlg_.item(item)->height() / 2)); }

  TFormDialog dlg_;
};

TEST_F(FormDialogTest, LaidOutAsDesigned) {
  Open(37, 1, 37);
  EXPECT_EQ(dlg_.windowTitle(), "Выбор диапазона");
  EXPECT_EQ(dlg_.size(), QSize(278, 142));
  for (const char* name : {"RadioGroup", "EdBeg", "Edit1", "EDEnd", "BBOK", "BBCancel"})
    EXPECT_NE(dlg_.findChild<QWidget*>(name), nullptr) << name;
  EXPECT_EQ(dlg_.findChild<QLineEdit*>("Edit1")->text(), "до");
  EXPECT_EQ(dlg_.item(2)->text(), "Измерения от ");
  EXPECT_TRUE(dlg_.item(1)->isChecked());
  EXPECT_FALSE(dlg_.edBeg()->isEnabled());
  EXPECT_FALSE(dlg_.edEnd()->isEnabled());
  EXPECT_EQ(dlg_.edBeg()->value(), 1);
  EXPECT_EQ(dlg_.edEnd()->value(), 37);
  EXPECT_TRUE(dlg_.okButton()->isDefault());
  // All on screen, nothing overlapping the fields.
  const QRect client = dlg_.rect();
  // Positions are mapped to the dialog first, because a widget's own geometry is relative to its
  // parent.
  for (QWidget* w : std::initializer_list<QWidget*>{dlg_.item(2), dlg_.edBeg(), dlg_.edEnd(), dlg_.okButton(), dlg_.cancelButton()})
    EXPECT_TRUE(client.contains(QRect(w->mapTo(&dlg_, QPoint(0, 0)), w->size()))) << w->objectName().toStdString();
  EXPECT_LE(dlg_.item(2)->geometry().right(), dlg_.edBeg()->geometry().left());
}

TEST_F(FormDialogTest, ConfirmAtOnceGivesTheWholeSeries) {
  // The visible region is 10 to 20, yet Enter without a choice returns all 37 measurements.
  Open(37, 10, 11);
  Key(Qt::Key_Return);
  EXPECT_EQ(dlg_.result(), QDialog::Accepted);
  EXPECT_EQ(dlg_.range(), (MeasRange{1, 37}));
}

TEST_F(FormDialogTest, VisibleItemGivesTheZoomedRegion) {
  Open(37, 10, 11);
  Pick(0);
  EXPECT_TRUE(dlg_.item(0)->isChecked());
  dlg_.okButton()->click();
  // The last visible number is 10 + 11 - 1 = 20.
  EXPECT_EQ(dlg_.range(), (MeasRange{10, 20}));
}

TEST_F(FormDialogTest, EndFieldNeverGoesBelowTheStart) {
  Open(37, 1, 37);
  Pick(2);
  EXPECT_TRUE(dlg_.edBeg()->isEnabled());
  EXPECT_TRUE(HasFocus(dlg_.edBeg()));
  EXPECT_FALSE(dlg_.edEnd()->isEnabled());  // reached only through EdBeg
  Type("5");
  Key(Qt::Key_Tab);  // leave EdBeg
  EXPECT_TRUE(dlg_.edEnd()->isEnabled());
  EXPECT_TRUE(HasFocus(dlg_.edEnd()));
  EXPECT_EQ(dlg_.edEnd()->minimum(), 5);
  // Forty steps are more than the 37 measurements span, so the value stops because of the minimum
  // of 5 and not for want of key presses.
  for (int i = 0; i < 40; ++i) Key(Qt::Key_Down);
  EXPECT_EQ(dlg_.edEnd()->value(), 5);
  Type("9");
  Key(Qt::Key_Return);
  EXPECT_EQ(dlg_.range(), (MeasRange{5, 9}));
}

// Keyboard only: Down from «Весь диапазон» lands in the start field, not the end one.
TEST_F(FormDialogTest, ArrowOntoTheRangeItemFocusesTheStartField) {
  Open(37, 1, 37);
  ASSERT_TRUE(HasFocus(dlg_.item(1)));
  Key(Qt::Key_Down);
  // Lets events still queued by the key press run before the focus is checked.
  QCoreApplication::processEvents();
  EXPECT_TRUE(dlg_.item(2)->isChecked());
  EXPECT_TRUE(HasFocus(dlg_.edBeg()));
  EXPECT_FALSE(dlg_.edEnd()->isEnabled());
  Type("7");
  Key(Qt::Key_Tab);
  EXPECT_TRUE(HasFocus(dlg_.edEnd()));
  Type("9");
  Key(Qt::Key_Return);
  EXPECT_EQ(dlg_.range(), (MeasRange{7, 9}));
}

TEST_F(FormDialogTest, EnterWhileTypingStillGivesARangeInsideTheSeries) {
  struct Case { const char* beg; const char* end; MeasRange want; };
  // beg is typed, left with Tab; end is typed and confirmed with Enter at once.
  const Case endCases[] = {
      {"5", "3", {5, 5}},    // below EDEnd's lower limit
      {"5", "", {5, 5}},     // no number at all
      {"5", "+", {5, 5}},
      {"12", "99", {12, 12}},  // the second 9 is refused as typed; 9 comes up to 12
  };
  for (const Case& c : endCases) {
    Open(37, 1, 37);
    Pick(2);
    Type(c.beg);
    Key(Qt::Key_Tab);
    Type(c.end);
    Key(Qt::Key_Return);
    EXPECT_EQ(dlg_.result(), QDialog::Accepted);
    EXPECT_EQ(dlg_.range(), c.want) << c.beg << " " << c.end;
  }

  // Back in EdBeg, a start beyond the end field, confirmed before EdBeg is left.
  Open(37, 1, 37);
  Pick(2);
  Type("8");
  Key(Qt::Key_Tab);
  Type("10");
  Key(Qt::Key_Backtab);
  ASSERT_TRUE(HasFocus(dlg_.edBeg()));
  // EdEnd still holds 10 at this point. Enter must take the 30 from EdBeg and raise the end with
  // it, or the range would run backwards.
  Type("30");
  Key(Qt::Key_Return);
  EXPECT_EQ(dlg_.range(), (MeasRange{30, 30}));

  Open(37, 1, 37);
  Pick(2);
  // 0 is below the first measurement, so the start becomes 1 and the untouched end stays 37.
  Type("0");
  Key(Qt::Key_Return);
  EXPECT_EQ(dlg_.range(), (MeasRange{1, 37}));

  // OK pressed without the field ever settling its half-typed text.
  Open(37, 1, 37);
  Pick(2);
  Type("5");
  Key(Qt::Key_Tab);
  Type("3");
  // Unlike a mouse click, click() does not move the focus, so the "3" below the limit of 5 is
  // still being edited when the dialog accepts.
  dlg_.okButton()->click();
  EXPECT_EQ(dlg_.range(), (MeasRange{5, 5}));
}

TEST_F(FormDialogTest, OtherItemDisablesTheFieldsAgain) {
  Open(37, 1, 37);
  Pick(2);
  Type("4");
  Key(Qt::Key_Tab);
  ASSERT_TRUE(dlg_.edEnd()->isEnabled());
  // The typed 4 must no longer count once the whole series is chosen again.
  Pick(1);
  EXPECT_FALSE(dlg_.edBeg()->isEnabled());
  EXPECT_FALSE(dlg_.edEnd()->isEnabled());
  Key(Qt::Key_Return);
  EXPECT_EQ(dlg_.range(), (MeasRange{1, 37}));
}

TEST_F(FormDialogTest, EscapeAndCloseBoxCancel) {
  Open(37, 1, 37);
  Key(Qt::Key_Escape);
  EXPECT_EQ(dlg_.result(), QDialog::Rejected);
  // An empty optional tells a cancelled dialog from a chosen range; Escape, closing the window and
  // the cancel button must all give it.
  EXPECT_FALSE(dlg_.range().has_value());

  Open(37, 1, 37);
  dlg_.close();
  EXPECT_EQ(dlg_.result(), QDialog::Rejected);
  EXPECT_FALSE(dlg_.range().has_value());

  Open(37, 1, 37);
  Pick(2);
  dlg_.cancelButton()->click();
  EXPECT_FALSE(dlg_.range().has_value());
}

TEST_F(FormDialogTest, ShowResetsTheChoice) {
  Open(37, 1, 37);
  Pick(2);
  Type("6");
  Key(Qt::Key_Tab);
  Key(Qt::Key_Return);
  ASSERT_EQ(dlg_.range(), (MeasRange{6, 37}));
  // The first run raised EdEnd's minimum to 6 and left a range behind. The second checks that both
  // are gone and that the end follows the shorter series.
  Open(12, 1, 12);
  EXPECT_TRUE(dlg_.item(1)->isChecked());
  EXPECT_FALSE(dlg_.edEnd()->isEnabled());
  EXPECT_EQ(dlg_.edEnd()->minimum(), 1);
  EXPECT_EQ(dlg_.edEnd()->value(), 12);
  EXPECT_FALSE(dlg_.range().has_value());
}

TEST_F(FormDialogTest, ModalAskThroughTheInterface) {
  DialogRangeAsker asker(dlg_);
  // AskRange blocks until the dialog closes, so the key press is queued first and runs in the
  // dialog's own event loop.
  QTimer::singleShot(0, [] {
    QWidget* modal = QApplication::activeModalWidget();
    ASSERT_NE(modal, nullptr);
    QTest::keyClick(modal, Qt::Key_Return);
  });
  // Enter accepts the preset whole series, 1 to 5, and not the visible 2 to 4.
  EXPECT_EQ(asker.AskRange(5, 2, 3), (MeasRange{1, 5}));
  QTimer::singleShot(0, [] { QTest::keyClick(QApplication::activeModalWidget(), Qt::Key_Escape); });
  EXPECT_EQ(asker.AskRange(5, 2, 3), std::nullopt);
}

}  // namespace
}  // namespace rad
