#include <sys/resource.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>

#include "files/printable_name.h"
#include "files/texts/file_texts.h"
#include "link/tests/fakes.h"
#include "tests/support/temp_dir.h"

namespace rad::link::test {
using namespace protocol;
using namespace session;
namespace {

using ui::Field;

// A controller with an established session.
struct LinkSession : ::testing::Test {
  FakeView view;
  FakePort port{view};
  FakeDialogs dialogs;
  LinkController c{view, view.status, port, dialogs.wording};
  rad::test::TempDir tmp;
  const std::filesystem::path dir = tmp.path;

  void SetUp() override {
    c.toggleSession(1);
    port.drain();       // "@"
    c.checkPresence();  // the fetch: number, sensitivity, date
    port.drain();
    ASSERT_TRUE(c.commandButtonsEnabled());
    ASSERT_EQ(view.get(Field::Status0), "Соединение установлено");
    port.sent.clear();
    view.history.clear();
  }
};

TEST_F(LinkSession, FetchFilledNumberSensitivityAndDate) {
  EXPECT_EQ(view.get(Field::InstrumentNumber), "Номер прибора: 01234");
  EXPECT_EQ(view.get(Field::Sensitivity), "Чувствительность: 1.25 *10e-5 м^3/(c*Бк)");
  EXPECT_EQ(view.get(Field::ComputerDay), "15");
  EXPECT_TRUE(view.clockTimer);
  EXPECT_FALSE(view.portButtons);
  // The instrument's own date, not the computer's: its clock 167 days behind, on
  // 31 December 2023 while the computer has 15 June 2024.
  c.toggleSession(0);
  port.instrument.clockOffset = -167 * 86400;
  c.toggleSession(1);
  port.drain();
  c.checkPresence();
  port.drain();
  ASSERT_TRUE(c.commandButtonsEnabled());
  EXPECT_EQ(
      view.get(Field::InstrumentDay) + "." + view.get(Field::InstrumentMonth) + "." + view.get(Field::InstrumentYear),
      "31.12.23");
  EXPECT_EQ(view.get(Field::ComputerDay) + "." + view.get(Field::ComputerMonth), "15.06");
}

TEST_F(LinkSession, InstrumentNumberInput) {
  struct Case {
    std::string typed;
    std::string sent;
  };
  // One accepted and one refused value (the protocol's tests hold the whole table), and
  // the preset, which is the session's own.
  const Case table[] = {{"7", "SN 00007\r"}, {"<preset>", "SN 00400\r"}, {"65521", ""}};
  for (const auto& k : table) {
    port.sent.clear();
    dialogs.informs.clear();
    dialogs.answers = {std::string("7.90861"), k.typed};
    c.setInstrumentNumber();
    port.drain();
    if (k.sent.empty()) {
      EXPECT_TRUE(port.sent.empty()) << k.typed;
      EXPECT_EQ(dialogs.informs, std::vector<std::string>{"Неверно введен номер прибора."}) << k.typed;
      continue;
    }
    EXPECT_EQ(port.sent, (std::vector<std::string>{k.sent, "\r"})) << k.typed;
    EXPECT_EQ(view.get(Field::InstrumentNumber), "Номер прибора: " + k.sent.substr(3, 5));
    EXPECT_EQ(view.get(Field::Status2), "Серийный номер изменен.");
    EXPECT_EQ(port.instrument.number(), std::stoi(k.sent.substr(3, 5)));
    EXPECT_TRUE(c.commandButtonsEnabled());
    EXPECT_TRUE(view.clockTimer);
  }
}

TEST_F(LinkSession, SensitivityInput) {
  struct Case {
    std::optional<std::string> typed;
    std::string sent, shown;
  };
  const Case table[] = {
      {"499", "SE 499\r", "4.99 *10e-5"}, {"501", "", ""}, {std::nullopt, "", ""}};  // a cancelled box is an empty text
  for (const auto& k : table) {
    port.sent.clear();
    dialogs.informs.clear();
    dialogs.answers = {std::string("7.90861"), k.typed};
    c.setSensitivity();
    port.drain();
    if (k.sent.empty()) {
      EXPECT_TRUE(port.sent.empty());
      EXPECT_EQ(dialogs.informs, std::vector<std::string>{"Неверное значение чувствительности."});
      continue;
    }
    EXPECT_EQ(port.sent, (std::vector<std::string>{k.sent, "\r"}));
    EXPECT_EQ(view.get(Field::Sensitivity), "Чувствительность: " + k.shown + " м^3/(c*Бк)");
    EXPECT_EQ(view.get(Field::Status2), "Чувствительность изменена.");
    EXPECT_EQ(port.instrument.sensitivity(), std::stoi(k.sent.substr(3, 3)));
  }
}

TEST_F(LinkSession, PasswordIsComparedExactly) {
  c.setServicePassword(ServicePassword::fromHash(makePasswordHash("Radon.Lab")));
  for (const char* typed : {"radon.lab", "RADON.LAB", "7.90861"}) {
    dialogs.informs.clear();
    dialogs.answers = {std::string(typed), std::string("7")};
    c.setInstrumentNumber();
    port.drain();
    dialogs.answers = {std::string(typed), std::string("50")};
    c.setSensitivity();
    port.drain();
    EXPECT_EQ(dialogs.informs,
              (std::vector<std::string>{"Пароль введен неверно.\nИзменение номера прибора невозможно.",
                                        "Пароль введен неверно.\nИзменение чувствительности прибора невозможно."}));
  }
  EXPECT_TRUE(port.sent.empty());
  dialogs.answers = {std::string("Radon.Lab"), std::string("7")};
  c.setInstrumentNumber();
  port.drain();
  EXPECT_EQ(port.sent.size(), 2u);
  // Cancelled or empty password: nothing, not even a message.
  dialogs.informs.clear();
  dialogs.answers = {std::nullopt, std::string("")};
  c.setInstrumentNumber();
  port.drain();
  c.setSensitivity();
  port.drain();
  EXPECT_TRUE(dialogs.informs.empty());
  EXPECT_EQ(dialogs.prompts.back(), "Ввод пароля.|Для изменения чувствительности введите пароль.");
}

TEST_F(LinkSession, ClockAndDateAreSetFromTheComputer) {
  view.now = {2007, 3, 5, 23, 59, 59, 0};
  c.syncTime();
  c.syncDate();
  EXPECT_EQ(port.sent, (std::vector<std::string>{"ST 23:59:59\r", "SD 07.03.05\r"}));
  EXPECT_EQ(c.protocol().clockOffset(), 0.0);
  EXPECT_EQ(c.protocol().pendingCommand(), cmd::kNoReply);
  for (auto [f, v] : {std::pair{Field::ComputerDay, "05"},
                      {Field::ComputerMonth, "03"},
                      {Field::ComputerYear, "07"},
                      {Field::InstrumentDay, "05"},
                      {Field::InstrumentMonth, "03"},
                      {Field::InstrumentYear, "07"}})
    EXPECT_EQ(view.get(f), v);
  port.drain();  // the instrument's "OK" is discarded
  c.updateClock();
  EXPECT_EQ(view.get(Field::InstrumentHour) + view.get(Field::InstrumentMinute) + view.get(Field::InstrumentSecond),
            "235959");
  EXPECT_TRUE(port.sent.size() == 2);  // the offset is known: no time command
}

// The offset is the whole seconds between the two clocks wherever in its second the
// computer is when the reply comes, and nought right after the clock was set, also at
// a second's last millisecond.
TEST_F(LinkSession, TheClockOffsetIsExactInWholeSeconds) {
  port.instrumentOnViewClock = true;
  auto learnt = [&] {
    c.toggleSession(0);  // a new session asks the clock again
    c.toggleSession(1);
    port.drain();
    c.checkPresence();
    port.drain();
    std::optional<Outcome> told;
    c.learnClock([&](const Outcome& o) { told = o; });
    port.drain();
    EXPECT_TRUE(told && told->end == Outcome::End::Done);
    return clockOffsetSeconds(c.clockOffset());
  };
  for (const int offset : {-3600, -1, 0, 1, 37}) {
    for (const int msec : {0, 499, 500, 999}) {
      SCOPED_TRACE(std::to_string(offset) + " s at ." + std::to_string(msec));
      port.instrument.clockOffset = offset;
      view.now = {2024, 6, 15, 0, 30, 0, msec};
      EXPECT_EQ(learnt(), offset);
    }
  }
  view.now = {2024, 6, 15, 12, 0, 5, 999};
  c.syncTime();
  port.drain();
  EXPECT_EQ(port.instrument.clockOffset, 0);
  EXPECT_EQ(learnt(), 0);
}

// A command that could not be sent is shown and remembered, never passed off as sent.
TEST_F(LinkSession, ACommandThatCouldNotBeSentIsAProblem) {
  ASSERT_EQ(c.problem(), Problem::None);
  port.sendError = "Ошибка передачи: устройство отключено";
  c.syncTime();
  port.drain();  // the session ends from the event loop, then says why
  EXPECT_TRUE(port.sent.empty());
  EXPECT_EQ(dialogs.errors, std::vector<std::string>{"Ошибка передачи: устройство отключено"});
  EXPECT_EQ(c.problem(), Problem::LineLost);
}

TEST_F(LinkSession, ActivityStopStartAndClear) {
  port.instrument.lastActivity = 4321;
  c.showActivity();
  port.drain();
  EXPECT_EQ(view.get(Field::LastActivity), "Последнее значение ОА:  4321 Бк/м^3");
  EXPECT_EQ(view.get(Field::MeanActivity), "Среднее значение ОА:    98 Бк/м^3");
  c.stopMeasuring();
  port.drain();
  EXPECT_EQ(view.get(Field::Status2), "Измерения остановлены.");
  EXPECT_FALSE(port.instrument.measuring());
  c.startMeasuring();
  port.drain();
  EXPECT_EQ(view.get(Field::Status2), "Измерения запущены.");
  // Clearing asks first; «Отмена» sends nothing and keeps every measurement.
  const auto sentBefore = port.sent;
  c.clearMemory();
  EXPECT_EQ(dialogs.questions, std::vector<std::string>{texts::kClearQuestion});
  EXPECT_EQ(port.sent, sentBefore);
  EXPECT_FALSE(port.instrument.lastSeries().empty());
  EXPECT_TRUE(c.commandButtonsEnabled());
  dialogs.confirm = true;
  c.clearMemory();
  port.drain();
  EXPECT_EQ(dialogs.questions.size(), 2u);
  EXPECT_EQ(view.get(Field::Status2), "ОЗУ очищено.");
  EXPECT_EQ(port.sent, (std::vector<std::string>{"L\r", "Q\r", "R\r", "B\r", "Z\r", "\r"}));
  EXPECT_TRUE(port.instrument.lastSeries().empty());
  EXPECT_TRUE(c.commandButtonsEnabled());
}

// The clock asks for the instrument's time, and a command is given before that reply
// is all here: the command waits for it (or, when it never comes, for its time limit),
// so the reply cannot run into the command's own ("1Last" as the last activity).
TEST_F(LinkSession, ACommandWaitsForATimeReplyOnItsWay) {
  const struct {
    const char* name;
    bool replyComes;
    int64_t sentAtMs;  // when the held command went out
  } cases[] = {{"the reply never comes", false, kTimeReplyWaitMs}, {"the reply comes", true, 0}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    port.instrument.lastActivity = 4321;
    port.sent.clear();
    port.hold = true;
    port.holdOnly = "T";
    const int64_t start = view.monotonicMs;
    c.updateClock();
    ASSERT_EQ(port.sent, std::vector<std::string>{"T\r"});
    if (k.replyComes) {
      // On its way: the loop holds a clock tick, then the reply.
      view.events.push_back([&] { c.updateClock(); });
      port.release();
    } else {
      port.held.clear();
      port.hold = false;
    }
    c.showActivity();
    EXPECT_EQ(port.sent.size(), 1u);  // held back
    EXPECT_FALSE(c.commandButtonsEnabled());
    while (port.sent.size() < 2) view.runNext();
    EXPECT_EQ(view.monotonicMs - start, k.sentAtMs);
    port.drain();
    EXPECT_EQ(port.sent, (std::vector<std::string>{"T\r", "L\r", "Q\r"}));
    EXPECT_EQ(view.get(Field::LastActivity), "Последнее значение ОА:  4321 Бк/м^3");
    EXPECT_EQ(view.get(Field::MeanActivity), "Среднее значение ОА:    98 Бк/м^3");
    EXPECT_TRUE(c.commandButtonsEnabled());
  }
}

TEST_F(LinkSession, EndingTheSessionInsideAWaitStopsTheOperation) {
  port.answer = false;
  view.events.push_back([this] { c.toggleSession(0); });  // "Завершить сеанс" while waiting
  c.showActivity();
  port.drain();
  EXPECT_EQ(port.sent, std::vector<std::string>{"L\r"});               // no "Q\r" after the wait ended
  EXPECT_EQ(view.get(Field::LastActivity), "Последнее значение ОА:");  // as the session began
  EXPECT_FALSE(c.commandButtonsEnabled());
  EXPECT_FALSE(view.clockTimer);
  EXPECT_EQ(view.get(Field::ConnectCaption), "Начать сеанс связи");
}

TEST_F(LinkSession, DownloadsWriteTheInstrumentsBytes) {
  const std::string last = (dir / "last.rad").string(), all = (dir / "all.rad").string();
  dialogs.saveFile = last;
  c.downloadLastSeries();
  EXPECT_EQ(view.get(Field::Status2), "Идет передача данных...");
  EXPECT_FALSE(view.clockTimer);
  EXPECT_FALSE(c.commandButtonsEnabled());
  port.drain();
  const auto series = port.instrument.lastSeries();
  EXPECT_EQ(readFile(last), std::string(series.begin(), series.end()));
  dialogs.saveFile = all;
  c.downloadAllData();
  port.drain();
  const auto& mem = port.instrument.memory();
  EXPECT_EQ(readFile(all), std::string(mem.begin(), mem.end()));
  EXPECT_EQ(port.sent, (std::vector<std::string>{"P ss\r", "A ss\r"}));
  EXPECT_EQ(view.get(Field::Status2), "Сохранено в «all.rad»: 8195 байт.");
  EXPECT_EQ(c.download().bytes(), 8195u);
  EXPECT_EQ(view.get(Field::Status1), "");
  EXPECT_TRUE(view.clockTimer);
  EXPECT_TRUE(c.commandButtonsEnabled());
  EXPECT_FALSE(c.download().isOpen());
  EXPECT_TRUE(dialogs.informs.empty());
}

TEST_F(LinkSession, EmptyMemoryGivesNoDataAndAnEmptyFile) {
  dialogs.confirm = true;
  c.clearMemory();
  port.drain();
  const std::string path = (dir / "none.rad").string();
  dialogs.saveFile = path;
  c.downloadLastSeries();
  port.drain();
  EXPECT_EQ(dialogs.informs, std::vector<std::string>{"Нет данных"});
  EXPECT_TRUE(std::filesystem::exists(path));
  EXPECT_EQ(std::filesystem::file_size(path), 0u);
  EXPECT_TRUE(c.commandButtonsEnabled());
}

TEST_F(LinkSession, FileProblemsAreReportedWithTheFileName) {
  dialogs.saveFile = (dir / "no-such-folder" / "x.rad").string();
  c.downloadAllData();
  ASSERT_EQ(dialogs.errors.size(), 1u);
  EXPECT_NE(dialogs.errors[0].find("no-such-folder/x.rad"), std::string::npos);
  EXPECT_TRUE(port.sent.empty());
  EXPECT_TRUE(c.commandButtonsEnabled());

  dialogs.saveFile = "/dev/full";  // a device never takes a download
  c.downloadAllData();
  ASSERT_EQ(dialogs.errors.size(), 2u);
  EXPECT_EQ(dialogs.errors[1], "Не удаётся создать файл «/dev/full»: это устройство");
  EXPECT_TRUE(port.sent.empty());
  EXPECT_TRUE(c.commandButtonsEnabled());
  EXPECT_FALSE(c.download().isOpen());
}

TEST_F(LinkSession, EndingTheSessionMidStreamKeepsTheBytesReceived) {
  port.truncate = 1 + 3000;
  const std::string path = (dir / "cut.rad").string();
  dialogs.saveFile = path;
  c.downloadAllData();
  port.drain();
  EXPECT_TRUE(c.download().isOpen());
  EXPECT_EQ(view.get(Field::Status2), "Идет передача данных...");
  c.toggleSession(0);
  EXPECT_FALSE(c.download().isOpen());
  EXPECT_FALSE(c.protocol().transferActive());
  // No transfer outlives its session; what it left stays in the status bar after the box,
  // in the partial file: nothing has the name of a whole download.
  const std::string cut = "Передача данных прервана. Файл «" + path + ".partial» неполный: в нём 3000 байт.";
  EXPECT_EQ(view.get(Field::Status2), cut);
  EXPECT_EQ(dialogs.informs, std::vector<std::string>{cut});
  const auto& mem = port.instrument.memory();
  EXPECT_EQ(readFile(path + ".partial"), std::string(mem.begin(), mem.begin() + 3000));
  EXPECT_FALSE(std::filesystem::exists(path));
  c.toggleSession(1);  // the next action
  EXPECT_EQ(view.get(Field::Status2), "");
}

TEST_F(LinkSession, SilentWaitEndsAndTheSessionStaysUsable) {
  // Each wait of an operation is given up once 5 s pass without a byte; the reply
  // comes, but only after that.
  port.instrument.lastActivity = 4321;
  port.hold = true;
  auto silence = [&](int64_t ms) {
    view.events.push_back([&, ms] {
      view.monotonicMs += ms;
      c.replyWatchdogTimer();
    });
  };
  silence(2500);
  silence(2499);
  std::size_t informsAt4999 = 99;
  view.events.push_back([&] { informsAt4999 = dialogs.informs.size(); });
  silence(1);
  c.showActivity();
  port.drain();
  EXPECT_EQ(informsAt4999, 0u) << "given up before 5 s of silence";
  ASSERT_EQ(dialogs.informs.size(), 1u);
  EXPECT_EQ(dialogs.informs[0], "Прибор не отвечает: за 5 с не получено ни одного байта.");
  EXPECT_EQ(c.problem(), Problem::NoAnswer);
  EXPECT_TRUE(c.sessionOpen());
  EXPECT_TRUE(c.commandButtonsEnabled());
  EXPECT_TRUE(view.clockTimer);
  EXPECT_EQ(port.sent, std::vector<std::string>{"L\r"});  // the operation stopped there
  // The late reply is discarded, and the next operation works.
  port.release();
  port.drain();
  EXPECT_EQ(view.get(Field::LastActivity), "Последнее значение ОА:");
  EXPECT_EQ(port.sent, std::vector<std::string>{"L\r"});
  c.stopMeasuring();
  port.drain();
  EXPECT_EQ(view.get(Field::Status2), "Измерения остановлены.");
  // Idle: silence is no fault.
  view.monotonicMs += 60'000;
  c.replyWatchdogTimer();
  EXPECT_EQ(dialogs.informs.size(), 1u);
}

TEST_F(LinkSession, StalledDownloadEndsWithTheByteCount) {
  struct Case {
    std::size_t truncate;
    Problem problem;
    const char* kept;
    uint64_t bytes;
  };
  const Case table[] = {
      {1 + 1000, Problem::DownloadIncomplete, "в нём 1000 байт.", 1000},  // stalls mid-stream
      {0, Problem::NoAnswer, "в нём 0 байт.", 0},                         // never starts
  };
  dialogs.yes = true;  // each case replaces the partial file the one before left
  for (const Case& k : table) {
    dialogs.informs.clear();
    port.truncate = k.truncate;
    const std::string path = (dir / "cut.rad").string();
    dialogs.saveFile = path;
    c.downloadAllData();
    port.drain();
    EXPECT_TRUE(c.download().isOpen());
    view.monotonicMs += 5000;
    c.replyWatchdogTimer();
    EXPECT_FALSE(c.download().isOpen());
    EXPECT_EQ(c.problem(), k.problem);
    EXPECT_EQ(c.download().bytes(), k.bytes);
    ASSERT_EQ(dialogs.informs.size(), 1u);
    EXPECT_NE(dialogs.informs[0].find("Прибор не отвечает"), std::string::npos) << dialogs.informs[0];
    EXPECT_NE(dialogs.informs[0].find("«" + path + ".partial» неполный: " + k.kept), std::string::npos)
        << dialogs.informs[0];
    EXPECT_EQ(std::filesystem::file_size(path + ".partial"), k.bytes);
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_TRUE(c.sessionOpen());
    EXPECT_TRUE(c.commandButtonsEnabled());
    EXPECT_EQ(view.get(Field::Status2), "Передача данных прервана. Файл «" + path + ".partial» неполный: " + k.kept);
    c.syncTime();  // the next action
    EXPECT_EQ(view.get(Field::Status2), "");
  }
}

// Bytes every second are never 5 s of silence, yet the reply or the stream never ends:
// each wait also ends at a deadline for the whole, and says so.
TEST_F(LinkSession, AWaitThatNeverFinishesEndsAtItsDeadline) {
  struct Case {
    const char* name;
    bool download;
    std::size_t truncate;  // download: the stream's bytes before the trickle
    uint8_t trickled;
    int64_t deadlineMs;
    Problem problem;
    const char* says;
    uint64_t minBytes;
  };
  const Case table[] = {
      {"a reply without its end", false, 0, 'x', 7000, Problem::Unfinished,
       "Прибор не закончил ответ за 7 с, хотя байты приходили", 0},
      {"junk before the start marker", true, 0, 'x', 25000, Problem::Unfinished,
       "Передача данных не завершилась за 25 с, хотя байты приходили", 0},
      {"a stream slowed to a byte a second", true, 1 + 1000, 0x01, 25000, Problem::DownloadIncomplete,
       "Передача данных не завершилась за 25 с, хотя байты приходили", 1000},
  };
  for (const Case& k : table) {
    SCOPED_TRACE(k.name);
    dialogs.informs.clear();
    c.clearProblem();
    const std::string path = (dir / "slow.rad").string();
    const int64_t started = view.monotonicMs;
    auto trickle = [&] {
      port.receiver(&k.trickled, 1);
      view.monotonicMs += 1000;
      c.replyWatchdogTimer();
    };
    if (k.download) {
      port.truncate = k.truncate;
      port.answer = k.truncate > 0;
      dialogs.saveFile = path;
      c.downloadAllData();
      port.drain();
      for (int i = 0; i < 60 && c.download().isOpen(); ++i) trickle();
      EXPECT_FALSE(c.download().isOpen());
      EXPECT_GE(c.download().bytes(), k.minBytes);
      EXPECT_EQ(std::filesystem::file_size(path + ".partial"), c.download().bytes());
      EXPECT_FALSE(std::filesystem::exists(path));
    } else {
      port.answer = false;
      for (int i = 0; i < 60; ++i) view.events.push_back(trickle);
      c.showActivity();
      while (c.busy() && !view.events.empty()) view.runNext();  // the loop, until the wait ends
      view.events.clear();
    }
    EXPECT_EQ(view.monotonicMs - started, k.deadlineMs);
    EXPECT_EQ(c.problem(), k.problem);
    ASSERT_EQ(dialogs.informs.size(), 1u);
    EXPECT_NE(dialogs.informs[0].find(k.says), std::string::npos) << dialogs.informs[0];
    EXPECT_EQ(dialogs.informs[0].find("ни одного байта"), std::string::npos) << dialogs.informs[0];
    if (k.download) {
      EXPECT_NE(dialogs.informs[0].find("неполный: в нём " + files::byteCount(c.download().bytes())), std::string::npos)
          << dialogs.informs[0];
    }
    EXPECT_TRUE(c.sessionOpen());
    EXPECT_TRUE(c.commandButtonsEnabled());
  }
}

TEST(LinkTexts, SavedTextNamesTheFileWithoutItsFolder) {
  EXPECT_EQ(texts::savedText("/home/op/data/all.rad", 8195), "Сохранено в «all.rad»: 8195 байт.");
}

TEST_F(LinkSession, ExitAsksOnlyWhileSomethingRuns) {
  EXPECT_TRUE(c.exitRequested());  // idle session
  dialogs.saveFile = (dir / "x.rad").string();
  port.truncate = 10;
  c.downloadAllData();
  port.drain();
  dialogs.confirm = false;
  EXPECT_FALSE(c.exitRequested());
  EXPECT_EQ(dialogs.questions.size(), 1u);
  EXPECT_TRUE(c.download().isOpen());
  dialogs.confirm = true;
  EXPECT_TRUE(c.exitRequested());
  c.formClosing();
  EXPECT_FALSE(c.download().isOpen());
  EXPECT_FALSE(port.open);
  // The window closed under the download: its bytes, but not the name of a whole one.
  EXPECT_EQ(std::filesystem::file_size(dir / "x.rad.partial"), 9u);
  EXPECT_FALSE(std::filesystem::exists(dir / "x.rad"));
}

// A controller before its session.
struct LinkSessionStart : ::testing::Test {
  FakeView view;
  FakePort port{view};
  FakeDialogs dialogs;
  LinkController c{view, view.status, port, dialogs.wording};
};

TEST_F(LinkSessionStart, OpeningFailuresAndNoInstrument) {
  EXPECT_TRUE(c.exitRequested());  // no session: no question
  c.toggleSession(0);
  EXPECT_EQ(dialogs.informs.back(), "Для связи требуется выбрать COM порт,\nк которому подключён прибор");
  port.failOpen = true;
  c.toggleSession(2);
  EXPECT_EQ(dialogs.informs.back(),
            "Невозможно установить связь по выбранному Вами СОМ порту.\nПопробуйте выбрать другой.\n"
            "Устройство /dev/ttyS9 не найдено.");
  EXPECT_FALSE(c.sessionOpen());
  EXPECT_EQ(view.get(Field::ConnectCaption), "<none>");
  EXPECT_EQ(dialogs.questions.size(), 0u);
}

// The date of the fetch comes after the wait for it was given up: it is discarded, not
// shown as the instrument's date.
TEST_F(LinkSessionStart, ALateReplyIsDiscarded) {
  port.hold = true;
  port.holdOnly = "D";
  c.toggleSession(1);
  port.drain();
  // Five seconds of silence once the date is asked for.
  std::function<void()> silence = [&] {
    if (port.sent.back() != "D\r") {
      view.events.push_back(silence);
      return;
    }
    view.monotonicMs += 5000;
    c.replyWatchdogTimer();
  };
  view.events.push_back(silence);
  c.checkPresence();
  port.drain();
  ASSERT_EQ(dialogs.informs, std::vector<std::string>{"Прибор не отвечает: за 5 с не получено ни одного байта."});
  EXPECT_EQ(port.sent, (std::vector<std::string>{"@\r", "N\r", "E\r", "D\r"}));
  port.release();
  port.drain();
  EXPECT_EQ(view.get(Field::InstrumentDay), "");
  EXPECT_EQ(view.get(Field::InstrumentYear), "");
  EXPECT_TRUE(c.sessionOpen());
  EXPECT_TRUE(c.commandButtonsEnabled());
}

TEST(LinkTexts, SensitivityByCharacters) {
  const std::pair<std::string, std::string> table[] = {
      {"125", "1.25 *10e-5"}, {"050", "0.50 *10e-5"},
      {"499", "4.99 *10e-5"}, {"1А5", "1.А5 *10e-5"},  // a letter of the code page stays whole
      {"12", "1.2 *10e-5"},   {"", " . *10e-5"}};
  for (const auto& [digits, shown] : table) EXPECT_EQ(texts::sensitivityText(digits), shown) << digits;
  EXPECT_EQ(texts::sensitivityLabel("1.25 *10e-5"), "Чувствительность: 1.25 *10e-5 м^3/(c*Бк)");
}

// The presence answer held back so far comes, and the fetch runs to its end.
// A controller of its own, its downloads going to `name` in a fresh folder.
struct Bench {
  rad::test::TempDir tmp;
  std::string path;
  FakeView view;
  FakePort port{view};
  FakeDialogs dialogs;
  LinkController c{view, view.status, port, dialogs.wording};
  explicit Bench(const std::string& name) : path((tmp.path / name).string()) { dialogs.saveFile = path; }
};

void established(LinkController& c, FakePort& p) {
  p.release();
  p.drain();
  c.checkPresence();
  p.drain();
}

// Every button is disabled while an operation waits or the session opens, but a key or
// a script may still ask: the command is refused, nothing goes out, and what runs
// finishes as if nothing had been asked.
TEST(LinkSessionBusy, ACommandGivenWhileAnotherWaitsIsRefused) {
  struct Case {
    const char* name;
    std::function<void(LinkController&, FakePort&)> reach, finish;
    std::vector<std::string> sentBefore, sentAfter;  // by the time commands are given; when it is over
    Field shows;
    const char* shown;
  };
  const std::vector<std::string> fetch = {"@\r", "N\r", "E\r", "D\r"};
  const Case table[] = {
      {"awaiting a reply",
       [](LinkController& c, FakePort& p) {
         established(c, p);
         p.sent.clear();
         p.hold = true;
         c.showActivity();
       },
       [](LinkController&, FakePort& p) {
         p.release();
         p.drain();
       },
       {"L\r"},
       {"L\r", "Q\r"},
       Field::MeanActivity,
       "Среднее значение ОА:    98 Бк/м^3"},
      // The quiet timer is queued, the presence command not sent yet.
      {"the quiet wait",
       [](LinkController&, FakePort&) {},
       established,
       {},
       fetch,
       Field::Status0,
       "Соединение установлено"},
      {"the presence countdown",
       [](LinkController& c, FakePort& p) {
         p.hold = true;
         p.drain();  // "@" goes out, its answer held back
         c.checkPresence();
       },
       established,
       {"@\r"},
       fetch,
       Field::Status0,
       "Соединение установлено"},
  };
  for (const Case& k : table) {
    SCOPED_TRACE(k.name);
    rad::test::TempDir tmp;
    FakeView view;
    FakePort port{view};
    FakeDialogs dialogs;
    LinkController c{view, view.status, port, dialogs.wording};
    c.toggleSession(1);
    k.reach(c, port);
    ASSERT_TRUE(c.busy());
    ASSERT_EQ(port.sent, k.sentBefore);
    const SessionState state = c.state();
    const Operation operation = c.operation();
    const bool quieting = c.quieting();
    const int ticks = c.presenceTicks();
    dialogs.saveFile = (tmp.path / "never.rad").string();
    dialogs.confirm = true;
    dialogs.answers = {std::string("7.90861"), std::string("7")};
    const auto commands = everyCommand(c);
    for (const auto& command : commands) command();
    EXPECT_EQ(dialogs.informs, std::vector<std::string>(commands.size(), texts::kBusy));
    EXPECT_TRUE(dialogs.questions.empty());
    EXPECT_TRUE(dialogs.prompts.empty());
    EXPECT_FALSE(std::filesystem::exists(tmp.path / "never.rad"));
    EXPECT_EQ(port.sent, k.sentBefore);
    EXPECT_EQ(c.state(), state);
    EXPECT_EQ(c.operation(), operation);
    EXPECT_EQ(c.quieting(), quieting);
    EXPECT_EQ(c.presenceTicks(), ticks);
    k.finish(c, port);
    EXPECT_EQ(port.sent, k.sentAfter);
    EXPECT_EQ(view.get(k.shows), k.shown);
    EXPECT_EQ(c.state(), SessionState::Idle);
    c.stopMeasuring();  // taken again once it is over
    port.drain();
    EXPECT_EQ(view.get(Field::Status2), "Измерения остановлены.");
    EXPECT_EQ(dialogs.informs.size(), commands.size());
  }
}

// The questions of «Очистить ОЗУ» and of setting a parameter are modal, but their event
// loop still delivers a key's or a script's command: it is refused, as while the save
// dialog is open, and the operation that asked goes on. A session that ends while one
// is open gets nothing sent for it.
TEST(LinkSessionBusy, ACommandGivenWhileAQuestionIsOpenIsRefused) {
  // The commands come inside the question or prompt `inside` counts, from 0.
  struct AskingDialogs : FakeDialogs {
    int inside = -1, asked = 0;
    std::function<void()> hook;
    void opened() {
      if (asked++ == inside && hook) hook();
    }
    bool askConfirmation(const std::string& t) override {
      opened();
      return FakeDialogs::askConfirmation(t);
    }
    std::optional<std::string> askText(const std::string& caption, const std::string& prompt, const std::string& preset,
                                       bool secret) override {
      opened();
      return FakeDialogs::askText(caption, prompt, preset, secret);
    }
  };
  struct Case {
    const char* name;
    Command command;
    int inside;
    std::string value;
    std::vector<std::string> sent;
    const char* note;
  };
  const Case table[] = {
      {"the clearing question", Command::ClearMemory, 0, "", {"Z\r", "\r"}, "ОЗУ очищено."},
      {"the number's password", Command::SetNumber, 0, "7", {"SN 00007\r", "\r"}, "Серийный номер изменен."},
      {"the number's value", Command::SetNumber, 1, "7", {"SN 00007\r", "\r"}, "Серийный номер изменен."},
      {"the sensitivity's value", Command::SetSensitivity, 1, "50", {"SE 050\r", "\r"}, "Чувствительность изменена."},
  };
  const std::string lost = "Связь с устройством /dev/ttyUSB0 прервана: устройство отключено.";
  for (const Case& k : table) {
    for (const bool lineLost : {false, true}) {
      SCOPED_TRACE(std::string(k.name) + (lineLost ? ", the line lost" : ", every command"));
      rad::test::TempDir tmp;
      FakeView view;
      FakePort port{view};
      AskingDialogs dialogs;
      LinkController c{view, view.status, port, dialogs.wording};
      c.toggleSession(1);
      established(c, port);
      port.sent.clear();
      dialogs.confirm = true;
      dialogs.answers = {std::string("7.90861"), k.value};
      dialogs.saveFile = (tmp.path / "never.rad").string();
      const auto commands = everyCommand(c);
      std::vector<std::string> sentInside{"<not asked>"};
      dialogs.inside = k.inside;
      dialogs.hook = [&] {
        if (lineLost)
          c.lineLost(lost);
        else
          for (const auto& command : commands) command();
        sentInside = port.sent;
      };
      c.run(k.command);
      port.drain();
      EXPECT_TRUE(sentInside.empty());
      EXPECT_FALSE(std::filesystem::exists(tmp.path / "never.rad"));
      EXPECT_FALSE(c.busy());
      if (lineLost) {
        EXPECT_TRUE(port.sent.empty());
        EXPECT_EQ(dialogs.errors, std::vector<std::string>{lost});  // no word of a send to a closed port
        EXPECT_EQ(dialogs.asked, k.inside + 1);                     // nothing asked after it
        EXPECT_EQ(c.state(), SessionState::Closed);
        continue;
      }
      EXPECT_EQ(dialogs.informs, std::vector<std::string>(commands.size(), texts::kBusy));
      EXPECT_EQ(dialogs.asked, k.command == Command::ClearMemory ? 1 : 2);
      EXPECT_EQ(port.sent, k.sent);
      EXPECT_EQ(view.get(Field::Status2), k.note);
      EXPECT_EQ(c.state(), SessionState::Idle);
    }
  }
}

// A front end without buttons asks by request: each is told once how it ended, from the
// event loop and never inside the call.
TEST(LinkRequests, EachIsToldOnceHowItEnded) {
  using End = Outcome::End;
  struct Case {
    const char* name;
    bool established;  // the session stands before the request
    // The request; then what the line and the timers do until it is over.
    std::function<void(LinkController&, FakePort&, FakeDialogs&, OutcomeHandler)> ask;
    std::function<void(LinkController&, FakeView&, FakePort&)> meanwhile;
    End end;
    Problem problem;
  };
  auto silence = [](LinkController& c, FakeView& v, FakePort& p) {
    p.drain();
    v.monotonicMs += kDefaultReplyTimeoutMs;
    c.replyWatchdogTimer();
    p.drain();
  };
  auto drain = [](LinkController&, FakeView&, FakePort& p) { p.drain(); };
  const Case table[] = {
      {"a session opened", false,
       [](LinkController& c, FakePort&, FakeDialogs&, OutcomeHandler h) { c.open(1, std::move(h)); },
       [](LinkController& c, FakeView&, FakePort& p) { established(c, p); }, End::Done, Problem::None},
      {"no port chosen", false,
       [](LinkController& c, FakePort&, FakeDialogs&, OutcomeHandler h) { c.open(0, std::move(h)); }, drain,
       End::Cancelled, Problem::None},
      {"no instrument", false,
       [](LinkController& c, FakePort& p, FakeDialogs&, OutcomeHandler h) {
         p.answer = false;
         c.open(1, std::move(h));
       },
       [](LinkController& c, FakeView&, FakePort& p) {
         p.drain();
         for (int tick = 0; tick < 5; ++tick) c.checkPresence();
         p.drain();
       },
       End::Failed, Problem::NoInstrument},
      {"a session already open", true,
       [](LinkController& c, FakePort&, FakeDialogs&, OutcomeHandler h) { c.open(1, std::move(h)); }, drain,
       End::Refused, Problem::None},
      {"activity", true,
       [](LinkController& c, FakePort&, FakeDialogs&, OutcomeHandler h) { c.run(Command::Activity, std::move(h)); },
       drain, End::Done, Problem::None},
      {"activity unanswered", true,
       [](LinkController& c, FakePort& p, FakeDialogs&, OutcomeHandler h) {
         p.answer = false;
         c.run(Command::Activity, std::move(h));
       },
       silence, End::Failed, Problem::NoAnswer},
      {"a last series the instrument does not hold", true,
       [](LinkController& c, FakePort& p, FakeDialogs& d, OutcomeHandler h) {
         d.confirm = true;
         c.clearMemory();
         p.drain();
         c.run(Command::LastSeries, std::move(h));
       },
       drain, End::Done, Problem::NoData},
      {"a wrong password", true,
       [](LinkController& c, FakePort&, FakeDialogs& d, OutcomeHandler h) {
         d.answers = {std::string("7.9086"), std::string("7")};
         c.run(Command::SetNumber, std::move(h));
       },
       drain, End::Failed, Problem::WrongPassword},
      {"clearing declined", true,
       [](LinkController& c, FakePort&, FakeDialogs&, OutcomeHandler h) { c.run(Command::ClearMemory, std::move(h)); },
       drain, End::Cancelled, Problem::None},
      {"a command while another runs", true,
       [](LinkController& c, FakePort& p, FakeDialogs&, OutcomeHandler h) {
         p.hold = true;
         c.showActivity();
         c.run(Command::StopMeasuring, std::move(h));
       },
       drain, End::Refused, Problem::None},
      {"a download whose line is lost", true,
       [](LinkController& c, FakePort& p, FakeDialogs&, OutcomeHandler h) {
         p.truncate = 1 + 1000;
         c.run(Command::AllData, std::move(h));
       },
       [](LinkController& c, FakeView&, FakePort& p) {
         p.drain();
         c.lineLost("Связь с устройством /dev/ttyUSB0 прервана: устройство отключено.");
         p.drain();
       },
       End::Failed, Problem::LineLost},
      {"the clock", true,
       [](LinkController& c, FakePort&, FakeDialogs&, OutcomeHandler h) { c.learnClock(std::move(h)); }, drain,
       End::Done, Problem::None},
      {"the clock, nothing heard", true,
       [](LinkController& c, FakePort& p, FakeDialogs&, OutcomeHandler h) {
         p.answer = false;
         c.learnClock(std::move(h));
       },
       silence, End::Failed, Problem::NoAnswer},
      {"the clock, bytes without a time", true,
       [](LinkController& c, FakePort& p, FakeDialogs&, OutcomeHandler h) {
         p.answer = false;
         c.learnClock(std::move(h));
         const uint8_t junk = 'x';
         p.receiver(&junk, 1);
       },
       silence, End::Failed, Problem::Unfinished},
  };
  for (const Case& k : table) {
    SCOPED_TRACE(k.name);
    rad::test::TempDir tmp;
    FakeView view;
    FakePort port{view};
    FakeDialogs dialogs;
    dialogs.saveFile = (tmp.path / "download.rad").string();
    LinkController c{view, view.status, port, dialogs.wording};
    if (k.established) {
      c.toggleSession(1);
      established(c, port);
    }
    std::vector<Outcome> told;
    k.ask(c, port, dialogs, [&told](const Outcome& o) { told.push_back(o); });
    EXPECT_TRUE(told.empty()) << "told inside the call";
    k.meanwhile(c, view, port);
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0].end, k.end);
    EXPECT_EQ(told[0].problem, k.problem);
    // A clock not learnt is no problem of the session's.
    if (k.end == End::Failed && std::string(k.name).starts_with("the clock")) {
      EXPECT_EQ(c.problem(), Problem::None);
    }
  }
}

