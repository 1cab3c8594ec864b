// Opening a measurement file and choosing one of its series.
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLayout>
#include <QTimer>

#include "files/printable_name.h"
#include "viewer/data/text/decode_text.h"
#include "viewer/data/ui/series_window.h"
#include "viewer/graph/ui/graph_widget.h"
#include "viewer/reports/ui/table_window.h"
#include "viewer/shell/main_window.h"
#include "viewer/shell/viewer_dialogs.h"
#include "viewer/shell/window_texts.h"

namespace rad::viewer::shell {

// The reset and the prompt come before the dialog, so they also stand when the choice is
// cancelled.
void MainWindow::openFile() {
  resetView();
  setStatus(0, kOpenPrompt);
  const QString path = dialogs_.openFile(this, kOpenFilter, QStringLiteral("rad"));
  if (path.isEmpty()) return;
  openChosenFile(QFile::encodeName(path).toStdString());
}

void MainWindow::openAtStart(const std::string& path) {
  // Once the window has its final layout: decoding before it would size the first
  // view for a graph area that is about to change.
  QTimer::singleShot(0, this, [this, path] {
    // Lays the window out now and delivers the waiting layout requests at once, instead of on a
    // later turn of the event loop, so that openFromBytes finds the final sizes.
    if (QLayout* l = layout()) l->activate();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    openFromBytes(path);
  });
}

void MainWindow::openFromBytes(const std::string& path) {
  resetView();
  setStatus(0, kOpenPrompt);
  openChosenFile(path);
}

QString MainWindow::shownFileName() const {
  return toQString(rad::files::printableName(rad::files::baseName(filePath_)));
}

void MainWindow::openChosenFile(const std::string& path) {
  // Set before openMeasurementFile, whose status line takes the name from filePath_ through
  // shownFileName. The bytes are kept for reading the file, since decoding a name to QString can
  // lose some of them.
  filePath_ = path;
  fileName_ = QFile::decodeName(QByteArray::fromStdString(path));
  if (!openMeasurementFile(filePath_)) return;
  setStatus(1, QStringLiteral(" "));
  rangeMeanLabel_->clear();
  rangeFirstLabel_->clear();
  rangeLastLabel_->clear();
}

// A single series is decoded straight away; otherwise the series are listed for the user to choose
// from. False means that the file could not be read or that its only series failed on its first
// record.
bool MainWindow::openMeasurementFile(const std::string& path) {
  seriesWindow_->clearRows();
  setStatus(0, kViewingFile + shownFileName(), shownFileName());
  rad::measurement::readSeriesIndex(path, *index_);
  if (!index_->opened) {
    // Listing no series for a file that could not be read would look like success.
    setStatus(0, kOpenPrompt);
    // The message names the full path: "data/a.rad" opened from /home/lab becomes
    // "/home/lab/data/a.rad".
    const std::string absolute =
        path.starts_with('/') ? path : QFile::encodeName(QDir::currentPath()).toStdString() + "/" + path;
    dialogs_.error(this, toQString(rad::viewer::data::cannotOpenMessage(absolute, index_->failure)));
    return false;
  }
  if (index_->seriesCount == 1) {
    if (!decodeSeries(1)) return false;
    fillIdentity();
    return true;
  }
  // Series are numbered from 1. A file with none leaves the list empty, and its window is still
  // shown.
  for (std::size_t k = 1; k <= index_->seriesCount; ++k)
    seriesWindow_->addRow(rad::viewer::data::makeSeriesRow(*index_, k));
  if (seriesWindow_->isVisible()) {
    seriesWindow_->raise();
  } else {
    showSeriesWindow();
  }
  return true;
}

// Returns false only when the first record has a bad date or time. A number with no series behind
// it changes no status text and counts as true, and so does a series without measurements, after
// its message.
bool MainWindow::decodeSeries(int k) {
  rad::measurement::DecodedSeries& s = *series_;
  const rad::viewer::data::DecodeOutcome out =
      rad::viewer::data::decodeSeries(*index_, static_cast<std::size_t>(k), filePath_, s);
  if (out.status == rad::measurement::DecodeStatus::NoSuchSeries) return true;
  setStatus(1, QString());
  setStatus(0, toQString(out.title), shownFileName());
  switch (out.status) {
    case rad::measurement::DecodeStatus::NoMeasurements:
      dialogs_.error(this, QString::fromUtf8(rad::viewer::data::kNoMeasurementsText));
      return true;
    case rad::measurement::DecodeStatus::FirstRecordBadDate:
      dialogs_.exception(this, QString::fromUtf8(rad::viewer::data::kBadDateText));
      return false;
    case rad::measurement::DecodeStatus::FirstRecordBadTime:
      dialogs_.exception(this, QString::fromUtf8(rad::viewer::data::kBadTimeText));
      return false;
    default: break;
  }
  // These messages do not stop the series: each is shown in turn, and then the series itself.
  for (const std::string& m : out.messages) dialogs_.error(this, toQString(m));
  showDecodedSeries();
  return true;
}

void MainWindow::showDecodedSeries() {
  const rad::measurement::DecodedSeries& s = *series_;
  // Comes first because the calls below use view_, such as the cursor's measurement that becomes
  // the table's current row.
  rad::viewer::graph::startSeriesView(view_, s, boxWidth(), boxHeight());
  table_.fill(s);
  fitTimeLabels();
  // Must follow table_.fill: the row count has to be the new one before setCurrentRow checks the
  // cursor against it.
  tableWindow_->refresh();
  tableWindow_->setCurrentRow(view_.cursorIndex);
  measurementCountLabel_->setText(QString::number(s.measCount));
  rad::viewer::graph::chooseAxisSteps(view_, s);
  showCursorInfo();
  // Cleared before the series window closes below, because seriesListClosed would otherwise wipe
  // the status and identity of the series just shown.
  seriesPending_ = false;
  updateCommandStates();
  graphWidget_->setPending(false);
  repaintGraph();
  seriesWindow_->close();
}

void MainWindow::showSeriesList() {
  if (seriesWindow_->isVisible()) {
    seriesWindow_->raise();
    seriesWindow_->activateWindow();
  } else {
    showSeriesWindow();
  }
}

void MainWindow::showSeriesWindow() {
  if (!seriesWindowPlaced_) placeOver(*seriesWindow_, *this);
  seriesWindowPlaced_ = true;  // afterwards it stays where the user left it
  seriesWindow_->show();
  seriesWindow_->activateWindow();
}

void MainWindow::seriesListShown() {
  resetView();
  setStatus(0, kViewingFile + shownFileName(), shownFileName());
  fillIdentity();
  seriesListOffered_ = true;
  updateCommandStates();
}

void MainWindow::seriesListClosed() {
  // Still pending means that no series was shown from the list, so the texts seriesListShown put
  // up for the file are taken back.
  if (!seriesPending_) return;
  setStatus(0, kOpenPrompt);
  setStatus(1, QStringLiteral(" "));
  instrumentNumberLabel_->clear();
  sensitivityLabel_->clear();
}

}  // namespace rad::viewer::shell
