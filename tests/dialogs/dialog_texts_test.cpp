// Both programs speak Russian in every dialog they open, whatever the locale: each
// dialog is opened through the programs' own dialog code and read while it is up.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QFile>
#include <QFileDialog>
#include <QHeaderView>
#include <QLocale>
#include <QPrinter>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>
#include <functional>

#include "link/ui/qt_dialogs.h"
#include "translations/qt_russian.h"
#include "translations/russian_dialogs.h"
#include "viewer/archive/ui/archive_dialog.h"
#include "viewer/graph/ui/color_dialog.h"
#include "viewer/reports/ui/protocol_fields_dialog.h"
#include "viewer/reports/ui/range_dialog.h"
#include "viewer/shell/viewer_dialogs.h"

namespace {

// What a dialog showed, copied into strings because the dialog may be destroyed by the time
// whileShown returns.
struct Shown {
  QString title;
  QStringList buttons;  // every button that shows a text
};

// Visibility is asked relative to `w`, so this also works on a dialog that was never shown.
// Buttons without text and icon-only tool buttons are passed over, since no words of theirs are
// drawn.
Shown read(QWidget& w) {
  Shown s{w.windowTitle(), {}};
  for (const QAbstractButton* b : w.findChildren<QAbstractButton*>()) {
    const auto* tool = qobject_cast<const QToolButton*>(b);
    if (!b->isVisibleTo(&w) || b->text().isEmpty() || (tool && tool->toolButtonStyle() == Qt::ToolButtonIconOnly))
      continue;
    // Drops the mnemonic marks, so that "&Отмена" compares equal to "Отмена".
    s.buttons << QString(b->text()).remove(QLatin1Char('&'));
  }
  return s;
}

// «OK» is the one Latin word a Russian dialog keeps.
QStringList english(const QStringList& texts) {
  // A single Latin letter is enough to report a text, and only an exact "OK" is excused.
  static const QRegularExpression latin(QStringLiteral("[A-Za-z]"));
  QStringList out;
  for (const QString& t : texts)
    if (t != QLatin1String("OK") && t.contains(latin)) out << t;
  return out;
}

// Runs `open`, which shows a modal dialog and returns once it is closed; `inspect`
// reads the dialog while it is up, and then it is cancelled.
Shown whileShown(const std::function<void()>& open, const std::function<void(QWidget&)>& inspect = {}) {
  Shown shown;
  bool seen = false;
  QTimer poll;
  poll.setInterval(20);
  // open() blocks in the dialog's own event loop, so the dialog can only be reached from a timer
  // that fires inside that loop.
  QObject::connect(&poll, &QTimer::timeout, [&] {
    QWidget* w = QApplication::activeModalWidget();
    if (!w || seen) return;
    // Marked and stopped before `inspect` runs: it may spin the event loop or open a second
    // dialog, and another tick would then enter this handler again.
    seen = true;
    poll.stop();
    if (inspect) inspect(*w);
    // Read after `inspect` but before the dialog is dismissed, while its buttons still exist.
    shown = read(*w);
    // reject() makes a QDialog return as cancelled; any other modal window is just closed. Either
    // way open() can return.
    if (auto* d = qobject_cast<QDialog*>(w))
      d->reject();
    else
      w->close();
  });
  poll.start();
  open();
  EXPECT_TRUE(seen) << "no modal dialog came up";
  return shown;
}

class DialogTexts : public ::testing::Test {
 protected:
  // Runs once before the first test of the suite. It uses qApp, so the QApplication must already
  // exist.
  static void SetUpTestSuite() {
    QLocale::setDefault(QLocale::c());  // as under LANG=C.UTF-8
    ASSERT_TRUE(rad::translations::installQtRussian(*qApp));
  }
  // A new directory for each test, as gtest builds a new fixture object every time; it is removed
  // with the fixture.
  QTemporaryDir dir;
};

TEST_F(DialogTexts, EveryButtonOfTheViewerIsRussian) {
  QWidget parent;
  rad::viewer::shell::QtViewerDialogs dialogs;
  QPrinter printer;
  struct Case {
    const char* what;
    std::function<void()> open;
  };
  // The lambdas capture by reference, so the parent, the dialogs and the printer are declared
  // before the table and outlive it.
  const Case cases[] = {
      {"open", [&] { dialogs.openFile(&parent, "Двоичные файлы (*.rad)", "rad"); }},
      {"save", [&] { dialogs.saveFile(&parent, dir.filePath("x.txt"), "Текстовый файл (*.txt)", "txt"); }},
      {"error", [&] { dialogs.error(&parent, "x"); }},
      {"exception", [&] { dialogs.exception(&parent, "x"); }},
      {"question", [&] { dialogs.confirm(&parent, "x"); }},
      {"colour", [&] { dialogs.pickColor(&parent, Qt::red); }},
      {"printer set-up", [&] { dialogs.printerSetup(&parent, printer); }},
      {"range",
       [&] {
         rad::viewer::reports::RangeDialog range(&parent);
         range.prepare(5, 1, 5);
         dialogs.exec(range);
       }},
      {"protocol fields",
       [&] {
         // The settings path lies in the temporary directory, which keeps the user's own file out
         // of the test.
         rad::viewer::reports::ProtocolFieldsDialog fields(dir.filePath("radplot.ini"), &parent);
         fields.prepare();
         dialogs.exec(fields);
       }},
      {"archive",
       [&] {
         // Nothing in this test puts a database at that path, so the buttons are checked without
         // archived data.
         rad::viewer::archive::ArchiveDialog archive({dir.filePath("none.sqlite").toStdString(), 0, {}}, {}, &parent);
         dialogs.exec(archive);
       }},
  };
  for (const Case& c : cases) {
    const Shown s = whileShown(c.open);
    // Without this check a dialog from which nothing was read would pass, because english() of an
    // empty list is empty too.
    EXPECT_FALSE(s.buttons.isEmpty()) << c.what;
    EXPECT_EQ(english(s.buttons), QStringList()) << c.what << ": " << s.buttons.join('|').toStdString();
    EXPECT_EQ(english({s.title}), QStringList()) << c.what;
  }
  // This dialog is read without being opened, so its buttons are judged as they stand after
  // construction.
  rad::viewer::graph::ColorDialog colours;
  EXPECT_EQ(english(read(colours).buttons), QStringList()) << read(colours).buttons.join('|').toStdString();
}

TEST_F(DialogTexts, CaptionsFollowOneConventionAndThePrinterSetUpSaysWhatItDoes) {
  QWidget parent;
  rad::viewer::shell::QtViewerDialogs viewer;
  rad::link::ui::QtDialogs link(&parent);
  EXPECT_EQ(whileShown([&] { viewer.error(&parent, "x"); }).title, "Ошибка");
  EXPECT_EQ(whileShown([&] { link.error("x"); }).title, "Ошибка");
  EXPECT_EQ(whileShown([&] { link.inform("x"); }).title, "Информация");
  EXPECT_EQ(whileShown([&] { link.askConfirmation("x"); }).title, "Предупреждение");
  // A question that replaces something offers «Нет» first, and a box closed says no.
  bool yes = true;
  QString preset;
  // The default button is read while the box is up. If the window were no QMessageBox or had no
  // default, `preset` would stay empty and the comparison below would fail.
  const Shown question = whileShown([&] { yes = link.askYesNo("x"); },
                                    [&](QWidget& w) {
                                      if (auto* box = qobject_cast<QMessageBox*>(&w); box && box->defaultButton())
                                        preset = box->defaultButton()->text().remove('&');
                                    });
  EXPECT_EQ(question.title, "Подтверждение");
  EXPECT_EQ(preset, "Нет");
  // `yes` started as true, so false can only be the answer given when the box was rejected.
  EXPECT_FALSE(yes);
  EXPECT_EQ(whileShown([&] { viewer.confirm(&parent, "x"); }).title, "Подтверждение");

  QPrinter printer;
  const Shown setup = whileShown([&] { viewer.printerSetup(&parent, printer); });
  EXPECT_EQ(setup.title, "Настройка принтера");
  // contains() compares whole items of the list, so only a button reading exactly «Печать» fails
  // here.
  EXPECT_FALSE(setup.buttons.contains("Печать")) << setup.buttons.join('|').toStdString();
  EXPECT_TRUE(setup.buttons.contains("Выбрать")) << setup.buttons.join('|').toStdString();
}

// An error or a notice closes with «OK», never «Отмена»; a box is as wide as its
// caption needs in a title bar, also for a message of two words («Нет данных»).
TEST_F(DialogTexts, ErrorsAndNoticesCloseWithOkAndShowTheirCaption) {
  QWidget parent;
  rad::viewer::shell::QtViewerDialogs viewer;
  rad::link::ui::QtDialogs link(&parent);
  // Messages of one letter, two words and a longer line, so that the width is tested where the
  // text itself does not stretch the box.
  const std::pair<const char*, std::function<void()>> boxes[] = {
      {"viewer error", [&] { viewer.error(&parent, "Невозможно сохранить файл /tmp/fifo"); }},
      {"viewer exception", [&] { viewer.exception(&parent, "x"); }},
      {"link error", [&] { link.error("x"); }},
      {"link notice", [&] { link.inform("Нет данных"); }},
  };
  for (const auto& [what, open] : boxes) {
    int width = 0;
    // The width is taken by `inspect`, while the box is laid out on screen.
    const Shown s = whileShown(open, [&](QWidget& w) { width = w.width(); });
    // Comparing the whole list also proves that there is no second button.
    EXPECT_EQ(s.buttons, QStringList{"OK"}) << what;
    EXPECT_GE(width, rad::translations::captionWidth(s.title)) << what;
  }
  // The question has other buttons than «OK», so it stays out of the table and only its width is
  // checked.
  int width = 0;
  whileShown([&] { viewer.confirm(&parent, "Да?"); }, [&](QWidget& w) { width = w.width(); });
  EXPECT_GE(width, rad::translations::captionWidth("Подтверждение"));
}

// The printer's properties name their paper sizes and units in Russian: only codes
// (A4, ANSI B, JIS, PRC, DL, 16K) keep Latin letters.
TEST_F(DialogTexts, PrinterPropertiesNamePapersAndUnitsInRussian) {
  QWidget parent;
  rad::viewer::shell::QtViewerDialogs viewer;
  QPrinter printer;
  // Into a PDF file: Qt's own list of sizes, whatever printers this machine has.
  printer.setOutputFormat(QPrinter::PdfFormat);
  printer.setOutputFileName(dir.filePath("x.pdf"));
  QStringList sizes, units, all;
  whileShown([&] { viewer.printerSetup(&parent, printer); },
             [&](QWidget& setup) {
               auto* properties = setup.findChild<QPushButton*>("properties");
               // A failed ASSERT leaves this lambda only. whileShown still closes the set-up
               // dialog, and the checks below then fail on empty lists.
               ASSERT_NE(properties, nullptr);
               // whileShown has stopped its own timer by now, so the second dialog needs another
               // one.
               QTimer poll;
               poll.setInterval(20);
               QObject::connect(&poll, &QTimer::timeout, [&] {
                 QWidget* w = QApplication::activeModalWidget();
                 // Until the properties open, the active modal window is still the set-up dialog
                 // itself, which must be left alone.
                 if (!w || w == &setup) return;
                 poll.stop();
                 for (const QComboBox* c : w->findChildren<QComboBox*>())
                   for (int i = 0; i < c->count(); ++i) {
                     // Every item goes into `all` for the search for Latin words; the paper sizes
                     // and units are picked out by the object names of Qt's combo boxes.
                     all << c->itemText(i);
                     if (c->objectName() == "pageSizeCombo") sizes << c->itemText(i);
                     if (c->objectName() == "unitCombo") units << c->itemText(i);
                   }
                 // Closing the properties lets click() return, after which whileShown rejects the
                 // set-up dialog.
                 w->close();
               });
               // Started before the click, because click() does not return while the properties
               // are open.
               poll.start();
               properties->click();
             });
  // Guards against an empty or short list, on which the search for Latin words would prove little.
  EXPECT_GT(sizes.size(), 100);
  for (const char* want : {"A4", "A5", "Леттер / ANSI A", "Конверт C5", "Леджер / ANSI B", "A4 увеличенный",
                           "7 × 9 дюймов", "Конверт США № 10"})
    EXPECT_TRUE(sizes.contains(QString::fromUtf8(want))) << want;
  EXPECT_EQ(units, (QStringList{"Миллиметры (мм)", "Дюймы (дюйм)", "Пункты (пт)", "Пики (1/6 дюйма)",
                                "Пункты Дидо (п. Д.)", "Цицеро (12 п. Д.)"}));
  // Two letters or more: the single ones in "A4", "ANSI B" and "16K" pass, while a word such as
  // "Letter" is caught whole and is not among the codes.
  static const QRegularExpression word(QStringLiteral("[A-Za-z]{2,}"));
  static const QStringList codes = {"ANSI", "JIS", "PRC", "DL"};
  for (const QString& item : all)
    for (auto m = word.globalMatch(item); m.hasNext();) {
      const QString w = m.next().captured();
      EXPECT_TRUE(codes.contains(w)) << item.toStdString();
    }
}

TEST_F(DialogTexts, EveryButtonOfTheLinkProgramIsRussian) {
  QWidget parent;
  rad::link::ui::QtDialogs dialogs(&parent);
  struct Case {
    const char* what;
    std::function<void()> open;
  };
  // askText appears twice, once as plain input and once as a password. The answers are dropped, as
  // only the buttons count here.
  const Case cases[] = {
      {"information", [&] { dialogs.inform("x"); }},
      {"error", [&] { dialogs.error("x"); }},
      {"question", [&] { dialogs.askConfirmation("x"); }},
      {"yes or no", [&] { dialogs.askYesNo("x"); }},
      {"text", [&] { dialogs.askText("Ввод номера прибора.", "x", "400", false); }},
      {"password", [&] { dialogs.askText("Ввод пароля.", "x", "", true); }},
      {"save", [&] { dialogs.askSaveFile("Выберите имя файла для сохранения"); }},
  };
  for (const Case& c : cases) {
    const Shown s = whileShown(c.open);
    EXPECT_FALSE(s.buttons.isEmpty()) << c.what;
    EXPECT_EQ(english(s.buttons), QStringList()) << c.what << ": " << s.buttons.join('|').toStdString();
  }
}

// The file list of both programs' file dialogs: Russian columns under the C locale,
// each text whole in its column.
TEST_F(DialogTexts, FileDialogsListFilesInRussian) {
  // The folder and the three files below make the four rows that the wait further down expects.
  ASSERT_TRUE(QDir(dir.path()).mkdir("папка"));
  const std::pair<const char*, qsizetype> files[] = {{"a.rad", 8195}, {"b.txt", 17}, {"c", 16 * 1024}};
  for (const auto& [name, size] : files) {
    QFile f(dir.filePath(name));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(size, 'x'));
    // The buffered bytes must reach the file before its time is set; written later, on closing,
    // they would replace it with the current time.
    f.flush();
    f.setFileTime(QDateTime(QDate(2026, 12, 15), QTime(19, 5)), QFileDevice::FileModificationTime);
  }
  rad::viewer::shell::QtViewerDialogs viewer;
  rad::link::ui::QtDialogs link(nullptr);
  const std::function<void()> opens[] = {[&] { viewer.openFile(nullptr, "Все файлы (*)", ""); },
                                         [&] { link.askSaveFile("x"); }};
  for (const auto& open : opens) {
    QStringList cells, cut;
    whileShown(open, [&](QWidget& w) {
      // The cast is unchecked and relies on both programs opening Qt's own QFileDialog, not the
      // desktop's native one; the tree view is looked up in it as well.
      auto& dialog = static_cast<QFileDialog&>(w);
      // The same filter and directory for both programs, so that neither one's own filter hides a
      // row.
      dialog.setNameFilter("Все файлы (*)");
      dialog.setDirectory(dir.path());
      auto* view = dialog.findChild<QTreeView*>("treeView");
      ASSERT_NE(view, nullptr);
      QAbstractItemModel* model = view->model();
      // The model fills in the directory in the background, so the rows may appear before their
      // details. The listing counts as ready once all four rows have a text in column 2, the type.
      const auto rowsShown = [&] {
        const QModelIndex root = view->rootIndex();
        if (model->rowCount(root) != 4) return false;
        for (int r = 0; r < 4; ++r)
          if (model->index(r, 2, root).data().toString().isEmpty()) return false;
        return true;
      };
      ASSERT_TRUE(QTest::qWaitFor(rowsShown, 5000));
      const QFontMetrics fm(view->font());
      for (int c = 0; c < 4; ++c) cells << model->headerData(c, Qt::Horizontal).toString();
      // Column 0 is skipped: it holds the names this test chose, and they would only blur the
      // search for English words.
      for (int r = 0; r < 4; ++r)
        for (int c = 1; c < 4; ++c) {
          const QString text = model->index(r, c, view->rootIndex()).data().toString();
          cells << text;
          // Eight pixels are allowed for the cell's margins; a text wider than the rest of its
          // column would be shown cut.
          if (fm.horizontalAdvance(text) + 8 > view->header()->sectionSize(c)) cut << text;
        }
    });
    const QString all = cells.join('|');
    for (const char* word : {"Folder", "byte", "KiB", "KB", "unknown", "Unknown", "File", "Dec", "PM", "Name", "Size"})
      EXPECT_FALSE(all.contains(QLatin1String(word))) << word << " in " << all.toStdString();
    for (const char* word :
         {"Имя", "Размер", "Тип", "Папка", "8,0 КБ", "17 байт", "16 КБ", "Файл RAD", "Файл TXT", "15.12.2026 19:05"})
      EXPECT_TRUE(all.contains(QString::fromUtf8(word))) << word << " not in " << all.toStdString();
    // Comparing lists, not counts, makes a failure print the texts that did not fit.
    EXPECT_EQ(cut, QStringList());
  }
}

