/*
 * Lets the user recolour the parts of the graph and reports when the choice is confirmed. The role
 * index from GraphColors ties everything together: it is the radio button's id and the index into
 * the label tables, shapes_ and colors_. A click runs chooseColor, which asks picker_ and writes
 * the answer to colors_ and to the matching shape at once, before OK. acceptColors only hides the
 * dialog and emits colorsAccepted.
 */
#include "viewer/graph/ui/color_dialog.h"

#include <QButtonGroup>
#include <QColorDialog>
#include <QGroupBox>
#include <QGuiApplication>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>

namespace rad::viewer::graph {

ColorShape::ColorShape(QWidget* parent) : QWidget(parent) { setFixedSize(72, 27); }

void ColorShape::setBrushColor(const QColor& c) {
  color_ = c;
  update();
}

void ColorShape::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing, true);
  p.setPen(QPen(Qt::black, 1));
  p.setBrush(color_);
  const qreal radius = std::min(width(), height()) / 4.0;
  // The half-pixel inset puts the one-pixel outline on pixel centres and keeps it inside the
  // widget.
  p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
}

namespace {
// Entries follow the order of GraphColors::Role, because the loop below uses one index for the
// label, the shape and the colour.
constexpr const char* kItems[GraphColors::RoleCount] = {"Цвет фона",     "Цвет осей",      "Цвет графика",
                                                        "Цвет надписей", "Цвет указателя", "Цвет сетки "};
constexpr const char* kShapeNames[GraphColors::RoleCount] = {"backgroundShape", "axesShape",   "graphShape",
                                                             "captionsShape",   "cursorShape", "gridShape"};
}  // namespace

ColorDialog::ColorDialog(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint) {
  setObjectName(QStringLiteral("ColorDialog"));
  setWindowTitle(QStringLiteral("Выбор цветов"));
  setModal(false);
  setFixedSize(277, 281);
  QFont f(QStringLiteral("Liberation Sans"));
  f.setPixelSize(11);  // 8 pt
  f.setBold(true);
  setFont(f);

  group_ = new QGroupBox(QStringLiteral("Настройте цвета"), this);
  group_->setObjectName(QStringLiteral("colorItems"));
  group_->setGeometry(8, 8, 170, 222);
  items_ = new QButtonGroup(this);
  items_->setExclusive(true);
  for (int i = 0; i < GraphColors::RoleCount; ++i) {
    auto* b = new QRadioButton(QString::fromUtf8(kItems[i]), group_);
    // Buttons are placed relative to the group box, shapes relative to the dialog, hence the extra
    // 8 for shapes. For i = 2 the button spans 96 to 116 in the dialog and the shape 92 to 119, so
    // their middles line up.
    b->setGeometry(10, 24 + i * 32, 150, 20);
    items_->addButton(b, i);
    shapes_[static_cast<std::size_t>(i)] = new ColorShape(this);
    shapes_[static_cast<std::size_t>(i)]->setObjectName(QString::fromLatin1(kShapeNames[i]));
    shapes_[static_cast<std::size_t>(i)]->move(192, 8 + 20 + i * 32);
  }
  connect(items_, &QButtonGroup::idClicked, this, &ColorDialog::chooseColor);

  ok_ = new QPushButton(QStringLiteral("OK"), this);
  ok_->setObjectName(QStringLiteral("okButton"));
  ok_->setGeometry(8, 244, 75, 27);
  ok_->setDefault(true);
  connect(ok_, &QPushButton::clicked, this, &ColorDialog::acceptColors);
  defaults_ = new QPushButton(QStringLiteral("Цвета по умолчанию"), this);
  defaults_->setObjectName(QStringLiteral("defaultsButton"));
  defaults_->setGeometry(92, 244, 177, 27);
  connect(defaults_, &QPushButton::clicked, this, &ColorDialog::restoreDefaults);

  picker_ = [this](QColor initial) -> std::optional<QColor> {
    const QColor c = QColorDialog::getColor(initial, this);
    if (!c.isValid()) return std::nullopt;
    return c;
  };
  // Needs the shapes created by the loop above.
  showColors();
}

void ColorDialog::showColors() {
  for (int i = 0; i < GraphColors::RoleCount; ++i) shapes_[static_cast<std::size_t>(i)]->setBrushColor(colors_[i]);
}

void ColorDialog::chooseColor(int item) {
  // The range check comes first because GraphColors would map a bad index to the background, while
  // shapes_ has no such fallback.
  if (item < 0 || item >= GraphColors::RoleCount || !picker_) return;
  // The picker starts from the last colour picked for any role, not from this role's current
  // colour.
  const std::optional<QColor> picked = picker_(lastPicked_);
  if (!picked || !picked->isValid()) return;
  lastPicked_ = *picked;
  colors_[item] = *picked;
  shapes_[static_cast<std::size_t>(item)]->setBrushColor(*picked);
}

void ColorDialog::restoreDefaults() {
  colors_ = GraphColors::defaults();
  showColors();
}

void ColorDialog::acceptColors() {
  hide();
  emit colorsAccepted();
}

void ColorDialog::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // Recentres on each show; the 277 by 281 dialog has its centre at (138, 140), which is
  // subtracted from the screen's.
  if (const QScreen* screen = QGuiApplication::primaryScreen())
    move(screen->availableGeometry().center() - rect().center());
  ok_->setFocus();
}

}  // namespace rad::viewer::graph
