// Opening a period of the archive: the dialog, the command line, the series and
// source file of the measurement at the cursor, and the stations' summary whose
// rows open one.
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLayout>
#include <QTimer>
#include <ctime>

#include "files/printable_name.h"
#include "viewer/archive/ui/archive_dialog.h"
#include "viewer/data/ui/series_window.h"
#include "viewer/reports/ui/protocol_settings_file.h"
#include "viewer/shell/fitted_label.h"
#include "viewer/shell/main_window.h"
#include "viewer/shell/viewer_dialogs.h"
#include "viewer/shell/window_texts.h"
#include "viewer/stations/ui/stations_window.h"

namespace rad::viewer::shell {

namespace {
// Room for the line with the measurement's series and source file.
constexpr int kHistoryInfoPanelHeight = kInfoPanelHeight + 20;
}  // namespace

void MainWindow::openArchive() {
  rad::viewer::archive::ArchiveDialog dialog(
      lastHistory_,
      [this] {
        return dialogs_.openFile(this, QStringLiteral("Архив (*.sqlite *.db);;Все файлы (*)"),
                                 QStringLiteral("sqlite"));
      },
      this);
  if (!dialogs_.exec(dialog)) return;
  if (const auto request = dialog.request()) openHistory(*request);
}

void MainWindow::openHistoryAtStart(const rad::viewer::archive::HistoryRequest& request) {
  // As a file named on the command line: once the window has its final layout.
  QTimer::singleShot(0, this, [this, request] {
    if (QLayout* l = layout()) l->activate();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    openHistory(request);
  });
}

bool MainWindow::openHistory(const rad::viewer::archive::HistoryRequest& request) {
  lastHistory_ = request;
  setCursor(Qt::WaitCursor);
  rad::viewer::archive::HistoryView v = rad::viewer::archive::loadHistoryView(request);
  unsetCursor();
  if (!v.error.empty()) {
    dialogs_.error(this, toQString(v.error));
    return false;
  }
  resetView();
  seriesWindow_->clearRows();
  seriesWindow_->close();
  *index_ = rad::measurement::SeriesIndex{};
  index_->opened = true;
  index_->seriesCount = 1;
  index_->instrumentNumber = request.instrument;
  index_->sensitivity = v.series.sensitivity;
  if (v.archiveId) index_->source = *v.archiveId;  // no save replaces the archive
  *series_ = std::move(v.series);
  showingHistory_ = true;
  // What the save dialogs propose: the instrument's name in the home folder.
  fileName_ = QDir::home().filePath(QStringLiteral("прибор-%1.rad").arg(request.instrument));
  filePath_ = QFile::encodeName(fileName_).toStdString();
  setWindowTitle(kWindowTitle + QStringLiteral(" — ") + toQString(v.title));
  setStatus(0, toQString(v.title));
  setStatus(1, QStringLiteral(" "));
  findChild<QGroupBox*>("infoPanel")->setFixedHeight(kHistoryInfoPanelHeight);
  historySourceLabel_->show();
  if (QLayout* l = layout()) l->activate();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
  fillIdentity();
  showDecodedSeries();
  return true;
}

void MainWindow::showStations() {
  if (!stations_) {
    stations_ = new rad::viewer::stations::StationsWindow(
        [this](uint16_t instrument) {
          rad::viewer::archive::HistoryRequest request;
          request.archive = stations_->archive();
          request.instrument = instrument;
          request.period.period = rad::viewer::archive::Period::LastMonth;
          if (openHistory(request)) {
            raise();
            activateWindow();
          }
        },
        [] {
          // The levels the viewer's statistics judge with: the lab's settings file.
          rad::stations::StatusInput input;
          input.now = static_cast<int64_t>(std::time(nullptr));
          input.stats = rad::viewer::reports::loadProtocolSettings(rad::viewer::reports::viewerSettingsPath()).stats;
          return input;
        },
        this);
    placeOver(*stations_, *this);
  }
  // The archive the archive dialog would offer: the one last opened, else the default.
  stations_->setArchive(lastHistory_.archive);
  if (stations_->isVisible()) {
    stations_->refresh();
  } else {
    stations_->show();
  }
  stations_->raise();
  stations_->activateWindow();
}

void MainWindow::showHistorySource(int measurement) {
  if (!showingHistory_ || measurement < 1 || measurement > static_cast<int>(series_->measCount)) return;
  const rad::measurement::MeasurementOrigin m =
      rad::measurement::measurementOrigin(*series_, static_cast<std::size_t>(measurement));
  const QString source = toQString(rad::files::printableName(std::string(m.source)));
  QString text = QStringLiteral("Серия %1, изм. %2, файл %3").arg(m.series).arg(m.seriesIndex).arg(source);
  if (m.conflict) text += QStringLiteral(" — загрузки расходятся");
  historySourceLabel_->setWholeText(text, source);
}

}  // namespace rad::viewer::shell