// The session ended by its button, and the window closed, in each state: the port is
// closed, nothing more is sent, a late reply changes nothing, and a download keeps
// the bytes it had.
TEST(LinkSessionEnd, InEveryStateEndsCleanlyAndKeepsADownloadsBytes) {
  struct Case {
    const char* name;
    SessionState state;
    std::function<void(LinkController&, FakePort&, FakeDialogs&)> reach;
  };
  const Case table[] = {
      {"opening", SessionState::Opening, [](LinkController&, FakePort& p, FakeDialogs&) { p.held.clear(); }},
      {"fetching", SessionState::Awaiting,
       [](LinkController& c, FakePort& p, FakeDialogs&) {
         p.release();
         p.drain();
         p.hold = true;
         c.checkPresence();
       }},
      {"idle", SessionState::Idle, [](LinkController& c, FakePort& p, FakeDialogs&) { established(c, p); }},
      {"awaiting clearing", SessionState::Awaiting,
       [](LinkController& c, FakePort& p, FakeDialogs& d) {
         established(c, p);
         p.hold = true;
         d.confirm = true;
         c.clearMemory();
       }},
      {"downloading", SessionState::Downloading,
       [](LinkController& c, FakePort& p, FakeDialogs&) {
         established(c, p);
         p.truncate = 1 + 1000;
         c.downloadAllData();
         p.drain();
       }},
  };
  for (const Case& k : table) {
    for (const bool closeWindow : {false, true}) {
      SCOPED_TRACE(std::string(k.name) + (closeWindow ? ", window closed" : ", session ended"));
      rad::test::TempDir tmp;
      const std::string path = (tmp.path / "cut.rad").string();
      FakeView view;
      FakePort port{view};
      FakeDialogs dialogs;
      dialogs.saveFile = path;
      LinkController c{view, view.status, port, dialogs.wording};
      port.hold = true;
      c.toggleSession(1);
      k.reach(c, port, dialogs);
      ASSERT_EQ(c.state(), k.state);
      const std::size_t sentBefore = port.sent.size();
      if (closeWindow) {
        EXPECT_TRUE(c.exitRequested() || k.state != SessionState::Idle);
        c.formClosing();
      } else {
        c.toggleSession(0);
      }
      EXPECT_EQ(c.state(), SessionState::Closed);
      EXPECT_FALSE(c.busy());
      EXPECT_FALSE(port.open);
      EXPECT_FALSE(c.download().isOpen());
      port.release();  // replies the instrument still sends
      port.drain();
      c.replyWatchdogTimer();
      c.checkPresence();
      EXPECT_EQ(port.sent.size(), sentBefore);
      EXPECT_EQ(c.state(), SessionState::Closed);
      EXPECT_TRUE(dialogs.errors.empty());
      if (k.state == SessionState::Downloading) {
        const auto& mem = port.instrument.memory();
        EXPECT_EQ(readFile(path + ".partial"), std::string(mem.begin(), mem.begin() + 1000));
        EXPECT_FALSE(std::filesystem::exists(path));
        // The button says what the file holds; a closing window says nothing.
        EXPECT_EQ(dialogs.informs.size(), closeWindow ? 0u : 1u);
      } else {
        EXPECT_TRUE(dialogs.informs.empty());
        EXPECT_FALSE(std::filesystem::exists(path));
      }
    }
  }
}

