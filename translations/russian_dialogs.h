#pragma once
// What both programs' dialogs share beyond Qt's catalogue: one caption for each kind
// of message box, and a file dialog that speaks Russian whatever the locale.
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
