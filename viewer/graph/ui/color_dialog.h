#pragma once
// The non-modal colour dialog: six items, six sample shapes that hold the colours,
// the system colour picker behind a replaceable function, and the defaults button.
#include <QColor>
#include <QDialog>
#include <QWidget>
#include <array>
#include <functional>
#include <optional>

#include "viewer/graph/ui/graph_colors.h"

class QButtonGroup;
class QGroupBox;
class QPushButton;

namespace rad::viewer::graph {

// A rounded rectangle filled with its colour.
class ColorShape : public QWidget {
  Q_OBJECT
 public:
  explicit ColorShape(QWidget* parent = nullptr);
  QColor brushColor() const { return color_; }
  void setBrushColor(const QColor& c);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QColor color_;
};

class ColorDialog : public QDialog {
  Q_OBJECT
 public:
  // Answers the picker with the chosen colour, or nothing when cancelled.
  using ColorPicker = std::function<std::optional<QColor>(QColor initial)>;

  explicit ColorDialog(QWidget* parent = nullptr);

  GraphColors colors() const { return colors_; }
  void setColorPicker(ColorPicker picker) { picker_ = std::move(picker); }
  // The colour the picker starts with next time.
  QColor lastPicked() const { return lastPicked_; }

  // Handlers, public so the window and tests can drive them as the buttons do.
  void chooseColor(int item);
  void restoreDefaults();
  void acceptColors();

 signals:
  void colorsAccepted();  // after OK closed the dialog: repaint the graph

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void showColors();

  GraphColors colors_ = GraphColors::defaults();
  QColor lastPicked_{0, 0, 0};
  ColorPicker picker_;
  QGroupBox* group_ = nullptr;
  QButtonGroup* items_ = nullptr;
  std::array<ColorShape*, GraphColors::RoleCount> shapes_{};
  QPushButton* ok_ = nullptr;
  QPushButton* defaults_ = nullptr;
};

}  // namespace rad::viewer::graph
