/*
 * Drives the link window through its own widgets against a fake port, scripted dialogs and a clock
 * the test sets, and checks captions, geometry, status texts, sent commands and saved files. A
 * test builds the window with make and, where it needs a session, goes on through connect or
 * establish, which press the real buttons. The timers are normally set too long to fire, so a test
 * steps the session by calling checkPresence and updateClock itself. Work that runs on from a
 * click is waited for with settle or a bounded poll. Port, dialogs and clock are shared with the
 * window, so what a test changes there acts on the running session.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QCloseEvent>
#include <QFile>
#include <QFileInfo>
#include <QFontMetrics>
#include <QHelpEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBrowser>
#include <QToolButton>
#include <QToolTip>

#include "archive/texts/archive_texts.h"
#include "files/printable_name.h"
#include "link/tests/password_cases.h"
#include "link/tests/qt_fakes.h"
#include "link/tests/scratch_data_home.h"
#include "link/texts/archive_texts.h"
#include "link/texts/link_texts.h"
#include "link/ui/link_window.h"
#include "link/ui/status_panels.h"
#include "tests/support/qt_gtest_print.h"

namespace {

using rad::link::test::FakeDialogs;
using rad::link::test::QtFakePort;
using rad::link::test::settle;
using rad::link::ui::LinkWindow;

// 86,400,000 ms, which still fits an int. A timer with this interval counts as active once
// started, so tests can check isActive without it ever firing during a run.
constexpr int kNever = 24 * 3600 * 1000;  // timers the test ticks by hand

// Member order matters: dir comes before dataHome, whose initializer uses it, and the window comes
// after the port, dialogs and clock it refers to, so it is destroyed before them.
struct RadcommWindow : ::testing::Test {
  QTemporaryDir dir;
  rad::link::test::ScratchDataHome dataHome{dir.filePath("data")};
  QtFakePort port;
  FakeDialogs dialogs;
  // The window reads this through a lambda and the fake port through a pointer, so both see a new
  // value at their next reading without being told.
  rad::link::protocol::LocalTime clock{2024, 6, 15, 10, 0, 0, 0};
  std::unique_ptr<LinkWindow> w;
  QStringList panel1;
  QString settingsFile;  // empty: radcomm.ini in `dir`

  // Must run before the other helpers, since they all go through w. A test that wants another
  // settings file sets settingsFile first, because the path is handed over at construction.
  void make(int presenceMs = kNever, int clockMs = kNever) {
    port.clock = &clock;
    rad::link::ui::LinkWindowOptions o;
    o.port = &port;
    o.dialogs = &dialogs;
    o.clock = [this] { return clock; };
    o.presenceIntervalMs = presenceMs;
    o.clockIntervalMs = clockMs;
    o.settingsFile = settingsFile.isEmpty() ? dir.filePath("radcomm.ini") : settingsFile;
    w = std::make_unique<LinkWindow>(o);
    // Connected after construction, so panel1 begins with the first text written to that panel
    // once the window exists. The list is not cleared here, and tests compare it whole, blanks
    // included.
    QObject::connect(w.get(), &LinkWindow::statusChanged, [this](int panel, const QString& t) {
      if (panel == 1) panel1 << t;
    });
    w->show();
  }
  // Reports a missing child by name and still returns the null pointer: ASSERT macros need a
  // function returning void, so EXPECT is used here.
  template <class T = QWidget>
  T* get(const char* name) {
    auto* c = w->findChild<T*>(name);
    EXPECT_NE(c, nullptr) << name;
    return c;
  }
  // Tries a line edit, then a label, then a button. The button lookup goes through get, so a name
  // that fits none of the three is reported there.
  QString text(const char* name) {
    if (auto* e = w->findChild<QLineEdit*>(name)) return e->text();
    if (auto* l = w->findChild<QLabel*>(name)) return l->text();
    return get<QAbstractButton>(name)->text();
  }
  // Counts the enabled command buttons, which must change state together: 0 gives false, 10 gives
  // true, and a count in between fails the test. Polled inside a wait, it checks this at each poll
  // too.
  bool commandsEnabled() {
    int on = 0;
    for (const char* n : {"lastSeriesButton", "allDataButton", "syncTimeButton", "syncDateButton", "showActivityButton",
                          "stopMeasuringButton", "startMeasuringButton", "clearMemoryButton", "setNumberButton",
                          "setSensitivityButton"})
      on += get(n)->isEnabled();
    EXPECT_TRUE(on == 0 || on == 10) << on;
    return on == 10;
  }
  // With com = 0 no port button is pressed, which leaves the window without a chosen port. The
  // wait's result is not checked here; the texts and commands the caller compares afterwards show
  // whether the session began.
  void connect(int com = 1) {
    if (com) get<QToolButton>(QString("com%1Button").arg(com).toLatin1())->setChecked(true);
    get<QPushButton>("connectButton")->click();
    // The presence command goes out once the line has been quiet.
    QTest::qWaitFor([&] { return !w->controller().quieting(); }, 5000);
  }
  // Settling delivers the reply to the presence command, and the single tick by hand then starts
  // the fetch of number, sensitivity and date. The command buttons come on when that fetch is
  // over, so they mark a usable session.
  void establish() {
    connect();
    settle();
    w->checkPresence();
    ASSERT_TRUE(QTest::qWaitFor([&] { return commandsEnabled(); }, 5000));
  }
};

TEST_F(RadcommWindow, StartsIdleWithEveryControl) {
  make();
  EXPECT_EQ(w->windowTitle(), "Связь с прибором ОРИС");
  EXPECT_EQ(w->size(), QSize(450, 441));
  EXPECT_EQ(text("connectButton"), "Начать сеанс связи");
  EXPECT_EQ(w->panelText(0), "Соединение не установлено");
  EXPECT_FALSE(commandsEnabled());
  for (int i = 1; i <= 4; ++i) {
    auto* b = get<QToolButton>(QString("com%1Button").arg(i).toLatin1());
    EXPECT_TRUE(b->isEnabled());
    EXPECT_FALSE(b->isChecked());
    EXPECT_EQ(b->text(), QString("COM%1").arg(i));
    // make does not write a settings file, so these are the device paths the window has without
    // one.
    EXPECT_TRUE(b->toolTip().startsWith("/dev/"));
  }
  const std::pair<const char*, const char*> hints[] = {
      {"connectButton", "Установить связь с прибором ОРИС"},
      {"lastSeriesButton", "Сохранить в файл последнюю серию измерений"},
      {"allDataButton", "Сохранить в файл все измерения"},
      {"moreButton", "Доступ к расширенным возможностям"},
      {"exitButton", "Выход из программы"},
      {"stopMeasuringButton", "Остановить измерения"},
      {"startMeasuringButton", "Начать новую серию измерений"},
      {"clearMemoryButton", "Остановить измерения и очистить ОЗУ"}};
  for (const auto& [name, hint] : hints) EXPECT_EQ(get(name)->toolTip(), hint) << name;
  EXPECT_EQ(text("stopMeasuringButton"), "Остановить измерения");
  EXPECT_EQ(text("startMeasuringButton"), "Запустить измерения");
  EXPECT_EQ(text("lastActivity"), "Последнее значение ОА:");
  // x = 465 lies beyond the window's width of 450: the advanced controls are already laid out, and
  // widening the window is what brings them into view.
  EXPECT_EQ(get("syncTimeButton")->geometry().topLeft(), QPoint(465, 25));
  // Read as a Qt property because get returns a plain QWidget here, which has no title function.
  EXPECT_EQ(get("portGroup")->property("title").toString(), QString::fromUtf8("Выбор С") + "OM порта");
  for (const char* f :
       {"computerHour", "computerMinute", "computerSecond", "instrumentHour", "instrumentMinute", "instrumentSecond",
        "computerDay", "computerMonth", "computerYear", "instrumentDay", "instrumentMonth", "instrumentYear"})
    EXPECT_TRUE(get<QLineEdit>(f)->isReadOnly()) << f;
  EXPECT_FALSE(get<QTimer>("presenceTimer")->isActive());
  EXPECT_FALSE(get<QTimer>("clockTimer")->isActive());
}

TEST_F(RadcommWindow, AdvancedToggleTwiceReturnsToTheNarrowWindow) {
  make();
  get<QPushButton>("moreButton")->click();
  EXPECT_EQ(w->width(), 680);
  EXPECT_EQ(text("moreButton"), "Расширенные возможности <<");
  EXPECT_FALSE(get("setSensitivityButton")->isEnabled());
  // isVisibleTo asks whether the widget is hidden explicitly, not whether it lies inside the
  // window's edges, so the width checks are needed beside it.
  EXPECT_TRUE(get("setSensitivityButton")->isVisibleTo(w.get()));
  get<QPushButton>("moreButton")->click();
  EXPECT_EQ(w->width(), 450);
  EXPECT_EQ(text("moreButton"), "Расширенные возможности >>");
}

// The activity values never lose their unit, and the window opens centred with its
// help over it.
TEST_F(RadcommWindow, ActivityLabelsHoldTheirLongestTextAndWindowsAreCentred) {
  make();
  get<QPushButton>("moreButton")->click();
  for (const auto& [name, text] : {std::pair{"lastActivity", "Последнее значение ОА: 99999 Бк/м^3"},
                                   std::pair{"meanActivity", "Среднее значение ОА: 99999 Бк/м^3"}}) {
    auto* l = get<QLabel>(name);
    l->setText(QString::fromUtf8(text));
    // Five digits are the longest value tried. The text's advance is compared with the label's
    // contents rectangle, so a font or layout change that would cut off the unit fails here.
    EXPECT_LE(l->fontMetrics().horizontalAdvance(l->text()), l->contentsRect().width()) << name;
    // right() is x + width - 1, so the last column inside the window is width() - 1.
    EXPECT_LE(l->geometry().right(), w->width() - 1) << name;
  }
  const QRect screen = w->screen()->availableGeometry();
  // Back to the narrow window, so that the centre is measured at the width it was opened with.
  get<QPushButton>("moreButton")->click();
  // Placed before the frame is known: centred to within a frame's width.
  const int slack = 2 * (w->geometry().x() - w->frameGeometry().x()) + 2;
  EXPECT_LE(std::abs(w->frameGeometry().center().x() - screen.center().x()), slack);
  get<QPushButton>("helpButton")->click();
  // The Manhattan length adds the horizontal and vertical distances, so both together must stay
  // within the slack.
  EXPECT_LE((w->helpWindow()->frameGeometry().center() - w->frameGeometry().center()).manhattanLength(), slack);
  w->close();
}

// Panel 2 says what became of a download and of its adding to the archive, the
// longest texts the window writes there: it takes the lines they need, up to three,
// the window growing by them; beyond that only file names lose their middles, never a
// word of the message, and the whole is the tooltip. One line keeps the designed bar.
TEST_F(RadcommWindow, PanelTwoTakesTheLinesItsTextNeeds) {
  make();
  auto* panels = w->findChild<rad::link::ui::StatusPanels*>("statusBar");
  ASSERT_TRUE(panels);
  namespace texts = rad::link::texts;
  // Three outcomes of adding to the archive, filled in by hand so that the notes come out long: a
  // new file with many measurements and conflicts, a new file from an incomplete download, and a
  // failure with its reason.
  rad::archive::DownloadAdd added;
  added.ok = true;
  added.result.newFile = true;
  added.result.measurementsNew = 1636;
  added.result.conflicts.resize(12);
  rad::archive::DownloadAdd incomplete;
  incomplete.ok = incomplete.result.newFile = true;
  rad::archive::DownloadAdd failed;
  failed.error = "Архив /home/laboratory/.local/share/radon/archive.sqlite занят другой программой: database is locked";
  const std::string station = "/home/lab/radon/oris-2027-01-02_163257.rad";
  const std::string longest = "/home/laboratory/radon/" + std::string(200, 'x') + "-2027-01-02_163257.rad";
  struct Case {
    std::string text;
    bool narrowWhole, wideWhole;  // false: too long for the three lines
  } cases[] = {
      {texts::savedText(station, 8195) + " " + texts::archiveNote(added, false), true, true},
      {texts::incompleteDownloadText(station + ".partial", 4096) + " " + texts::archiveNote(incomplete, true), false,
       true},
      {texts::savedText(longest, 8196) + " " + texts::archiveNote(added, false), false, false},
      {texts::incompleteDownloadText(longest + ".partial", 8195) + " " + texts::archiveNote(incomplete, true), false,
       false},
      {texts::savedText(station, 8195) + " " + texts::archiveNote(failed, false), false, true},
  };
  // Narrow has to come first: the button toggles, and one press before the wide cases leaves the
  // window at 680, the width the last checks expect.
  for (const bool wide : {false, true}) {
    if (wide) get<QPushButton>("moreButton")->click();
    for (const Case& c : cases) {
      const QString whole = QString::fromStdString(c.text);
      panels->setPanelText(2, whole);
      SCOPED_TRACE((wide ? "wide: " : "narrow: ") + c.text);
      const QStringList lines = panels->shownLines(2);
      const QString shown = panels->shownText(2);
      ASSERT_LE(lines.size(), rad::link::ui::StatusPanels::kMaxLines);
      for (const QString& line : lines)
        EXPECT_LE(panels->fontMetrics().horizontalAdvance(line), panels->panelRect(2).width() - 5)
            << line.toStdString();
      // Spaces are removed from both sides because the one at a line break may be dropped. Any
      // other character lost or doubled between the lines shows up as a difference.
      EXPECT_EQ(lines.join(' ').remove(' '), QString(shown).remove(' '));  // broken between words only
      // Nothing but the middles of names left out: what stands between them is there, in order.
      const std::vector<rad::files::TextSpan> names = rad::files::fileNameSpans(c.text);
      // With n names there are n + 1 pieces: for one name, the text before it and the text from
      // its end to the end of the message. Each search starts where the last match ended, so the
      // pieces must also come in order. An empty piece matches on the spot.
      std::size_t from = 0, at = 0;
      const std::string s = shown.toStdString();
      for (std::size_t k = 0; k <= names.size(); ++k) {
        const std::size_t end = k < names.size() ? names[k].begin : c.text.size();
        const std::string piece = c.text.substr(from, end - from);
        at = s.find(piece, at);
        ASSERT_NE(at, std::string::npos) << piece;
        at += piece.size();
        if (k < names.size()) from = names[k].end;
      }
      if (wide ? c.wideWhole : c.narrowWhole) {
        EXPECT_EQ(shown, whole);
      } else {
        // U+2026, the ellipsis, stands for the part left out of a name.
        EXPECT_TRUE(shown.contains(QChar(0x2026))) << s;
        const QPoint p = panels->panelRect(2).center();
        // The event is sent straight to the bar, so the tooltip does not depend on a real pointer
        // resting there.
        QHelpEvent tip(QEvent::ToolTip, p, panels->mapToGlobal(p));
        QApplication::sendEvent(panels, &tip);
        EXPECT_EQ(QToolTip::text(), whole);
      }
      // The bar holds its lines at the window's bottom; the controls stay where they are.
      EXPECT_EQ(panels->geometry().bottom(), w->height() - 1);
      EXPECT_GE(panels->height(), 7 + lines.size() * panels->fontMetrics().lineSpacing());
      EXPECT_GE(panels->geometry().top(), get("dateGroup")->geometry().bottom());
    }
  }
  panels->setPanelText(2, "ОЗУ очищено.");
  EXPECT_EQ(panels->shownLines(2), QStringList{"ОЗУ очищено."});
  // After texts of several lines a short one must give the height back, otherwise the window would
  // stay grown.
  EXPECT_EQ(w->size(), QSize(680, 441));
  EXPECT_EQ(panels->height(), 19);
}

TEST_F(RadcommWindow, NoPortChosen) {
  make();
  connect(0);
  EXPECT_EQ(dialogs.informs,
            std::vector<std::string>{"Для связи требуется выбрать COM порт,\nк которому подключён прибор"});
  EXPECT_EQ(text("connectButton"), "Начать сеанс связи");
  EXPECT_FALSE(port.open);
}

// The reply comes after two ticks, yet the third still takes a countdown step before the fetch.
// Hence the recorded order: four stars, three, a blank, two, a blank.
TEST_F(RadcommWindow, AnswerBetweenTheSecondAndThirdTick) {
  make();
  port.answer = false;
  connect();
  EXPECT_EQ(port.sent, std::vector<std::string>{"@\r"});
  EXPECT_EQ(w->panelText(0), "Соединяюсь...");
  EXPECT_EQ(text("connectButton"), "Завершить сеанс");
  EXPECT_FALSE(get("com1Button")->isEnabled());
  w->checkPresence();
  w->checkPresence();
  // Answers are switched on before the reply is injected, so that the fetch that follows is
  // served. The stray x ahead of the @ checks that the reply is found behind noise.
  port.answer = true;
  port.arrive("x@");
  settle();
  EXPECT_EQ(w->panelText(0), "Соединение установлено");
  EXPECT_FALSE(commandsEnabled());
  w->checkPresence();  // the fetch starts with this tick
  ASSERT_TRUE(QTest::qWaitFor([&] { return commandsEnabled(); }, 5000));
  EXPECT_EQ(panel1, (QStringList{"* * * *", "* * *", "", "* *", ""}));
  // One presence command for the whole countdown, then number, sensitivity and date in this order:
  // ticks do not repeat the @.
  EXPECT_EQ(port.sent, (std::vector<std::string>{"@\r", "N\r", "E\r", "D\r"}));
  EXPECT_EQ(w->panelText(0), "Соединение установлено");
  EXPECT_TRUE(commandsEnabled());
  EXPECT_EQ(text("instrumentNumber"), "Номер прибора: 01234");
  EXPECT_EQ(text("sensitivity"), "Чувствительность: 1.25 *10e-5 м^3/(c*Бк)");
  EXPECT_EQ(text("computerDay"), "15");
  EXPECT_FALSE(get<QTimer>("presenceTimer")->isActive());
  EXPECT_TRUE(get<QTimer>("clockTimer")->isActive());
}

// The one test here whose presence timer really fires, every 20 ms. The message marks the end of
// the countdown, so the panel texts are complete when they are compared.
TEST_F(RadcommWindow, NoAnswerCountsDownOnRealTimers) {
  make(20, kNever);
  port.answer = false;
  connect();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !dialogs.informs.empty(); }, 5000));
  EXPECT_EQ(dialogs.informs, std::vector<std::string>{"На выбранном Вами порту отсутствует прибор ОРИС"});
  EXPECT_EQ(panel1, (QStringList{"* * * *", "* * *", "* *", "*", ""}));
  EXPECT_EQ(w->panelText(0), "Соединение не установлено");
  EXPECT_EQ(text("connectButton"), "Начать сеанс связи");
  EXPECT_TRUE(get("com1Button")->isEnabled());
  EXPECT_FALSE(commandsEnabled());
  EXPECT_FALSE(port.open);
  EXPECT_FALSE(get<QTimer>("presenceTimer")->isActive());
}

TEST_F(RadcommWindow, EndingDuringTheCountdown) {
  make();
  port.answer = false;
  connect();
  w->checkPresence();
  // Checked while the countdown runs, so that the timer found inactive below was stopped by ending
  // the session.
  EXPECT_TRUE(get<QTimer>("presenceTimer")->isActive());
  get<QPushButton>("connectButton")->click();
  EXPECT_EQ(w->panelText(1), "");
  EXPECT_FALSE(get<QTimer>("presenceTimer")->isActive());
  EXPECT_EQ(text("connectButton"), "Начать сеанс связи");
  EXPECT_EQ(w->panelText(0), "Соединение не установлено");
  EXPECT_FALSE(port.open);
  EXPECT_TRUE(dialogs.informs.empty());
}

TEST_F(RadcommWindow, ClockShowsTheInstrumentsOffsetOfThirtyMinutes) {
  make();
  port.instrument.clockOffset = 30 * 60;
  establish();
  port.answer = false;  // the first time command goes unanswered
  w->updateClock();
  w->updateClock();
  EXPECT_EQ(port.count("T\r"), 2u);  // asked on every tick until a time reply is decoded
  port.answer = true;
  w->updateClock();
  settle();
  // Forgets the time commands sent so far, so that the check after the loop covers the loop alone.
  port.sent.clear();
  // Seven steps from 0 to 78. At s = 52 the computer shows 09:58:52 and the instrument 10:28:52;
  // at s = 65 they show 09:59:05 and 10:29:05. The half hour carries into the next hour each time.
  // The clock has also gone back from 10:00, so the instrument's time must come from the offset
  // and not from the last reply.
  for (int s = 0; s < 90; s += 13) {
    clock.second = s % 60;
    clock.minute = 59 - (s < 60);  // 09:58 and 09:59: the instrument crosses 10:30
    clock.hour = 9;
    w->updateClock();
    const QString comp = text("computerHour") + text("computerMinute") + text("computerSecond");
    const QString ser = text("instrumentHour") + text("instrumentMinute") + text("instrumentSecond");
    EXPECT_EQ(comp, QString("09%1%2").arg(clock.minute, 2, 10, QChar('0')).arg(clock.second, 2, 10, QChar('0')));
    EXPECT_EQ(ser, QString("10%1%2").arg(clock.minute - 30, 2, 10, QChar('0')).arg(clock.second, 2, 10, QChar('0')));
  }
  EXPECT_TRUE(port.sent.empty());  // the offset is known: no time command
}

TEST_F(RadcommWindow, ExitDuringADownloadAsksAndCancelKeepsItRunning) {
  make();
  establish();
  EXPECT_EQ(dialogs.questions.size(), 0u);
  // The fake port delivers the beginning of the stream and keeps the rest in held, which freezes
  // the download at a known point: 1999 * 100 / 8195 is 24.39, shown as 24.
  port.truncate = 2000;
  dialogs.saveFile = dir.filePath("all.rad").toStdString();
  get<QPushButton>("allDataButton")->click();
  ASSERT_TRUE(QTest::qWaitFor([&] { return w->panelText(1) == "24 %"; }, 5000));  // 1999 of 8195 bytes
  EXPECT_EQ(w->panelText(2), "Идет передача данных...");
  dialogs.confirm = false;
  get<QPushButton>("exitButton")->click();
  EXPECT_EQ(dialogs.questions.size(), 1u);
  EXPECT_TRUE(w->isVisible());
  port.arrive(port.held);  // the rest of the stream
  ASSERT_TRUE(QTest::qWaitFor([&] { return w->panelText(2) == "Сохранено в «all.rad»: 8195 байт."; }, 5000))
      << w->panelText(2).toStdString();
  EXPECT_TRUE(commandsEnabled());
  QFile f(dir.filePath("all.rad"));
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const auto& mem = port.instrument.memory();
  EXPECT_EQ(f.readAll(), QByteArray(reinterpret_cast<const char*>(mem.data()), qsizetype(mem.size())));
  // Idle and connected: no question.
  get<QPushButton>("exitButton")->click();
  // The count is still 1 from the question asked during the download, so this exit asked nothing.
  EXPECT_EQ(dialogs.questions.size(), 1u);
  EXPECT_FALSE(w->isVisible());
  EXPECT_FALSE(port.open);
}

TEST_F(RadcommWindow, ClosingDuringAWaitAsksAndEndsIt) {
  make();
  establish();
  port.answer = false;
  dialogs.confirm = true;
  // Queued before the click, so the close runs from the event loop while the command waits for a
  // reply that does not come.
  QTimer::singleShot(0, [&] { w->close(); });
  get<QPushButton>("showActivityButton")->click();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !w->isVisible(); }, 5000));
  EXPECT_EQ(dialogs.questions, std::vector<std::string>{rad::link::texts::kExitQuestion});
  EXPECT_FALSE(port.open);
  EXPECT_EQ(port.count("Q\r"), 0u);
}

// The close box warns as «Выход» does: «Отмена» keeps the download running into its
// file, and afterwards the focus is back on the command used.
TEST_F(RadcommWindow, CloseBoxDuringADownloadAsks) {
  make();
  establish();
  port.truncate = 2000;
  dialogs.saveFile = dir.filePath("all.rad").toStdString();
  QPushButton* all = get<QPushButton>("allDataButton");
  w->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(w.get()));
  all->setFocus();
  all->click();
  settle();
  EXPECT_NE(w->focusWidget(), all);  // disabled while the download runs
  ASSERT_EQ(w->panelText(2), "Идет передача данных...");
  dialogs.confirm = false;
  // A new close event counts as accepted, so finding it not accepted shows that the window refused
  // it.
  QCloseEvent event;
  QApplication::sendEvent(w.get(), &event);  // as the window manager's close box
  EXPECT_FALSE(event.isAccepted());
  EXPECT_EQ(dialogs.questions, std::vector<std::string>{rad::link::texts::kExitQuestion});
  EXPECT_TRUE(w->controller().download().isOpen());
  port.arrive(port.held);
  settle();
  // Compared by its beginning, because a note about the archive may follow the saved text.
  EXPECT_TRUE(w->panelText(2).startsWith("Сохранено в «all.rad»: 8195 байт.")) << w->panelText(2).toStdString();
  EXPECT_EQ(QFileInfo(dir.filePath("all.rad")).size(), 8195);
  EXPECT_EQ(w->focusWidget(), all);
  // Idle: the close box closes without a question.
  QCloseEvent idle;
  // Sent directly, the event runs the window's handler but not QWidget::close, which does the
  // hiding, so the answer is read from the event's flag.
  QApplication::sendEvent(w.get(), &idle);
  EXPECT_TRUE(idle.isAccepted());
  EXPECT_EQ(dialogs.questions.size(), 1u);
}

// «Очистить ОЗУ» asks first; «Отмена» sends nothing.
TEST_F(RadcommWindow, ClearingMemoryAsksFirst) {
  make();
  establish();
  // establish has already sent commands, so the refusal is judged by the count not growing.
  const std::size_t before = port.sent.size();
  dialogs.confirm = false;
  get<QPushButton>("clearMemoryButton")->click();
  EXPECT_EQ(dialogs.questions, std::vector<std::string>{rad::link::texts::kClearQuestion});
  EXPECT_EQ(port.sent.size(), before);
  EXPECT_FALSE(port.instrument.lastSeries().empty());
  dialogs.confirm = true;
  get<QPushButton>("clearMemoryButton")->click();
  settle();
  EXPECT_EQ(w->panelText(2), "ОЗУ очищено.");
  // The model behind the port has really lost its series, so the command arrived and the panel
  // text is not the sole evidence.
  EXPECT_TRUE(port.instrument.lastSeries().empty());
}

TEST_F(RadcommWindow, HelpOpensAtItsContents) {
  make();
  get<QPushButton>("helpButton")->click();
  QWidget* help = w->helpWindow();
  ASSERT_NE(help, nullptr);
  EXPECT_TRUE(help->isVisible());
  auto* browser = help->findChild<QTextBrowser*>("helpBrowser");
  ASSERT_NE(browser, nullptr);
  EXPECT_EQ(browser->source().fragment(), "contents");
  const QString doc = browser->toPlainText();
  for (const char* must : {"Содержание", "radcomm.ini", "COM1=", "radcomm-passwd", "Последняя серия", "Все измерения"})
    EXPECT_TRUE(doc.contains(QString::fromUtf8(must))) << must;
  // The key goes to the browser and not to the help window, since the browser is where a reader's
  // focus would be. The same help pointer is used afterwards, so closing has to hide the window
  // and not delete it.
  QTest::keyClick(browser, Qt::Key_Escape);  // Esc closes it; F1 opens it again
  EXPECT_FALSE(help->isVisible());
  EXPECT_EQ(get<QPushButton>("helpButton")->shortcut(), QKeySequence(Qt::Key_F1));
  get<QPushButton>("helpButton")->click();
  ASSERT_TRUE(help->isVisible());
  w->close();
  EXPECT_FALSE(help->isVisible());
}

// The password in force is read at each check: the administrator's entry first, a
// damaged one refuses with its file named, and nothing reaches the instrument.
TEST_F(RadcommWindow, NumberAndSensitivityFollowEveryStoredValue) {
  using rad::link::test::Damaged;
  const QByteArray savedDirs = qgetenv("XDG_CONFIG_DIRS");
  // The check runs between the password box and the next box.
  auto click = [&](const char* name) {
    dialogs.calls.clear();
    get<QPushButton>(name)->click();
    // At least two dialog calls must be recorded before the two are indexed: the password box,
    // then either the value box or the message refusing the change.
    ASSERT_GE(dialogs.calls.size(), 2u) << name;
    EXPECT_LT(dialogs.calls[1] - dialogs.calls[0], std::chrono::seconds(1)) << name;
  };
  for (const auto& c : rad::link::test::kStoredPasswordCases) {
    SCOPED_TRACE(c.name);
    QTemporaryDir root;
    const rad::link::test::PasswordFiles files(root, c);
    qputenv("XDG_CONFIG_DIRS", files.systemDir.toUtf8());
    // The environment and this path are both set before make, so the window of each case starts
    // with that case's files.
    settingsFile = files.userFile;
    make();
    establish();
    port.sent.clear();
    dialogs.informs.clear();
    if (c.damaged == Damaged::No) {
      // The answers are taken in order, password first and then the value. The number 7 goes out
      // padded to five digits, followed by a bare carriage return, which makes two entries in
      // sent.
      dialogs.answers = {std::string(c.opens), std::string("7")};
      click("setNumberButton");
      EXPECT_TRUE(QTest::qWaitFor([&] { return w->panelText(2) == "Серийный номер изменен."; }, 5000));
      EXPECT_EQ(port.sent, (std::vector<std::string>{"SN 00007\r", "\r"}));
      dialogs.answers = {std::string(c.refused), std::string("50")};
      click("setSensitivityButton");
      EXPECT_EQ(dialogs.informs,
                std::vector<std::string>{"Пароль введен неверно.\nИзменение чувствительности прибора невозможно."});
      // Still the two entries from the number change: a refused password adds nothing on the line.
      EXPECT_EQ(port.sent.size(), 2u);
    } else {
      dialogs.answers = {std::string("7.90861"), std::string("7")};
      click("setNumberButton");
      dialogs.answers = {std::string("7.90861"), std::string("50")};
      click("setSensitivityButton");
      // The file named, and why it could not be read where that was the damage.
      const std::string why = "Настройка пароля ServicePassword в файле " + files.damagedFile(c) + " повреждена";
      ASSERT_EQ(dialogs.informs.size(), 2u);
      // rfind with position 0 can match at the very start and nowhere else, so this is a test for
      // a prefix. The ending is checked separately because a reason may stand between the two.
      EXPECT_EQ(dialogs.informs[0].rfind(why, 0), 0u) << dialogs.informs[0];
      EXPECT_EQ(dialogs.informs[1].rfind(why, 0), 0u) << dialogs.informs[1];
      EXPECT_TRUE(dialogs.informs[0].ends_with(".\nИзменение номера прибора невозможно.")) << dialogs.informs[0];
      EXPECT_TRUE(dialogs.informs[1].ends_with(".\nИзменение чувствительности прибора невозможно."))
          << dialogs.informs[1];
      // sent was cleared after the session was established, so an empty list means that neither
      // attempt reached the instrument.
      EXPECT_TRUE(port.sent.empty());
    }
    // The window goes before this case's temporary directory does, and leaves the shared port free
    // for the next window.
    w.reset();
  }
  // An unset variable was read as a null array and has to be unset again: setting it to an empty
  // string would not be the same environment.
  if (savedDirs.isNull())
    qunsetenv("XDG_CONFIG_DIRS");
  else
    qputenv("XDG_CONFIG_DIRS", savedDirs);
}

}  // namespace
