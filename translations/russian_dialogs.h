#pragma once
// What both programs' dialogs share beyond Qt's catalogue: one caption for each kind
// of message box, and a file dialog that speaks Russian whatever the locale.
#include <QMessageBox>
#include <QString>

class QDateTime;
class QFileDialog;
class QFileInfo;

namespace rad::translations {

// Message-box captions by kind, the same in both programs.
inline const QString kErrorCaption = QStringLiteral("Ошибка");
inline const QString kInformationCaption = QStringLiteral("Информация");
inline const QString kWarningCaption = QStringLiteral("Предупреждение");
inline const QString kQuestionCaption = QStringLiteral("Подтверждение");

// What a desktop's title bar holds beside its caption: the window's icon and its
// buttons (Qt leaves 50 pixels, and a short message's box then reads «Ин… ия»).
inline constexpr int kTitleBarRoom = 160;

// A message box of both programs, run until it is closed: `buttons` («OK» alone for an
// error or a notice), at least as wide as its caption in a title bar; the button chosen.
QMessageBox::StandardButton runMessageBox(QWidget* parent, QMessageBox::Icon icon, const QString& caption,
                                          const QString& text, QMessageBox::StandardButtons buttons,
                                          QMessageBox::StandardButton defaultButton = QMessageBox::NoButton);
// The width runMessageBox gives a box at least.
int captionWidth(const QString& caption);

// The file list's columns in Russian. Qt takes sizes and dates from the system
// locale (English under C.UTF-8, «KiB» even under ru_RU) and file types from the
// MIME database, so they are written here.
QString fileSizeText(qint64 bytes);
QString fileTypeText(const QFileInfo& info);
QString fileTimeText(const QDateTime& time);

// Qt's own file dialog (a desktop's native one speaks the session's language), with
// the columns above, wide enough for their texts.
void russifyFileDialog(QFileDialog& dialog);

}  // namespace rad::translations
