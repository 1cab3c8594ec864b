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

#include "link/tests/password_cases.h"
#include "link/tests/qt_fakes.h"
#include "link/tests/scratch_data_home.h"
#include "link/ui/link_window.h"
#include "link/ui/status_panels.h"

namespace {

using rad::link::test::FakeDialogs;
using rad::link::test::QtFakePort;
using rad::link::test::settle;
using rad::link::ui::LinkWindow;

constexpr int kNever = 24 * 3600 * 1000;  // timers the test ticks by hand

struct RadcommWindow : ::testing::Test {
  QTemporaryDir dir;
  rad::link::test::ScratchDataHome dataHome{dir.filePath("data")};
  QtFakePort port;
  FakeDialogs dialogs;
  rad::link::protocol::LocalTime clock{2024, 6, 15, 10, 0, 0, 0};
  std::unique_ptr<LinkWindow> w;
  QStringList panel1;
  QString settingsFile;  // empty: radcomm.ini in `dir`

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
    QObject::connect(w.get(), &LinkWindow::statusChanged, [this](int panel, const QString& t) {
      if (panel == 1) panel1 << t;
    });
    w->show();
  }
  template <class T = QWidget>
  T* get(const char* name) {
    auto* c = w->findChild<T*>(name);
    EXPECT_NE(c, nullptr) << name;
    return c;
  }
  QString text(const char* name) {
    if (auto* e = w->findChild<QLineEdit*>(name)) return e->text();
    if (auto* l = w->findChild<QLabel*>(name)) return l->text();
    return get<QAbstractButton>(name)->text();
  }
  bool commandsEnabled() {
    int on = 0;
    for (const char* n : {"lastSeriesButton", "allDataButton", "syncTimeButton", "syncDateButton", "showActivityButton",
                          "stopMeasuringButton", "startMeasuringButton", "clearMemoryButton", "setNumberButton",
                          "setSensitivityButton"})
      on += get(n)->isEnabled();
    EXPECT_TRUE(on == 0 || on == 10) << on;
    return on == 10;
  }
  void connect(int com = 1) {
    if (com) get<QToolButton>(QString("com%1Button").arg(com).toLatin1())->setChecked(true);
    get<QPushButton>("connectButton")->click();
    // The presence command goes out once the line has been quiet.
    QTest::qWaitFor([&] { return !w->controller().quieting(); }, 5000);
  }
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
  EXPECT_EQ(get("syncTimeButton")->geometry().topLeft(), QPoint(465, 25));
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
    EXPECT_LE(l->fontMetrics().horizontalAdvance(l->text()), l->contentsRect().width()) << name;
    EXPECT_LE(l->geometry().right(), w->width() - 1) << name;
  }
  const QRect screen = w->screen()->availableGeometry();
  get<QPushButton>("moreButton")->click();
  // Placed before the frame is known: centred to within a frame's width.
  const int slack = 2 * (w->geometry().x() - w->frameGeometry().x()) + 2;
  EXPECT_LE(std::abs(w->frameGeometry().center().x() - screen.center().x()), slack);
  get<QPushButton>("helpButton")->click();
  EXPECT_LE((w->helpWindow()->frameGeometry().center() - w->frameGeometry().center()).manhattanLength(), slack);
  w->close();
}

// Panel 2 names saved files: a name too long for it keeps both its ends, the whole
// text in the panel's tooltip.
TEST_F(RadcommWindow, AStatusTooLongForItsPanelKeepsBothEndsAndShowsWholeAsTooltip) {
  make();
  auto* panels = w->findChild<rad::link::ui::StatusPanels*>("statusBar");
  ASSERT_TRUE(panels);
  const QString whole = "Данные сохранены в файле «/home/lab/" + QString(60, 'x') + "/серия.rad»";
  panels->setPanelText(2, whole);
  QFont face;
  const QString shown = panels->shownText(2, &face);
  EXPECT_TRUE(shown.startsWith("Данные ") && shown.endsWith("/серия.rad»") && shown.contains(QChar(0x2026)))
      << shown.toStdString();
  EXPECT_LE(QFontMetrics(face).horizontalAdvance(shown), panels->panelRect(2).width() - 5);
  EXPECT_EQ(panels->panelText(2), whole);
  const QPoint at = panels->panelRect(2).center();
  QHelpEvent tip(QEvent::ToolTip, at, panels->mapToGlobal(at));
  QApplication::sendEvent(panels, &tip);
  EXPECT_EQ(QToolTip::text(), whole);
  panels->setPanelText(2, "ОЗУ очищено.");
  EXPECT_EQ(panels->shownText(2), "ОЗУ очищено.");
}

