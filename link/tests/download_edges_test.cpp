// Downloads against what a careless or hostile user or line gives: a target that is
// no file, a session that ends while the save dialog is open, a stream cut short or
// without end, a reply that never ends.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "fakes.h"

namespace rad::link {
namespace {

namespace fs = std::filesystem;
using testing::FakeDialogs;
using testing::FakePort;
using testing::FakeView;

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

struct ScriptedDialogs : FakeDialogs {
  std::function<void()> whileSaveDialogOpen;
  std::optional<std::string> AskSaveFile(const std::string& title) override {
    if (whileSaveDialogOpen) whileSaveDialogOpen();
    return FakeDialogs::AskSaveFile(title);
  }
};

struct Downloads : ::testing::Test {
  FakeView view;
  FakePort port{view};
  ScriptedDialogs dialogs;
  LinkController c{view, port, dialogs};
  std::string dir;

  void SetUp() override {
    char tmpl[] = "/tmp/radcomm-edges-XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    dir = tmpl;
    Establish();
  }
  void TearDown() override { fs::remove_all(dir); }
  void Establish() {
    c.connectbtnClick(1);
    port.Drain();
    c.timouttmrTimer();
    ASSERT_TRUE(c.CommandButtonsEnabled());
    port.sent.clear();
  }
  std::string P(const char* name) const { return dir + "/" + name; }
  void Arrive(const std::string& bytes) { c.commTriggerAvail(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()); }
};

TEST_F(Downloads, TargetsThatAreNoRegularFileAreRefusedBeforeAnythingIsSent) {
  ASSERT_EQ(::mkfifo(P("fifo.rad").c_str(), 0644), 0);
  fs::create_directory(P("dir.rad"));
  fs::create_symlink("/dev/null", P("dev.rad"));
  const struct {
    std::string path;
    const char* reason;
  } cases[] = {{P("fifo.rad"), "это канал (FIFO)"}, {P("dir.rad"), "это папка"}, {P("dev.rad"), "это устройство"}};
  for (const auto& k : cases) {
    dialogs.errors.clear();
    dialogs.saveFile = k.path;
    c.lastserClick();  // would freeze in open() on a FIFO
    ASSERT_EQ(dialogs.errors.size(), 1u);
    EXPECT_EQ(dialogs.errors[0], "Не удаётся создать файл «" + k.path + "»: " + k.reason);
    EXPECT_TRUE(port.sent.empty());
    EXPECT_TRUE(c.CommandButtonsEnabled());
  }
  EXPECT_TRUE(fs::is_fifo(P("fifo.rad")));

  // A link to a regular file is followed; the link stays.
  std::ofstream(P("real.rad")) << "old";
  fs::create_symlink("real.rad", P("link.rad"));
  dialogs.saveFile = P("link.rad");
  c.lastserClick();
  port.Drain();
  EXPECT_TRUE(c.CommandButtonsEnabled());
  EXPECT_TRUE(fs::is_symlink(P("link.rad")));
  EXPECT_EQ(ReadFile(P("real.rad")).back(), '\xF8');
}

TEST_F(Downloads, ASessionEndedWhileTheDialogIsOpenLeavesTheFileUntouched) {
  std::ofstream(P("kept.rad")) << "earlier download";
  dialogs.saveFile = P("kept.rad");
  dialogs.whileSaveDialogOpen = [&] { c.LineLost("Связь с устройством /dev/ttyUSB0 прервана: устройство отключено."); };
  c.lastserClick();
  EXPECT_EQ(ReadFile(P("kept.rad")), "earlier download");
  EXPECT_FALSE(c.DownloadFileOpen());
  EXPECT_TRUE(port.sent.empty());
  EXPECT_EQ(view.Get(Field::Status2), "");
  EXPECT_EQ(dialogs.errors, std::vector<std::string>{"Связь с устройством /dev/ttyUSB0 прервана: устройство отключено."});
}

TEST_F(Downloads, ACutDownloadSaysTheFileIsIncompleteAndHowManyBytesItHolds) {
  // Ended by the button: an information box, panel 2 emptied.
  port.truncate = 1 + 22;  // the start marker and 22 bytes
  dialogs.saveFile = P("cut.rad");
  c.alldataClick();
  port.Drain();
  ASSERT_TRUE(c.DownloadFileOpen());
  EXPECT_EQ(view.Get(Field::Status2), "Идет передача данных...");
  c.connectbtnClick(1);
  EXPECT_EQ(dialogs.informs,
            std::vector<std::string>{"Передача данных прервана. Файл «" + P("cut.rad") + "» неполный: в нём 22 байта."});
  EXPECT_EQ(ReadFile(P("cut.rad")).size(), 22u);
  EXPECT_EQ(view.Get(Field::Status2), "");

  // Ended by the device going: said in the same box as the lost line. A name with a
  // newline shows it as "?".
  Establish();
  dialogs.saveFile = P("two\nlines.rad");
  c.alldataClick();
  port.Drain();
  c.LineLost("Связь с устройством /dev/ttyUSB0 прервана: устройство отключено.");
  ASSERT_EQ(dialogs.errors.size(), 1u);
  EXPECT_EQ(dialogs.errors[0], "Связь с устройством /dev/ttyUSB0 прервана: устройство отключено.\n"
                               "Передача данных прервана. Файл «" + P("two?lines.rad") + "» неполный: в нём 22 байта.");
  EXPECT_EQ(view.Get(Field::Status2), "");
}

TEST_F(Downloads, AnEndlessLastSeriesStreamStopsAtTheReadLimit) {
  port.answer = false;  // the stream below is the line's
  dialogs.saveFile = P("endless.rad");
  c.lastserClick();
  Arrive("\xF0");
  const std::string zeros(2048, '\0');  // never an end marker
  for (int i = 0; i < 10 && c.DownloadFileOpen(); ++i) Arrive(zeros);
  EXPECT_FALSE(c.DownloadFileOpen());
  EXPECT_EQ(ReadFile(P("endless.rad")), std::string(8196, '\0'));
  ASSERT_EQ(dialogs.informs.size(), 1u);
  EXPECT_EQ(dialogs.informs[0], "Последовательность данных длиннее 8196 байт и не завершена. Передача данных прервана. "
                                "Файл «" + P("endless.rad") + "» неполный: в нём 8196 байт.");
  EXPECT_TRUE(c.CommandButtonsEnabled());
  EXPECT_EQ(view.Get(Field::Status2), "");
  Arrive(zeros);  // what still comes is discarded
  EXPECT_EQ(fs::file_size(P("endless.rad")), 8196u);
}

TEST_F(Downloads, RepliesThatNeverEndAreHeldToTheirLimit) {
  Protocol p;
  const std::string flood(2048, 'x');
  for (const uint8_t code : {cmd::kNumber, cmd::kSensitivity, cmd::kLastActivity, cmd::kDate, cmd::kTime}) {
    p.PendingCommand = code;
    p.AwaitingReply = true;
    p.ReplyText.clear();
    p.DateReply.clear();
    p.TimeReply.clear();
    struct : ProtocolEvents {
      void Show(Field, const std::string&) override {}
      bool WriteData(const uint8_t*, std::size_t) override { return true; }
      void WriteFailed() override {}
      void NoData() override {}
      void TransferDone() override {}
    } events;
    for (int i = 0; i < 1000; ++i) p.Decode(reinterpret_cast<const uint8_t*>(flood.data()), flood.size(), {}, events);
    EXPECT_LE(p.ReplyText.size() + p.DateReply.size() + p.TimeReply.size(), kReplyLimit) << int(code);
    if (code != cmd::kTime) {
      EXPECT_TRUE(p.AwaitingReply) << int(code);
    }
  }
}

TEST_F(Downloads, ANewSessionShowsNothingOfThePreviousInstrument) {
  ASSERT_EQ(view.Get(Field::DevNum), "Номер прибора: 01234");
  c.connectbtnClick(1);  // end
  port.answer = false;   // the next instrument never answers the fetch
  c.connectbtnClick(1);
  for (const Field f : {Field::DevNum, Field::Feel, Field::SerHr, Field::SerMin, Field::SerSec, Field::SerDay,
                        Field::SerMon, Field::SerYear}) {
    EXPECT_EQ(view.Get(f), "") << int(f);
  }
  EXPECT_EQ(view.Get(Field::LastOa), "Последнее значение ОА:");
}

}  // namespace
}  // namespace rad::link
