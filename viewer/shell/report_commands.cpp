// Report commands: the table window, the range, averaging, saving (the table, the
// graph as a picture) and printing.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPrinter>

#include "archive/texts/archive_texts.h"
#include "files/printable_name.h"
#include "rad_version.h"
#include "viewer/archive/core/period_protocol.h"
#include "viewer/graph/ui/color_dialog.h"
#include "viewer/graph/ui/graph_export.h"
#include "viewer/graph/ui/graph_print.h"
#include "viewer/graph/ui/graph_widget.h"
#include "viewer/reports/core/range.h"
#include "viewer/reports/core/report.h"
#include "viewer/reports/ui/print_table.h"
#include "viewer/reports/ui/protocol_fields_dialog.h"
#include "viewer/reports/ui/protocol_pdf.h"
#include "viewer/reports/ui/range_dialog.h"
#include "viewer/reports/ui/table_window.h"
#include "viewer/shell/main_window.h"
#include "viewer/shell/viewer_dialogs.h"
#include "viewer/shell/window_texts.h"

namespace rad::viewer::shell {

// Opens the table on the row of the graph's cursor. The row is set once before the window appears
// and again after it is raised.
void MainWindow::showTable() {
  setStatus(1, QStringLiteral(" "));
  tableWindow_->setCurrentRow(view_.cursorIndex);
  tableWindow_->show();
  tableWindow_->raise();
  tableWindow_->setCurrentRow(view_.cursorIndex);
}

// Callers read the chosen limits from rangeFirst_ and rangeLast_ after a true result. Both are
// written after the last check, so a cancelled dialog, a missing range or one outside the series
// leaves the previous pair as it was.
bool MainWindow::askRange() {
  rangeDialog_->prepare(series_->measCount, view_.firstVisible, view_.visibleCount);
  if (!dialogs_.exec(*rangeDialog_)) return false;
  const std::optional<rad::viewer::reports::MeasRange> r = rangeDialog_->range();
  // The test for a missing range comes first because the right-hand side dereferences it.
  if (!r || !rad::viewer::reports::rangeInside(*r, series_->measCount)) return false;
  rangeFirst_ = r->first;
  rangeLast_ = r->last;
  return true;
}

// The mean and its two limits are written together, so the panel keeps a matching set; after a
// cancel all three labels stay as they were.
void MainWindow::averageRange() {
  if (!askRange()) return;
  const rad::viewer::reports::RangeMean mean =
      rad::viewer::reports::averageOverRange(*series_, {rangeFirst_, rangeLast_});
  rangeMeanLabel_->setText(toQString(rad::viewer::reports::rangeMeanText(mean)));
  rangeFirstLabel_->setText(QString::number(rangeFirst_));
  rangeLastLabel_->setText(QString::number(rangeLast_));
}

// The range is settled before the file name, so cancelling it returns with no save dialog. The
// report covers the stored limits.
void MainWindow::saveReport() {
  if (!askRange()) return;
  const QFileInfo source(fileName_);
  // Proposes the source's folder and its name less the last suffix: "/d/run.a.dat" gives
  // "/d/run.a.txt".
  const QString proposed = source.dir().filePath(source.completeBaseName() + QStringLiteral(".txt"));
  const QString path =
      dialogs_.saveFile(this, proposed, QStringLiteral("Текстовый файл (*.txt)"), QStringLiteral("txt"));
  // A report that was not written says so.
  if (!path.isEmpty())
    reportSaveFailure(
        path, rad::viewer::reports::saveReport(QFile::encodeName(path).toStdString(),
                                               rad::viewer::reports::makeReportHeader(*index_, *series_), table_,
                                               {rangeFirst_, rangeLast_}, std::span(&index_->source, 1)));
  repaintGraph();  // where the dialog covered it
}

namespace {
// A name as a message shows it: control characters never reach a box.
QString shownPath(const QString& path) {
  // The name is turned into file system bytes first, the form in which printableName takes it.
  return toQString(rad::files::printableName(QFile::encodeName(path).toStdString()));
}

// What to do about a failed printout.
const QString kPrintFailed =
    rad::viewer::graph::kPrintErrorText +
    QStringLiteral(".\nВыберите принтер или файл PDF в «Настройка › Принтера» и повторите печать.");
}  // namespace

// True means the caller may go ahead. isFile() follows links, so a link to an ordinary file still
// asks, while a path where nothing exists passes without a question.
bool MainWindow::mayReplace(const QString& path) {
  // Only a file's content is lost: a link that leads nowhere, a FIFO or a device is no question.
  if (!QFileInfo(path).isFile()) return true;
  return dialogs_.confirm(
      this, QStringLiteral("Файл ") + shownPath(path) + QStringLiteral(" уже существует.\nЗаменить его?"));
}

// The tests run from left to right and stop early: output to a real printer, or to PDF with no
// file name set, passes without a question. Just a named PDF file reaches mayReplace. The first
// call also creates the printer.
bool MainWindow::mayPrint() {
  QPrinter& p = printer();
  return p.outputFormat() != QPrinter::PdfFormat || p.outputFileName().isEmpty() || mayReplace(p.outputFileName());
}

void MainWindow::saveBytes(const QString& path, std::string_view bytes) {
  // The open measurement file is never a save target, whatever name reaches it.
  reportSaveFailure(path, rad::files::worded(rad::files::saveFile(QFile::encodeName(path).toStdString(), bytes,
                                                                  std::span(&index_->source, 1))));
}

// A successful save stays silent, so callers can pass each result here without testing it first.
void MainWindow::reportSaveFailure(const QString& path, const rad::files::Outcome& result) {
  if (!result.ok)
    dialogs_.error(this, QStringLiteral("Невозможно сохранить файл ") + shownPath(path) + QStringLiteral("\n") +
                             toQString(result.reason));
}

// Asks for the name, then about replacing, and only then draws the picture. Cancelling or refusing
// skips the rest but still reaches the repaint at the end.
void MainWindow::saveGraphPicture() {
  const QFileInfo source(fileName_);
  const QString proposed = source.dir().filePath(source.completeBaseName() + QStringLiteral(".png"));
  const QString path = dialogs_.saveFile(
      this, proposed, QStringLiteral("Рисунок PNG (*.png);;Рисунок SVG (*.svg);;Документ PDF (*.pdf)"),
      QStringLiteral("png"));
  if (!path.isEmpty() && mayReplace(path)) {
    // The suffix of the final path decides the format, not the filter picked in the dialog.
    const std::optional<rad::viewer::graph::PictureFormat> format =
        rad::viewer::graph::pictureFormatForPath(path.toStdString());
    // The graph as it stands in the window: its size, view, grid and colours.
    const QByteArray bytes = format ? rad::viewer::graph::renderGraphPicture(*format, graphWidget_->size(), *series_,
                                                                             view_, colorDialog_->colors())
                                    : QByteArray();
    // An unknown format also leaves the bytes empty, so it has to be tested first; in the other
    // order a wrong suffix would be reported as a failed drawing.
    if (!format) {
      dialogs_.error(this,
                     QStringLiteral("Формат рисунка задаётся расширением .png, .svg или .pdf: ") + shownPath(path));
    } else if (bytes.isEmpty()) {
      dialogs_.error(this, QStringLiteral("Невозможно построить график для ") + shownPath(path));
    } else {
      // The length is given explicitly because picture data may contain zero bytes, where a plain
      // C string would end.
      saveBytes(path, std::string_view(bytes.constData(), std::size_t(bytes.size())));
    }
  }
  repaintGraph();  // where the dialog covered it
}

namespace {

// A period's protocol from the archive as it is now: its measurements, their files and
// the lab's settings; empty when the archive cannot give it (`why` then says so).
QByteArray periodProtocolPdf(const rad::viewer::archive::HistoryRequest& request,
                             const rad::viewer::reports::ProtocolSettings& settings, const std::string& number,
                             std::string& why) {
  rad::viewer::archive::ArchiveAccess access = rad::viewer::archive::openForReading(request.archive);
  if (!access.archive) {
    why = access.error;
    return {};
  }
  try {
    const rad::viewer::archive::PeriodProtocolInput input =
        rad::viewer::archive::loadPeriodProtocolInput(*access.archive, request.instrument, request.period);
    if (input.history.measCount == 0) return {};
    rad::viewer::reports::ProtocolFacts facts = rad::viewer::archive::periodProtocolFacts(
        input, request.instrument, access.where, settings, settings.fields, std::string("radplot ") + kRadVersion);
    rad::viewer::reports::addLabFacts(facts, settings.lab, settings.verification, number);
    return rad::viewer::reports::renderPeriodProtocolPdf(facts, input.history);
  } catch (const rad::archive::ArchiveError& e) {
    why = rad::archive::errorText(e);
  }
  return {};
}

}  // namespace

void MainWindow::saveProtocol() {
  // A period's protocol is of the whole period opened; a file's of the range asked.
  if (!showingHistory_ && !askRange()) return;
  // The fields dialog lives with the window and reads the settings file once.
  if (!protocolFields_)
    protocolFields_ = new rad::viewer::reports::ProtocolFieldsDialog(rad::viewer::reports::viewerSettingsPath(), this);
  rad::viewer::reports::ProtocolFieldsDialog* fields = protocolFields_;
  fields->setInstrument(index_->instrumentNumber);
  fields->prepare();
  if (dialogs_.exec(*fields)) {
    // Not remembered for the next run: the protocol is still made, but the user is told.
    if (!fields->lastSave().ok)
      dialogs_.error(this, QStringLiteral("Поля протокола не сохранены в файле ") + shownPath(fields->settingsPath()) +
                               QStringLiteral("\n") + toQString(fields->lastSave().reason));
    const QFileInfo source(fileName_);
    const QString proposed = source.dir().filePath(source.completeBaseName() + QStringLiteral(".pdf"));
    const QString path =
        dialogs_.saveFile(this, proposed, QStringLiteral("Документ PDF (*.pdf)"), QStringLiteral("pdf"));
    // A number is taken only for a protocol about to be written; one that cannot be
    // recorded in the lab's file could be given twice, so there is no protocol then.
    const bool write = !path.isEmpty() && mayReplace(path);
    const rad::viewer::reports::TakenNumber number =
        write ? rad::viewer::reports::takeProtocolNumber(fields->settingsPath()) : rad::viewer::reports::TakenNumber{};
    if (write && number.number.empty()) {
      dialogs_.error(this, QStringLiteral("Номер протокола не выдан: файл ") + shownPath(fields->settingsPath()) +
                               QStringLiteral("\n") + toQString(number.why));
    } else if (write && showingHistory_) {
      std::string why;
      const QByteArray pdf = periodProtocolPdf(lastHistory_, fields->settings(), number.number, why);
      if (pdf.isEmpty())
        dialogs_.error(this, QStringLiteral("Невозможно построить протокол для ") + shownPath(path) +
                                 (why.empty() ? QString() : QStringLiteral("\n") + toQString(why)));
      else
        saveBytes(path, std::string_view(pdf.constData(), std::size_t(pdf.size())));
    } else if (write) {
      const rad::viewer::reports::MeasRange range{rangeFirst_, rangeLast_};
      const rad::viewer::reports::ProtocolSettings& settings = fields->settings();
      rad::viewer::reports::ProtocolFacts facts = rad::viewer::reports::makeProtocolFacts(
          *index_, *series_, filePath_, settings.fields,
          rad::viewer::reports::rangeStatistics(*series_, range, settings.stats),
          std::string("radplot ") + kRadVersion);
      rad::viewer::reports::addLabFacts(facts, settings.lab, settings.verification, number.number);
      const QByteArray pdf = rad::viewer::reports::renderProtocolPdf(
          facts, *series_, table_, rad::viewer::reports::makeReportHeader(*index_, *series_));
      if (pdf.isEmpty())
        dialogs_.error(this, QStringLiteral("Невозможно построить протокол для ") + shownPath(path));
      else
        saveBytes(path, std::string_view(pdf.constData(), std::size_t(pdf.size())));
    }
  }
  repaintGraph();  // where the dialogs covered it
}

void MainWindow::printTable() {
  // The range comes first, so a cancelled range never raises the question about replacing a PDF
  // file.
  if (!askRange() || !mayPrint()) return;
  const rad::viewer::reports::TablePrintStatus status = rad::viewer::reports::printTable(
      printer(), rad::viewer::reports::makeReportHeader(*index_, *series_), table_, {rangeFirst_, rangeLast_});
  if (status != rad::viewer::reports::TablePrintStatus::Ok) dialogs_.error(this, kPrintFailed);
}

// Prints the current view and so asks for no range. Just the Failed status brings up a box,
// whereas printTable reports each status other than Ok.
void MainWindow::printGraph() {
  if (!mayPrint()) return;
  if (rad::viewer::graph::printGraph(printer(), *series_, view_) == rad::viewer::graph::PrintStatus::Failed)
    dialogs_.error(this, kPrintFailed);
}

// Works on the same printer object as the printouts, so what is set on it applies to the next one.
void MainWindow::setUpPrinter() { dialogs_.printerSetup(this, printer()); }

// The window owns the printer and returns the same one on later calls, so its settings carry over
// between printouts. The reference is valid as long as the window lives.
QPrinter& MainWindow::printer() {
  if (!printer_) printer_ = std::make_unique<QPrinter>(QPrinter::HighResolution);
  return *printer_;
}

}  // namespace rad::viewer::shell
