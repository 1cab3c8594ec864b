// Downloads against what a careless or hostile user or line gives: a target that is
// no file, a session that ends while the save dialog is open, a stream cut short or
// without end, a reply that never ends.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <utility>

#include "link/host/download_archive.h"
#include "link/tests/fakes.h"
#include "tests/support/temp_dir.h"

namespace rad::link::test {
using namespace protocol;
using namespace session;
namespace {

namespace fs = std::filesystem;
using ui::Field;

struct ScriptedDialogs : FakeDialogs {
  std::function<void()> whileSaveDialogOpen;  // once, inside the next save dialog
  std::function<void()> whileQuestionOpen;    // once, inside the next yes/no question
  std::optional<std::string> askSaveFile(const std::string& title) override {
    if (auto hook = std::exchange(whileSaveDialogOpen, nullptr)) hook();
    return FakeDialogs::askSaveFile(title);
  }
  bool askYesNo(const std::string& text) override {
    if (auto hook = std::exchange(whileQuestionOpen, nullptr)) hook();
    return FakeDialogs::askYesNo(text);
  }
};

// Member order matters: the port and the controller are built from references to members declared
// above them, and dir is read from tmp, so each source must be constructed first.
struct Downloads : ::testing::Test {
  FakeView view;
  FakePort port{view};
  ScriptedDialogs dialogs;
  LinkController c{view, view.status, port, dialogs.wording};
  rad::test::TempDir tmp;
  const std::string dir = tmp.path.string();

