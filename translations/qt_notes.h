#pragma once
// Qt writes notes of its own to standard error, in English. The one a person can act
// on is worded: Qt's settings file (QtProject.conf, which its file and colour dialogs
// read and write) holding a value of a type this Qt does not know, which it then
// skips («QVariant::load: unknown user type…»). The rest pass on as before.

namespace rad::translations {

// Once the QApplication stands: `program` names the messages.
void installQtNotes(const char* program);

}  // namespace rad::translations
