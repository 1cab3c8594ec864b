// Qt's note on a value of its settings file that it cannot read reaches the user in
// Russian, with Qt's words as the detail; its other notes pass as they were.
#include "translations/qt_notes.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QSettings>
#include <QTemporaryDir>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

namespace {

TEST(QtNotes, AValueOfAnUnknownTypeInQtsSettingsIsWordedOnce) {
  const QString usual = QFileInfo(QSettings(QSettings::UserScope, "QtProject").fileName()).path();
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, folder.path());
  const QString conf = folder.filePath("QtProject.conf");
  {
    QFile f(conf);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // A type this Qt has never heard of, as another program's Qt may leave one: read
    // here as the dialog starts, there as it saves its settings on closing.
    // Its name holds an escape, which must not reach the terminal raw.
    const QByteArray unknown = "=@Variant(\\0\\0\\0\\x7f\\0\\0\\0\\aQFoo\\x1bZr\\0)\n";
    f.write("[FileDialog]\nlastVisited" + unknown + "[Qt]\ncustomColors\\\\0" + unknown);
  }
  const std::string err = folder.filePath("stderr").toStdString();
  std::fflush(stderr);
  const int saved = ::dup(2);
  std::FILE* capture = std::fopen(err.c_str(), "w");
  ASSERT_NE(capture, nullptr);
  ::dup2(::fileno(capture), 2);
  rad::translations::installQtNotes("radplot");
  {
    QFileDialog dialog(nullptr);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
  }
  qWarning("another note");
  qInstallMessageHandler(nullptr);
  std::fflush(stderr);
  ::dup2(saved, 2);
  ::close(saved);
  std::fclose(capture);
  QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, usual);

  std::ifstream in(err);
  const std::string said((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::string lead = "radplot: в настройках Qt (" + conf.toStdString() +
                           ") есть значение неизвестного типа; оно пропущено, диалоги файлов и цветов начнут с обычных "
                           "значений. Если сообщение повторяется, удалите этот файл: Qt запишет его заново.\n";
  const std::string detail = "Подробности: QVariant::load: unknown user type with name QFoo?Zr.\n";
  const std::size_t at = said.find(lead + detail);
  ASSERT_NE(at, std::string::npos) << said;
  EXPECT_EQ(said.find("QVariant", at + lead.size() + detail.size()), std::string::npos) << said;
  EXPECT_EQ(said.find("QVariant"), at + lead.size() + detail.find("QVariant")) << said;  // on the detail line only
  EXPECT_NE(said.find("another note\n"), std::string::npos) << said;
}

}  // namespace
