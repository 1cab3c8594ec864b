#include "main_window.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenuBar>
#include <QPrinter>
#include <QProcess>
#include <QStatusBar>
#include <QToolButton>
#include <QVBoxLayout>

#include "color_dialog.h"
#include "form_dialog.h"
#include "form_table.h"
#include "graph_print.h"
#include "print_table.h"
#include "range.h"
#include "report.h"
#include "help_window.h"
#include "paint_box.h"
#include "link_start.h"
#include "tabser.h"
#include "tool_icons.h"
#include "viewer_dialogs.h"

namespace {
const QString kOpenPrompt = QStringLiteral("Откройте файл для просмотра");
const QString kViewingFile = QStringLiteral("Просмотр файла ");
const QString kOpenFilter = QStringLiteral("Двоичные файлы (*.rad);;Все файлы (*)");

QString Q(const std::string& s) { return QString::fromStdString(s); }

// A white, fixed-size label: what ResetView empties.
QLabel* ValueLabel(QWidget* parent, const char* name, int width, Qt::Alignment align) {
  auto* l = new QLabel(parent);
  l->setObjectName(name);
  l->setAutoFillBackground(true);
  QPalette pal = l->palette();
  pal.setColor(QPalette::Window, Qt::white);
  l->setPalette(pal);
  l->setFrameShape(QFrame::Panel);
  l->setFrameShadow(QFrame::Sunken);
  l->setFixedSize(width, 17);
  l->setAlignment(align | Qt::AlignVCenter);
  return l;
}
}  // namespace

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
}

TForm1::~TForm1() { qApp->removeEventFilter(this); }

QToolButton* TForm1::toolButton(QWidget* parent, const char* name, const QString& hint, const QIcon& icon) {
  auto* b = new QToolButton(parent);
  b->setObjectName(name);
  b->setToolTip(hint);
  b->setIcon(icon);
  b->setAutoRaise(true);
  b->setFixedSize(25, 25);
  b->setIconSize(QSize(20, 20));
  buttons_.push_back(b);
  return b;
}

QAction* TForm1::menuItem(QMenu* menu, const char* name, const QString& caption) {
  auto* a = menu->addAction(caption);
  a->setObjectName(name);
  menuItems_.push_back(a);
  return a;
}

void TForm1::bind(QToolButton* button, QAction* action, void (TForm1::*handler)()) {
  if (button) connect(button, &QToolButton::clicked, this, [this, handler] { (this->*handler)(); });
  if (action) connect(action, &QAction::triggered, this, [this, handler] { (this->*handler)(); });
}

void TForm1::buildToolBar(QWidget* bar) {
  auto* row = new QHBoxLayout(bar);
  row->setContentsMargins(4, 7, 4, 7);
  row->setSpacing(1);
  auto add = [&](QWidget* parent, QHBoxLayout* layout, const char* name, const char* hint, const char* icon) {
    QToolButton* b = toolButton(parent, name, QString::fromUtf8(hint), ToolIcon(QString::fromLatin1(icon)));
    layout->addWidget(b);
    return b;
  };
  add(bar, row, "SBOpen", "Открыть файл ...", "open");
  add(bar, row, "SBDevice", "Связь с прибором", "device");
  add(bar, row, "SBSaveTable", "Сохранить таблицу", "save");
  SBSer_ = add(bar, row, "SBSer", "Показать все серии", "series");
  add(bar, row, "SBTab", "Таблица измерений", "table");
  add(bar, row, "SBMiddle", "Усреднение", "mean");
  QToolButton* grid = add(bar, row, "SBSetka", "Сетка", "grid");
  grid->setCheckable(true);
  row->addSpacing(8);

  PlService_ = new QWidget(bar);
  PlService_->setObjectName("PlService");
  auto* service = new QHBoxLayout(PlService_);
  service->setContentsMargins(0, 0, 0, 0);
  service->setSpacing(1);
  add(PlService_, service, "SBPrintTable", "Печать таблицы", "printTable");
  add(PlService_, service, "SBPrintGr", "Печать графика", "printGraph");
  service->addSpacing(6);
  add(PlService_, service, "SBMasGS", "Увеличение", "zoom");
  add(PlService_, service, "SBMasGA", "Первоначальный вид", "initial");
  service->addSpacing(6);
  add(PlService_, service, "SBToHome", "Первое измерение", "home");
  add(PlService_, service, "SBToLeft", "Назад", "left");
  add(PlService_, service, "SBToRight", "Вперед", "right");
  add(PlService_, service, "SBToEnd", "Последнее измерение", "end");
  row->addWidget(PlService_);
  row->addStretch(1);
  add(bar, row, "SBHelp", "Помощь", "help");
  row->addSpacing(12);

  auto* panel3 = new QWidget(bar);
  panel3->setObjectName("Panel3");
  auto* right = new QHBoxLayout(panel3);
  right->setContentsMargins(0, 0, 0, 0);
  right->setSpacing(1);
  add(panel3, right, "SBPrintSetup", "Настройка принтера", "printSetup");
  add(panel3, right, "SBColor", "Настройка цветов", "colors");
  row->addWidget(panel3);
}

