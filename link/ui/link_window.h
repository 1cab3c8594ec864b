#pragma once
// radcomm's one window. Its handlers hand every event to the link controller and
// show what the controller tells it.
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QWidget>
#include <array>
#include <functional>
#include <map>
#include <memory>

#include "link/host/session_timers.h"
#include "link/session/link_controller.h"
#include "link/texts/link_texts.h"
#include "link/texts/window_texts.h"
#include "link/ui/status_panels.h"
#include "link/ui/status_presenter.h"

class QTextBrowser;

namespace rad::link::host {
class Settings;
class SerialLink;
}  // namespace rad::link::host

namespace rad::link::ui {

struct LinkWindowOptions {
  session::Port* port = nullptr;               // default: the serial devices of the settings
  session::Dialogs* dialogs = nullptr;         // default: Qt message and input boxes
  std::function<protocol::LocalTime()> clock;  // default: the computer's local time
  int presenceIntervalMs = 0;                  // 0: host::presenceIntervalMs of the reply time limit
  int clockIntervalMs = host::kClockIntervalMs;
  int64_t replyTimeoutMs = session::kDefaultReplyTimeoutMs;
  QString settingsFile;  // default: the user's radcomm/radcomm.ini
  std::string archive;   // default: RADON_ARCHIVE, then the user's radon/archive.sqlite
};

class LinkWindow : public QWidget, private host::TimedView, private ui::FieldSink {
  Q_OBJECT
 public:
  static constexpr int kClientHeight = 441;
  static constexpr int kNarrowWidth = 450;  // outer 458 with the 4-pixel borders
  static constexpr int kWideWidth = 680;    // outer 688

  explicit LinkWindow(LinkWindowOptions options = {}, QWidget* parent = nullptr);
  ~LinkWindow() override;

  session::LinkController& controller() { return *controller_; }
  QString panelText(int panel) const { return statusPanels_->panelText(panel); }
  QWidget* helpWindow() const;

 signals:
  void statusChanged(int panel, const QString& text);

 public slots:
  void toggleSession();
  void checkPresence() { controller_->checkPresence(); }
  void updateClock() { controller_->updateClock(); }
  void watchdogTimer() { controller_->replyWatchdogTimer(); }
  void toggleMoreCommands();
  void exitRequested();
  void showHelp();

 protected:
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // ui::FieldSink
  void showField(ui::Field field, const std::string& utf8) override;
  // session::View, but for its timers (host::TimedView)
  void setCommandButtonsEnabled(bool on) override;
  void setPortButtonsEnabled(bool on) override;
  protocol::LocalTime currentTime() override;
  void downloadClosed(const std::string& path, bool complete) override;
  session::ProtectedFiles protectedFiles() override;
  // The window at `width`, its status bar as high as its texts need.
  void placeStatusBar(int width);

  void buildWindow(const LinkWindowOptions& options);
  void showPortDevices();  // the COM buttons' tooltips
  QPushButton* button(const char* name, const texts::ButtonWords& words, int x, int y, int w);
  QLineEdit* field(QWidget* box, const char* name, int x, int y);
  QLabel* label(QWidget* parent, const QString& text, int x, int y, int w = 0, const char* name = nullptr);

  std::unique_ptr<host::Settings> settings_;
  std::unique_ptr<host::SerialLink> ownPort_;
  std::unique_ptr<session::Dialogs> ownDialogs_;
  std::unique_ptr<ui::StatusPresenter> presenter_;
  std::unique_ptr<texts::DialogWording> wording_;
  std::unique_ptr<session::LinkController> controller_;
  std::function<protocol::LocalTime()> clock_;
  std::string archive_;
  std::string sessionPort_;  // the device of the session, for the archive's record

  std::array<QToolButton*, 4> comButtons_{};
  std::array<QPushButton*, 10> commandButtons_{};  // last series … set sensitivity, in their order
  QPushButton* connectButton_ = nullptr;
  QPushButton* moreButton_ = nullptr;
  std::map<ui::Field, QWidget*> fields_;
  StatusPanels* statusPanels_ = nullptr;
  QPointer<QWidget> help_;
  QPointer<QPushButton> commandInUse_;  // the command button that had the focus when the commands were disabled
};

}  // namespace rad::link::ui
