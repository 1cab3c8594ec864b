// The window's chrome: the commands, their tool bar and menus, the information
// panel, and which commands are enabled.
#include <QAction>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenuBar>
#include <QStyleOptionToolButton>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

#include "viewer/data/text/time_text.h"
#include "viewer/graph/ui/graph_widget.h"
#include "viewer/reports/ui/table_window.h"
#include "viewer/shell/fitted_label.h"
#include "viewer/shell/main_window.h"
#include "viewer/shell/tool_icons.h"
#include "viewer/shell/window_texts.h"

namespace rad::viewer::shell {

namespace {
// A white, fixed-size label: what resetView empties.
QLabel* valueLabel(QWidget* parent, const char* name, int width, Qt::Alignment align) {
  auto* l = new QLabel(parent);
  l->setObjectName(name);
  // Without auto-fill a label leaves its background to its parent, and the white set in the
  // palette would not be painted.
  l->setAutoFillBackground(true);
  QPalette pal = l->palette();
  pal.setColor(QPalette::Window, Qt::white);
  l->setPalette(pal);
  l->setFrameShape(QFrame::Panel);
  l->setFrameShadow(QFrame::Sunken);
  // The fixed size keeps the panel from shifting as values change. Callers that need another width
  // change only the width later, and the height of 17 stays.
  l->setFixedSize(width, 17);
  l->setAlignment(align | Qt::AlignVCenter);
  return l;
}

// A command's tool button: it shows the command's action (hint, enabled and checked
// state) with the tool bar's icon. The icon stays off the action, since a menu widens
// for an action's icon even when it is not shown, and a menu bar shows it instead of
// the text.
class CommandButton : public QToolButton {
 public:
  CommandButton(QWidget* parent, QAction* action, QIcon icon) : QToolButton(parent), icon_(std::move(icon)) {
    // The default action keeps the button in step with later changes and is triggered by a click,
    // so updateCommandStates only has to deal with actions and never with buttons.
    setDefaultAction(action);
  }

 protected:
  void initStyleOption(QStyleOptionToolButton* option) const override {
    // The base class must fill the option first, because it takes the icon from the action, which
    // has none. The two lines after it then put in this button's picture, and would be overwritten
    // if they came earlier.
    QToolButton::initStyleOption(option);
    option->icon = icon_;
    option->toolButtonStyle = Qt::ToolButtonIconOnly;
  }

 private:
  QIcon icon_;
};

// The width a framed value label needs to show `text` whole.
int labelWidthFor(const QLabel& l, const QString& text) {
  // A separate label is measured because the size hint of `l` itself follows whatever text it
  // holds at the moment. Font and frame are copied since both add to the width, so the result
  // already includes the frame and can go straight to setFixedWidth.
  QLabel probe(text);
  probe.setFont(l.font());
  probe.setFrameShape(l.frameShape());
  probe.setFrameShadow(l.frameShadow());
  probe.setAlignment(l.alignment());
  return probe.sizeHint().width();
}
}  // namespace

// The window owns the action as its parent, and the object name makes it findable with findChild.
// The checked flag that triggered carries is dropped, because the handlers take no argument.
QAction* MainWindow::command(const char* name, const QString& text, void (MainWindow::*handler)()) {
  auto* a = new QAction(text, this);
  a->setObjectName(name);
  connect(a, &QAction::triggered, this, handler);
  return a;
}

// This has to run before buildToolBar and buildMenus, which both read the actions from commands_.
// Sharing one action between menu and tool bar is what keeps their enabled states equal.
void MainWindow::createCommands() {
  Commands& c = commands_;
  c.open = command("openItem", QStringLiteral("&Открыть"), &MainWindow::openFile);
  c.openArchive = command("openArchiveAction", QStringLiteral("Открыть архив…"), &MainWindow::openArchive);
  c.stations = command("stationsAction", QStringLiteral("Сводка станций…"), &MainWindow::showStations);
  c.link = command("linkItem", QStringLiteral("Связь с прибором"), &MainWindow::startLinkProgram);
  c.saveReport = command("saveReportItem", QStringLiteral("Сохранить таблицу"), &MainWindow::saveReport);
  c.saveGraphAs = command("saveGraphAsAction", QStringLiteral("Сохранить график как…"), &MainWindow::saveGraphPicture);
  c.protocol = command("protocolAction", QStringLiteral("Протокол измерений…"), &MainWindow::saveProtocol);
  c.printTable = command("printTableItem", QStringLiteral("Таблица"), &MainWindow::printTable);
  c.printGraph = command("printGraphItem", QStringLiteral("График"), &MainWindow::printGraph);
  c.exit = command("exitItem", QStringLiteral("&Выход"), &MainWindow::exitProgram);
  c.series = command("seriesItem", QStringLiteral("Серия"), &MainWindow::showSeriesList);
  c.table = command("tableItem", QStringLiteral("Таблица"), &MainWindow::showTable);
  c.first = command("firstItem", QStringLiteral("Первое измерение"), &MainWindow::firstMeasurement);
  c.next = command("nextItem", QStringLiteral("След.измерение"), &MainWindow::nextMeasurement);
  c.previous = command("previousItem", QStringLiteral("Предыдущ.измерение"), &MainWindow::previousMeasurement);
  c.last = command("lastItem", QStringLiteral("Последнее измерение"), &MainWindow::lastMeasurement);
  c.zoomIn = command("zoomInItem", QStringLiteral("Увеличение"), &MainWindow::zoomIn);
  c.wholeSeries = command("wholeSeriesItem", QStringLiteral("Первоначальный вид"), &MainWindow::showWholeSeries);
  c.average = command("averageItem", QStringLiteral("Усреднение"), &MainWindow::averageRange);
  c.grid = command("gridAction", QStringLiteral("Сетка"), &MainWindow::toggleGrid);
  // A checkable action flips its state before it emits triggered, so toggleGrid runs when the new
  // state is already set.
  c.grid->setCheckable(true);
  c.printerSetup = command("printerSetupItem", QStringLiteral("&Принтера"), &MainWindow::setUpPrinter);
  c.colors = command("colorsItem", QStringLiteral("Палитры"), &MainWindow::showColorDialog);
  c.help = command("helpItem", QStringLiteral("&Помощь"), &MainWindow::showHelp);
  // The desktop's usual keys, the same on every desktop (the help names them).
  c.open->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_O));
  // A shortcut only works once its action is attached to a widget, and buildMenus does that for
  // each action given keys here. Disabling the action silences its keys as well, so Ctrl+S does
  // nothing while no series is shown.
  c.saveReport->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_S));
  c.saveGraphAs->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S));
  c.printGraph->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_P));
  c.exit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
  c.help->setShortcut(QKeySequence(Qt::Key_F1));
}

