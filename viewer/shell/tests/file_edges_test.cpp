// The viewer's reads and saves against paths a careless or hostile user gives:
// links, FIFOs, devices, folders, the open file itself, odd bytes in names.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QElapsedTimer>
#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>
#include <filesystem>
#include <fstream>

#include "fake_dialogs.h"
#include "file_builder.h"
#include "form_dialog.h"
#include "main_window.h"
#include "qt_gtest_print.h"

using rad::test::FileBuilder;
namespace fs = std::filesystem;

namespace {

class ViewerFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    InstallViewerFonts();
    window = std::make_unique<TForm1>(dialogs);
    window->show();
    window->CreateSecondaryWindows();
    dialogs.onExec = [](QDialog& d) {  // the range dialog, confirmed as it opens
      qobject_cast<rad::TFormDialog*>(&d)->okButton()->click();
      return true;
    };
  }
  // QTemporaryDir cannot remove a name that is not UTF-8.
  void TearDown() override { fs::remove_all(dir.path().toStdString()); }
  std::string P(const std::string& name) const { return dir.path().toStdString() + "/" + name; }
  static void WriteBytes(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
  }
  static std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }
  static std::string Measurements() {
    FileBuilder f(400, 250);
    f.Block(12, 3, {{3, 14, 10, 0, 0}, {3, 14, 11, 0, 0}, {3, 14, 12, 0, 0}});
    return {f.bytes.begin(), f.bytes.end()};
  }
  QString Save(const std::string& target) {
    dialogs.errors.clear();
    dialogs.saveAnswers.push_back(QFile::decodeName(QByteArray::fromStdString(target)));
    window->SBSaveTableClick();
    return dialogs.errors.isEmpty() ? QString() : dialogs.errors.front();
  }

  QTemporaryDir dir;
  FakeDialogs dialogs;
  std::unique_ptr<TForm1> window;
};

TEST_F(ViewerFiles, SavingTheTableFollowsTheSaveRules) {
  const std::string source = P("m.rad");
  WriteBytes(source, Measurements());
  window->OpenFromBytes(source);
  ASSERT_TRUE(dialogs.errors.isEmpty());
  fs::create_symlink("m.rad", P("to-source.txt"));
  fs::create_symlink("real.txt", P("link.txt"));
  WriteBytes(P("real.txt"), "old");
  fs::create_directory(P("folder.txt"));
  ASSERT_EQ(::mkfifo(P("fifo.txt").c_str(), 0644), 0);

  const struct {
    std::string target;
    const char* reason;  // null: saved
  } cases[] = {
      {P("link.txt"), nullptr},
      {"/dev/null", nullptr},
      {source, "это открытый файл измерений"},
      {P("to-source.txt"), "это открытый файл измерений"},
      {P("folder.txt"), "это папка"},
      {P("fifo.txt"), "канал (FIFO) никто не читает"},
  };
  for (const auto& c : cases) {
    const QString error = Save(c.target);
    if (!c.reason) {
      EXPECT_TRUE(error.isEmpty()) << c.target << ": " << error.toStdString();
    } else {
      EXPECT_EQ(error, QString::fromStdString("Невозможно сохранить файл " + c.target + "\n" + c.reason));
    }
  }
  EXPECT_EQ(Read(source), Measurements());
  EXPECT_TRUE(fs::is_symlink(P("link.txt")));
  EXPECT_EQ(Read(P("real.txt")).substr(0, 4), "\x94\xa0\xa9\xab");  // "Файл" in code page 866
  EXPECT_TRUE(fs::is_fifo(P("fifo.txt")));
}

TEST_F(ViewerFiles, OnlyRegularFilesAreReadAndNothingBlocks) {
  ASSERT_EQ(::mkfifo(P("f.rad").c_str(), 0644), 0);
  fs::create_directory(P("d.rad"));
  const struct {
    std::string path;
    const char* reason;
  } cases[] = {
      {P("f.rad"), "это канал (FIFO)"},
      {P("d.rad"), "это папка"},
      {"/dev/zero", "это устройство"},
  };
  for (const auto& c : cases) {
    dialogs.errors.clear();
    QElapsedTimer clock;
    clock.start();
    window->OpenFromBytes(c.path);
    EXPECT_LT(clock.elapsed(), 2000) << c.path;
    ASSERT_EQ(dialogs.errors.size(), 1) << c.path;
    EXPECT_EQ(dialogs.errors[0], QString::fromStdString("Невозможно открыть файл " + c.path + ": " + c.reason));
    EXPECT_EQ(window->statusPanel(0), "Откройте файл для просмотра");
  }
}

TEST_F(ViewerFiles, NamesAreTakenByteForByteAndShownWithoutControlCharacters) {
  const std::string invalidUtf8 = P("bad\xff.rad");
  WriteBytes(invalidUtf8, Measurements());
  window->OpenFromBytes(invalidUtf8);
  EXPECT_TRUE(dialogs.errors.isEmpty()) << dialogs.errors.join("|").toStdString();
  EXPECT_EQ(window->index().SeriesCount, 1);

  const std::string escape = P("x\n\x1b[2J.rad");
  WriteBytes(escape, Measurements());
  window->OpenFromBytes(escape);
  EXPECT_EQ(window->statusPanel(0), "Файл x??[2J.rad; Серия N 12");
  Save(P("report.txt"));
  const std::string report = Read(P("report.txt"));
  EXPECT_EQ(report.substr(0, report.find("\r\n")), "\x94\xa0\xa9\xab x??[2J.rad; \x91\xa5\xe0\xa8\xef N 12");

  dialogs.errors.clear();
  window->OpenFromBytes(P("gone\n.rad"));
  ASSERT_EQ(dialogs.errors.size(), 1);
  EXPECT_EQ(dialogs.errors[0],
            QString::fromStdString("Невозможно открыть файл " + P("gone?.rad") + ": нет такого файла или папки"));
}

}  // namespace
