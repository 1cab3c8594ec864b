// The archive opened in the viewer: the dialog answered as a person would, a period
// shown as one series with each measurement's series and source file, and every way
// an archive can fail to open reported in a box instead of a hang.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCheckBox>
#include <QComboBox>
#include <QCryptographicHash>
#include <QDateEdit>
#include <QElapsedTimer>
#include <QGroupBox>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <chrono>
#include <fstream>

#include "archive/tests/history_files.h"
#include "archive/tests/scratch_archive.h"
#include "archive/tests/silent_server.h"
#include "programs/radplot/command_line.h"
#include "viewer/archive/core/history_opening.h"
#include "viewer/archive/ui/archive_dialog.h"
#include "viewer/reports/core/codepage.h"
#include "viewer/reports/ui/protocol_facts_tabs.h"
#include "viewer/reports/ui/protocol_fields_dialog.h"
#include "viewer/shell/fitted_label.h"
#include "viewer/shell/tests/viewer_fixture.h"

namespace {

using rad::archive::Dialect;
using rad::archive::test::addTwoSeriesWithAGap;
using rad::archive::test::kHistoryInstrument;
using rad::archive::test::ScratchArchive;
using rad::programs::radplot::historyRequestOf;
using rad::programs::radplot::parseViewerArgs;
using rad::programs::radplot::ViewerCommandLine;
using rad::viewer::archive::ArchiveDialog;
using rad::viewer::archive::HistoryRequest;
using rad::viewer::archive::Period;

// Gives each test a scratch SQLite archive of two instruments: 404 with 23 measurements, ten on 1
// March 2004 and thirteen on 2 March, and 405 with five. The counts expected below rest on these.
class ArchiveInViewer : public Viewer {
 protected:
  void SetUp() override {
    Viewer::SetUp();
    // The default archive of this test: nothing there.
    qputenv("XDG_DATA_HOME", QFile::encodeName(dir.filePath("data")));
    // An inherited RADON_ARCHIVE would name another default archive, and the case of the missing
    // default would open that one instead.
    qunsetenv("RADON_ARCHIVE");
    addTwoSeriesWithAGap(*archive.open());
  }
  // Answers the archive dialog: archive, instrument, period; then «Открыть».
  void answer(const QString& name, int instrument, Period period, QDate from = {}, QDate to = {}) {
    // Only stores the answer; it runs later, when openArchive shows the dialog. The capture is by
    // value since the parameters are gone by then.
    dialogs.onExec = [=](QDialog& d) {
      auto* dialog = qobject_cast<ArchiveDialog*>(&d);
      if (!dialog) return false;
      d.findChild<QLineEdit*>("archiveEdit")->setText(name);
      // The instrument box is filled from the archive this click reads, so the click must come
      // before findData.
      d.findChild<QPushButton*>("archiveReadButton")->click();
      auto* instruments = d.findChild<QComboBox*>("instrumentBox");
      instruments->setCurrentIndex(instruments->findData(instrument));
      // The box's entries must stand in the order of the Period values, as the value is used as
      // the index.
      d.findChild<QComboBox*>("periodBox")->setCurrentIndex(static_cast<int>(period));
      // A default QDate is invalid and leaves the dialog's own date in place.
      if (from.isValid()) d.findChild<QDateEdit*>("fromDate")->setDate(from);
      if (to.isValid()) d.findChild<QDateEdit*>("toDate")->setDate(to);
      d.findChild<QPushButton*>("archiveOpenButton")->click();
      return d.result() == QDialog::Accepted;
    };
  }
  QString sqlite() const { return QString::fromStdString(archive.name()); }

