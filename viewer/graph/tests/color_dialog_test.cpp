/*
 * Drives the colour dialog through its child widgets, found by object name, and checks its texts,
 * its stored colours and the graph drawn with them. FakePicker stands in for the system colour
 * picker, so a click on a colour item gets a prepared answer at once and no second window opens. A
 * pick changes the dialog's colours and the matching shape straight away, while the colorsAccepted
 * signal waits for OK.
 */
#include <gtest/gtest.h>

#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTest>

#include "viewer/graph/tests/graph_fixture.h"
#include "viewer/graph/ui/color_dialog.h"
#include "viewer/graph/ui/graph_render.h"

using namespace rad;
using namespace rad::viewer::graph;

namespace {
// Answers the colour picker from a queue and remembers what it was started with.
struct FakePicker {
  // One answer is used up per click on a colour item, in order; nullopt means cancelled. There
  // must be an answer left for each click, because front() on an empty vector is undefined.
  std::vector<std::optional<QColor>> answers;
  std::vector<QColor> initials;
  // The returned function holds a pointer to this object, so the picker must stay alive and in
  // place while clicks can reach it.
  viewer::graph::ColorDialog::ColorPicker fn() {
    return [this](QColor initial) {
      initials.push_back(initial);
      std::optional<QColor> a = answers.front();
      answers.erase(answers.begin());
      return a;
    };
  }
};

// The index is the position among the radio buttons findChildren returns; the layout test ties
// those positions to the captions.
QRadioButton* colorItem(viewer::graph::ColorDialog& d, int i) {
  auto items = d.findChild<QWidget*>("colorItems")->findChildren<QRadioButton*>();
  return items[i];
}
QColor shapeColor(viewer::graph::ColorDialog& d, const char* name) {
  return d.findChild<viewer::graph::ColorShape*>(name)->brushColor();
}
}  // namespace

TEST(GraphColorDialog, LayoutTextsAndDefaults) {
  viewer::graph::ColorDialog d;
  EXPECT_EQ(d.windowTitle(), "Выбор цветов");
  EXPECT_EQ(d.size(), QSize(277, 281));
  EXPECT_FALSE(d.isModal());
  EXPECT_FALSE(d.windowFlags() & Qt::WindowCloseButtonHint);
  const char* items[] = {"Цвет фона", "Цвет осей", "Цвет графика", "Цвет надписей", "Цвет указателя", "Цвет сетки "};
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(colorItem(d, i)->text(), QString::fromUtf8(items[i]));
    EXPECT_FALSE(colorItem(d, i)->isChecked());
  }
  EXPECT_EQ(d.findChild<QPushButton*>("defaultsButton")->text(), "Цвета по умолчанию");
  ASSERT_NE(d.findChild<QPushButton*>("okButton"), nullptr);
  const char* shapes[] = {"backgroundShape", "axesShape", "graphShape", "captionsShape", "cursorShape", "gridShape"};
  const viewer::graph::GraphColors def;
  for (int i = 0; i < 6; ++i) {
    // The items, the shapes and the index operator of GraphColors share one order, from background
    // at 0 to grid at 5.
    EXPECT_EQ(shapeColor(d, shapes[i]), def[i]) << shapes[i];
    EXPECT_EQ(d.findChild<viewer::graph::ColorShape*>(shapes[i])->size(), QSize(72, 27));
  }
  EXPECT_EQ(def.background, QColor(255, 255, 255));
  EXPECT_EQ(def.axes, QColor(128, 128, 128));
  EXPECT_EQ(def.graph, QColor(0, 0, 255));
  EXPECT_EQ(def.captions, QColor(0, 0, 255));
  EXPECT_EQ(def.cursor, QColor(0, 255, 0));
  EXPECT_EQ(def.grid, QColor(0, 128, 128));
}

