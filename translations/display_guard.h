#pragma once
// The windows need a graphical display. Without one Qt aborts with an English text
// about reinstalling the program; radplot and radcomm say in Russian that there is no
// display and end with a status of their own instead.

namespace rad::translations {

// The exit status of a window program that finds no display.
inline constexpr int kExitNoDisplay = 3;

// Made before the QApplication: ends the program at once (kExitNoDisplay, a Russian
// message naming `program` on standard error) when plainly no display is there: no Qt
// platform chosen (QT_QPA_PLATFORM) and neither DISPLAY nor WAYLAND_DISPLAY set. While
// it lives, a platform that Qt then fails to start ends the program the same way, and
// Qt's English notes on the way there are held back.
// Without XDG_RUNTIME_DIR (su, ssh or cron outside a login session) Qt writes at every
// start that it is not set, and uses a private folder of its own (mode 0700) in the
// temporary folder: nothing for the user to do, so from this call on that one note is
// held back. Qt's other notes on the folder (a wrong owner or mode) still show. Called
// before the DisplayGuard, so that both hold.
void holdBackRuntimeFolderNote();

class DisplayGuard {
 public:
  explicit DisplayGuard(const char* program);
  ~DisplayGuard() { release(); }
  // Once the QApplication stands: Qt's messages go their usual way again.
  void release();

  DisplayGuard(const DisplayGuard&) = delete;
  DisplayGuard& operator=(const DisplayGuard&) = delete;

 private:
  bool active_ = false;
};

}  // namespace rad::translations
