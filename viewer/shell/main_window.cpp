// The main window itself: construction, the secondary windows, status bar, closing
// and the keys that act wherever the focus is.
#include "main_window.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QMenuBar>
#include <QPrinter>
#include <QScreen>
#include <QStatusBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

#include "color_dialog.h"
#include "form_dialog.h"
#include "form_table.h"
#include "paint_box.h"
#include "tabser.h"
#include "viewer_dialogs.h"
#include "window_texts.h"

void InstallViewerFonts() {
  QFont::insertSubstitution(QStringLiteral("MS Sans Serif"), QStringLiteral("Liberation Sans"));
  QFont::insertSubstitution(QStringLiteral("Arial"), QStringLiteral("Liberation Sans"));
  QFont::insertSubstitution(QStringLiteral("Times New Roman Cyr"), QStringLiteral("Liberation Serif"));
  QFont::insertSubstitution(QStringLiteral("Courier New Cyr"), QStringLiteral("Liberation Mono"));
}

TForm1::TForm1(ViewerDialogs& dialogs, QWidget* parent)
    : QMainWindow(parent),
      dialogs_(dialogs),
      index_(std::make_unique<rad::SeriesIndex>()),
      series_(std::make_unique<rad::DecodedSeries>()) {
  setObjectName("TForm1");
  setWindowTitle(QStringLiteral("Визуализация данных"));
  QFont f(QStringLiteral("MS Sans Serif"));
  f.setPixelSize(11);
  f.setBold(true);
  setFont(f);

  auto* client = new QWidget(this);
  auto* column = new QVBoxLayout(client);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);

  auto* bar = new QWidget(client);
  bar->setObjectName("ToolBarPanel");
  bar->setFixedHeight(39);
  buildToolBar(bar);
  column->addWidget(bar);

  PaintBox_ = new rad::PaintBox(client);
  PaintBox_->setMinimumSize(200, 120);
  PaintBox_->setSeries(series_.get(), &view_);
  connect(PaintBox_, &rad::PaintBox::pressed, this, &TForm1::GetPos);
  connect(PaintBox_, &rad::PaintBox::resized, this, [this](int, int) { resizing(); });
  column->addWidget(PaintBox_, 1);

  auto* box = new QGroupBox(client);
  box->setObjectName("GroupBox1");
  box->setFixedHeight(110);
  buildInfoPanel(box);
  column->addWidget(box);
  setCentralWidget(client);

  auto* status = new QStatusBar(this);
  status->setObjectName("StBMain");
  status->setSizeGripEnabled(false);
  const int widths[2] = {230, 470};
  for (int i = 0; i < 2; ++i) {
    panels_[i] = new QLabel(status);
    panels_[i]->setObjectName(QStringLiteral("StBMainPanel%1").arg(i));
    panels_[i]->setFixedWidth(widths[i]);
    status->addWidget(panels_[i]);
  }
  setStatusBar(status);

  buildMenus();
  FormCreate();
  qApp->installEventFilter(this);
  resize(707, 499 + menuBar()->sizeHint().height());
  // Resizable and maximisable, but never below the designed client area, where the
  // labels of the graph would run into each other.
  setMinimumSize(size());
  if (const QScreen* s = QGuiApplication::primaryScreen()) move(s->availableGeometry().center() - rect().center());
}

void PlaceOver(QWidget& window, const QWidget& owner) {
  // Centred on the owner, kept on the owner's screen.
  QRect r(QPoint(0, 0), window.frameGeometry().size());
  r.moveCenter(owner.frameGeometry().center());
  if (const QScreen* s = owner.screen()) {
    const QRect screen = s->availableGeometry();
    r.moveLeft(std::max(screen.left(), std::min(r.left(), screen.right() - r.width() + 1)));
    r.moveTop(std::max(screen.top(), std::min(r.top(), screen.bottom() - r.height() + 1)));
  }
  window.move(r.topLeft());
}

TForm1::~TForm1() { qApp->removeEventFilter(this); }

void TForm1::FormCreate() {
  setStatus(0, kOpenPrompt);
  // The paint box's font is the window's 8-point one: 11 pixels high.
  view_.BottomMargin = rad::BottomMarginFor(-11);
  view_.TickLength = 5;
  view_.LeftMargin = 65;
  view_.RightMargin = 6;
  view_.TopMargin = 5;
  SeriesPending_ = false;
  view_.GridOn = 0;
  // The designed enabled states, restored by every ResetView.
  const QStringList enabledButtons = {"SBOpen", "SBDevice", "SBHelp"};
  for (QToolButton* b : buttons_) b->setEnabled(enabledButtons.contains(b->objectName()));
  const QStringList enabledItems = {"MenuFile", "MenuOpen", "MenuDevice", "N2", "N1", "MenuExit",
                                    "MenuView", "MenuSettings", "MenuHelp"};
  for (QAction* a : menuItems_) a->setEnabled(enabledItems.contains(a->objectName()));
  for (QToolButton* b : buttons_) b->setProperty("tag", b->isEnabled() ? 1 : 0);
  for (QAction* a : menuItems_) a->setProperty("tag", a->isEnabled() ? 1 : 0);
}

void TForm1::CreateSecondaryWindows() {
  colorDialog_ = new rad::TFormColorDialog(this);
  colorDialog_->setColorPicker([this](QColor initial) { return dialogs_.pickColor(colorDialog_, initial); });
  connect(colorDialog_, &rad::TFormColorDialog::colorsAccepted, this, &TForm1::repaintGraph);
  PaintBox_->setColorSource([this] { return colorDialog_->colors(); });
  formDialog_ = new rad::TFormDialog(this);
  formTable_ = new rad::TFormTable(&table_, this);
  formTable_->setSelectHook([this](int col, int row) { return SGTableSelectCell(col, row); });
  formSer_ = new TFormSer(this);
  formSer_->onShow = [this] { FormSerShow(); };
  formSer_->onPick = [this](int k) { DecodeSeries(k); };
  formSer_->onClose = [this] { FormSerClose(); };
}

QString TForm1::statusPanel(int i) const { return panels_[i]->text(); }

void TForm1::setStatus(int panel, const QString& text) { panels_[panel]->setText(text); }

void TForm1::MenuExitClick() { close(); }

void TForm1::closeEvent(QCloseEvent* e) {
  e->accept();
  qApp->quit();
}

bool TForm1::eventFilter(QObject* watched, QEvent* event) {
  // Key preview: the four keys act whichever control of this window has the focus,
  // and the control still gets the key.
  // A key that its target ignores travels on to the parents: act on its first delivery only.
  if (event->type() == QEvent::KeyPress && watched->isWidgetType()) {
    auto* target = static_cast<QWidget*>(watched);
    QWidget* first = QApplication::focusWidget() ? QApplication::focusWidget() : this;
    if (target == first && target->window() == this) FormKeyDown(*static_cast<QKeyEvent*>(event));
  }
  return QMainWindow::eventFilter(watched, event);
}

void TForm1::FormKeyDown(const QKeyEvent& key) {
  // Only while a series is shown (the move buttons are enabled then).
  if (!seriesShown() || !findChild<QToolButton*>("SBToRight")->isEnabled()) return;
  const bool keypad = key.modifiers().testFlag(Qt::KeypadModifier);
  switch (key.key()) {
    case Qt::Key_End: SBToEndClick(); break;
    case Qt::Key_Home: SBToHomeClick(); break;
    case Qt::Key_4: if (keypad) SBToLeftClick(); break;
    case Qt::Key_6: if (keypad) SBToRightClick(); break;
    default: break;
  }
}