// Everything sits in one row, with two nested widgets grouping the graph buttons and the settings
// buttons. The order of the add calls is the order on screen.
void MainWindow::buildToolBar(QWidget* bar) {
  auto* row = new QHBoxLayout(bar);
  row->setContentsMargins(4, 7, 4, 7);
  row->setSpacing(1);
  const Commands& c = commands_;
  auto add = [](QWidget* parent, QHBoxLayout* layout, QAction* action, const char* name, const char* hint,
                const char* icon) {
    // The hint is set on the action, and the button takes it from there. Without it Qt would make
    // the tool tip from the menu text, which is worded differently for some commands, such as
    // previous and next.
    action->setToolTip(QString::fromUtf8(hint));
    // The button's parent must be the widget whose layout receives it, which is why the parent and
    // the layout are passed as a pair.
    auto* b = new CommandButton(parent, action, toolIcon(QString::fromLatin1(icon)));
    b->setObjectName(name);
    b->setAutoRaise(true);
    b->setFixedSize(25, 25);
    b->setIconSize(QSize(20, 20));
    layout->addWidget(b);
  };
  add(bar, row, c.open, "openButton", "Открыть файл ...", "open");
  add(bar, row, c.link, "linkButton", "Связь с прибором", "device");
  add(bar, row, c.saveReport, "saveReportButton", "Сохранить таблицу", "save");
  add(bar, row, c.series, "seriesButton", "Показать все серии", "series");
  add(bar, row, c.table, "tableButton", "Таблица измерений", "table");
  add(bar, row, c.average, "averageButton", "Усреднение", "mean");
  add(bar, row, c.grid, "gridButton", "Сетка", "grid");
  row->addSpacing(8);

  // The inner layout has zero margins, so these buttons line up with those placed directly in the
  // row.
  auto* graphButtons = new QWidget(bar);
  auto* service = new QHBoxLayout(graphButtons);
  service->setContentsMargins(0, 0, 0, 0);
  service->setSpacing(1);
  add(graphButtons, service, c.printTable, "printTableButton", "Печать таблицы", "printTable");
  add(graphButtons, service, c.printGraph, "printGraphButton", "Печать графика", "printGraph");
  service->addSpacing(6);
  add(graphButtons, service, c.zoomIn, "zoomInButton", "Увеличение", "zoom");
  add(graphButtons, service, c.wholeSeries, "wholeSeriesButton", "Первоначальный вид", "initial");
  service->addSpacing(6);
  add(graphButtons, service, c.first, "firstButton", "Первое измерение", "home");
  add(graphButtons, service, c.previous, "previousButton", "Назад", "left");
  add(graphButtons, service, c.next, "nextButton", "Вперед", "right");
  add(graphButtons, service, c.last, "lastButton", "Последнее измерение", "end");
  row->addWidget(graphButtons);
  // The stretch takes all spare width, which pushes help and the settings buttons to the right
  // edge.
  row->addStretch(1);
  add(bar, row, c.help, "helpButton", "Помощь", "help");
  row->addSpacing(12);

  auto* settingsButtons = new QWidget(bar);
  auto* right = new QHBoxLayout(settingsButtons);
  right->setContentsMargins(0, 0, 0, 0);
  right->setSpacing(1);
  add(settingsButtons, right, c.printerSetup, "printerSetupButton", "Настройка принтера", "printSetup");
  add(settingsButtons, right, c.colors, "colorsButton", "Настройка цветов", "colors");
  row->addWidget(settingsButtons);
}

