/*
 * Lays out radcomm's window in fixed pixel coordinates and wires it to the session controller.
 * Clicks go to the controller; what it wants shown comes back through the presenter to showField,
 * and what it asks of the window arrives through the session::View overrides. buildWindow works in
 * order of need: settings, port and dialogs, then the widgets, then presenter, wording and
 * controller. A finished download is offered to the archive and the outcome noted in status panel
 * 2. Closing asks the controller first, then shuts it down, and the destructor repeats the
 * shutdown before letting the controller go.
 */
#include "link/ui/link_window.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCloseEvent>
#include <QFont>
#include <QGroupBox>
#include <QKeyEvent>
#include <QScreen>
#include <QTextBrowser>
#include <QVBoxLayout>

#include <utility>

#include "link/host/download_archive.h"
#include "link/host/local_clock.h"
#include "link/host/serial_link.h"
#include "link/host/settings.h"
#include "link/texts/archive_texts.h"
#include "link/ui/qt_dialogs.h"

// The help lives in a static library: its resource must be pulled in by hand.
static void initHelpResource() { Q_INIT_RESOURCE(radcomm); }

namespace rad::link::ui {

using ui::Field;

namespace {
const QUrl kHelpContents(QStringLiteral("qrc:/radcomm/help.html#contents"));
constexpr int kArchiveWaitMs = 1000;
}  // namespace

// The TimedView base is built before any member, so it gets only the intervals here and the
// controller later, through attach() in buildWindow. A presence interval of 0 or less is replaced
// by one derived from the reply time limit. The flags name each title bar button wanted, which
// leaves out the maximize button of this fixed-size window.
LinkWindow::LinkWindow(LinkWindowOptions options, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint),
      host::TimedView(this,
                      options.presenceIntervalMs > 0 ? options.presenceIntervalMs
                                                     : host::presenceIntervalMs(options.replyTimeoutMs),
                      options.clockIntervalMs) {
  buildWindow(options);
}

// The controller is dropped by hand while the window is still whole: fields_ and other members
// declared after controller_ would otherwise be destroyed before it. The help window has no parent
// to delete it; if it was closed earlier, the QPointer is null and the delete does nothing.
LinkWindow::~LinkWindow() {
  controller_->formClosing();
  controller_.reset();
  delete help_;
}

void LinkWindow::buildWindow(const LinkWindowOptions& options) {
  // Q_INIT_RESOURCE may not be used inside a namespace, hence the helper at file level. It has to
  // run before showHelp loads its qrc page.
  initHelpResource();
  setObjectName("LinkWindow");
  setWindowTitle(texts::kWindowTitle);
  QFont::insertSubstitution("MS Sans Serif", "Liberation Sans");
  setFont(QFont("MS Sans Serif", 8));
  setFixedSize(kNarrowWidth, kClientHeight);

  // Made first and declared first among the owned objects: the port's device lookup, the dialogs
  // and the password source keep its raw pointer, so it must be destroyed after them.
  settings_ = std::make_unique<host::Settings>(options.settingsFile);
  session::Port* port = options.port;
  if (!port) {
    // COM numbers start at 1 and the settings' list at 0: COM3 is looked up as portDevice(2).
    ownPort_ = std::make_unique<host::SerialLink>(
        [settings = settings_.get()](int com) { return settings->portDevice(com - 1); });
    port = ownPort_.get();
  }
  session::Dialogs* dialogs = options.dialogs;
  // Dialogs passed in the options stay the caller's, like such a port, and must outlive the
  // window.
  if (!dialogs) {
    ownDialogs_ = std::make_unique<QtDialogs>(this, settings_.get());
    dialogs = ownDialogs_.get();
  }
  if (ownPort_) {
    // Queued: the port is closed by the session's end, not inside its own signal.
    ownPort_->setFaultHandler([this](const QString& text) {
      // With the window as the context object, a call still queued when the window is destroyed is
      // dropped instead of reaching a controller that is gone.
      QMetaObject::invokeMethod(
          this, [this, message = text.toStdString()] { controller_->lineLost(message); }, Qt::QueuedConnection);
    });
  }
  clock_ = options.clock;
  archive_ = options.archive;

  // Port choice.
  auto* box1 = new QGroupBox(texts::kPortGroupTitle, this);
  box1->setObjectName("portGroup");
  box1->setGeometry(20, 10, 185, 105);
  auto* group = new QButtonGroup(this);
  // At most one port is checked, and none at the start; toggleSession then passes 0.
  group->setExclusive(true);
  const QPoint at[4] = {{15, 25}, {100, 25}, {15, 65}, {100, 65}};
  for (int i = 0; i < 4; ++i) {
    auto* b = new QToolButton(box1);
    b->setObjectName(QString("com%1Button").arg(i + 1));
    b->setText(QString("COM%1").arg(i + 1));
    b->setCheckable(true);
    b->setGeometry(at[i].x(), at[i].y(), 70, 30);
    group->addButton(b, i + 1);
    comButtons_[std::size_t(i)] = b;
  }
  showPortDevices();

  connectButton_ = button("connectButton", texts::kConnectButton, 300, 45, 135);
  commandButtons_[0] = button("lastSeriesButton", texts::kLastSeriesButton, 300, 90, 135);
  commandButtons_[1] = button("allDataButton", texts::kAllDataButton, 300, 120, 135);
  fields_[Field::InstrumentNumber] = label(this, " ", 20, 140, 230, "instrumentNumber");
  fields_[Field::Sensitivity] = label(this, " ", 20, 160, 233, "sensitivity");
  moreButton_ = button("moreButton", texts::kMoreButton, 255, 160, 180);
  auto* help = button("helpButton", texts::kHelpButton, 300, 200, 135);
  help->setShortcut(QKeySequence(Qt::Key_F1));
  auto* exit = button("exitButton", texts::kExitButton, 300, 235, 135);

  // Time and date rows.
  auto* box2 = new QGroupBox(texts::kTimeGroupTitle, this);
  box2->setObjectName("timeGroup");
  box2->setGeometry(20, 180, 260, 120);
  label(box2, texts::kComputerTimeCaption, 15, 19);
  label(box2, texts::kInstrumentTimeCaption, 15, 68);
  auto* box3 = new QGroupBox(texts::kDateGroupTitle, this);
  box3->setObjectName("dateGroup");
  box3->setGeometry(20, 305, 260, 112);
  label(box3, texts::kComputerDateCaption, 15, 19);
  label(box3, texts::kInstrumentDateCaption, 15, 63);
  struct Row {
    QGroupBox* box;
    int y;
    const char* sep;
    std::array<std::pair<Field, const char*>, 3> f;
  };
  // One row per line of three boxes. These entries also register the widgets in fields_, where
  // showField looks them up.
  const Row rows[] = {
      {box2,
       35,
       ":",
       {{{Field::ComputerHour, "computerHour"},
         {Field::ComputerMinute, "computerMinute"},
         {Field::ComputerSecond, "computerSecond"}}}},
      {box2,
       85,
       ":",
       {{{Field::InstrumentHour, "instrumentHour"},
         {Field::InstrumentMinute, "instrumentMinute"},
         {Field::InstrumentSecond, "instrumentSecond"}}}},
      {box3,
       35,
       ".",
       {{{Field::ComputerDay, "computerDay"},
         {Field::ComputerMonth, "computerMonth"},
         {Field::ComputerYear, "computerYear"}}}},
      {box3,
       80,
       ".",
       {{{Field::InstrumentDay, "instrumentDay"},
         {Field::InstrumentMonth, "instrumentMonth"},
         {Field::InstrumentYear, "instrumentYear"}}}},
  };
  for (const Row& r : rows) {
    for (int i = 0; i < 3; ++i) {
      // Boxes 22 wide start at x = 15, 45 and 75; the separators at 38 and 68 fall in the gaps
      // between them, and none follows the third box.
      fields_[r.f[std::size_t(i)].first] = field(r.box, r.f[std::size_t(i)].second, 15 + i * 30, r.y);
      if (i < 2) label(r.box, r.sep, 38 + i * 30, r.y + 2, 5);
    }
  }

  // The right column, outside the narrow window.
  commandButtons_[2] = button("syncTimeButton", texts::kSyncTimeButton, 465, 25, 185);
  commandButtons_[3] = button("syncDateButton", texts::kSyncDateButton, 465, 60, 185);
  commandButtons_[4] = button("showActivityButton", texts::kActivityButton, 465, 95, 185);
  // Up to the window's edge: the designed 185 pixels cut the unit off in the face
  // that stands in for the designed one.
  fields_[Field::LastActivity] = label(this, texts::kLastOaCaption, 470, 130, kWideWidth - 470 - 2, "lastActivity");
  fields_[Field::MeanActivity] = label(this, texts::kMeanOaCaption, 470, 150, kWideWidth - 470 - 2, "meanActivity");
  commandButtons_[5] = button("stopMeasuringButton", texts::kStopMeasuringButton, 465, 170, 185);
  commandButtons_[6] = button("startMeasuringButton", texts::kStartMeasuringButton, 465, 200, 185);
  commandButtons_[7] = button("clearMemoryButton", texts::kClearMemoryButton, 465, 230, 185);
  commandButtons_[8] = button("setNumberButton", texts::kSetNumberButton, 465, 260, 185);
  commandButtons_[9] = button("setSensitivityButton", texts::kSetSensitivityButton, 465, 290, 185);
  // No command can be clicked until the controller enables them through setCommandButtonsEnabled.
  for (auto* b : commandButtons_) b->setEnabled(false);

  statusPanels_ = new StatusPanels(this);
  statusPanels_->setObjectName("statusBar");
  // A first placement, before the signals below are connected; from then on a change of panel 2
  // places the bar again.
  placeStatusBar(kNarrowWidth);
  connect(statusPanels_, &StatusPanels::panelChanged, this, &LinkWindow::statusChanged);
  // Only panel 2 can change the bar's height. The current width is passed, so a widened window
  // stays wide.
  connect(statusPanels_, &StatusPanels::panelChanged, this, [this](int panel) {
    if (panel == 2) placeStatusBar(width());
  });

  // View and FieldSink are private bases, so the conversion has to be made here, inside the class;
  // make_unique could not do it from a LinkWindow.
  session::View& view = *this;
  ui::FieldSink& sink = *this;
  presenter_ = std::make_unique<ui::StatusPresenter>(sink);
  wording_ = std::make_unique<texts::DialogWording>(*dialogs);
  controller_ = std::make_unique<session::LinkController>(view, *presenter_, *port, *wording_);
  // Settings are asked for the password when the controller calls this, not while the window is
  // built.
  controller_->setPasswordSource([settings = settings_.get()] { return settings->servicePassword(); });
  controller_->setReplyTimeoutMs(options.replyTimeoutMs);
  // What the presenter shows arrives in showField, which needs the status panels, the connect
  // button and fields_ filled by now.
  presenter_->showConnection(session::Connection::NotConnected);
  attach(*controller_);

  connect(connectButton_, &QPushButton::clicked, this, &LinkWindow::toggleSession);
  connect(moreButton_, &QPushButton::clicked, this, &LinkWindow::toggleMoreCommands);
  connect(help, &QPushButton::clicked, this, &LinkWindow::showHelp);
  connect(exit, &QPushButton::clicked, this, &LinkWindow::exitRequested);
  auto* c = controller_.get();
  using session::Command;
  // Position ties a command to its button: index 4 is Activity and commandButtons_[4] is the
  // activity button. A change in one order must be made in the other too.
  const std::array<Command, 10> commands = {Command::LastSeries,     Command::AllData,     Command::SyncTime,
                                            Command::SyncDate,       Command::Activity,    Command::StopMeasuring,
                                            Command::StartMeasuring, Command::ClearMemory, Command::SetNumber,
                                            Command::SetSensitivity};
  for (std::size_t i = 0; i < commands.size(); ++i)
    connect(commandButtons_[i], &QPushButton::clicked, this, [c, command = commands[i]] { c->run(command); });

  // The available area leaves out taskbars and panels. With a one-line status bar the window is
  // 450 by 441, so its corner goes 224 left of and 220 above the area's centre. Without a screen
  // the position is left to the system.
  if (const QScreen* screen = QGuiApplication::primaryScreen())
    move(screen->availableGeometry().center() - rect().center());
}

// The hint must be an empty string, not null, when there is no tooltip, since its first character
// is read.
QPushButton* LinkWindow::button(const char* name, const texts::ButtonWords& words, int x, int y, int w) {
  auto* b = new QPushButton(words.caption, this);
  b->setObjectName(name);
  b->setGeometry(x, y, w, 25);
  if (*words.hint) b->setToolTip(words.hint);
  b->setAutoDefault(false);
  return b;
}

QLineEdit* LinkWindow::field(QWidget* box, const char* name, int x, int y) {
  auto* e = new QLineEdit(box);
  e->setObjectName(name);
  e->setReadOnly(true);
  e->setGeometry(x, y, 22, 21);
  e->setAlignment(Qt::AlignCenter);
  e->setTextMargins(0, 0, 0, 0);
  return e;
}

// With a width the label keeps that size whatever text it gets later, as the fields showing
// instrument data need; without one it is fitted once to its present text. The position is
// relative to the parent, so captions in a group box count from the box's corner.
QLabel* LinkWindow::label(QWidget* parent, const QString& text, int x, int y, int w, const char* name) {
  auto* l = new QLabel(text, parent);
  if (name) l->setObjectName(name);
  l->move(x, y);
  if (w > 0)
    l->resize(w, l->sizeHint().height());
  else
    l->adjustSize();
  return l;
}

// ---- ui::FieldSink, session::View ----

void LinkWindow::showField(Field f, const std::string& utf8) {
  const QString text = QString::fromStdString(utf8);
  // The status panels and the connect button are not in fields_, so they are dealt with before the
  // lookup.
  switch (f) {
    case Field::Status0: statusPanels_->setPanelText(0, text); return;
    case Field::Status1: statusPanels_->setPanelText(1, text); return;
    case Field::Status2: statusPanels_->setPanelText(2, text); return;
    case Field::ConnectCaption: connectButton_->setText(text); return;
    default: break;
  }
  // at() throws std::out_of_range for a field that buildWindow did not register: a new Field needs
  // an entry there or a case above.
  QWidget* w = fields_.at(f);
  if (auto* e = qobject_cast<QLineEdit*>(w))
    e->setText(text);
  else if (auto* l = qobject_cast<QLabel*>(w))
    l->setText(text);
}

void LinkWindow::setCommandButtonsEnabled(bool on) {
  // Disabling the button in use would hand the focus to the next one («Расширенные
  // возможности» after a download); it returns to the command used.
  if (!on) {
    // The focus must be read before the loop below disables the buttons and moves it. A second
    // disabling in a row finds no command focused and keeps the button already remembered.
    for (auto* b : commandButtons_)
      if (b == focusWidget()) commandInUse_ = b;
  }
  for (auto* b : commandButtons_) b->setEnabled(on);
  if (on && commandInUse_) {
    // Comes after the enabling, because a disabled widget cannot take the focus.
    commandInUse_->setFocus(Qt::OtherFocusReason);
    commandInUse_ = nullptr;
  }
}

void LinkWindow::setPortButtonsEnabled(bool on) {
  for (auto* b : comButtons_) b->setEnabled(on);
}

// An empty clock function means the computer's local time; a caller's own clock replaces it for
// the whole window.
protocol::LocalTime LinkWindow::currentTime() { return clock_ ? clock_() : host::localTimeNow(); }

// ---- handlers ----

void LinkWindow::showPortDevices() {
  // The tooltip is the device behind the COM button or, if its entry is faulty, the error. The
  // index is not checked against comButtons_, so the settings must give no more than four devices.
  const auto devices = settings_->portDevices();
  for (std::size_t i = 0; i < devices.size(); ++i)
    comButtons_[i]->setToolTip(devices[i].error.empty() ? devices[i].device : QString::fromStdString(devices[i].error));
}

void LinkWindow::toggleSession() {
  // radcomm.ini is read again at each session's start: an edited mapping counts at once.
  if (!controller_->sessionOpen()) showPortDevices();
  // Stays 0 when no port is checked; the controller gets the 0 and decides what to do with it.
  int com = 0;
  for (int i = 0; i < 4; ++i)
    if (comButtons_[std::size_t(i)]->isChecked()) com = i + 1;
  // Noted only when a session is about to open, and before the controller acts, so that downloads
  // of this session are recorded under its own port. If the settings entry for COM2 has an error,
  // the name recorded is "COM2".
  if (!controller_->sessionOpen() && com > 0) {
    const host::PortDevice device = settings_->portDevice(com - 1);
    sessionPort_ = device.error.empty() ? device.device.toStdString() : "COM" + std::to_string(com);
  }
  // The same call opens and closes, depending on the controller's state.
  controller_->toggleSession(com);
}

// The file is closed: one add is a few milliseconds, and a writer holding the archive
// keeps the window waiting a second at most. The result goes to panel 2 once the
// controller has said what was saved there.
void LinkWindow::downloadClosed(const std::string& path, bool complete) {
  if (!settings_->archiveDownloads()) return;
  // The record carries the session's port and the clock offset the controller holds at this
  // moment. An empty archive_ leaves the choice to the defaults named in LinkWindowOptions.
  const rad::archive::DownloadAdd added =
      host::archiveDownload(archive_, path, complete,
                            {sessionPort_, session::clockOffsetSeconds(controller_->clockOffset())}, kArchiveWaitMs);
  const std::string text = texts::archiveNote(added, !complete);
  // A zero timer fires once control is back in the event loop. The panel is read then, not now, so
  // the note is appended to the controller's text instead of being overwritten by it. If the
  // window is gone by then, the timer does nothing.
  QTimer::singleShot(0, this, [this, shown = QString::fromStdString(text)] {
    const QString before = statusPanels_->panelText(2);
    statusPanels_->setPanelText(2, before.isEmpty() ? shown : before + " " + shown);
  });
}

// Asked at each choice: RADON_ARCHIVE may name another archive by then, or the archive
// be made meanwhile. Protected also while downloads stay out of it: it is still the
// user's archive.
session::ProtectedFiles LinkWindow::protectedFiles() { return host::archiveFiles(archive_); }

void LinkWindow::toggleMoreCommands() {
  // The caption itself is the state: the wider-window caption means the window is narrow now. Any
  // other code that changed this text would turn the next click the wrong way.
  const bool widen = moreButton_->text() == texts::kMoreCommands;
  moreButton_->setText(widen ? texts::kFewerCommands : texts::kMoreCommands);
  placeStatusBar(widen ? kWideWidth : kNarrowWidth);
}

void LinkWindow::placeStatusBar(int width) {
  // The window grows downwards by the lines panel 2 takes beyond its one; the
  // controls stay where they are.
  const int h = statusPanels_->heightFor(width);
  // With a one-line bar the height is kClientHeight, 441; a bar 15 pixels higher makes it 456.
  setFixedSize(width, kClientHeight - StatusPanels::kOneLineHeight + h);
  // height() must be read after the resize. The bar's top then stays at the same y however high
  // the bar is, just below the controls.
  statusPanels_->setGeometry(0, height() - h, width, h);
}

void LinkWindow::exitRequested() { close(); }

QWidget* LinkWindow::helpWindow() const { return help_; }

void LinkWindow::showHelp() {
  // Closing deletes the help window and clears help_, so the next call builds a new one; one still
  // open is reused, taken back to the contents and raised.
  if (!help_) {
    // Without a parent the help can go behind the main window, but then closeEvent and the
    // destructor have to take care of it.
    auto* w = new QWidget(nullptr, Qt::Window);
    w->setObjectName("radcommHelp");
    w->setAttribute(Qt::WA_DeleteOnClose);
    w->setWindowTitle(texts::kHelpWindowTitle);
    w->resize(640, 560);
    auto* browser = new QTextBrowser(w);
    browser->setObjectName("helpBrowser");
    browser->setOpenExternalLinks(false);
    auto* layout = new QVBoxLayout(w);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(browser);
    w->installEventFilter(this);                             // Esc closes it
    w->move(frameGeometry().center() - w->rect().center());  // over the window, not in a corner
    help_ = w;
  }
  // Found by its object name, as no pointer to it is kept; the name must match the one set above.
  auto* browser = help_->findChild<QTextBrowser*>("helpBrowser");
  browser->setSource(kHelpContents);
  browser->scrollToAnchor("contents");
  help_->show();
  help_->raise();
  help_->activateWindow();
}

bool LinkWindow::eventFilter(QObject* watched, QEvent* event) {
  // The filter sits on the help window, not on the browser, so Esc gets here when the browser
  // passes the key up to its parent.
  if (watched == help_ && event->type() == QEvent::KeyPress &&
      static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
    // close() deletes the window later, from the event loop, so it still exists while this key
    // event is finished.
    help_->close();
    return true;
  }
  return QWidget::eventFilter(watched, event);
}

void LinkWindow::closeEvent(QCloseEvent* event) {
  // «Выход» and the close box ask alike while a command runs.
  if (!controller_->exitRequested()) {
    // A refusal leaves the session, the timers and the help window as they were.
    event->ignore();
    return;
  }
  // The destructor calls formClosing again, so it has to bear being called twice.
  controller_->formClosing();
  stopTimers();
  // The help is a top-level window of its own: left open, it would keep Qt from seeing the last
  // window closed and ending the application.
  if (help_) help_->close();
  event->accept();
}

}  // namespace rad::link::ui