  void SetUp() override { establish(); }
  // Leaves an idle session with its commands enabled. Clearing port.sent at the end means a test
  // that later finds it empty knows its own call sent nothing. It can be called again once a
  // session has ended.
  void establish() {
    c.toggleSession(1);
    port.drain();
    c.checkPresence();
    port.drain();
    ASSERT_TRUE(c.commandButtonsEnabled());
    port.sent.clear();
  }
  std::string pathOf(const char* name) const { return dir + "/" + name; }
  // Hands bytes straight to the controller, past the fake port, so a test picks the exact content
  // and chunk size.
  void arrive(const std::string& bytes) {
    c.bytesArrived(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  }
};

TEST_F(Downloads, TargetsThatAreNoRegularFileAreRefusedBeforeAnythingIsSent) {
  ASSERT_EQ(::mkfifo(pathOf("fifo.rad").c_str(), 0644), 0);
  fs::create_directory(pathOf("dir.rad"));
  // The link is judged by what it leads to, yet the message names the link's own path.
  fs::create_symlink("/dev/null", pathOf("dev.rad"));
  const struct {
    std::string path;
    const char* reason;
  } cases[] = {{pathOf("fifo.rad"), "это канал (FIFO)"},
               {pathOf("dir.rad"), "это папка"},
               {pathOf("dev.rad"), "это устройство"}};
  for (const auto& k : cases) {
    // Without this, the count of one below would hold only for the first case.
    dialogs.errors.clear();
    dialogs.saveFile = k.path;
    c.downloadLastSeries();  // would freeze in open() on a FIFO
    ASSERT_EQ(dialogs.errors.size(), 1u);
    EXPECT_EQ(dialogs.errors[0], "Не удаётся создать файл «" + k.path + "»: " + k.reason);
    EXPECT_TRUE(port.sent.empty());
    EXPECT_TRUE(c.commandButtonsEnabled());
  }
  EXPECT_TRUE(fs::is_fifo(pathOf("fifo.rad")));

  // A link to a regular file is followed; the link stays.
  std::ofstream(pathOf("real.rad")) << "old";
  // The target is relative, so it resolves in the link's own directory, not the working directory
  // of the test.
  fs::create_symlink("real.rad", pathOf("link.rad"));
  dialogs.saveFile = pathOf("link.rad");
  c.downloadLastSeries();
  port.drain();
  EXPECT_TRUE(c.commandButtonsEnabled());
  EXPECT_TRUE(fs::is_symlink(pathOf("link.rad")));
  // Had the old text been left alone, the last byte would still be 'd'.
  EXPECT_EQ(readFile(pathOf("real.rad")).back(), '\xF8');
}

// Also while the question whether to replace an earlier download's partial file is open,
// answered «Да».
TEST_F(Downloads, ASessionEndedWhileTheDialogIsOpenLeavesTheFileUntouched) {
  std::ofstream(pathOf("kept.rad")) << "earlier download";
  std::ofstream(pathOf("kept.rad.partial")) << "cut";
  dialogs.saveFile = pathOf("kept.rad");
  dialogs.yes = true;
  const auto lost = [&] { c.lineLost("Связь с устройством /dev/ttyUSB0 прервана: устройство отключено."); };
  for (const bool question : {false, true}) {
    SCOPED_TRACE(question ? "replace question" : "save dialog");
    if (question) ASSERT_NO_FATAL_FAILURE(establish());
    dialogs.errors.clear();
    (question ? dialogs.whileQuestionOpen : dialogs.whileSaveDialogOpen) = lost;
    c.downloadLastSeries();
    EXPECT_EQ(readFile(pathOf("kept.rad")), "earlier download");
    EXPECT_EQ(readFile(pathOf("kept.rad.partial")), "cut");
    EXPECT_FALSE(c.download().isOpen());
    EXPECT_TRUE(port.sent.empty());
    EXPECT_EQ(view.get(Field::Status2), "");
    EXPECT_EQ(dialogs.errors,
              std::vector<std::string>{"Связь с устройством /dev/ttyUSB0 прервана: устройство отключено."});
    EXPECT_EQ(dialogs.yesNoAsked.size(), question ? 1u : 0u);
  }
}

// The save dialog is modal, but its event loop still delivers a key or a script's
// command: the download counts as begun, so that command is refused and sends nothing,
// and the download goes on once a file is chosen; a cancelled dialog leaves the session
// idle, taking commands.
TEST_F(Downloads, ACommandGivenWhileTheSaveDialogIsOpenIsRefused) {
  for (const bool cancelled : {false, true}) {
    SCOPED_TRACE(cancelled ? "cancelled" : "file chosen");
    dialogs.informs.clear();
    port.sent.clear();
    dialogs.confirm = true;
    dialogs.answers = {std::string("7.90861"), std::string("7")};
    const auto commands = everyCommand(c);
    std::vector<std::string> sentInside;
    dialogs.whileSaveDialogOpen = [&] {
      for (const auto& command : commands) command();
      sentInside = port.sent;
    };
    dialogs.saveFile = cancelled ? std::nullopt : std::optional(pathOf("last.rad"));
    c.downloadLastSeries();
    EXPECT_TRUE(sentInside.empty());
    EXPECT_EQ(dialogs.informs, std::vector<std::string>(commands.size(), texts::kBusy));
    EXPECT_TRUE(dialogs.questions.empty());
    EXPECT_TRUE(dialogs.prompts.empty());
    port.drain();
    EXPECT_EQ(c.state(), SessionState::Idle);
    EXPECT_FALSE(c.busy());
    EXPECT_TRUE(c.commandButtonsEnabled());
    EXPECT_EQ(dialogs.informs.size(), commands.size());
    if (cancelled) {
      EXPECT_TRUE(port.sent.empty());
      c.stopMeasuring();  // taken: the session stayed open and idle
      port.drain();
      EXPECT_EQ(port.sent, std::vector<std::string>{"R\r"});
      EXPECT_EQ(view.get(Field::Status2), "Измерения остановлены.");
    } else {
      EXPECT_EQ(port.sent, std::vector<std::string>{"P ss\r"});
      const auto series = port.instrument.lastSeries();
      EXPECT_EQ(readFile(pathOf("last.rad")), std::string(series.begin(), series.end()));
      EXPECT_EQ(c.download().bytes(), series.size());
      EXPECT_EQ(view.get(Field::Status2), texts::savedText(pathOf("last.rad"), series.size()));
    }
  }
}

// Renamed over the archive at its end, a download would take the archive's place: the
// archive, a link or a second name of it, a partial file that is one, and the files
// SQLite keeps beside the archive's name and beside the file its link leads to, there
// or not, are refused in a box before anything is created, emptied or sent.
TEST_F(Downloads, TheArchiveAndItsCompanionsAreNoDownloadTarget) {
  fs::create_directory(pathOf("data"));
  std::ofstream(pathOf("data/archive.sqlite")) << "the archive";
  std::ofstream(pathOf("data/archive.sqlite-wal")) << "its log";
  fs::create_symlink("data/archive.sqlite", pathOf("db.sqlite"));  // the archive as the host names it
  fs::create_symlink("data/archive.sqlite", pathOf("link.rad"));
  fs::create_hard_link(pathOf("data/archive.sqlite"), pathOf("second.rad"));
  fs::create_hard_link(pathOf("data/archive.sqlite"), pathOf("x.rad.partial"));
  view.protect = host::archiveFiles(pathOf("db.sqlite"));
  const auto listing = [&] {
    std::vector<std::string> names;
    for (const auto& e : fs::recursive_directory_iterator(dir)) names.push_back(e.path().string());
    std::sort(names.begin(), names.end());
    return names;
  };
  const std::vector<std::string> before = listing();
  const struct {
    std::string chosen, named;
    bool companion;
  } cases[] = {
      {pathOf("data/archive.sqlite"), pathOf("data/archive.sqlite"), false},
      {pathOf("db.sqlite"), pathOf("db.sqlite"), false},
      {pathOf("link.rad"), pathOf("link.rad"), false},
      {pathOf("second.rad"), pathOf("second.rad"), false},
      {pathOf("x.rad"), pathOf("x.rad.partial"), false},
      {pathOf("data/archive.sqlite-wal"), pathOf("data/archive.sqlite-wal"), true},
      {pathOf("data/archive.sqlite-shm"), pathOf("data/archive.sqlite-shm"), true},
      {pathOf("data/archive.sqlite-journal"), pathOf("data/archive.sqlite-journal"), true},
      {pathOf("db.sqlite-journal"), pathOf("db.sqlite-journal"), true},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.chosen);
    dialogs.errors.clear();
    dialogs.saveFile = k.chosen;
    c.downloadAllData();
    EXPECT_EQ(dialogs.errors, std::vector<std::string>{"Файл «" + k.named + "» — " +
                                                       (k.companion ? "служебный файл архива" : "это сам архив") +
                                                       "; выберите другое имя."});
    EXPECT_EQ(c.problem(), Problem::CannotCreateFile);
    EXPECT_TRUE(port.sent.empty());
    EXPECT_FALSE(c.download().isOpen());
    EXPECT_TRUE(c.commandButtonsEnabled());
    EXPECT_EQ(readFile(pathOf("data/archive.sqlite")), "the archive");
    EXPECT_EQ(readFile(pathOf("data/archive.sqlite-wal")), "its log");
    EXPECT_EQ(listing(), before);
  }
  EXPECT_TRUE(dialogs.yesNoAsked.empty());
  // A file of its own beside the archive is no companion.
  dialogs.saveFile = pathOf("data/archive.rad");
  c.downloadLastSeries();
  port.drain();
  EXPECT_EQ(port.sent, std::vector<std::string>{"P ss\r"});
  EXPECT_TRUE(fs::exists(pathOf("data/archive.rad")));
}

// A FILE.partial an earlier download left holds bytes it did not keep elsewhere: the
// next download into FILE asks first, «Нет» the default; «Нет» creates, empties and
// sends nothing. An empty leftover is replaced unasked.
TEST_F(Downloads, AnEarlierDownloadsPartialFileIsReplacedOnlyWhenTheUserSaysSo) {
  const std::string file = pathOf("old.rad"), partial = file + ".partial";
  std::ofstream(partial) << "cut short";
  std::ofstream(file) << "complete before";
  dialogs.saveFile = file;
  c.downloadAllData();
  const std::string question = "Файл «" + partial + "» остался от прерванной загрузки (9 байт). Заменить его?";
  EXPECT_EQ(dialogs.yesNoAsked, std::vector<std::string>{question});
  EXPECT_TRUE(port.sent.empty());
  EXPECT_FALSE(c.download().isOpen());
  EXPECT_TRUE(c.commandButtonsEnabled());
  EXPECT_EQ(readFile(partial), "cut short");
  EXPECT_EQ(readFile(file), "complete before");
  EXPECT_TRUE(dialogs.errors.empty() && dialogs.informs.empty());

  dialogs.yes = true;
  c.downloadAllData();
  EXPECT_EQ(dialogs.yesNoAsked.size(), 2u);
  EXPECT_EQ(readFile(partial), "");  // a file of this download's own
  port.drain();
  const auto& mem = port.instrument.memory();
  EXPECT_EQ(readFile(file), std::string(mem.begin(), mem.end()));
  EXPECT_FALSE(fs::exists(partial));

  std::ofstream(partial).close();
  dialogs.yes = false;
  port.sent.clear();
  c.downloadLastSeries();
  port.drain();
  EXPECT_EQ(dialogs.yesNoAsked.size(), 2u);
  EXPECT_EQ(port.sent, std::vector<std::string>{"P ss\r"});
  EXPECT_FALSE(fs::exists(partial));
}

TEST_F(Downloads, ACutDownloadSaysTheFileIsIncompleteAndHowManyBytesItHolds) {
  // Ended by the button: an information box, and panel 2 keeps what it said.
  port.truncate = 1 + 22;  // the start marker and 22 bytes
  dialogs.saveFile = pathOf("cut.rad");
  c.downloadAllData();
  port.drain();
  ASSERT_TRUE(c.download().isOpen());
  EXPECT_EQ(view.get(Field::Status2), "Идет передача данных...");
  c.toggleSession(1);
  EXPECT_EQ(dialogs.informs, std::vector<std::string>{"Передача данных прервана. Файл «" + pathOf("cut.rad") +
                                                      ".partial» неполный: в нём 22 байта."});
  EXPECT_EQ(readFile(pathOf("cut.rad.partial")).size(), 22u);
  EXPECT_FALSE(fs::exists(pathOf("cut.rad")));
  EXPECT_EQ(view.get(Field::Status2), dialogs.informs[0]);

  // Ended by the device going: said in the same box as the lost line. A name with a
  // newline shows it as "?".
  establish();
  dialogs.saveFile = pathOf("two\nlines.rad");
  c.downloadAllData();
  port.drain();
  c.lineLost("Связь с устройством /dev/ttyUSB0 прервана: устройство отключено.");
  ASSERT_EQ(dialogs.errors.size(), 1u);
  EXPECT_EQ(dialogs.errors[0],
            "Связь с устройством /dev/ttyUSB0 прервана: устройство отключено.\n"
            "Передача данных прервана. Файл «" +
                pathOf("two?lines.rad") + ".partial» неполный: в нём 22 байта.");
  EXPECT_EQ(view.get(Field::Status2),
            "Передача данных прервана. Файл «" + pathOf("two?lines.rad") + ".partial» неполный: в нём 22 байта.");
}

TEST_F(Downloads, AnEndlessLastSeriesStreamStopsAtTheReadLimit) {
  port.answer = false;  // the stream below is the line's
  dialogs.saveFile = pathOf("endless.rad");
  c.downloadLastSeries();
  arrive("\xF0");
  const std::string zeros(2048, '\0');  // never an end marker
  for (int i = 0; i < 10 && c.download().isOpen(); ++i) arrive(zeros);
  EXPECT_FALSE(c.download().isOpen());
  EXPECT_EQ(readFile(pathOf("endless.rad.partial")), std::string(8196, '\0'));
  EXPECT_FALSE(fs::exists(pathOf("endless.rad")));
  ASSERT_EQ(dialogs.informs.size(), 1u);
  EXPECT_EQ(dialogs.informs[0],
            "Последовательность данных длиннее 8196 байт и не завершена. Передача данных прервана. "
            "Файл «" +
                pathOf("endless.rad") + ".partial» неполный: в нём 8196 байт.");
  EXPECT_TRUE(c.commandButtonsEnabled());
  EXPECT_EQ(view.get(Field::Status2),
            "Передача данных прервана. Файл «" + pathOf("endless.rad") + ".partial» неполный: в нём 8196 байт.");
  arrive(zeros);  // what still comes is discarded
  EXPECT_EQ(fs::file_size(pathOf("endless.rad.partial")), 8196u);
}

TEST_F(Downloads, RepliesThatNeverEndAreHeldToTheirLimit) {
  // A bare decoder is driven here, without the fixture's controller or port, so the bound is
  // checked on the decoder itself.
  Protocol p;
  const std::string flood(2048, 'x');
  for (const uint8_t code : {cmd::kNumber, cmd::kSensitivity, cmd::kLastActivity, cmd::kDate, cmd::kTime}) {
    p.expect(code);
    struct : ProtocolEvents {
      bool writeData(const uint8_t*, std::size_t) override { return true; }
      void dataWriteFailed() override {}
      void noDataToDownload() override {}
      void transferDone() override {}
    } events;
    // About 2 MB for each command, so a buffer that grew with the input would far exceed the
    // limit.
    for (int i = 0; i < 1000; ++i) p.decode(reinterpret_cast<const uint8_t*>(flood.data()), flood.size(), {}, events);
    EXPECT_LE(p.gathered(), kReplyLimit) << int(code);
    if (code != cmd::kTime) {
      // Reaching the limit drops the excess but does not count as a reply: the decoder goes on
      // waiting. The time command is left out of this check.
      EXPECT_TRUE(p.awaitingReply()) << int(code);
    }
  }
}

TEST_F(Downloads, ANewSessionShowsNothingOfThePreviousInstrument) {
  // Shows that a value was on display first; otherwise the empty fields below would prove nothing.
  ASSERT_EQ(view.get(Field::InstrumentNumber), "Номер прибора: 01234");
  c.toggleSession(1);   // end
  // With no replies, nothing can overwrite the old values, so empty fields can only come from the
  // new session clearing them.
  port.answer = false;  // the next instrument never answers the fetch
  c.toggleSession(1);
  for (const Field f : {Field::InstrumentNumber, Field::Sensitivity, Field::InstrumentHour, Field::InstrumentMinute,
                        Field::InstrumentSecond, Field::InstrumentDay, Field::InstrumentMonth, Field::InstrumentYear}) {
    EXPECT_EQ(view.get(f), "") << int(f);
  }
  // This field goes back to its bare label instead of an empty string.
  EXPECT_EQ(view.get(Field::LastActivity), "Последнее значение ОА:");
}

}  // namespace
}  // namespace rad::link::test
