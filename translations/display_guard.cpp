/*
 * Ends a window program with a short message and its own status when no window can open, and
 * filters Qt's messages. The handlers form a chain: the one for the runtime folder note goes in
 * first, a DisplayGuard puts its own on top and passes other messages down, and release restores
 * the earlier one.
 */
#include "translations/display_guard.h"

#include <QLatin1String>
#include <QString>
#include <QtGlobal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace rad::translations {

namespace {

// Only the pointer is kept, so the string must outlive the guard.
const char* guardedProgram = nullptr;
QtMessageHandler previousHandler = nullptr;

[[noreturn]] void noDisplay(const char* why) {
  std::fprintf(stderr, "%s: %s: окно открыть нельзя.\n", guardedProgram, why);
  // Runs no destructors or atexit handlers: Qt may be only half started here.
  std::_Exit(kExitNoDisplay);
}

void onQtMessage(QtMsgType type, const QMessageLogContext& context, const QString& text) {
  // The one fatal message while the platform starts is that it did not.
  if (type == QtFatalMsg) noDisplay("графический дисплей недоступен");
  // Compares a prefix, so subcategories such as qt.qpa.xcb match too. Fatal messages have already
  // been dealt with above.
  if (context.category && std::strncmp(context.category, "qt.qpa", 6) == 0) return;
  if (previousHandler)
    previousHandler(type, context, text);
  else
    std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, text)));
}

bool isSet(const char* name) {
  const char* v = std::getenv(name);
  // A variable set to nothing, as in "DISPLAY=", counts as not set.
  return v && *v;
}

QtMessageHandler beforeRuntimeNote = nullptr;

void onQtMessageOutsideRuntimeNote(QtMsgType type, const QMessageLogContext& context, const QString& text) {
  if (type == QtWarningMsg && text.startsWith(QLatin1String("QStandardPaths: XDG_RUNTIME_DIR not set"))) return;
  if (beforeRuntimeNote)
    beforeRuntimeNote(type, context, text);
  else
    std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, text)));
}

}  // namespace

void holdBackRuntimeFolderNote() {
  QtMessageHandler previous = qInstallMessageHandler(onQtMessageOutsideRuntimeNote);
  // A second call gets this same handler back; storing it would make it call itself without end.
  if (previous != onQtMessageOutsideRuntimeNote) beforeRuntimeNote = previous;
}

DisplayGuard::DisplayGuard(const char* program) {
  guardedProgram = program;
  if (!isSet("QT_QPA_PLATFORM") && !isSet("DISPLAY") && !isSet("WAYLAND_DISPLAY"))
    noDisplay("нет графического дисплея (не заданы DISPLAY и WAYLAND_DISPLAY)");
  previousHandler = qInstallMessageHandler(onQtMessage);
  active_ = true;
}

void DisplayGuard::release() {
  // The destructor calls this again after an early release; without the check it would replace any
  // handler installed since.
  if (!active_) return;
  qInstallMessageHandler(previousHandler);
  active_ = false;
}

}  // namespace rad::translations