void MainWindow::buildMenus() {
  const Commands& c = commands_;
  QMenuBar* bar = menuBar();
  QMenu* file = bar->addMenu(QStringLiteral("&Файл"));
  file->menuAction()->setObjectName("fileMenu");
  // These are the same action objects the tool bar uses, so one setEnabled call greys out the menu
  // item and the button together.
  file->addActions({c.open, c.openArchive, c.stations, c.link, c.saveReport, c.saveGraphAs, c.protocol});
  file->addSeparator();
  QMenu* print = file->addMenu(QStringLiteral("Печать"));
  // The submenu's own action is kept so that updateCommandStates can disable the whole Print
  // entry, not just the two items inside it.
  printMenu_ = print->menuAction();
  printMenu_->setObjectName("printMenu");
  print->addActions({c.printTable, c.printGraph});
  file->addSeparator();
  file->addAction(c.exit);

  QMenu* view = bar->addMenu(QStringLiteral("Просмотр"));
  view->menuAction()->setObjectName("viewMenu");
  view->addActions({c.series, c.table, c.first, c.next, c.previous, c.last, c.zoomIn, c.wholeSeries, c.average});

  QMenu* settings = bar->addMenu(QStringLiteral("&Настройка"));
  settings->menuAction()->setObjectName("settingsMenu");
  settings->addActions({c.printerSetup, c.colors});

  // Help is added to the bar as a plain action without a menu, so one click or F1 runs it.
  bar->addAction(c.help);
}

// Creates the labels that fitTimeLabels, resetView and fillIdentity later write to, so it must run
// before any of them. Above is a row with measurement values on the left and the averaged range
// and instrument on the right, and below it a line for a history's source.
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
  // Both time labels start at the same constant width that fitTimeLabels returns to when dates
  // carry no year.
  startTimeLabel_ = valueLabel(box, "startTime", kTimeLabelWidth, Qt::AlignHCenter);
  endTimeLabel_ = valueLabel(box, "endTime", kTimeLabelWidth, Qt::AlignHCenter);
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
  // QLabel recognises the tag and switches to rich text, which shows the 3 raised.
  left->addWidget(caption(QStringLiteral("Активность, Бк/м<sup>3</sup>")), 2, 2);
  left->addWidget(activityLabel_, 2, 3);

  auto* right = new QGridLayout;
  right->setHorizontalSpacing(4);
  right->setVerticalSpacing(6);
  // Wide enough for «не определено» in the bold face that stands in for the designed one.
  rangeMeanLabel_ = valueLabel(box, "rangeMean", 50, Qt::AlignRight);
  // The label has to exist before it can be measured, since its own font and frame go into the
  // result. It is therefore made 50 wide and then widened if the text needs more: a measured 42
  // would leave 50, a measured 90 would give 90.
  rangeMeanLabel_->setFixedWidth(
      std::max(50, labelWidthFor(*rangeMeanLabel_, QString::fromUtf8(rad::viewer::data::kUndefinedText))));
  rangeFirstLabel_ = valueLabel(box, "rangeFirst", 36, Qt::AlignRight);
  rangeLastLabel_ = valueLabel(box, "rangeLast", 36, Qt::AlignRight);
  instrumentNumberLabel_ = valueLabel(box, "instrumentNumber", 50, Qt::AlignLeft);
  sensitivityLabel_ = valueLabel(box, "sensitivity", kSensitivityLabelWidth, Qt::AlignLeft);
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
  line->setObjectName("infoSeparator");
  line->setFrameShape(QFrame::VLine);
  line->setFrameShadow(QFrame::Sunken);
  auto* column = new QVBoxLayout(box);
  column->setContentsMargins(6, 4, 6, 4);
  auto* row = new QHBoxLayout;
  row->addLayout(left);
  row->addWidget(line);
  // The stretch factor gives spare width to the right block, so the left block and the separator
  // stay put when the window is widened.
  row->addLayout(right, 1);
  column->addLayout(row);
  // A history's series and source file of the measurement under the cursor, across the
  // whole panel: a file's name and the warning after it take its room.
  historySourceLabel_ = new FittedLabel(box);
  // It starts hidden, and a plain file never needs it. It is also left out of labels_, because
  // resetView hides it instead of clearing it.
  historySourceLabel_->setObjectName("historySource");
  historySourceLabel_->hide();
  column->addWidget(historySourceLabel_);
  // resetView clears exactly these labels. A new value label has to be added here, or it would
  // keep the previous file's text after a reset.
  labels_ = {measurementCountLabel_, measurementNumberLabel_, startTimeLabel_,  endTimeLabel_,
             exposureLabel_,         activityLabel_,          rangeMeanLabel_,  rangeFirstLabel_,
             rangeLastLabel_,        instrumentNumberLabel_,  sensitivityLabel_};
}

