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

#include "viewer/shell/tests/viewer_fixture.h"

namespace fs = std::filesystem;

namespace {

// Keeps paths as raw bytes in std::string, so that a name that is not valid UTF-8 reaches the disk
// and the viewer unchanged.
class ViewerFiles : public Viewer {
 protected:
  void SetUp() override {
    Viewer::SetUp();
    confirmRangeDialogs();
  }
  // QTemporaryDir cannot remove a name that is not UTF-8.
  void TearDown() override {
    Viewer::TearDown();
    fs::remove_all(dir.path().toStdString());
  }
  std::string pathOf(const std::string& name) const { return dir.path().toStdString() + "/" + name; }
  static void writeBytes(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
  }
  static std::string read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }
  // One series, number 12, with three records an hour apart on 14 March: 10:00, 11:00 and 12:00.
  // The same bytes come out on each call, so a test can compare the source file with a fresh copy.
  static std::string measurements() {
    FileBuilder f(400, 250);
    f.block(12, 3, {{3, 14, 10, 0, 0}, {3, 14, 11, 0, 0}, {3, 14, 12, 0, 0}});
    return {f.bytes.begin(), f.bytes.end()};
  }
  // Runs one save command on the target and returns the first error shown, or an empty string if
  // there was none. Old errors and leftover confirmations are dropped first, so the result belongs
  // to this call alone.
  QString save(const std::string& target, void (MainWindow::*command)()) {
    dialogs.errors.clear();
    dialogs.confirmAnswers = {true};  // a picture asks before it replaces a file: yes
    dialogs.saveAnswers.push_back(QFile::decodeName(QByteArray::fromStdString(target)));
    (window.get()->*command)();
    return dialogs.errors.isEmpty() ? QString() : dialogs.errors.front();
  }
};

// The table and the graph picture are saved by the same rules.
TEST_F(ViewerFiles, EverySaveFollowsTheSaveRules) {
  const std::string source = pathOf("m.rad");
  writeBytes(source, measurements());
  window->openFromBytes(source);
  ASSERT_TRUE(dialogs.errors.isEmpty());
  const struct {
    const char* what;
    void (MainWindow::*command)();
    std::string suffix;
    std::string head;  // how the saved file begins
  } saves[] = {
      {"table", &MainWindow::saveReport, ".txt", "\x94\xa0\xa9\xab"},  // "Файл" in code page 866
      {"graph", &MainWindow::saveGraphPicture, ".png", "\x89PNG"},
  };
  for (const auto& k : saves) {
    SCOPED_TRACE(k.what);
    const auto name = [&](const char* stem) { return pathOf(stem + k.suffix); };
    // The link texts are relative and resolve against the folder of the link itself, so this one
    // leads to the open measurement file under another name.
    fs::create_symlink("m.rad", name("to-source"));
    fs::create_symlink("real" + k.suffix, name("link"));
    writeBytes(name("real"), "old");
    // Its target does not exist yet: the save has to create "made" through the link.
    fs::create_symlink("made" + k.suffix, name("dangling"));
    fs::create_directory(name("folder"));
    // Nobody reads this FIFO, so a plain blocking open for writing would wait forever.
    ASSERT_EQ(::mkfifo(name("fifo").c_str(), 0644), 0);

    const struct {
      std::string target;
      const char* reason;  // null: saved
    } cases[] = {
        {name("link"), nullptr},
        {name("dangling"), nullptr},
        {name("to-source"), "это открытый файл измерений"},
        {name("folder"), "это папка"},
        {name("fifo"), "канал (FIFO) никто не читает"},
    };
    for (const auto& c : cases) {
      const QString error = save(c.target, k.command);
      if (!c.reason) {
        EXPECT_TRUE(error.isEmpty()) << c.target << ": " << error.toStdString();
      } else {
        EXPECT_EQ(error, QString::fromStdString("Невозможно сохранить файл " + c.target + "\n" + c.reason));
      }
    }
    // A save through a link must write to its target and keep the link. Putting a new file in the
    // link's place would leave "real" with its old text and fail these checks.
    EXPECT_TRUE(fs::is_symlink(name("link")) && fs::is_symlink(name("dangling")));
    EXPECT_EQ(read(name("real")).substr(0, k.head.size()), k.head);
    EXPECT_EQ(read(name("made")).substr(0, k.head.size()), k.head);
    // The refused save must not have replaced the FIFO with a regular file.
    EXPECT_TRUE(fs::is_fifo(name("fifo")));
  }
  const QString error = save(source, &MainWindow::saveReport);
  EXPECT_EQ(error, QString::fromStdString("Невозможно сохранить файл " + source + "\nэто открытый файл измерений"));
  // A device is a valid target for a save, although the next test shows that devices are refused
  // for reading.
  EXPECT_TRUE(save("/dev/null", &MainWindow::saveReport).isEmpty());
  // After the attempts under its own name and through both links, the source must still hold its
  // first bytes.
  EXPECT_EQ(read(source), measurements());
}

