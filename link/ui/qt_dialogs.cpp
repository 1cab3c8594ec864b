/*
 * Puts the link session's questions and messages to the user as modal Qt boxes, converting between
 * std::string and QString on the way. Each call blocks until the user answers and hands the answer
 * back as a bool or an optional. The parent is held by a QPointer, so once that widget is
 * destroyed the boxes get a null parent instead of a dangling one.
 */
#include "link/ui/qt_dialogs.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QInputDialog>
#include <QMessageBox>

#include "link/host/settings.h"
#include "link/texts/window_texts.h"
#include "translations/russian_dialogs.h"

namespace rad::link::ui {

namespace {
QString toQString(const std::string& s) { return QString::fromStdString(s); }
}  // namespace

void QtDialogs::inform(const std::string& text) {
  rad::translations::runMessageBox(parent_, QMessageBox::Information, rad::translations::kInformationCaption,
                                   toQString(text), QMessageBox::Ok);
}

void QtDialogs::error(const std::string& text) {
  rad::translations::runMessageBox(parent_, QMessageBox::Critical, rad::translations::kErrorCaption, toQString(text),
                                   QMessageBox::Ok);
}

// True only for an explicit Ok; every other result counts as a refusal.
bool QtDialogs::askConfirmation(const std::string& text) {
  return rad::translations::runMessageBox(parent_, QMessageBox::Warning, rad::translations::kWarningCaption,
                                          toQString(text), QMessageBox::Ok | QMessageBox::Cancel,
                                          QMessageBox::Cancel) == QMessageBox::Ok;
}

bool QtDialogs::askYesNo(const std::string& text) {
  return rad::translations::runMessageBox(parent_, QMessageBox::Question, rad::translations::kQuestionCaption,
                                          toQString(text), QMessageBox::Yes | QMessageBox::No,
                                          QMessageBox::No) == QMessageBox::Yes;
}

// An empty string and nullopt differ: the first means the user accepted an empty field, the second
// that the box was cancelled.
std::optional<std::string> QtDialogs::askText(const std::string& caption, const std::string& prompt,
                                              const std::string& preset, bool secret) {
  bool ok = false;
  const QString text = QInputDialog::getText(parent_, toQString(caption), toQString(prompt),
                                             secret ? QLineEdit::Password : QLineEdit::Normal, toQString(preset), &ok);
  if (!ok) return std::nullopt;
  return text.toStdString();
}

// Only picks the path and writes nothing to it. The chosen file's folder is remembered for the
// next call, while a cancelled dialog leaves the remembered one as it was.
std::optional<std::string> QtDialogs::askSaveFile(const std::string& title) {
  QFileDialog dlg(parent_, toQString(title));
  rad::translations::russifyFileDialog(dlg);
  dlg.setAcceptMode(QFileDialog::AcceptSave);
  dlg.setFileMode(QFileDialog::AnyFile);
  // Added to a name typed without an extension.
  dlg.setDefaultSuffix("rad");
  dlg.setNameFilters({texts::kRadFilesFilter, texts::kAllFilesFilter});
  dlg.selectNameFilter(texts::kRadFilesFilter);
  dlg.setSizeGripEnabled(true);
  if (settings_) {
    const QString folder = settings_->lastSaveFolder();
    // The remembered folder may have been deleted or unmounted since; the dialog then keeps its
    // own starting folder.
    if (!folder.isEmpty() && QFileInfo(folder).isDir()) dlg.setDirectory(folder);
  }
  if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty()) return std::nullopt;
  const QString file = dlg.selectedFiles().first();
  if (settings_) settings_->setLastSaveFolder(QFileInfo(file).absolutePath());
  return file.toStdString();
}

}  // namespace rad::link::ui
