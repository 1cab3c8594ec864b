// Report commands: the table window, the range, averaging, saving (the table, the
// graph as a picture) and printing.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPrinter>

#include "color_dialog.h"
#include "form_dialog.h"
#include "form_table.h"
#include "graph_export.h"
#include "graph_print.h"
#include "paint_box.h"
#include "main_window.h"
#include "print_table.h"
#include "printable_name.h"
#include "range.h"
#include "report.h"
#include "viewer_dialogs.h"
#include "window_texts.h"

void TForm1::SBTabClick() {
  setStatus(1, QStringLiteral(" "));
  formTable_->setCurrentRow(view_.CursorIndex);
  formTable_->show();
  formTable_->raise();
  formTable_->setCurrentRow(view_.CursorIndex);
}

bool TForm1::askRange() {
  formDialog_->prepare(series_->MeasCount, view_.FirstVisible, view_.VisibleCount);
  if (!dialogs_.exec(*formDialog_)) return false;
  const std::optional<rad::MeasRange> r = formDialog_->range();
  if (!r || !rad::RangeInside(*r, series_->MeasCount)) return false;
  RangeFirst_ = r->first;
  RangeLast_ = r->last;
  return true;
}

void TForm1::SBMiddleClick() {
  if (!askRange()) return;
  const rad::RangeMean mean = rad::AverageOverRange(*series_, {RangeFirst_, RangeLast_});
  usrznach_->setText(Q(rad::RangeMeanText(mean)));
  usrnach_->setText(QString::number(RangeFirst_));
  usrkon_->setText(QString::number(RangeLast_));
}

void TForm1::SBSaveTableClick() {
  if (!askRange()) return;
  const QFileInfo source(FileName_);
  const QString proposed = source.dir().filePath(source.completeBaseName() + QStringLiteral(".txt"));
  const QString path =
      dialogs_.saveFile(this, proposed, QStringLiteral("Текстовый файл (*.txt)"), QStringLiteral("txt"));
  // The original ended silently on a failure; a report that was not written must say so.
  if (!path.isEmpty()) saveBytes(path, rad::BuildReportBytes(rad::MakeReportHeader(*index_, *series_), table_,
                                                              {RangeFirst_, RangeLast_}));
  repaintGraph();  // where the dialog covered it
}

void TForm1::saveBytes(const QString& path, std::string_view bytes) {
  const std::string target = QFile::encodeName(path).toStdString();
  // The open measurement file is never a save target, whatever name reaches it.
  const rad::WriteResult result = rad::files::SaveFile(target, bytes, std::span(&index_->source, 1));
  if (!result.ok)
    dialogs_.error(this, QStringLiteral("Невозможно сохранить файл ") + Q(rad::files::PrintableName(target)) +
                             QStringLiteral("\n") + Q(result.reason));
}

void TForm1::saveGraphPicture() {
  const QFileInfo source(FileName_);
  const QString proposed = source.dir().filePath(source.completeBaseName() + QStringLiteral(".png"));
  const QString path = dialogs_.saveFile(
      this, proposed, QStringLiteral("Рисунок PNG (*.png);;Рисунок SVG (*.svg);;Документ PDF (*.pdf)"),
      QStringLiteral("png"));
  if (!path.isEmpty()) {
    const std::optional<rad::PictureFormat> format = rad::PictureFormatForPath(path.toStdString());
    // The graph as it stands in the window: its size, view, grid and colours.
    const QByteArray bytes = format ? rad::RenderGraphPicture(*format, PaintBox_->size(), *series_, view_,
                                                              colorDialog_->colors())
                                    : QByteArray();
    if (!format) {
      dialogs_.error(this, QStringLiteral("Формат рисунка задаётся расширением .png, .svg или .pdf: ") + path);
    } else if (bytes.isEmpty()) {
      dialogs_.error(this, QStringLiteral("Невозможно построить график для ") + path);
    } else {
      saveBytes(path, std::string_view(bytes.constData(), std::size_t(bytes.size())));
    }
  }
  repaintGraph();  // where the dialog covered it
}

void TForm1::SBPrintTableClick() {
  if (!askRange()) return;
  const rad::TablePrintStatus status =
      rad::PrintTable(printer(), rad::MakeReportHeader(*index_, *series_), table_, {RangeFirst_, RangeLast_});
  if (status != rad::TablePrintStatus::Ok) dialogs_.error(this, rad::kPrintErrorText);
}

void TForm1::SBPrintGrClick() {
  if (rad::PrintGraph(printer(), *series_, view_) == rad::PrintStatus::Failed)
    dialogs_.error(this, rad::kPrintErrorText);
}

void TForm1::SBPrintSetupClick() { dialogs_.printerSetup(this, printer()); }

QPrinter& TForm1::printer() {
  if (!printer_) printer_ = std::make_unique<QPrinter>(QPrinter::HighResolution);
  return *printer_;
}