TEST_F(ViewerFiles, OnlyRegularFilesAreReadAndNothingBlocks) {
  ASSERT_EQ(::mkfifo(pathOf("f.rad").c_str(), 0644), 0);
  fs::create_directory(pathOf("d.rad"));
  // Each path would trap a simple read: a FIFO without a writer blocks on opening, a folder has no
  // bytes to read, and /dev/zero never ends.
  const struct {
    std::string path;
    const char* reason;
  } cases[] = {
      {pathOf("f.rad"), "это канал (FIFO)"},
      {pathOf("d.rad"), "это папка"},
      {"/dev/zero", "это устройство"},
  };
  for (const auto& c : cases) {
    dialogs.errors.clear();
    QElapsedTimer clock;
    clock.start();
    window->openFromBytes(c.path);
    // Measured once the call has returned, so it catches a refusal that comes only after a long
    // wait.
    EXPECT_LT(clock.elapsed(), 2000) << c.path;
    ASSERT_EQ(dialogs.errors.size(), 1) << c.path;
    EXPECT_EQ(dialogs.errors[0], QString::fromStdString("Невозможно открыть файл " + c.path + ": " + c.reason));
    EXPECT_EQ(window->statusPanel(0), "Откройте файл для просмотра");
  }
}

TEST_F(ViewerFiles, NamesAreTakenByteForByteAndShownWithoutControlCharacters) {
  // The byte 0xFF never occurs in valid UTF-8. If the name went through a UTF-8 text on its way to
  // the disk, the byte would be replaced and the file not found.
  const std::string invalidUtf8 = pathOf("bad\xff.rad");
  writeBytes(invalidUtf8, measurements());
  window->openFromBytes(invalidUtf8);
  EXPECT_TRUE(dialogs.errors.isEmpty()) << dialogs.errors.join("|").toStdString();
  EXPECT_EQ(window->index().seriesCount, 1);

  const std::string escape = pathOf("x\n\x1b[2J.rad");
  writeBytes(escape, measurements());
  window->openFromBytes(escape);
  EXPECT_EQ(window->statusPanel(0), "Файл x??[2J.rad; Серия N 12");
  save(pathOf("report.txt"), &MainWindow::saveReport);
  const std::string report = read(pathOf("report.txt"));
  // The first line of the report, up to its CR LF, carries the same cleaned name, here in code
  // page 866.
  EXPECT_EQ(report.substr(0, report.find("\r\n")), "\x94\xa0\xa9\xab x??[2J.rad; \x91\xa5\xe0\xa8\xef N 12");

  dialogs.errors.clear();
  // The name in an error message is cleaned in the same way, also when the file does not exist.
  window->openFromBytes(pathOf("gone\n.rad"));
  ASSERT_EQ(dialogs.errors.size(), 1);
  EXPECT_EQ(dialogs.errors[0],
            QString::fromStdString("Невозможно открыть файл " + pathOf("gone?.rad") + ": нет такого файла или папки"));
}

}  // namespace
