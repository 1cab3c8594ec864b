#include "translations/qt_notes.h"

#include <QMutex>
#include <QSet>
#include <QSettings>
#include <QString>
#include <QtGlobal>
#include <cstdio>
#include <string>

namespace rad::translations {

namespace {

std::string notedProgram;
std::string settingsFile;
QtMessageHandler passOn = nullptr;

// The type's name comes from the file: no control character of it reaches a terminal.
QString printable(QString text) {
  for (QChar& c : text)
    if (c.category() == QChar::Other_Control) c = u'?';
  return text;
}

void onQtMessage(QtMsgType type, const QMessageLogContext& context, const QString& text) {
  if (!text.startsWith(QLatin1String("QVariant::load:"))) {
    if (passOn)
      passOn(type, context, text);
    else
      std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, text)));
    return;
  }
  // A dialog reads its settings more than once: each value is told once.
  static QMutex mutex;
  static QSet<QString> told;
  const QMutexLocker lock(&mutex);
  if (told.contains(text)) return;
  told.insert(text);
  std::fprintf(stderr,
               "%s: в настройках Qt (%s) есть значение неизвестного типа; оно пропущено, диалоги файлов и цветов "
               "начнут с обычных значений. Если сообщение повторяется, удалите этот файл: Qt запишет его заново.\n"
               "Подробности: %s\n",
               notedProgram.c_str(), settingsFile.c_str(), qPrintable(printable(text)));
}

}  // namespace

void installQtNotes(const char* program) {
  notedProgram = program;
  // The file the dialogs read, named here: a QSettings made inside the handler would
  // wait for the one that is reading it. Made without reading a value.
  settingsFile = QSettings(QSettings::UserScope, QStringLiteral("QtProject")).fileName().toStdString();
  passOn = qInstallMessageHandler(onQtMessage);
}

}  // namespace rad::translations
