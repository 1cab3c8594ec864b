// The window's chrome: tool bar, menus, information panel, and which commands are
// enabled.
#include <QAction>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenuBar>
#include <QToolButton>
#include <algorithm>

#include "table_window.h"
#include "main_window.h"
#include "graph_widget.h"
#include "tool_icons.h"
#include "window_texts.h"

namespace {
// A white, fixed-size label: what resetView empties.
QLabel* valueLabel(QWidget* parent, const char* name, int width, Qt::Alignment align) {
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

// The width a framed value label needs to show `text` whole.
int labelWidthFor(const QLabel& l, const QString& text) {
  QLabel probe(text);
  probe.setFont(l.font());
  probe.setFrameShape(l.frameShape());
  probe.setFrameShadow(l.frameShadow());
  probe.setAlignment(l.alignment());
  return probe.sizeHint().width();
}
}  // namespace

QToolButton* MainWindow::toolButton(QWidget* parent, const char* name, const QString& hint, const QIcon& icon) {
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

QAction* MainWindow::menuItem(QMenu* menu, const char* name, const QString& caption) {
  auto* a = menu->addAction(caption);
  a->setObjectName(name);
  menuItems_.push_back(a);
  return a;
}

void MainWindow::bind(QToolButton* button, QAction* action, void (MainWindow::*handler)()) {
  if (button) connect(button, &QToolButton::clicked, this, [this, handler] { (this->*handler)(); });
  if (action) connect(action, &QAction::triggered, this, [this, handler] { (this->*handler)(); });
}

void MainWindow::buildToolBar(QWidget* bar) {
  auto* row = new QHBoxLayout(bar);
  row->setContentsMargins(4, 7, 4, 7);
  row->setSpacing(1);
  auto add = [&](QWidget* parent, QHBoxLayout* layout, const char* name, const char* hint, const char* icon) {
    QToolButton* b = toolButton(parent, name, QString::fromUtf8(hint), toolIcon(QString::fromLatin1(icon)));
    layout->addWidget(b);
    return b;
  };
  add(bar, row, "openButton", "Открыть файл ...", "open");
  add(bar, row, "linkButton", "Связь с прибором", "device");
  add(bar, row, "saveReportButton", "Сохранить таблицу", "save");
  seriesButton_ = add(bar, row, "seriesButton", "Показать все серии", "series");
  add(bar, row, "tableButton", "Таблица измерений", "table");
  add(bar, row, "averageButton", "Усреднение", "mean");
  QToolButton* grid = add(bar, row, "gridButton", "Сетка", "grid");
  grid->setCheckable(true);
  row->addSpacing(8);

  graphButtons_ = new QWidget(bar);
  graphButtons_->setObjectName("graphButtons");
  auto* service = new QHBoxLayout(graphButtons_);
  service->setContentsMargins(0, 0, 0, 0);
  service->setSpacing(1);
  add(graphButtons_, service, "printTableButton", "Печать таблицы", "printTable");
  add(graphButtons_, service, "printGraphButton", "Печать графика", "printGraph");
  service->addSpacing(6);
  add(graphButtons_, service, "zoomInButton", "Увеличение", "zoom");
  add(graphButtons_, service, "wholeSeriesButton", "Первоначальный вид", "initial");
  service->addSpacing(6);
  add(graphButtons_, service, "firstButton", "Первое измерение", "home");
  add(graphButtons_, service, "previousButton", "Назад", "left");
  add(graphButtons_, service, "nextButton", "Вперед", "right");
  add(graphButtons_, service, "lastButton", "Последнее измерение", "end");
  row->addWidget(graphButtons_);
  row->addStretch(1);
  add(bar, row, "helpButton", "Помощь", "help");
  row->addSpacing(12);

  auto* panel3 = new QWidget(bar);
  panel3->setObjectName("settingsButtons");
  auto* right = new QHBoxLayout(panel3);
  right->setContentsMargins(0, 0, 0, 0);
  right->setSpacing(1);
  add(panel3, right, "printerSetupButton", "Настройка принтера", "printSetup");
  add(panel3, right, "colorsButton", "Настройка цветов", "colors");
  row->addWidget(panel3);
}

void MainWindow::buildMenus() {
  QMenuBar* bar = menuBar();
  QMenu* file = bar->addMenu(QStringLiteral("&Файл"));
  file->menuAction()->setObjectName("fileMenu");
  menuItems_.push_back(file->menuAction());
  // The desktop's usual keys, the same on every desktop (the help names them).
  QAction* open = menuItem(file, "openItem", QStringLiteral("&Открыть"));
  open->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_O));
  QAction* device = menuItem(file, "linkItem", QStringLiteral("Связь с прибором"));
  menuItem(file, "saveReportItem", QStringLiteral("Сохранить таблицу"))->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_S));
  menuItem(file, "saveGraphAsAction", QStringLiteral("Сохранить график как…"))->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S));
  menuItem(file, "protocolAction", QStringLiteral("Протокол измерений…"));
  QAction* sep2 = file->addSeparator();
  sep2->setObjectName("saveSeparator");
  menuItems_.push_back(sep2);
  QMenu* print = file->addMenu(QStringLiteral("Печать"));
  print->menuAction()->setObjectName("printMenu");
  menuItems_.push_back(print->menuAction());
  menuItem(print, "printTableItem", QStringLiteral("Таблица"));
  menuItem(print, "printGraphItem", QStringLiteral("График"))->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_P));
  QAction* sep1 = file->addSeparator();
  sep1->setObjectName("exitSeparator");
  menuItems_.push_back(sep1);
  QAction* exit = menuItem(file, "exitItem", QStringLiteral("&Выход"));
  exit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));

  QMenu* view = bar->addMenu(QStringLiteral("Просмотр"));
  view->menuAction()->setObjectName("viewMenu");
  menuItems_.push_back(view->menuAction());
  seriesMenuItem_ = menuItem(view, "seriesItem", QStringLiteral("Серия"));
  menuItem(view, "tableItem", QStringLiteral("Таблица"));
  menuItem(view, "firstItem", QStringLiteral("Первое измерение"));
  menuItem(view, "nextItem", QStringLiteral("След.измерение"));
  menuItem(view, "previousItem", QStringLiteral("Предыдущ.измерение"));
  menuItem(view, "lastItem", QStringLiteral("Последнее измерение"));
  menuItem(view, "zoomInItem", QStringLiteral("Увеличение"));
  menuItem(view, "wholeSeriesItem", QStringLiteral("Первоначальный вид"));
  menuItem(view, "averageItem", QStringLiteral("Усреднение"));

  QMenu* settings = bar->addMenu(QStringLiteral("&Настройка"));
  settings->menuAction()->setObjectName("settingsMenu");
  menuItems_.push_back(settings->menuAction());
  menuItem(settings, "printerSetupItem", QStringLiteral("&Принтера"));
  menuItem(settings, "colorsItem", QStringLiteral("Палитры"));

  QAction* help = bar->addAction(QStringLiteral("&Помощь"));
  help->setObjectName("helpItem");
  help->setShortcut(QKeySequence(Qt::Key_F1));
  menuItems_.push_back(help);

  bind(findChild<QToolButton*>("openButton"), open, &MainWindow::openFile);
  bind(seriesButton_, seriesMenuItem_, &MainWindow::showSeriesList);
  bind(nullptr, exit, &MainWindow::exitProgram);
  bind(findChild<QToolButton*>("linkButton"), device, &MainWindow::startLinkProgram);
  bind(findChild<QToolButton*>("helpButton"), help, &MainWindow::showHelp);
  auto item = [this](const char* name) { return findChild<QAction*>(name); };
  auto button = [this](const char* name) { return findChild<QToolButton*>(name); };
  bind(button("nextButton"), item("nextItem"), &MainWindow::nextMeasurement);
  bind(button("previousButton"), item("previousItem"), &MainWindow::previousMeasurement);
  bind(button("firstButton"), item("firstItem"), &MainWindow::firstMeasurement);
  bind(button("lastButton"), item("lastItem"), &MainWindow::lastMeasurement);
  bind(button("zoomInButton"), item("zoomInItem"), &MainWindow::zoomIn);
  bind(button("wholeSeriesButton"), item("wholeSeriesItem"), &MainWindow::showWholeSeries);
  bind(button("gridButton"), nullptr, &MainWindow::toggleGrid);
  bind(button("colorsButton"), item("colorsItem"), &MainWindow::showColorDialog);
  bind(button("tableButton"), item("tableItem"), &MainWindow::showTable);
  bind(button("averageButton"), item("averageItem"), &MainWindow::averageRange);
  bind(button("saveReportButton"), item("saveReportItem"), &MainWindow::saveReport);
  bind(nullptr, item("saveGraphAsAction"), &MainWindow::saveGraphPicture);
  bind(nullptr, item("protocolAction"), &MainWindow::saveProtocol);
  bind(button("printTableButton"), item("printTableItem"), &MainWindow::printTable);
  bind(button("printGraphButton"), item("printGraphItem"), &MainWindow::printGraph);
  bind(button("printerSetupButton"), item("printerSetupItem"), &MainWindow::setUpPrinter);
}

