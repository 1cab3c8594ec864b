// The main window itself: construction, the secondary windows, status bar, closing
// and the keys that act wherever the focus is.
#include "viewer/shell/main_window.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QMenuBar>
#include <QPrinter>
#include <QScreen>
#include <QStatusBar>
#include <QVBoxLayout>
#include <algorithm>

#include "viewer/data/ui/series_window.h"
#include "viewer/graph/text/graph_text.h"
#include "viewer/graph/ui/color_dialog.h"
#include "viewer/graph/ui/graph_render.h"
#include "viewer/graph/ui/graph_widget.h"
#include "viewer/reports/ui/range_dialog.h"
#include "viewer/reports/ui/table_window.h"
#include "viewer/shell/fitted_label.h"
#include "viewer/shell/viewer_dialogs.h"
#include "viewer/shell/window_texts.h"

namespace rad::viewer::shell {

// Has to run before text is laid out in these faces; main calls it ahead of the MainWindow
// constructor, which asks for "MS Sans Serif".
void installViewerFonts() {
  QFont::insertSubstitution(QStringLiteral("MS Sans Serif"), QStringLiteral("Liberation Sans"));
  rad::viewer::graph::installGraphFonts();
  QFont::insertSubstitution(QStringLiteral("Times New Roman Cyr"), QStringLiteral("Liberation Serif"));
  QFont::insertSubstitution(QStringLiteral("Courier New Cyr"), QStringLiteral("Liberation Mono"));
}

MainWindow::MainWindow(ViewerDialogs& dialogs, QWidget* parent)
    : QMainWindow(parent),
      dialogs_(dialogs),
      index_(std::make_unique<rad::measurement::SeriesIndex>()),
      series_(std::make_unique<rad::measurement::DecodedSeries>()) {
  setObjectName("MainWindow");
  setWindowTitle(kWindowTitle);
  QFont f(QStringLiteral("MS Sans Serif"));
  f.setPixelSize(11);
  f.setBold(true);
  setFont(f);

  auto* client = new QWidget(this);
  auto* column = new QVBoxLayout(client);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);

  createCommands();
  auto* bar = new QWidget(client);
  bar->setFixedHeight(39);
  buildToolBar(bar);
  column->addWidget(bar);

  graphWidget_ = new rad::viewer::graph::GraphWidget(client);
  graphWidget_->setMinimumSize(200, 120);
  graphWidget_->setSeries(series_.get(), &view_);
  connect(graphWidget_, &rad::viewer::graph::GraphWidget::pressed, this, &MainWindow::graphPressed);
  connect(graphWidget_, &rad::viewer::graph::GraphWidget::resized, this, [this](int, int) { resizing(); });
  column->addWidget(graphWidget_, 1);

  auto* box = new QGroupBox(client);
  box->setObjectName("infoPanel");
  box->setFixedHeight(kInfoPanelHeight);
  buildInfoPanel(box);
  column->addWidget(box);
  setCentralWidget(client);

  auto* status = new QStatusBar(this);
  status->setObjectName("statusBar");
  status->setSizeGripEnabled(false);
  // Panel 0 (230 pixels as designed) widens for a long title; panel 1 takes the rest.
  for (int i = 0; i < 2; ++i) {
    panels_[i] = new FittedLabel(status);
    panels_[i]->setObjectName(QStringLiteral("statusPanel%1").arg(i));
    status->addWidget(panels_[i], i);
  }
  panels_[0]->setFixedWidth(kStatusPanel0Width);
  for (const std::string_view t : {rad::viewer::graph::kZoomPromptText, rad::viewer::graph::kFirstInRegionText,
                                   rad::viewer::graph::kLastInRegionText})
    panel1Room_ =
        std::max(panel1Room_, panels_[1]->widthFor(QString::fromUtf8(t.data(), static_cast<qsizetype>(t.size()))));
  setStatusBar(status);

  buildMenus();
  setInitialState();
  qApp->installEventFilter(this);
  resize(707, 499 + menuBar()->sizeHint().height());
  // Resizable and maximisable, but never below the designed client area, where the
  // labels of the graph would run into each other.
  setMinimumSize(size());
  if (const QScreen* s = QGuiApplication::primaryScreen()) move(s->availableGeometry().center() - rect().center());
}

void placeOver(QWidget& window, const QWidget& owner) {
  // Centred on the owner, kept on the owner's screen.
  QRect r(QPoint(0, 0), window.frameGeometry().size());
  r.moveCenter(owner.frameGeometry().center());
  if (const QScreen* s = owner.screen()) {
    const QRect screen = s->availableGeometry();
    // QRect::right() is left + width - 1, hence the + 1: on a screen from 0 to 1919 a 640-pixel
    // window may start at 1280 at most. The outer max wins when the window is wider than the
    // screen, which keeps its left edge visible.
    r.moveLeft(std::max(screen.left(), std::min(r.left(), screen.right() - r.width() + 1)));
    r.moveTop(std::max(screen.top(), std::min(r.top(), screen.bottom() - r.height() + 1)));
  }
  window.move(r.topLeft());
}

