#include "viewer_fixture.h"

TEST_F(Viewer, AveragingAsksForTheRange) {
  Open(Write("five.rad", FiveMeasurements()));
  int asked = 0;
  dialogs.onExec = [&](QDialog& d) {
    ++asked;
    auto* range = qobject_cast<rad::TFormDialog*>(&d);
    EXPECT_NE(range, nullptr);
    if (!range) return false;
    EXPECT_TRUE(range->item(1)->isChecked());
    range->okButton()->click();
    return d.result() == QDialog::Accepted;
  };
  window->findChild<QToolButton*>("SBMiddle")->click();
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(window->RangeFirst(), 1);
  EXPECT_EQ(window->RangeLast(), 5);
  // 5 measurements over 2700 s at 10.00: 5 * 1.28e9 / (2700 * 1000) = 2370.4
  EXPECT_EQ(Label("usrznach"), "2370");
  EXPECT_EQ(Label("usrnach"), "1");
  EXPECT_EQ(Label("usrkon"), "5");

  dialogs.onExec = nullptr;  // cancelled: nothing changes
  window->SBMiddleClick();
  EXPECT_EQ(Label("usrznach"), "2370");
}

TEST_F(Viewer, SavingTheTable) {
  Open(Write("five.rad", FiveMeasurements()));
  dialogs.onExec = [](QDialog& d) {
    qobject_cast<rad::TFormDialog*>(&d)->okButton()->click();
    return true;
  };
  const QString target = dir.filePath("out.txt");
  dialogs.saveAnswers.push_back(target);
  window->SBSaveTableClick();
  ASSERT_EQ(dialogs.saveProposals.size(), 1);
  EXPECT_EQ(dialogs.saveProposals[0], dir.filePath("five.txt"));
  QFile saved(target);
  ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
  const QByteArray bytes = saved.readAll();
  EXPECT_EQ(bytes.count("\r\n"), 6 + 5);
  EXPECT_TRUE(bytes.startsWith("\x94\xa0\xa9\xab five.rad; \x91\xa5\xe0\xa8\xef N 1\r\n"));
  EXPECT_TRUE(dialogs.errors.isEmpty());

  // A report that cannot be written says so and names the file.
  const QString bad = dir.filePath("no/such/folder/out.txt");
  dialogs.saveAnswers.push_back(bad);
  window->SBSaveTableClick();
  ASSERT_EQ(dialogs.errors.size(), 1);
  EXPECT_TRUE(dialogs.errors[0].startsWith("Невозможно сохранить файл " + bad));
}

TEST_F(Viewer, SavingTheGraphAsShown) {
  Open(Write("five.rad", FiveMeasurements()));
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
  EXPECT_TRUE(ItemEnabled("saveGraphAsAction"));
  rad::PaintBox* box = window->paintBox();
  // Zoomed to 2..4, the grid on: the picture must keep both.
  window->findChild<QToolButton*>("SBMasGS")->click();
  const auto xOf = [&](int i) { return static_cast<int>(rad::CursorXOf(window->view(), window->series(), i)); };
  const int x2 = xOf(2), x4 = xOf(4);
  QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(x2, 100));
  QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(x4, 100));
  ASSERT_EQ(window->view().VisibleCount, 3);
  window->findChild<QToolButton*>("SBSetka")->click();
  ASSERT_NE(window->view().GridOn, 0);
  const QImage shown = box->grab().toImage().convertToFormat(QImage::Format_RGB32);

  const QString png = dir.filePath("graph.png");
  dialogs.saveAnswers.push_back(png);
  window->findChild<QAction*>("saveGraphAsAction")->trigger();
  ASSERT_EQ(dialogs.saveProposals.size(), 1);
  EXPECT_EQ(dialogs.saveProposals[0], dir.filePath("five.png"));
  EXPECT_TRUE(dialogs.errors.isEmpty()) << dialogs.errors.join('\n').toStdString();
  const QImage saved = QImage(png, "PNG").convertToFormat(QImage::Format_RGB32);
  ASSERT_EQ(saved.size(), box->size());
  int differing = 0;  // all but the cursor line's column
  for (int y = 0; y < saved.height(); ++y)
    for (int x = 0; x < saved.width(); ++x)
      if (x != box->cursorX() && saved.pixel(x, y) != shown.pixel(x, y)) ++differing;
  EXPECT_EQ(differing, 0);

  const QString svg = dir.filePath("graph.SVG");
  dialogs.saveAnswers.push_back(svg);
  window->saveGraphPicture();
  QFile svgFile(svg);
  ASSERT_TRUE(svgFile.open(QIODevice::ReadOnly));
  EXPECT_TRUE(svgFile.readAll().contains("<svg"));

  // A name without a picture suffix and a folder that does not exist are refused aloud.
  const QString bmp = dir.filePath("graph.bmp"), missing = dir.filePath("no/such/graph.pdf");
  dialogs.saveAnswers.push_back(bmp);
  dialogs.saveAnswers.push_back(missing);
  window->saveGraphPicture();
  window->saveGraphPicture();
  ASSERT_EQ(dialogs.errors.size(), 2);
  EXPECT_TRUE(dialogs.errors[0].endsWith(bmp));
  EXPECT_TRUE(dialogs.errors[1].startsWith("Невозможно сохранить файл " + missing));
  EXPECT_FALSE(QFile::exists(bmp));
}