void TForm1::buildMenus() {
  QMenuBar* bar = menuBar();
  QMenu* file = bar->addMenu(QStringLiteral("&Файл"));
  file->menuAction()->setObjectName("MenuFile");
  menuItems_.push_back(file->menuAction());
  QAction* open = menuItem(file, "MenuOpen", QStringLiteral("&Открыть"));
  QAction* device = menuItem(file, "MenuDevice", QStringLiteral("Связь с прибором"));
  menuItem(file, "CreateTextfile1", QStringLiteral("Сохранить таблицу"));
  QAction* sep2 = file->addSeparator();
  sep2->setObjectName("N2");
  menuItems_.push_back(sep2);
  QMenu* print = file->addMenu(QStringLiteral("Печать"));
  print->menuAction()->setObjectName("N15");
  menuItems_.push_back(print->menuAction());
  menuItem(print, "N16", QStringLiteral("Таблица"));
  menuItem(print, "N17", QStringLiteral("График"));
  QAction* sep1 = file->addSeparator();
  sep1->setObjectName("N1");
  menuItems_.push_back(sep1);
  QAction* exit = menuItem(file, "MenuExit", QStringLiteral("&Выход"));

  QMenu* view = bar->addMenu(QStringLiteral("Просмотр"));
  view->menuAction()->setObjectName("MenuView");
  menuItems_.push_back(view->menuAction());
  MenuSer_ = menuItem(view, "MenuSer", QStringLiteral("Серия"));
  menuItem(view, "N14", QStringLiteral("Таблица"));
  menuItem(view, "N6", QStringLiteral("Первое измерение"));
  menuItem(view, "N7", QStringLiteral("След.измерение"));
  menuItem(view, "N8", QStringLiteral("Предыдущ.измерение"));
  menuItem(view, "N9", QStringLiteral("Последнее измерение"));
  menuItem(view, "N10", QStringLiteral("Увеличение"));
  menuItem(view, "N11", QStringLiteral("Первоначальный вид"));
  menuItem(view, "N12", QStringLiteral("Усреднение"));

  QMenu* settings = bar->addMenu(QStringLiteral("&Настройка"));
  settings->menuAction()->setObjectName("MenuSettings");
  menuItems_.push_back(settings->menuAction());
  menuItem(settings, "N3", QStringLiteral("&Принтера"));
  menuItem(settings, "N4", QStringLiteral("Палитры"));

  QAction* help = bar->addAction(QStringLiteral("&Помощь"));
  help->setObjectName("MenuHelp");
  menuItems_.push_back(help);

  bind(findChild<QToolButton*>("SBOpen"), open, &TForm1::SBOpenClick);
  bind(SBSer_, MenuSer_, &TForm1::SBSerClick);
  bind(nullptr, exit, &TForm1::MenuExitClick);
  bind(findChild<QToolButton*>("SBDevice"), device, &TForm1::SBDeviceClick);
  bind(findChild<QToolButton*>("SBHelp"), help, &TForm1::SBHelpClick);
  auto item = [this](const char* name) { return findChild<QAction*>(name); };
  auto button = [this](const char* name) { return findChild<QToolButton*>(name); };
  bind(button("SBToRight"), item("N7"), &TForm1::SBToRightClick);
  bind(button("SBToLeft"), item("N8"), &TForm1::SBToLeftClick);
  bind(button("SBToHome"), item("N6"), &TForm1::SBToHomeClick);
  bind(button("SBToEnd"), item("N9"), &TForm1::SBToEndClick);
  bind(button("SBMasGS"), item("N10"), &TForm1::SBMasGSClick);
  bind(button("SBMasGA"), item("N11"), &TForm1::SBMasGAClick);
  bind(button("SBSetka"), nullptr, &TForm1::SBSetkaClick);
  bind(button("SBColor"), item("N4"), &TForm1::SBColorClick);
  bind(button("SBTab"), item("N14"), &TForm1::SBTabClick);
  bind(button("SBMiddle"), item("N12"), &TForm1::SBMiddleClick);
  bind(button("SBSaveTable"), item("CreateTextfile1"), &TForm1::SBSaveTableClick);
  bind(button("SBPrintTable"), item("N16"), &TForm1::SBPrintTableClick);
  bind(button("SBPrintGr"), item("N17"), &TForm1::SBPrintGrClick);
  bind(button("SBPrintSetup"), item("N3"), &TForm1::SBPrintSetupClick);
}