// Needs a living application object; main declares the window after it, so the window is destroyed
// first.
MainWindow::~MainWindow() { qApp->removeEventFilter(this); }

void MainWindow::setInitialState() {
  setStatus(0, kOpenPrompt);
  // The paint box's font is the window's 8-point one: 11 pixels high.
  view_.bottomMargin = rad::viewer::graph::bottomMarginFor(-11);
  view_.tickLength = 5;
  view_.leftMargin = 65;
  view_.rightMargin = 6;
  view_.topMargin = 5;
  seriesPending_ = false;
  view_.gridOn = 0;
  updateCommandStates();
}

// Must run before a command that uses these windows: until then the dialog and table pointers are
// null, and askRange and showTable dereference them unchecked.
void MainWindow::createSecondaryWindows() {
  colorDialog_ = new rad::viewer::graph::ColorDialog(this);
  colorDialog_->setColorPicker([this](QColor initial) { return dialogs_.pickColor(colorDialog_, initial); });
  connect(colorDialog_, &rad::viewer::graph::ColorDialog::colorsAccepted, this, &MainWindow::repaintGraph);
  // The graph gets a function rather than a copy of the colours, so each call reads what the
  // dialog holds at that moment.
  graphWidget_->setColorSource([this] { return colorDialog_->colors(); });
  rangeDialog_ = new rad::viewer::reports::RangeDialog(this);
  tableWindow_ = new rad::viewer::reports::TableWindow(&table_, this);
  tableWindow_->setSelectHook([this](int col, int row) { return tableCellSelected(col, row); });
  seriesWindow_ = new data::SeriesWindow(this);
  connect(seriesWindow_, &data::SeriesWindow::shown, this, &MainWindow::seriesListShown);
  connect(seriesWindow_, &data::SeriesWindow::picked, this, [this](int k) { decodeSeries(k); });
  connect(seriesWindow_, &data::SeriesWindow::closed, this, &MainWindow::seriesListClosed);
}

QString MainWindow::statusPanel(int i) const { return panels_[i]->wholeText(); }

void MainWindow::setStatus(int panel, const QString& text, const QString& name) {
  panels_[panel]->setWholeText(text, name);
  if (panel == 0) fitStatusPanels();
}

void MainWindow::fitStatusPanels() {
  // Panel 0 as wide as its text asks, up to what panel 1's longest message leaves.
  constexpr int kBarSpacing = 16;  // the status bar's own room beside and between its panels
  const int room = statusBar()->width() - panel1Room_ - kBarSpacing;
  const int want = panels_[0]->widthFor(panels_[0]->wholeText());
  panels_[0]->setFixedWidth(std::max(kStatusPanel0Width, std::min(want, room)));
}

void MainWindow::resizeEvent(QResizeEvent* e) {
  QMainWindow::resizeEvent(e);
  fitStatusPanels();
}

void MainWindow::exitProgram() { close(); }

// Quits explicitly, so that a help or table window still open does not keep the event loop
// running.
void MainWindow::closeEvent(QCloseEvent* e) {
  e->accept();
  qApp->quit();
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
  // Key preview: the four keys act whichever control of this window has the focus,
  // and the control still gets the key.
  // A key that its target ignores travels on to the parents: act on its first delivery only.
  if (event->type() == QEvent::KeyPress && watched->isWidgetType()) {
    auto* target = static_cast<QWidget*>(watched);
    // With no focus widget the window itself counts as the key's first target.
    QWidget* first = QApplication::focusWidget() ? QApplication::focusWidget() : this;
    // The window() test leaves out keys typed in separate windows such as the help, even though
    // they are children of this one.
    if (target == first && target->window() == this) actOnKey(*static_cast<QKeyEvent*>(event));
  }
  return QMainWindow::eventFilter(watched, event);
}

void MainWindow::actOnKey(const QKeyEvent& key) {
  // Only while a series is shown (the move commands are enabled then).
  if (!seriesShown()) return;
  // The digits 4 and 6 move the cursor from the keypad alone, so the same digits in the main row
  // do nothing here. End and Home act from either place.
  const bool keypad = key.modifiers().testFlag(Qt::KeypadModifier);
  switch (key.key()) {
    case Qt::Key_End: lastMeasurement(); break;
    case Qt::Key_Home: firstMeasurement(); break;
    case Qt::Key_4:
      if (keypad) previousMeasurement();
      break;
    case Qt::Key_6:
      if (keypad) nextMeasurement();
      break;
    default: break;
  }
}

}  // namespace rad::viewer::shell
