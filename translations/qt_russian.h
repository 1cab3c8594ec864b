#pragma once
// The programs speak Russian whatever the locale: Qt's standard dialogs and buttons
// must too.
class QCoreApplication;

namespace rad::translations {

// Installs Qt's Russian catalogue on `app`; call before the first window. False
// when the catalogue is not installed (the texts then stay English).
bool installQtRussian(QCoreApplication& app);

}  // namespace rad::translations