void TForm1::buildInfoPanel(QGroupBox* box) {
  auto caption = [box](const QString& text) {
    auto* l = new QLabel(text, box);
    return l;
  };
  auto* left = new QGridLayout;
  left->setHorizontalSpacing(4);
  left->setVerticalSpacing(6);
  Count_ = ValueLabel(box, "Count", 50, Qt::AlignRight);
  NIsm_ = ValueLabel(box, "NIsm", 50, Qt::AlignRight);
  TimIsm_ = ValueLabel(box, "TimIsm", 50, Qt::AlignRight);
  TimBeg_ = ValueLabel(box, "TimBeg", 100, Qt::AlignHCenter);
  TimEnd_ = ValueLabel(box, "TimEnd", 100, Qt::AlignHCenter);
  lblActiv_ = ValueLabel(box, "lblActiv", 100, Qt::AlignHCenter);
  left->addWidget(caption(QStringLiteral("Кол-во изм.")), 0, 0);
  left->addWidget(Count_, 0, 1);
  left->addWidget(caption(QStringLiteral(" Номер изм.")), 1, 0);
  left->addWidget(NIsm_, 1, 1);
  left->addWidget(caption(QStringLiteral("Экспозиция, с")), 2, 0);
  left->addWidget(TimIsm_, 2, 1);
  left->addWidget(caption(QStringLiteral("Время начала")), 0, 2);
  left->addWidget(TimBeg_, 0, 3);
  left->addWidget(caption(QStringLiteral("Время оконч.")), 1, 2);
  left->addWidget(TimEnd_, 1, 3);
  left->addWidget(caption(QStringLiteral("Активность, Бк/м<sup>3</sup>")), 2, 2);
  left->addWidget(lblActiv_, 2, 3);

  auto* right = new QGridLayout;
  right->setHorizontalSpacing(4);
  right->setVerticalSpacing(6);
  usrznach_ = ValueLabel(box, "usrznach", 50, Qt::AlignRight);
  usrnach_ = ValueLabel(box, "usrnach", 36, Qt::AlignRight);
  usrkon_ = ValueLabel(box, "usrkon", 36, Qt::AlignRight);
  lblNpr_ = ValueLabel(box, "lblNpr", 50, Qt::AlignLeft);
  lblSw_ = ValueLabel(box, "lblSw", 172, Qt::AlignLeft);
  auto* mean = new QHBoxLayout;
  mean->addWidget(caption(QStringLiteral("Усредненное значение ")));
  mean->addWidget(usrznach_);
  mean->addWidget(caption(QStringLiteral(" Бк/м<sup>3</sup>")));
  mean->addStretch(1);
  auto* range = new QHBoxLayout;
  range->addWidget(caption(QStringLiteral("от:")));
  range->addWidget(usrnach_);
  range->addWidget(caption(QStringLiteral("изм.  до:")));
  range->addWidget(usrkon_);
  range->addWidget(caption(QStringLiteral("изм.")));
  range->addStretch(1);
  auto* device = new QHBoxLayout;
  device->addWidget(caption(QStringLiteral("N прибора")));
  device->addWidget(lblNpr_);
  device->addWidget(caption(QStringLiteral("Чувствит")));
  device->addWidget(lblSw_);
  device->addStretch(1);
  right->addLayout(mean, 0, 0);
  right->addLayout(range, 1, 0);
  right->addLayout(device, 2, 0);

  auto* line = new QFrame(box);
  line->setFrameShape(QFrame::VLine);
  line->setFrameShadow(QFrame::Sunken);
  auto* row = new QHBoxLayout(box);
  row->setContentsMargins(6, 4, 6, 4);
  row->addLayout(left);
  row->addWidget(line);
  row->addLayout(right, 1);
  labels_ = {Count_, NIsm_, TimBeg_, TimEnd_, TimIsm_, lblActiv_, usrznach_, usrnach_, usrkon_, lblNpr_, lblSw_};
}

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