// Works in both directions: with years in the dates the time labels grow and the sensitivity label
// is refitted, and without them all three return to their constants. It reads table_, so it
// belongs after the table has been set for the file being shown.
void MainWindow::fitTimeLabels() {
  // Dates with their year need more than the designed 100 pixels: as much as the
  // widest of them, in every month.
  int width = kTimeLabelWidth;
  // Only the month changes between the twelve samples, because month texts can differ in width.
  // Day 28 exists in every month, February included. Starting from kTimeLabelWidth means the
  // result can grow but never falls below the designed width.
  if (table_.datesWithYear())
    for (uint8_t month = 1; month <= 12; ++month)
      width =
          std::max(width, labelWidthFor(*startTimeLabel_,
                                        toQString(rad::viewer::data::formatRecordTime({month, 28, 23, 58, 58}, 2088))));
  // One width serves both labels, which were built with the same frame and alignment, so measuring
  // the start label is enough and the two boxes stay flush in their column.
  startTimeLabel_->setFixedWidth(width);
  endTimeLabel_->setFixedWidth(width);
  // The sensitivity then gives up its room beyond its widest text, so that the right
  // block still fits the designed width.
  sensitivityLabel_->setFixedWidth(
      table_.datesWithYear() ? labelWidthFor(*sensitivityLabel_, toQString(rad::viewer::data::sensitivityText(65535)))
                             : kSensitivityLabelWidth);
}

// Brings the window back to the state where no series is on view, including its exit from a
// history. Values, table window and graph are all reset here, so callers fill the labels only
// afterwards.
void MainWindow::resetView() {
  seriesPending_ = true;
  // This has to be cleared before updateCommandStates, which reads it when no series is shown.
  // Otherwise the series command would stay enabled for a list that no longer applies.
  seriesListOffered_ = false;
  updateCommandStates();
  for (QLabel* l : labels_) l->clear();
  setStatus(0, QStringLiteral(" "));
  // The table window may not have been created yet, hence the check.
  if (tableWindow_) tableWindow_->hide();
  // The pending mark is set before the repaint, so that the graph is redrawn in its new state and
  // not with the old series.
  graphWidget_->setPending(true);
  repaintGraph();
  // Only a history changes the panel height, the title and the source line, so they are restored
  // just when one was showing. The flag is dropped at once, and a second reset skips this part.
  if (showingHistory_) {
    showingHistory_ = false;
    historySourceLabel_->hide();
    // The panel is looked up by name, so the group box must keep the object name infoPanel, or the
    // lookup would give null.
    findChild<QGroupBox*>("infoPanel")->setFixedHeight(kInfoPanelHeight);
    setWindowTitle(kWindowTitle);
  }
}

void MainWindow::updateCommandStates() {
  // Opening, the link program, help and exit are always there; the rest needs a series.
  const Commands& c = commands_;
  // This flag also guards index_, which is read further down only when a series is shown. With a
  // series on view, a seriesCount of 3 enables the series command and 1 disables it; with none on
  // view, seriesListOffered_ decides.
  const bool shown = seriesShown();
  for (QAction* a : {c.saveReport, c.saveGraphAs, c.protocol, printMenu_, c.printTable, c.printGraph, c.table, c.first,
                     c.next, c.previous, c.last, c.zoomIn, c.wholeSeries, c.average, c.grid, c.printerSetup, c.colors})
    a->setEnabled(shown);
  // A file's protocol vouches for it by its hash, a period's for each of its files.
  c.protocol->setEnabled(shown);
  // A file of one series has no list to return to; a list stays offered until the view resets.
  c.series->setEnabled(shown ? index_->seriesCount != 1 : seriesListOffered_);
}

// Needs a loaded index_. resetView empties both of these labels, so this must be called after a
// reset, not before it.
void MainWindow::fillIdentity() {
  instrumentNumberLabel_->setText(QString::number(index_->instrumentNumber));
  sensitivityLabel_->setText(toQString(rad::viewer::data::sensitivityText(index_->sensitivity)));
}

}  // namespace rad::viewer::shell
