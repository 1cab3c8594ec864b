// Opening a measurement file and choosing one of its series.
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLayout>
#include <QTimer>
#include <QLabel>
#include <QToolButton>
#include <QAction>

#include "form_table.h"
#include "main_window.h"
#include "paint_box.h"
#include "printable_name.h"
#include "tabser.h"
#include "viewer_dialogs.h"
#include "window_texts.h"

void TForm1::SBOpenClick() {
  ResetView();
  setStatus(0, kOpenPrompt);
  const QString path = dialogs_.openFile(this, kOpenFilter, QStringLiteral("rad"));
  if (path.isEmpty()) return;
  OpenChosenFile(QFile::encodeName(path).toStdString());
}

void TForm1::openAtStart(const std::string& path) {
  // Once the window has its final layout: decoding before it would size the first
  // view for a graph area that is about to change.
  QTimer::singleShot(0, this, [this, path] {
    if (QLayout* l = layout()) l->activate();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    OpenFromBytes(path);
  });
}

void TForm1::OpenFromPath(const QString& path) { OpenFromBytes(QFile::encodeName(path).toStdString()); }

void TForm1::OpenFromBytes(const std::string& path) {
  ResetView();
  setStatus(0, kOpenPrompt);
  OpenChosenFile(path);
}

QString TForm1::shownFileName() const { return Q(rad::files::PrintableName(rad::BaseName(filePath_))); }

void TForm1::OpenChosenFile(const std::string& path) {
  filePath_ = path;
  FileName_ = QFile::decodeName(QByteArray::fromStdString(path));
  if (!OpenMeasurementFile(filePath_)) return;
  PlService_->setEnabled(true);
  setStatus(1, QStringLiteral(" "));
  usrznach_->clear();
  usrnach_->clear();
  usrkon_->clear();
}

bool TForm1::OpenMeasurementFile(const std::string& path) {
  formSer_->clearRows();
  setStatus(0, kViewingFile + shownFileName());
  rad::ReadSeriesIndex(path, *index_);
  if (!index_->opened) {
    // Listing no series for a file that could not be read would look like success.
    setStatus(0, kOpenPrompt);
    const std::string absolute =
        path.starts_with('/') ? path : QFile::encodeName(QDir::currentPath()).toStdString() + "/" + path;
    dialogs_.error(this, Q(rad::CannotOpenMessage(absolute, index_->failure)));
    return false;
  }
  if (index_->SeriesCount == 1) {
    if (!DecodeSeries(1)) return false;
    fillIdentity();
    return true;
  }
  for (std::size_t k = 1; k <= index_->SeriesCount; ++k) formSer_->addRow(rad::MakeSeriesRow(*index_, k));
  if (formSer_->isVisible()) {
    formSer_->raise();
  } else {
    showSeriesWindow();
  }
  return true;
}

bool TForm1::DecodeSeries(int k) {
  rad::DecodedSeries& s = *series_;
  const rad::DecodeOutcome out = rad::DecodeSeries(*index_, static_cast<std::size_t>(k), filePath_, s);
  if (out.status == rad::DecodeStatus::NoSuchSeries) return true;
  setStatus(1, QString());
  setStatus(0, Q(out.title));
  switch (out.status) {
    case rad::DecodeStatus::NoMeasurements:
      dialogs_.error(this, QString::fromUtf8(rad::kNoMeasurementsText));
      return true;
    case rad::DecodeStatus::FirstRecordBadDate:
      dialogs_.exception(this, QString::fromUtf8(rad::kBadDateText));
      return false;
    case rad::DecodeStatus::FirstRecordBadTime:
      dialogs_.exception(this, QString::fromUtf8(rad::kBadTimeText));
      return false;
    default:
      break;
  }
  for (const std::string& m : out.messages) dialogs_.error(this, Q(m));
  EnableSeriesCommands();
  rad::StartSeriesView(view_, s, boxWidth(), boxHeight());
  table_.Fill(s);
  formTable_->refresh();
  formTable_->setCurrentRow(view_.CursorIndex);
  Count_->setText(QString::number(s.MeasCount));
  rad::ChooseAxisSteps(view_, s);
  ShowCursorInfo();
  SeriesPending_ = false;
  PaintBox_->setPending(false);
  repaintGraph();
  formSer_->close();
  return true;
}

void TForm1::SBSerClick() {
  if (formSer_->isVisible()) {
    formSer_->raise();
    formSer_->activateWindow();
  } else {
    showSeriesWindow();
  }
}

void TForm1::showSeriesWindow() {
  if (!seriesWindowPlaced_) PlaceOver(*formSer_, *this);
  seriesWindowPlaced_ = true;  // afterwards it stays where the user left it
  formSer_->show();
  formSer_->activateWindow();
}

void TForm1::FormSerShow() {
  ResetView();
  setStatus(0, kViewingFile + shownFileName());
  fillIdentity();
  SBSer_->setEnabled(true);
  MenuSer_->setEnabled(true);
}

void TForm1::FormSerClose() {
  if (!SeriesPending_) return;
  setStatus(0, kOpenPrompt);
  setStatus(1, QStringLiteral(" "));
  lblNpr_->clear();
  lblSw_->clear();
}