  ScratchArchive archive{Dialect::Sqlite};
};

// «Протокол измерений…» on a period: the fields asked (no range: the period is the
// protocol's), the PDF written with the period's month, its gap and conflict named and
// each file it came from with the hash of the bytes added.
TEST_F(ArchiveInViewer, AProtocolOfThePeriodNamesItsFilesGapAndConflict) {
  answer(sqlite(), kHistoryInstrument, Period::All);
  window->openArchive();
  ASSERT_EQ(dialogs.errors, QStringList());
  QStringList asked;
  dialogs.onExec = [&](QDialog& d) {
    auto* fields = qobject_cast<rad::viewer::reports::ProtocolFieldsDialog*>(&d);
    asked << (fields ? "fields" : d.metaObject()->className());
    if (!fields) return false;
    fields->edit(rad::viewer::reports::kLabName)->setText(QStringLiteral("ООО «Радон»"));
    fields->facts().markMissingCheck()->setChecked(true);
    fields->okButton()->click();
    return d.result() == QDialog::Accepted;
  };
  const QString target = dir.filePath("period.pdf");
  dialogs.saveAnswers.push_back(target);
  window->findChild<QAction*>("protocolAction")->trigger();
  EXPECT_EQ(asked, QStringList{"fields"});
  EXPECT_EQ(dialogs.saveProposals.value(0), QDir::home().filePath("прибор-404.pdf"));
  ASSERT_TRUE(dialogs.errors.isEmpty()) << dialogs.errors.join('\n').toStdString();
  QProcess text;
  text.start("pdftotext", {"-layout", target, "-"});
  ASSERT_TRUE(text.waitForFinished(30000));
  const QString got = QString::fromUtf8(text.readAllStandardOutput());
  const QString flat = QString(got).replace(QRegularExpression("\\s+"), " ");
  EXPECT_TRUE(flat.contains("Программа: radplot ")) << flat.toStdString();
  EXPECT_TRUE(flat.contains("Исходные файлы: 4 ")) << flat.toStdString();
  EXPECT_TRUE(flat.contains("01.03.2004 18:00:00 — 02.03.2004 08:00:00 (0,6 сут)")) << flat.toStdString();
  EXPECT_TRUE(flat.contains("Конфликты загрузок: 02.03.2004 17:00:00 — 02.03.2004 19:00:00")) << flat.toStdString();
  EXPECT_TRUE(flat.contains("Охват года: нет")) << flat.toStdString();
  EXPECT_TRUE(QRegularExpression("\\n03\\.2004 +\\d+ +\\d+ +\\d+,\\d\\n").match(got).hasMatch()) << got.toStdString();
  using rad::archive::test::hourlySeries;
  const std::pair<const char*, std::string> files[] = {
      {"first.rad", hourlySeries(kHistoryInstrument, 7, {2004, 3, 1, 8, 0, 0}, 10)},
      {"second.rad", hourlySeries(kHistoryInstrument, 8, {2004, 3, 2, 8, 0, 0}, 10)},
      {"second-again.rad", hourlySeries(kHistoryInstrument, 8, {2004, 3, 2, 8, 0, 0}, 12)},
      {"odd.rad", hourlySeries(kHistoryInstrument, 8, {2004, 3, 2, 17, 30, 0}, 1)}};
  for (const auto& [name, bytes] : files) {
    const QString hash = QCryptographicHash::hash(QByteArray::fromStdString(bytes), QCryptographicHash::Sha256).toHex();
    EXPECT_TRUE(QRegularExpression(QRegularExpression::escape(name) + " \\(файл \\d+, " +
                                   QString::number(bytes.size()) + " байт\\)[^\\n]*\\n(?:[^\\n]*\\n)?SHA-256: " + hash)
                    .match(got)
                    .hasMatch())
        << name << "\n"
        << got.toStdString();
  }
}

TEST_F(ArchiveInViewer, ThePeriodIsOneSeriesWithItsSourcesAndConflicts) {
  answer(sqlite(), kHistoryInstrument, Period::All);
  window->openArchive();
  ASSERT_EQ(dialogs.errors, QStringList());
  const QString title = "Прибор 404, всё: с 01.03.2004 по 02.03.2004";
  EXPECT_EQ(window->windowTitle(), "Визуализация данных — " + title);
  EXPECT_EQ(window->statusPanel(0), title);
  EXPECT_EQ(window->series().measCount, 23u);
  EXPECT_EQ(label("measurementCount"), "23");
  EXPECT_EQ(label("instrumentNumber"), "404");
  EXPECT_EQ(label("sensitivity"), "2.50 * 10-5 Бк-1 * м3 * c-1");
  EXPECT_EQ(label("startTime"), " 1 мар 08:00:00");
  EXPECT_EQ(label("historySource"), "Серия 7, изм. 1, файл first.rad");
  EXPECT_TRUE(window->findChild<QLabel*>("historySource")->isVisible());
  // Every command works on it, the protocol too (it vouches for each of its files).
  EXPECT_TRUE(itemEnabled("protocolAction"));
  EXPECT_TRUE(itemEnabled("saveGraphAsAction"));
  EXPECT_FALSE(itemEnabled("seriesItem"));
  EXPECT_EQ(window->table().cell(1, 11), " 2 мар 08:00:00");
  window->lastMeasurement();
  EXPECT_EQ(label("historySource"), "Серия 8, изм. 12, файл second-again.rad");
  // The measurement that disagrees with two others (by start, the 21st).
  for (int i = 0; i < 2; ++i) window->previousMeasurement();
  EXPECT_EQ(label("historySource"), "Серия 8, изм. 1, файл odd.rad — загрузки расходятся");
  // The information panel gives it, and the one after it, their own hours.
  EXPECT_EQ(label("startTime"), " 2 мар 17:30:00");
  EXPECT_EQ(label("endTime"), " 2 мар 18:30:00");
  EXPECT_EQ(label("exposure"), "3600");
  window->nextMeasurement();
  EXPECT_EQ(label("startTime"), " 2 мар 18:00:00");
  EXPECT_EQ(label("exposure"), "3600");

  // The report is the viewer's, titled with instrument and period; it is proposed in the home folder.
  confirmRangeDialogs();
  const QString report = dir.filePath("year.txt");
  dialogs.saveAnswers.push_back(report);
  window->saveReport();
  EXPECT_EQ(dialogs.saveProposals.value(0), QDir::home().filePath("прибор-404.txt"));
  QFile saved(report);
  ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
  const QByteArray bytes = saved.readAll();
  EXPECT_TRUE(bytes.startsWith(QByteArray::fromStdString(rad::viewer::reports::toDosCyrillic(
                                   rad::viewer::reports::utf8ToCp1251(title.toStdString()))) +
                               "\r\n"))
      << bytes.left(80).toHex().toStdString();
  EXPECT_EQ(bytes.count("\r\n"), 6 + 23);
  // No save replaces the archive.
  dialogs.saveAnswers.push_back(sqlite());
  window->saveReport();
  ASSERT_EQ(dialogs.errors.size(), 1);
  EXPECT_TRUE(dialogs.errors[0].startsWith("Невозможно сохранить файл")) << dialogs.errors[0].toStdString();

  // A file opened afterwards is a file again.
  open(write("one.rad", FileBuilder(12, 250).block(3, 4, {{3, 1, 10, 0, 0}, {3, 1, 11, 0, 0}})));
  EXPECT_EQ(window->windowTitle(), "Визуализация данных");
  EXPECT_FALSE(window->showingHistory());
  EXPECT_FALSE(window->findChild<QLabel*>("historySource")->isVisible());
  EXPECT_TRUE(itemEnabled("protocolAction"));
}

namespace {
// The label as it shows and as it was given.
struct Fitted {
  QString shown, whole;
  bool fits = false;  // the shown text inside the label's room
};
Fitted fitted(const MainWindow& w, const char* name) {
  const auto* l = w.findChild<rad::viewer::shell::FittedLabel*>(name);
  EXPECT_NE(l, nullptr) << name;
  if (!l) return {};
  return {l->text(), l->wholeText(), l->fontMetrics().horizontalAdvance(l->text()) < l->contentsRect().width()};
}
}  // namespace

// The longest texts of a history: a five-digit instrument, the longest period, a source
// file with a long name in conflict, over New Year. What has room shows whole; a
// source line too long for the window loses the middle of its file name, never its
// warning; maximised, the whole shows. Dates over New Year carry their year.
TEST_F(ArchiveInViewer, LongTextsTakeTheRoomThereIsAndDatesTheirYear) {
  const std::string longName = "станция-север-корпус-2-подвал-лаборатория-радиационного-контроля-2025-12-31.rad";
  {
    const auto a = archive.open();
    a->addFile(rad::archive::test::hourlySeries(65535, 901, {2025, 12, 31, 12, 0, 0}, 24), longName, {}, 6);
    a->addFile(rad::archive::test::hourlySeries(65535, 901, {2025, 12, 31, 12, 30, 0}, 2), "odd-" + longName, {}, 7);
  }
  answer(sqlite(), 65535, Period::LastMonth);
  window->openArchive();
  ASSERT_EQ(dialogs.errors, QStringList());
  const Fitted title = fitted(*window, "statusPanel0");
  EXPECT_EQ(title.whole, "Прибор 65535, последние 30 дней: с 31.12.2025 по 01.01.2026");
  EXPECT_EQ(title.shown, title.whole);
  EXPECT_TRUE(title.fits);

  window->nextMeasurement();  // odd-…, half an hour after the first
  const Fitted source = fitted(*window, "historySource");
  ASSERT_TRUE(source.whole.endsWith(" — загрузки расходятся")) << source.whole.toStdString();
  EXPECT_TRUE(source.fits);
  EXPECT_TRUE(source.shown.startsWith("Серия 901, изм. 1, файл odd-")) << source.shown.toStdString();
  EXPECT_TRUE(source.shown.endsWith(".rad — загрузки расходятся")) << source.shown.toStdString();
  EXPECT_TRUE(source.shown.contains(QChar(0x2026))) << source.shown.toStdString();
  EXPECT_EQ(window->findChild<QLabel*>("historySource")->toolTip(), source.whole);

  EXPECT_EQ(label("startTime"), "31 дек 2025 12:30:00");
  window->lastMeasurement();
  EXPECT_EQ(label("endTime"), " 1 янв 2026 12:00:00");
  for (const char* name : {"startTime", "endTime"}) {
    auto* l = window->findChild<QLabel*>(name);
    EXPECT_LE(l->sizeHint().width(), l->width()) << name;
  }
  // The wider times leave the panel's right block its room: nothing overlaps.
  QCoreApplication::processEvents();
  const auto* separator = window->findChild<QGroupBox*>("infoPanel")->findChild<QFrame*>("infoSeparator");
  ASSERT_NE(separator, nullptr);
  for (const char* name : {"startTime", "endTime", "activity"})
    EXPECT_LT(window->findChild<QLabel*>(name)->geometry().right(), separator->geometry().left()) << name;
  for (const char* name : {"rangeMean", "instrumentNumber"})
    EXPECT_GT(window->findChild<QLabel*>(name)->geometry().left(), separator->geometry().right()) << name;
  auto* sensitivity = window->findChild<QLabel*>("sensitivity");
  EXPECT_LE(sensitivity->geometry().right(), window->findChild<QGroupBox*>("infoPanel")->contentsRect().right());
  sensitivity->setText("655.35 * 10-5 Бк-1 * м3 * c-1");  // the widest there is
  EXPECT_LE(sensitivity->sizeHint().width(), sensitivity->width());
  window->showTable();
  QTableView* grid = window->tableWindow()->grid();
  const QFontMetrics fm(grid->font());
  for (int row = 0; row < grid->model()->rowCount(); ++row)
    for (int col : {1, 2}) {
      const QString cell = grid->model()->index(row, col).data().toString();
      EXPECT_TRUE(cell.contains(" 2025 ") || cell.contains(" 2026 ")) << cell.toStdString();
      EXPECT_LE(fm.horizontalAdvance(cell) + 8, grid->columnWidth(col)) << cell.toStdString();
    }
  EXPECT_LE(grid->horizontalHeader()->length(), grid->viewport()->width());
  // The report keeps its columns: no year there.
  EXPECT_EQ(window->table().cell(2, window->table().rowCount() - 1), " 1 янв 12:00:00");

  window->resize(1366, window->height());
  QCoreApplication::processEvents();
  window->firstMeasurement();
  window->nextMeasurement();
  const Fitted wide = fitted(*window, "historySource");
  EXPECT_EQ(wide.shown, wide.whole);
  EXPECT_TRUE(wide.fits);
}

TEST_F(ArchiveInViewer, TwoDatesIncludeBothDaysAndTheDialogRemembersTheChoice) {
  // The same day at both ends still covers a whole day, from its start to the start of 3 March,
  // and that day holds 13 of the 23 measurements.
  answer(sqlite(), kHistoryInstrument, Period::Between, QDate(2004, 3, 2), QDate(2004, 3, 2));
  window->openArchive();
  ASSERT_EQ(dialogs.errors, QStringList());
  EXPECT_EQ(window->series().measCount, 13u);
  EXPECT_EQ(window->statusPanel(0), "Прибор 404, период: с 02.03.2004 по 02.03.2004");

  // Shown again, the dialog offers what was opened last.
  bool checked = false;
  // Replaces the answering handler. It can capture by reference, as it runs inside the openArchive
  // call below while checked still exists.
  dialogs.onExec = [&](QDialog& d) {
    EXPECT_EQ(d.findChild<QLineEdit*>("archiveEdit")->text(), sqlite());
    EXPECT_EQ(d.findChild<QComboBox*>("instrumentBox")->currentData().toInt(), kHistoryInstrument);
    EXPECT_EQ(d.findChild<QComboBox*>("instrumentBox")->count(), 2);
    EXPECT_EQ(d.findChild<QComboBox*>("periodBox")->currentIndex(), static_cast<int>(Period::Between));
    EXPECT_EQ(d.findChild<QDateEdit*>("fromDate")->date(), QDate(2004, 3, 2));
    EXPECT_EQ(d.findChild<QDateEdit*>("toDate")->date(), QDate(2004, 3, 2));
    // A start after the end is refused in the dialog, which stays up.
    d.findChild<QDateEdit*>("toDate")->setDate(QDate(2004, 3, 1));
    d.findChild<QPushButton*>("archiveOpenButton")->click();
    EXPECT_NE(d.result(), QDialog::Accepted);
    EXPECT_EQ(d.findChild<QLabel*>("archiveProblem")->text(), "Начало периода позже его конца.");
    // A preset shows the days it covers (the week before the last measurement, from
    // the first day there is).
    d.findChild<QComboBox*>("periodBox")->setCurrentIndex(static_cast<int>(Period::LastWeek));
    // A preset sets the dates itself, so the fields only show them. Seven days back from 2 March
    // would reach into February; the shown start stops at 1 March, the day of the first
    // measurement.
    EXPECT_FALSE(d.findChild<QDateEdit*>("fromDate")->isEnabled());
    EXPECT_EQ(d.findChild<QDateEdit*>("fromDate")->date(), QDate(2004, 3, 1));
    EXPECT_EQ(d.findChild<QDateEdit*>("toDate")->date(), QDate(2004, 3, 2));
    checked = true;
    return false;
  };
  window->openArchive();
  // Without this the expectations inside the handler would go unchecked unnoticed if the dialog
  // never came up.
  EXPECT_TRUE(checked);
  EXPECT_EQ(window->series().measCount, 13u);  // cancelled: the view stays
}

TEST_F(ArchiveInViewer, WhatCannotBeShownIsSaidInABox) {
  const QString fifo = dir.filePath("fifo");
  ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
  QDir(dir.path()).mkdir("folder");
  std::ofstream(dir.filePath("damaged.sqlite").toStdString()) << "not a database, just text long enough to tell";
  const std::string unversioned = dir.filePath("unversioned.sqlite").toStdString();
  rad::archive::Archive{rad::archive::openSqlite(unversioned, true)};
  rad::archive::openSqlite(unversioned, true)->exec("UPDATE archive_meta SET value = ''");
  const struct {
    std::string archive;
    uint16_t instrument;
    Period period;
    std::optional<int64_t> from, to;
    QString says;
  } cases[] = {
      {dir.filePath("missing.sqlite").toStdString(), 404, Period::All, {}, {}, "нет (путь задан явно)"},
      {fifo.toStdString(), 404, Period::All, {}, {}, "не открывается: это канал (FIFO)"},
      {dir.filePath("folder").toStdString(), 404, Period::All, {}, {}, "не открывается: это папка"},
      {dir.filePath("damaged.sqlite").toStdString(), 404, Period::All, {}, {}, "повреждён или это не архив"},
      {unversioned, 404, Period::All, {}, {}, "версия схемы «» не целое число"},
      {archive.name(), 999, Period::All, {}, {}, "нет измерений прибора 999."},
      {archive.name(), 404, Period::Between, 20050101000000, 20050201000000,
       "нет измерений прибора 404 за этот период"},
      {"", 404, Period::All, {}, {}, "нет (путь по умолчанию)"},  // the default archive, not there
      {"postgresql://127.0.0.1:1/radon",
       404,
       Period::All,
       {},
       {},
       "недоступен: по этому адресу никто не принимает соединения. Проверьте адрес (сервер и порт или папку сокета) и "
       "что PostgreSQL там запущен.\nПодробности: connection to server at"},
  };
  for (const auto& c : cases) {
    dialogs.errors.clear();
    EXPECT_FALSE(window->openHistory({c.archive, c.instrument, {c.period, c.from, c.to}})) << c.archive;
    ASSERT_EQ(dialogs.errors.size(), 1) << c.archive;
    EXPECT_TRUE(dialogs.errors[0].contains(c.says)) << dialogs.errors[0].toStdString();
    EXPECT_FALSE(window->showingHistory());
  }
  // Nothing was created where nothing was.
  EXPECT_FALSE(QFileInfo::exists(dir.filePath("missing.sqlite")));
  EXPECT_FALSE(QFileInfo::exists(dir.filePath("data")));
}

// A server that takes the connection and never answers is given up on.
TEST_F(ArchiveInViewer, ASilentServerTimesOut) {
  const rad::archive::test::SilentServer silent;
  ASSERT_NE(silent.port(), 0);
  QElapsedTimer clock;
  clock.start();
  EXPECT_FALSE(window->openHistory({silent.uri("st1:S3cr3tPW"), 404, {Period::All, {}, {}}}));
  EXPECT_LT(clock.elapsed(), (rad::archive::kPgConnectTimeoutS + 5) * 1000);
  ASSERT_EQ(dialogs.errors.size(), 1);
  EXPECT_TRUE(dialogs.errors[0].contains("не ответил за 5 с")) << dialogs.errors[0].toStdString();
  EXPECT_FALSE(dialogs.errors[0].contains("S3cr3tPW")) << dialogs.errors[0].toStdString();
}

TEST_F(ArchiveInViewer, PostgresArchive) {
  ScratchArchive server(Dialect::Postgres);
  addTwoSeriesWithAGap(*server.open());
  answer(QString::fromStdString(server.name()), kHistoryInstrument, Period::LastWeek);
  window->openArchive();
  ASSERT_EQ(dialogs.errors, QStringList());
  EXPECT_EQ(window->series().measCount, 23u);
  EXPECT_EQ(window->statusPanel(0), "Прибор 404, последние 7 дней: с 01.03.2004 по 02.03.2004");
  EXPECT_EQ(rad::measurement::measurementOrigin(window->series(), 21).source, "odd.rad");
}

TEST_F(ArchiveInViewer, TheCommandLineOpensTheSameView) {
  const ViewerCommandLine cl = parseViewerArgs(
      {"--archive", archive.name(), "--instrument", "404", "--from", "2004-03-01T12:00", "--to", "2004-03-02"});
  ASSERT_EQ(cl.action, ViewerCommandLine::Action::Run) << cl.error;
  ASSERT_TRUE(window->openHistory(historyRequestOf(cl)));
  // An end given as a day stops at its start, unlike the dialog's second date: the thirteen
  // measurements of 2 March are left out and six from noon on 1 March remain.
  EXPECT_EQ(window->series().measCount, 6u);
  EXPECT_EQ(label("startTime"), " 1 мар 12:00:00");
  // The default archive is RADON_ARCHIVE's.
  qputenv("RADON_ARCHIVE", archive.name().c_str());
  // Here --archive is followed by another option and carries no name, so the default is looked up,
  // which is now the scratch archive.
  ASSERT_TRUE(window->openHistory(historyRequestOf(parseViewerArgs({"--archive", "--instrument", "405"}))));
  EXPECT_EQ(window->series().measCount, 5u);
  qunsetenv("RADON_ARCHIVE");
}

}  // namespace