void MainWindow::buildInfoPanel(QGroupBox* box) {
  auto caption = [box](const QString& text) {
    auto* l = new QLabel(text, box);
    return l;
  };
  auto* left = new QGridLayout;
  left->setHorizontalSpacing(4);
  left->setVerticalSpacing(6);
  measurementCountLabel_ = valueLabel(box, "measurementCount", 50, Qt::AlignRight);
  measurementNumberLabel_ = valueLabel(box, "measurementNumber", 50, Qt::AlignRight);
  exposureLabel_ = valueLabel(box, "exposure", 50, Qt::AlignRight);
  startTimeLabel_ = valueLabel(box, "startTime", 100, Qt::AlignHCenter);
  endTimeLabel_ = valueLabel(box, "endTime", 100, Qt::AlignHCenter);
  activityLabel_ = valueLabel(box, "activity", 100, Qt::AlignHCenter);
  left->addWidget(caption(QStringLiteral("Кол-во изм.")), 0, 0);
  left->addWidget(measurementCountLabel_, 0, 1);
  left->addWidget(caption(QStringLiteral(" Номер изм.")), 1, 0);
  left->addWidget(measurementNumberLabel_, 1, 1);
  left->addWidget(caption(QStringLiteral("Экспозиция, с")), 2, 0);
  left->addWidget(exposureLabel_, 2, 1);
  left->addWidget(caption(QStringLiteral("Время начала")), 0, 2);
  left->addWidget(startTimeLabel_, 0, 3);
  left->addWidget(caption(QStringLiteral("Время оконч.")), 1, 2);
  left->addWidget(endTimeLabel_, 1, 3);
  left->addWidget(caption(QStringLiteral("Активность, Бк/м<sup>3</sup>")), 2, 2);
  left->addWidget(activityLabel_, 2, 3);

  auto* right = new QGridLayout;
  right->setHorizontalSpacing(4);
  right->setVerticalSpacing(6);
  // Wide enough for «не определено» in the bold face that stands in for the designed one.
  rangeMeanLabel_ = valueLabel(box, "rangeMean", 50, Qt::AlignRight);
  rangeMeanLabel_->setFixedWidth(std::max(50, labelWidthFor(*rangeMeanLabel_, QString::fromUtf8(rad::kUndefinedText))));
  rangeFirstLabel_ = valueLabel(box, "rangeFirst", 36, Qt::AlignRight);
  rangeLastLabel_ = valueLabel(box, "rangeLast", 36, Qt::AlignRight);
  instrumentNumberLabel_ = valueLabel(box, "instrumentNumber", 50, Qt::AlignLeft);
  sensitivityLabel_ = valueLabel(box, "sensitivity", 172, Qt::AlignLeft);
  auto* mean = new QHBoxLayout;
  mean->addWidget(caption(QStringLiteral("Усредненное значение ")));
  mean->addWidget(rangeMeanLabel_);
  mean->addWidget(caption(QStringLiteral(" Бк/м<sup>3</sup>")));
  mean->addStretch(1);
  auto* range = new QHBoxLayout;
  range->addWidget(caption(QStringLiteral("от:")));
  range->addWidget(rangeFirstLabel_);
  range->addWidget(caption(QStringLiteral("изм.  до:")));
  range->addWidget(rangeLastLabel_);
  range->addWidget(caption(QStringLiteral("изм.")));
  range->addStretch(1);
  auto* device = new QHBoxLayout;
  device->addWidget(caption(QStringLiteral("N прибора")));
  device->addWidget(instrumentNumberLabel_);
  device->addWidget(caption(QStringLiteral("Чувствит")));
  device->addWidget(sensitivityLabel_);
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
  labels_ = {measurementCountLabel_, measurementNumberLabel_, startTimeLabel_, endTimeLabel_, exposureLabel_, activityLabel_, rangeMeanLabel_, rangeFirstLabel_, rangeLastLabel_, instrumentNumberLabel_, sensitivityLabel_};
}

void MainWindow::resetView() {
  seriesPending_ = true;
  for (QAction* a : menuItems_) a->setEnabled(a->property("tag").toInt() != 0);
  for (QToolButton* b : buttons_) b->setEnabled(b->property("tag").toInt() != 0);
  for (QLabel* l : labels_) l->clear();
  setStatus(0, QStringLiteral(" "));
  if (tableWindow_) tableWindow_->hide();
  graphWidget_->setPending(true);
  repaintGraph();
}

void MainWindow::enableSeriesCommands() {
  for (QAction* a : menuItems_) a->setEnabled(true);
  for (QToolButton* b : buttons_) b->setEnabled(true);
  if (index_->seriesCount == 1) {
    seriesButton_->setEnabled(false);
    seriesMenuItem_->setEnabled(false);
  }
}

void MainWindow::fillIdentity() {
  instrumentNumberLabel_->setText(QString::number(index_->instrumentNumber));
  sensitivityLabel_->setText(toQString(rad::sensitivityText(index_->sensitivity)));
}