void TForm1::ResetView() {
  SeriesPending_ = true;
  for (QAction* a : menuItems_) a->setEnabled(a->property("tag").toInt() != 0);
  for (QToolButton* b : buttons_) b->setEnabled(b->property("tag").toInt() != 0);
  for (QLabel* l : findChildren<QLabel*>())
    if (l->autoFillBackground() && l->palette().color(QPalette::Window) == Qt::white) l->clear();
  setStatus(0, QStringLiteral(" "));
  if (formTable_) formTable_->hide();
  PaintBox_->setPending(true);
  repaintGraph();
}

void TForm1::EnableSeriesCommands() {
  for (QAction* a : menuItems_) a->setEnabled(true);
  for (QToolButton* b : buttons_) b->setEnabled(true);
  if (index_->SeriesCount == 1) {
    SBSer_->setEnabled(false);
    MenuSer_->setEnabled(false);
  }
}

void TForm1::fillIdentity() {
  lblNpr_->setText(QString::number(index_->InstrumentNumber));
  lblSw_->setText(Q(rad::SensitivityText(index_->Sensitivity)));
}

void TForm1::SBOpenClick() {
  ResetView();
  setStatus(0, kOpenPrompt);
  const QString path = dialogs_.openFile(this, kOpenFilter, QStringLiteral("rad"));
  if (path.isEmpty()) return;
  OpenChosenFile(path);
}

void TForm1::OpenFromPath(const QString& path) {
  ResetView();
  setStatus(0, kOpenPrompt);
  OpenChosenFile(path);
}

void TForm1::OpenChosenFile(const QString& path) {
  FileName_ = path;
  if (!OpenMeasurementFile(FileName_)) return;
  PlService_->setEnabled(true);
  setStatus(1, QStringLiteral(" "));
  usrznach_->clear();
  usrnach_->clear();
  usrkon_->clear();
}

bool TForm1::OpenMeasurementFile(const QString& path) {
  formSer_->clearRows();
  setStatus(0, kViewingFile + QFileInfo(path).fileName());
  rad::ReadSeriesIndex(path.toStdString(), *index_);
  if (!index_->opened) {
    // Listing no series for a file that could not be read would look like success.
    setStatus(0, kOpenPrompt);
    dialogs_.error(this, Q(rad::CannotOpenMessage(QFileInfo(path).absoluteFilePath().toStdString())));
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
    formSer_->show();
  }
  return true;
}

