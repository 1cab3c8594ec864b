/*
 * Installs the Russian catalogue on the running application, then reads the texts off a message
 * box, a save dialog and a colour dialog. The install comes before the dialogs are built, so that
 * they are created with the translated texts. qApp must already point to an application.
 */
#include "translations/qt_russian.h"

#include <gtest/gtest.h>
#include <QAbstractButton>
#include <QApplication>
#include <QColorDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

namespace {
// findChildren searches nested children too, so buttons inside a dialog's button box are included.
QStringList texts(const QWidget& w) {
  QStringList out;
  for (const QAbstractButton* b : w.findChildren<QAbstractButton*>()) out << b->text();
  for (const QLabel* l : w.findChildren<QLabel*>()) out << l->text();
  return out;
}
}  // namespace

// The standard dialogs the programs show read in Russian once the catalogue is in,
// whatever the locale the program was started in.
TEST(QtRussian, StandardDialogsSpeakRussian) {
  // With the C locale as default, Russian texts have to come from the catalogue, not from the
  // machine's settings.
  QLocale::setDefault(QLocale::c());
  ASSERT_TRUE(rad::translations::installQtRussian(*qApp));

  QMessageBox box(QMessageBox::Critical, "Ошибка", "x",
                  QMessageBox::Cancel | QMessageBox::Ok | QMessageBox::Yes | QMessageBox::No);
  // The & marks the keyboard shortcut and is removed to compare the bare word.
  EXPECT_EQ(box.button(QMessageBox::Cancel)->text().remove(QChar(u'&')), "Отмена");
  EXPECT_EQ(box.button(QMessageBox::Yes)->text().remove(QChar(u'&')), "Да");
  EXPECT_EQ(box.button(QMessageBox::No)->text().remove(QChar(u'&')), "Нет");

  QFileDialog files(nullptr);
  files.setOption(QFileDialog::DontUseNativeDialog);
  files.setAcceptMode(QFileDialog::AcceptSave);
  files.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&files));
  const QStringList fileTexts = texts(files);
  EXPECT_TRUE(fileTexts.contains("&Сохранить") || fileTexts.contains("Сохранить")) << fileTexts.join('|').toStdString();
  EXPECT_TRUE(fileTexts.contains("Отмена")) << fileTexts.join('|').toStdString();
  files.hide();

  QColorDialog colors;
  colors.setOption(QColorDialog::DontUseNativeDialog);
  colors.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&colors));
  const QString colorTexts = texts(colors).join('|');
  // Checked for the absence of English, so the test does not depend on the exact Russian wording.
  EXPECT_FALSE(colorTexts.contains("Basic colors")) << colorTexts.toStdString();
  EXPECT_TRUE(colorTexts.contains("Отмена")) << colorTexts.toStdString();
  EXPECT_NE(colors.windowTitle(), "Select Color");
}
