/*
 * Puts the viewer's questions to the user with Qt widgets and turns the answers into plain values,
 * where an empty text, false or nullopt stands for a cancelled dialog. The class keeps no state
 * between calls, so whatever must last belongs to the caller, such as the printer that
 * printerSetup edits. File dialogs and message boxes get their wording from rad::translations,
 * while the printer dialog sets its own.
 */
#include "viewer/shell/viewer_dialogs.h"

#include <QAbstractButton>
#include <QColorDialog>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QPrintDialog>
#include <QPrinter>

#include "translations/russian_dialogs.h"

namespace rad::viewer::shell {

namespace {
// The suffix is given without its dot: "report" with "txt" becomes "report.txt". A name that
// already has any suffix is kept, so "report.csv" stays as it is, and an empty path stays empty
// and still means cancelled.
QString withSuffix(const QString& path, const QString& suffix) {
  if (path.isEmpty() || suffix.isEmpty() || !QFileInfo(path).suffix().isEmpty()) return path;
  return path + "." + suffix;
}
}  // namespace

QString QtViewerDialogs::openFile(QWidget* parent, const QString& filter, const QString& defaultSuffix) {
  QFileDialog dialog(parent);
  rad::translations::russifyFileDialog(dialog);
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  dialog.setFileMode(QFileDialog::ExistingFile);
  // One filter text holds several entries split by ";;", so "A (*.a);;B (*.b)" gives two choices
  // in the list.
  dialog.setNameFilters(filter.split(";;"));
  dialog.setDefaultSuffix(defaultSuffix);
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
  return dialog.selectedFiles().first();
}

QString QtViewerDialogs::saveFile(QWidget* parent, const QString& proposed, const QString& filter,
                                  const QString& defaultSuffix) {
  QFileDialog dialog(parent);
  rad::translations::russifyFileDialog(dialog);
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setNameFilters(filter.split(";;"));
  dialog.setDefaultSuffix(defaultSuffix);
  // The dialog returns an existing file's path without a question of its own, so asking before an
  // overwrite is left to the caller.
  dialog.setOption(QFileDialog::DontConfirmOverwrite, true);
  dialog.selectFile(proposed);
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
  // The suffix rule is applied once more to the result, for a path that comes back from the dialog
  // without one.
  return withSuffix(dialog.selectedFiles().first(), defaultSuffix);
}

void QtViewerDialogs::error(QWidget* parent, const QString& text) {
  rad::translations::runMessageBox(parent, QMessageBox::Critical, rad::translations::kErrorCaption, text,
                                   QMessageBox::Ok);
}

void QtViewerDialogs::exception(QWidget* parent, const QString& text) {
  rad::translations::runMessageBox(parent, QMessageBox::Critical, rad::translations::kErrorCaption, text,
                                   QMessageBox::Ok);
}

bool QtViewerDialogs::confirm(QWidget* parent, const QString& text) {
  // Anything other than Yes counts as a refusal.
  return rad::translations::runMessageBox(parent, QMessageBox::Question, rad::translations::kQuestionCaption, text,
                                          QMessageBox::Yes | QMessageBox::No, QMessageBox::No) == QMessageBox::Yes;
}

bool QtViewerDialogs::exec(QDialog& dialog) { return dialog.exec() == QDialog::Accepted; }

std::optional<QColor> QtViewerDialogs::pickColor(QWidget* parent, const QColor& initial) {
  const QColor c = QColorDialog::getColor(initial, parent);
  // Qt reports a cancelled colour dialog as an invalid colour, which becomes nullopt here so that
  // callers can't paint with it by mistake.
  if (!c.isValid()) return std::nullopt;
  return c;
}

bool QtViewerDialogs::printerSetup(QWidget* parent, QPrinter& printer) {
  QPrintDialog dialog(&printer, parent);
  // It only keeps the choice: the printouts start from their own commands.
  dialog.setWindowTitle(QStringLiteral("Настройка принтера"));
  // The accept button is found by its role, since its text depends on the language and its place
  // on the desktop style. Where the platform shows a native print dialog there may be no button
  // box, and the loop then does nothing.
  for (QDialogButtonBox* buttons : dialog.findChildren<QDialogButtonBox*>())
    for (QAbstractButton* b : buttons->buttons())
      if (buttons->buttonRole(b) == QDialogButtonBox::AcceptRole) b->setText(QStringLiteral("Выбрать"));
  return dialog.exec() == QDialog::Accepted;
}

}  // namespace rad::viewer::shell