bool TForm1::DecodeSeries(int k) {
  rad::DecodedSeries& s = *series_;
  const rad::DecodeOutcome out = rad::DecodeSeries(*index_, static_cast<std::size_t>(k), FileName_.toStdString(), s);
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

int TForm1::boxWidth() const { return PaintBox_->width(); }
int TForm1::boxHeight() const { return PaintBox_->height(); }

bool TForm1::seriesShown() const { return !SeriesPending_ && series_->MeasCount > 0; }

void TForm1::repaintGraph() {
  PaintBox_->invalidateGraph();
  PaintBox_->update();
}

void TForm1::MoveCursorMark() { PaintBox_->moveCursorMark(); }

void TForm1::showEdgeMessage(rad::EdgeMessage m) {
  if (m != rad::EdgeMessage::None) setStatus(1, QString::fromUtf8(rad::EdgeMessageText(m)));
}

void TForm1::SBToRightClick() {
  setStatus(1, QStringLiteral(" "));
  showEdgeMessage(rad::MoveNext(view_, *series_, boxWidth()));
  ShowCursorInfo();
  MoveCursorMark();
}

void TForm1::SBToLeftClick() {
  setStatus(1, QStringLiteral(" "));
  showEdgeMessage(rad::MovePrevious(view_, *series_, boxWidth()));
  ShowCursorInfo();
  MoveCursorMark();
}

void TForm1::SBToHomeClick() {
  setStatus(1, QStringLiteral(" "));
  rad::MoveFirst(view_, *series_, boxWidth());
  ShowCursorInfo();
  MoveCursorMark();
}

void TForm1::SBToEndClick() {
  rad::MoveLast(view_, *series_, boxWidth());
  ShowCursorInfo();
  MoveCursorMark();
}

void TForm1::SBMasGSClick() {
  view_.ZoomState = rad::kZoomArmed;
  setStatus(1, QString::fromUtf8(rad::kZoomPromptText));
}

void TForm1::SBMasGAClick() {
  rad::InitialView(view_, *series_, boxWidth(), boxHeight());
  repaintGraph();
}

void TForm1::SBSetkaClick() {
  view_.GridOn = findChild<QToolButton*>("SBSetka")->isChecked() ? -1 : 0;
  repaintGraph();
}

void TForm1::SBColorClick() {
  colorDialog_->show();
  colorDialog_->raise();
}

void TForm1::GetPos(int x, int y) {
  if (SeriesPending_ || series_->MeasCount == 0) return;
  setStatus(1, QStringLiteral(" "));
  switch (rad::PressOnGraph(view_, *series_, x, boxWidth(), boxHeight())) {
    case rad::PressOutcome::Ignored:
      break;
    case rad::PressOutcome::CursorPicked:
      ShowCursorInfo();
      MoveCursorMark();
      break;
    case rad::PressOutcome::ZoomFirstCorner:
      PaintBox_->addZoomMark(x, y);
      break;
    case rad::PressOutcome::Zoomed:
      PaintBox_->addZoomMark(x, y);
      ShowCursorInfo();
      repaintGraph();
      break;
  }
}

void TForm1::resizing() {
  if (series_->MeasCount == 0) return;
  rad::ResizeView(view_, *series_, boxWidth(), boxHeight());
  repaintGraph();
}

void TForm1::ShowCursorInfo() {
  const int c = view_.CursorIndex;
  if (c < 1 || c >= table_.rowCount()) return;
  NIsm_->setText(QString::number(c));
  // The grid follows the cursor; its selection handling sees the same cursor.
  formTable_->setCurrentRow(c);
  lblActiv_->setText(Q(table_.cell(3, c)));
  TimBeg_->setText(Q(table_.cell(1, c)));
  TimEnd_->setText(Q(table_.cell(2, c)));
  TimIsm_->setText(Q(table_.cell(4, c)));
}

bool TForm1::SGTableSelectCell(int, int row) {
  setStatus(1, QStringLiteral(" "));
  const int n = row;  // row i is measurement i, whatever order the columns are shown in
  const int last = rad::LastVisible(view_);
  if (n < view_.FirstVisible) {
    view_.CursorIndex = view_.FirstVisible;
    setStatus(1, QString::fromUtf8(rad::kFirstInRegionText));
    return false;
  }
  if (n > last) {
    view_.CursorIndex = static_cast<uint16_t>(last);
    setStatus(1, QString::fromUtf8(rad::kLastInRegionText));
    return false;
  }
  view_.CursorIndex = static_cast<uint16_t>(n);
  NIsm_->setText(QString::number(n));
  lblActiv_->setText(Q(table_.cell(3, n)));
  TimBeg_->setText(Q(table_.cell(1, n)));
  TimEnd_->setText(Q(table_.cell(2, n)));
  TimIsm_->setText(Q(table_.cell(4, n)));
  MoveCursorMark();
  return true;
}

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
  if (!path.isEmpty()) {
    const rad::WriteResult result = rad::SaveReport(path.toStdString(), rad::MakeReportHeader(*index_, *series_),
                                                    table_, {RangeFirst_, RangeLast_});
    // The original ended silently here; a report that was not written must say so.
    if (!result.ok)
      dialogs_.error(this, QStringLiteral("Невозможно сохранить файл ") + path + QStringLiteral("\n") +
                               Q(result.reason));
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

void TForm1::SBSerClick() {
  if (formSer_->isVisible()) {
    formSer_->raise();
    formSer_->activateWindow();
  } else {
    formSer_->show();
  }
}

void TForm1::FormSerShow() {
  ResetView();
  setStatus(0, kViewingFile + QFileInfo(FileName_).fileName());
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

void TForm1::MenuExitClick() { close(); }

void TForm1::setLinkSearch(const QString& viewerDir, const QString& pathVariable) {
  linkSearch_ = std::make_pair(viewerDir, pathVariable);
}

void TForm1::SBDeviceClick() {
  // A missing program changes nothing and shows nothing.
  const QString dir = linkSearch_ ? linkSearch_->first : QCoreApplication::applicationDirPath();
  const QString path = linkSearch_ ? linkSearch_->second : qEnvironmentVariable("PATH");
  lastLinkProgram_ = QString::fromStdString(rad::FindLinkProgram(dir.toStdString(), path.toStdString()));
  if (!lastLinkProgram_.isEmpty() && !QProcess::startDetached(lastLinkProgram_, {})) lastLinkProgram_.clear();
}

void TForm1::SBHelpClick() {
  if (!help_) help_ = new HelpWindow(this);
  help_->showTopic(QStringLiteral("About_Vantix"));
}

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