TEST(GraphColorDialog, PickingStartsFromTheLastPickAndCancelChangesNothing) {
  viewer::graph::ColorDialog d;
  FakePicker picker;
  picker.answers = {QColor(255, 0, 0), std::nullopt, QColor(1, 2, 3)};
  d.setColorPicker(picker.fn());
  d.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&d));

  QTest::mouseClick(colorItem(d, 2), Qt::LeftButton);
  EXPECT_EQ(d.colors().graph, QColor(255, 0, 0));
  EXPECT_EQ(shapeColor(d, "graphShape"), QColor(255, 0, 0));
  QTest::mouseClick(colorItem(d, 0), Qt::LeftButton);  // cancelled
  EXPECT_EQ(d.colors().background, QColor(255, 255, 255));
  QTest::mouseClick(colorItem(d, 5), Qt::LeftButton);
  EXPECT_EQ(shapeColor(d, "gridShape"), QColor(1, 2, 3));
  // The picker opens with the last colour picked for any item, not with the clicked item's own.
  // The first start is black because nothing was picked yet; the third is still red because the
  // cancelled pick in between left it alone.
  EXPECT_EQ(picker.initials, (std::vector<QColor>{QColor(0, 0, 0), QColor(255, 0, 0), QColor(255, 0, 0)}));
  EXPECT_EQ(d.lastPicked(), QColor(1, 2, 3));
}

TEST(GraphColorDialog, ChangedColoursShowAfterOkAndDefaultsComeBack) {
  viewer::graph::ColorDialog d;
  FakePicker picker;
  picker.answers = {QColor(200, 100, 0), QColor(255, 255, 200)};
  d.setColorPicker(picker.fn());
  QSignalSpy accepted(&d, &viewer::graph::ColorDialog::colorsAccepted);
  d.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&d));

  auto s = rad::test::makeSeries({600, 600, 600}, {50, 267, 100});
  viewer::graph::ViewState v;
  viewer::graph::startSeriesView(v, *s, 707, 328);
  viewer::graph::chooseAxisSteps(v, *s);
  auto render = [&] {
    QImage img(707, 328, QImage::Format_RGB32);
    QPainter p(&img);
    viewer::graph::renderGraph(p, img.size(), s.get(), v, d.colors(), false);
    return img;
  };
  // Measurement 2 holds the peak of 267, so the top of its step is the place to read the graph
  // colour near the upper edge.
  const int midX = static_cast<int>(viewer::graph::cursorXOf(v, *s, 2));

  QTest::mouseClick(colorItem(d, 2), Qt::LeftButton);
  QTest::mouseClick(colorItem(d, 0), Qt::LeftButton);
  QTest::mouseClick(d.findChild<QPushButton*>("okButton"), Qt::LeftButton);
  EXPECT_FALSE(d.isVisible());
  // Two colours were changed, yet OK reports them with one signal.
  EXPECT_EQ(accepted.count(), 1);
  QImage img = render();
  EXPECT_EQ(img.pixelColor(midX, 10), QColor(200, 100, 0));
  EXPECT_EQ(img.pixelColor(2, 2), QColor(255, 255, 200));

  d.show();
  QTest::mouseClick(d.findChild<QPushButton*>("defaultsButton"), Qt::LeftButton);
  EXPECT_EQ(accepted.count(), 1);  // defaults alone do not repaint
  QTest::mouseClick(d.findChild<QPushButton*>("okButton"), Qt::LeftButton);
  EXPECT_EQ(accepted.count(), 2);
  // The colours picked before are gone from the dialog as well as from the picture rendered next.
  EXPECT_EQ(d.colors(), viewer::graph::GraphColors::defaults());
  EXPECT_EQ(shapeColor(d, "backgroundShape"), QColor(255, 255, 255));
  img = render();
  EXPECT_EQ(img.pixelColor(midX, 10), QColor(0, 0, 255));
  EXPECT_EQ(img.pixelColor(2, 2), QColor(255, 255, 255));
}