// The sizes sit on the edges between units. 1048575 is one byte short of a mebibyte and would
// round to 1024 КБ, so it has to move up to "1,0 МБ", while 1023 of a unit stays in that unit.
// Below ten a size keeps one decimal, as 8195 / 1024 = 8.003 gives "8,0"; 16 has none.
TEST(FileDialogTexts, SizesTypesAndTimes) {
  const std::pair<qint64, const char*> sizes[] = {
      {0, "0 байт"},           {1023, "1023 байт"},         {1024, "1,0 КБ"},
      {8195, "8,0 КБ"},        {16 * 1024, "16 КБ"},        {1048575, "1,0 МБ"},
      {1536 * 1024, "1,5 МБ"}, {qint64(5) << 30, "5,0 ГБ"}, {qint64(1023) << 20, "1023 МБ"}};
  for (const auto& [bytes, text] : sizes)
    EXPECT_EQ(rad::translations::fileSizeText(bytes), QString::fromUtf8(text)) << bytes;

  QTemporaryDir dir;
  // The link's target does not exist, which gives an entry that is neither a file nor a folder.
  ASSERT_TRUE(QFile::link(dir.filePath("nowhere"), dir.filePath("dangling")));
  EXPECT_EQ(rad::translations::fileTypeText(QFileInfo(dir.path())), "Папка");
  EXPECT_EQ(rad::translations::fileTypeText(QFileInfo(dir.filePath("dangling"))), "Неизвестно");
  EXPECT_EQ(rad::translations::fileTypeText(QFileInfo("/dev/null")), "Особый файл");
  EXPECT_EQ(rad::translations::fileTimeText(QDateTime(QDate(2003, 12, 31), QTime(23, 59))), "31.12.2003 23:59");
}

}  // namespace