TEST_F(RadcommWindow, NoPortChosen) {
  make();
  connect(0);
  EXPECT_EQ(dialogs.informs,
            std::vector<std::string>{"Для связи требуется выбрать COM порт,\nк которому подключён прибор"});
  EXPECT_EQ(text("connectButton"), "Начать сеанс связи");
  EXPECT_FALSE(port.open);
}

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
  port.answer = true;
  port.arrive("x@");
  settle();
  EXPECT_EQ(w->panelText(0), "Соединение установлено");
  EXPECT_FALSE(commandsEnabled());
  w->checkPresence();  // the fetch starts with this tick
  ASSERT_TRUE(QTest::qWaitFor([&] { return commandsEnabled(); }, 5000));
  EXPECT_EQ(panel1, (QStringList{"* * * *", "* * *", "", "* *", ""}));
  EXPECT_EQ(port.sent, (std::vector<std::string>{"@\r", "N\r", "E\r", "D\r"}));
  EXPECT_EQ(w->panelText(0), "Соединение установлено");
  EXPECT_TRUE(commandsEnabled());
  EXPECT_EQ(text("instrumentNumber"), "Номер прибора: 01234");
  EXPECT_EQ(text("sensitivity"), "Чувствительность: 1.25 *10e-5 м^3/(c*Бк)");
  EXPECT_EQ(text("computerDay"), "15");
  EXPECT_FALSE(get<QTimer>("presenceTimer")->isActive());
  EXPECT_TRUE(get<QTimer>("clockTimer")->isActive());
}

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
  port.sent.clear();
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
  EXPECT_EQ(dialogs.questions.size(), 1u);
  EXPECT_FALSE(w->isVisible());
  EXPECT_FALSE(port.open);
}

TEST_F(RadcommWindow, ClosingDuringAWaitAsksAndEndsIt) {
  make();
  establish();
  port.answer = false;
  dialogs.confirm = true;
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
  QCloseEvent event;
  QApplication::sendEvent(w.get(), &event);  // as the window manager's close box
  EXPECT_FALSE(event.isAccepted());
  EXPECT_EQ(dialogs.questions, std::vector<std::string>{rad::link::texts::kExitQuestion});
  EXPECT_TRUE(w->controller().download().isOpen());
  port.arrive(port.held);
  settle();
  EXPECT_TRUE(w->panelText(2).startsWith("Сохранено в «all.rad»: 8195 байт.")) << w->panelText(2).toStdString();
  EXPECT_EQ(QFileInfo(dir.filePath("all.rad")).size(), 8195);
  EXPECT_EQ(w->focusWidget(), all);
  // Idle: the close box closes without a question.
  QCloseEvent idle;
  QApplication::sendEvent(w.get(), &idle);
  EXPECT_TRUE(idle.isAccepted());
  EXPECT_EQ(dialogs.questions.size(), 1u);
}

// «Очистить ОЗУ» asks first; «Отмена» sends nothing.
TEST_F(RadcommWindow, ClearingMemoryAsksFirst) {
  make();
  establish();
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
    ASSERT_GE(dialogs.calls.size(), 2u) << name;
    EXPECT_LT(dialogs.calls[1] - dialogs.calls[0], std::chrono::seconds(1)) << name;
  };
  for (const auto& c : rad::link::test::kStoredPasswordCases) {
    SCOPED_TRACE(c.name);
    QTemporaryDir root;
    const rad::link::test::PasswordFiles files(root, c);
    qputenv("XDG_CONFIG_DIRS", files.systemDir.toUtf8());
    settingsFile = files.userFile;
    make();
    establish();
    port.sent.clear();
    dialogs.informs.clear();
    if (c.damaged == Damaged::No) {
      dialogs.answers = {std::string(c.opens), std::string("7")};
      click("setNumberButton");
      EXPECT_TRUE(QTest::qWaitFor([&] { return w->panelText(2) == "Серийный номер изменен."; }, 5000));
      EXPECT_EQ(port.sent, (std::vector<std::string>{"SN 00007\r", "\r"}));
      dialogs.answers = {std::string(c.refused), std::string("50")};
      click("setSensitivityButton");
      EXPECT_EQ(dialogs.informs,
                std::vector<std::string>{"Пароль введен неверно.\nИзменение чувствительности прибора невозможно."});
      EXPECT_EQ(port.sent.size(), 2u);
    } else {
      dialogs.answers = {std::string("7.90861"), std::string("7")};
      click("setNumberButton");
      dialogs.answers = {std::string("7.90861"), std::string("50")};
      click("setSensitivityButton");
      // The file named, and why it could not be read where that was the damage.
      const std::string why = "Настройка пароля ServicePassword в файле " + files.damagedFile(c) + " повреждена";
      ASSERT_EQ(dialogs.informs.size(), 2u);
      EXPECT_EQ(dialogs.informs[0].rfind(why, 0), 0u) << dialogs.informs[0];
      EXPECT_EQ(dialogs.informs[1].rfind(why, 0), 0u) << dialogs.informs[1];
      EXPECT_TRUE(dialogs.informs[0].ends_with(".\nИзменение номера прибора невозможно.")) << dialogs.informs[0];
      EXPECT_TRUE(dialogs.informs[1].ends_with(".\nИзменение чувствительности прибора невозможно."))
          << dialogs.informs[1];
      EXPECT_TRUE(port.sent.empty());
    }
    w.reset();
  }
  if (savedDirs.isNull())
    qunsetenv("XDG_CONFIG_DIRS");
  else
    qputenv("XDG_CONFIG_DIRS", savedDirs);
}

}  // namespace