// The answer is looked for at the first four ticks; one that comes after the fourth
// is too late: the fifth tick ends the session and nothing is fetched.
// A box that stays open runs the event loop, and every timer with it, for as long as
// it is open. Whatever a notice ends has ended before its box: no timer gives up a wait
// that is over, the status bar says no more that a transfer runs, and no second box
// follows.
TEST(LinkNotices, EachIsToldOnceWhatItEndsIsOver) {
  using Cause = std::function<void(LinkController&, FakePort&, FakeDialogs&, const std::string& path)>;
  struct Case {
    const char* name;
    Cause cause;
    SessionState after;
  };
  const Case table[] = {
      {"no data",
       [](LinkController& c, FakePort& p, FakeDialogs& d, const std::string&) {
         d.confirm = true;
         c.clearMemory();
         p.drain();
         c.downloadLastSeries();
         p.drain();
       },
       SessionState::Idle},
      {"a write that fails",
       [](LinkController& c, FakePort& p, FakeDialogs&, const std::string&) {
         rlimit saved{};
         ::getrlimit(RLIMIT_FSIZE, &saved);
         rlimit small = saved;
         small.rlim_cur = 2000;
         ::setrlimit(RLIMIT_FSIZE, &small);
         c.downloadAllData();
         p.drain();
         ::setrlimit(RLIMIT_FSIZE, &saved);
       },
       SessionState::Idle},
      {"a silent wait",
       [](LinkController& c, FakePort& p, FakeDialogs&, const std::string&) {
         p.answer = false;
         c.showActivity();
         p.view.monotonicMs += 5000;
         c.replyWatchdogTimer();
       },
       SessionState::Idle},
      {"a download cut by the button",
       [](LinkController& c, FakePort& p, FakeDialogs&, const std::string&) {
         p.truncate = 1 + 1000;
         c.downloadAllData();
         p.drain();
         c.toggleSession(0);
       },
       SessionState::Closed},
      {"the line lost in a download",
       [](LinkController& c, FakePort& p, FakeDialogs&, const std::string&) {
         p.truncate = 1 + 1000;
         c.downloadAllData();
         p.drain();
         c.lineLost("Связь с устройством /dev/ttyUSB0 прервана: устройство отключено.");
       },
       SessionState::Closed},
      {"a command not sent",
       [](LinkController& c, FakePort& p, FakeDialogs&, const std::string&) {
         p.sendError = "Ошибка передачи: ошибка записи в порт";
         c.showActivity();
         p.drain();
       },
       SessionState::Closed},
      {"a complete download whose name a folder took",
       [](LinkController& c, FakePort& p, FakeDialogs&, const std::string& path) {
         p.hold = true;
         c.downloadAllData();
         std::filesystem::create_directory(path);
         p.release();
         p.drain();
       },
       SessionState::Idle},
      {"a file that cannot be made",
       [](LinkController& c, FakePort& p, FakeDialogs& d, const std::string& path) {
         d.saveFile = path + "/no-such-folder/x.rad";
         c.downloadAllData();
         p.drain();
       },
       SessionState::Idle},
      {"a wrong password",
       [](LinkController& c, FakePort& p, FakeDialogs& d, const std::string&) {
         d.answers = {"wrong"};
         c.setInstrumentNumber();
         p.drain();
       },
       SessionState::Idle},
      {"no instrument",
       [](LinkController& c, FakePort& p, FakeDialogs&, const std::string&) {
         c.toggleSession(0);
         p.answer = false;
         c.toggleSession(1);
         p.drain();
         for (int i = 0; i < 5; ++i) c.checkPresence();
       },
       SessionState::Closed},
  };
  for (const Case& k : table) {
    SCOPED_TRACE(k.name);
    Bench b("x.rad");
    b.c.toggleSession(1);
    established(b.c, b.port);
    ASSERT_EQ(b.c.state(), SessionState::Idle);
    std::vector<SessionState> statesShown;
    std::vector<std::string> panels;
    b.dialogs.whileOpen = [&] {
      statesShown.push_back(b.c.state());
      panels.push_back(b.view.get(Field::Status2));
      for (int s = 0; s < 30; ++s) {  // past the longest limit, a download's 25 s
        b.view.monotonicMs += 1000;
        b.c.replyWatchdogTimer();
        if (b.view.presenceTimer) b.c.checkPresence();
        if (b.view.clockTimer) b.c.updateClock();
        b.port.drain();
      }
    };
    k.cause(b.c, b.port, b.dialogs, b.path);
    b.port.drain();
    std::vector<std::string> boxes = b.dialogs.informs;
    boxes.insert(boxes.end(), b.dialogs.errors.begin(), b.dialogs.errors.end());
    EXPECT_EQ(boxes.size(), 1u) << ::testing::PrintToString(boxes);
    EXPECT_EQ(statesShown, std::vector<SessionState>(1, k.after));
    EXPECT_NE(panels, std::vector<std::string>(1, texts::kTransferring));
    EXPECT_EQ(b.c.state(), k.after);
    EXPECT_FALSE(b.c.busy());
    EXPECT_EQ(b.c.commandButtonsEnabled(), k.after == SessionState::Idle);
    EXPECT_FALSE(b.c.download().isOpen());
  }
}

