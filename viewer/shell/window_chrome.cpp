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

#include "form_table.h"
#include "main_window.h"
#include "paint_box.h"
#include "tool_icons.h"
#include "window_texts.h"

namespace {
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

// The width a framed value label needs to show `text` whole.
int LabelWidthFor(const QLabel& l, const QString& text) {
  QLabel probe(text);
  probe.setFont(l.font());
  probe.setFrameShape(l.frameShape());
  probe.setFrameShadow(l.frameShadow());
  probe.setAlignment(l.alignment());
  return probe.sizeHint().width();
}
}  // namespace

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
  menuItem(file, "saveGraphAsAction", QStringLiteral("Сохранить график как…"));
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
  bind(nullptr, item("saveGraphAsAction"), &TForm1::saveGraphPicture);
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
  // Wide enough for «не определено» in the bold face that stands in for the designed one.
  usrznach_ = ValueLabel(box, "usrznach", 50, Qt::AlignRight);
  usrznach_->setFixedWidth(std::max(50, LabelWidthFor(*usrznach_, QString::fromUtf8(rad::kUndefinedText))));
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