TEST_F(Viewer, PrintingGoesToThePrinterChosenInTheSetUp) {
  Open(Write("five.rad", FiveMeasurements()));
  QPrinter& printer = window->printer();
  printer.setOutputFormat(QPrinter::PdfFormat);
  printer.setOutputFileName(dir.filePath("graph.pdf"));
  window->findChild<QToolButton*>("SBPrintGr")->click();
  EXPECT_TRUE(dialogs.errors.isEmpty());
  EXPECT_GT(QFileInfo(dir.filePath("graph.pdf")).size(), 0);
  EXPECT_EQ(printer.pageLayout().orientation(), QPageLayout::Portrait);

  dialogs.onExec = [](QDialog& d) {
    qobject_cast<rad::TFormDialog*>(&d)->okButton()->click();
    return true;
  };
  printer.setOutputFileName(dir.filePath("table.pdf"));
  window->SBPrintTableClick();
  EXPECT_TRUE(dialogs.errors.isEmpty());
  EXPECT_GT(QFileInfo(dir.filePath("table.pdf")).size(), 0);

  // A printer that cannot start a job: the user is told.
  printer.setOutputFileName(dir.filePath("missing/dir/x.pdf"));
  window->SBPrintTableClick();
  window->SBPrintGrClick();
  EXPECT_EQ(dialogs.errors, (QStringList{"Ошибка печати", "Ошибка печати"}));

  window->findChild<QToolButton*>("SBPrintSetup")->click();
  EXPECT_EQ(dialogs.printerSetups, 1);
}

// With no printer installed the first job fails; a PDF file chosen in the set-up
// afterwards must print, for the graph and for the table.
TEST_F(Viewer, PrintingRecoversAfterAFailedJob) {
  Open(Write("five.rad", FiveMeasurements()));
  dialogs.onExec = [](QDialog& d) {
    qobject_cast<rad::TFormDialog*>(&d)->okButton()->click();
    return true;
  };
  ASSERT_EQ(window->printer().outputFormat(), QPrinter::PdfFormat);  // what Qt picks without printers
  ASSERT_TRUE(window->printer().outputFileName().isEmpty());
  window->SBPrintGrClick();
  window->SBPrintTableClick();
  EXPECT_EQ(dialogs.errors, (QStringList{"Ошибка печати", "Ошибка печати"}));

  for (const char* name : {"graph.pdf", "table.pdf"}) {
    const QString pdf = dir.filePath(name);
    dialogs.printerSetupAnswer = true;
    dialogs.onPrinterSetup = [pdf](QPrinter& p) {
      p.setOutputFormat(QPrinter::PdfFormat);
      p.setOutputFileName(pdf);
    };
    window->SBPrintSetupClick();
    ASSERT_EQ(window->printer().outputFileName(), pdf);
    if (QString(name) == "graph.pdf")
      window->SBPrintGrClick();
    else
      window->SBPrintTableClick();
    EXPECT_EQ(dialogs.errors.size(), 2) << name;
    QProcess info;
    info.start("pdfinfo", {pdf});
    ASSERT_TRUE(info.waitForFinished(30000));
    EXPECT_TRUE(QString::fromUtf8(info.readAllStandardOutput()).contains(QRegularExpression("Pages:\\s+1\\n"))) << name;
  }
}

TEST_F(Viewer, RadreportWritesTheSameReportAsTheWindow) {
  const QString sample = QStringLiteral(RAD_SAMPLES_DIR "/one-series.rad");
  Open(sample);
  ASSERT_FALSE(window->seriesPending());
  dialogs.onExec = [](QDialog& d) {
    auto* range = qobject_cast<rad::TFormDialog*>(&d);
    range->item(2)->click();
    range->edBeg()->setValue(2);
    range->edEnd()->setValue(4);
    range->okButton()->click();
    return d.result() == QDialog::Accepted;
  };
  const QString fromWindow = dir.filePath("window.txt");
  dialogs.saveAnswers.push_back(fromWindow);
  window->SBSaveTableClick();
  ASSERT_EQ(window->RangeFirst(), 2);
  ASSERT_EQ(window->RangeLast(), 4);

  const QString fromCli = dir.filePath("cli.txt");
  QProcess cli;
  cli.start(QStringLiteral(RADREPORT_BIN),
            {sample, "--series", "1", "--report", fromCli, "--range", "2-4"});
  ASSERT_TRUE(cli.waitForFinished(10000));
  ASSERT_EQ(cli.exitCode(), 0) << cli.readAllStandardError().toStdString();
  QFile a(fromWindow), b(fromCli);
  ASSERT_TRUE(a.open(QIODevice::ReadOnly));
  ASSERT_TRUE(b.open(QIODevice::ReadOnly));
  const QByteArray windowBytes = a.readAll();
  EXPECT_EQ(windowBytes.count("\r\n"), 6 + 3);
  EXPECT_EQ(windowBytes, b.readAll());
}