TEST_F(LinkSessionStart, APresenceAnswerAfterTheCountdownOpensNothing) {
  port.hold = true;
  c.toggleSession(1);
  port.drain();  // the quiet wait: "@" goes out
  for (const char* countdown : {"* * * *", "* * *", "* *", "*"}) {
    c.checkPresence();
    port.drain();
    EXPECT_EQ(view.get(Field::Status1), countdown);
  }
  port.release();  // "@" between the fourth and the fifth tick
  port.drain();
  c.checkPresence();
  port.drain();
  EXPECT_EQ(dialogs.informs, std::vector<std::string>{"На выбранном Вами порту отсутствует прибор ОРИС"});
  EXPECT_EQ(c.problem(), Problem::NoInstrument);
  EXPECT_FALSE(c.sessionOpen());
  EXPECT_FALSE(port.open);
  EXPECT_EQ(port.sent, std::vector<std::string>{"@\r"});
  EXPECT_EQ(view.get(Field::Status0), "Соединение не установлено");
  EXPECT_FALSE(view.presenceTimer);
}

// What an ended session's stream still sends is dropped before the presence command,
// and each arrival puts the command off; a line that never falls quiet gets it at the
// limit all the same.
TEST_F(LinkSessionStart, ThePresenceCommandWaitsForAQuietLine) {
  const auto arrive = [&](const std::string& bytes) {
    port.receiver(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  };
  c.toggleSession(1);
  EXPECT_TRUE(c.quieting());
  EXPECT_EQ(c.state(), SessionState::Opening);
  EXPECT_EQ(view.get(Field::Status0), "Соединяюсь...");
  // An '@' of the old stream, 15 ms in: taken, it would pass for the presence answer.
  view.monotonicMs = 15;
  arrive("@\r12345");
  EXPECT_EQ(c.bytesReceived(), 7u);  // counted, though dropped
  view.runNext();                    // due at 20 ms, but the line has been quiet only 5 ms
  EXPECT_TRUE(port.sent.empty());
  EXPECT_FALSE(view.presenceTimer);
  view.runNext();  // quiet 20 ms since the last byte
  EXPECT_EQ(view.monotonicMs, 35);
  EXPECT_EQ(port.sent, std::vector<std::string>{"@\r"});
  EXPECT_FALSE(c.quieting());
  EXPECT_TRUE(view.presenceTimer);
  EXPECT_EQ(c.presenceTicks(), 5);
  EXPECT_FALSE(c.protocol().instrumentAnswered());  // the old '@' counted for nothing
  port.drain();
  c.checkPresence();
  port.drain();
  EXPECT_TRUE(c.commandButtonsEnabled());

  // A stream that never pauses 20 ms: the command goes out at the limit.
  c.toggleSession(0);
  port.sent.clear();
  view.monotonicMs = 1000;
  c.toggleSession(1);
  for (int64_t t = 1000; port.sent.empty() && t <= 1000 + kQuietLimitMs + 100; t += 10) {
    view.monotonicMs = t;
    arrive(std::string(8, 'x'));
    EXPECT_EQ(port.sent.empty(), t - 1000 < kQuietLimitMs) << t;
  }
  EXPECT_EQ(port.sent, std::vector<std::string>{"@\r"});
  port.drain();  // the quiet timer still pending fires into a wait that is over
  EXPECT_EQ(port.sent, std::vector<std::string>{"@\r"});
  c.checkPresence();
  port.drain();
  EXPECT_TRUE(c.commandButtonsEnabled());
}

}  // namespace
}  // namespace rad::link::test
