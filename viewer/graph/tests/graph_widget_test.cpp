/*
 * Drives the graph widget in a real window and checks what it paints, how often it renders the
 * whole graph and which signals it sends. The Box fixture holds a parent window, the widget, a
 * series and a view prepared for the widget's size; a test hands series and view to the widget,
 * changes something and grabs the picture. The widget and the test share the view: the test sets
 * the cursor's measurement there and the widget writes back the column it drew. renderCount()
 * tells a full render from a repaint of a few columns, so the order of grabs and counter readings
 * matters.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QPaintEvent>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>

#include "viewer/graph/tests/graph_fixture.h"
#include "viewer/graph/ui/graph_widget.h"

using namespace rad;
using namespace rad::viewer::graph;
using rad::test::makeSeries;

namespace {
constexpr int kW = 707, kH = 328;

// Records the region of every paint event the box gets.
class PaintSpy : public QObject {
 public:
  QVector<QRegion> regions;
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() == QEvent::Paint) regions.append(static_cast<QPaintEvent*>(e)->region());
    // Returning false lets the event go on to the box, which must still paint.
    return false;
  }
};

struct Box {
  QWidget parent;
  // The parent window owns the widget and deletes it.
  viewer::graph::GraphWidget* box = new viewer::graph::GraphWidget(&parent);
  std::unique_ptr<measurement::DecodedSeries> s =
      makeSeries(std::vector<int64_t>(12, 300), {20, 60, 267, 100, 150, 90, 30, 200, 120, 80, 40, 10});
  viewer::graph::ViewState v;
  Box() {
    QPalette pal = parent.palette();
    // Magenta differs from the colours the tests expect of the box, so seeing it means the box
    // painted nothing there.
    pal.setColor(QPalette::Window, QColor(255, 0, 255));
    parent.setPalette(pal);
    parent.setAutoFillBackground(true);
    parent.resize(kW, kH);
    box->setGeometry(0, 0, kW, kH);
    viewer::graph::startSeriesView(v, *s, kW, kH);
    viewer::graph::chooseAxisSteps(v, *s);
    parent.show();
    // ASSERT macros cannot be used in a constructor, so a window that never appears is reported
    // here without stopping the test.
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&parent));
  }
  // Grabbing paints the whole box and can itself raise renderCount().
  QImage shot() { return box->grab().toImage(); }
  int midX(int i) const { return static_cast<int>(viewer::graph::cursorXOf(v, *s, i)); }
};
}  // namespace

TEST(GraphWidget, NothingBeforeTheFirstSeriesSilverWhilePending) {
  Box b;
  EXPECT_EQ(b.box->objectName(), "GraphWidget");
  QImage img = b.parent.grab().toImage();
  EXPECT_EQ(img.pixelColor(300, 150), QColor(255, 0, 255));
  EXPECT_EQ(b.box->renderCount(), 0);

  b.box->setPending(true);
  img = b.shot();
  EXPECT_EQ(img.pixelColor(300, 150), QColor(192, 192, 192));
  b.box->setSeries(b.s.get(), &b.v);  // still pending: silver, no graph
  img = b.shot();
  // Column 701 is 707 - 6, where the frame's right line stands once a graph is drawn; silver there
  // means no graph yet.
  EXPECT_EQ(img.pixelColor(701, 100), QColor(192, 192, 192));
  EXPECT_EQ(b.box->renderCount(), 0);

  b.box->setPending(false);
  img = b.shot();
  EXPECT_EQ(img.pixelColor(701, 100), viewer::graph::GraphColors::defaults().axes);
  EXPECT_EQ(img.pixelColor(b.midX(1), 100), viewer::graph::GraphColors::defaults().cursor);
  EXPECT_EQ(b.v.cursorX, b.midX(1));
}

// The box keeps its zoom's summary of the line: a series decoded into the same object
// shows once the graph is invalidated, as after every decode.
TEST(GraphWidget, ASeriesReplacedInPlaceIsDrawnAfresh) {
  Box b;
  b.box->setSeries(b.s.get(), &b.v);
  const QImage before = b.shot();
  // The exposures stay the same and only the activities differ, so a summary kept from the old
  // series would show as wrong levels.
  auto other = makeSeries(std::vector<int64_t>(12, 300), {260, 10, 20, 250, 15, 240, 30, 200, 25, 190, 35, 180});
  *b.s = *other;
  b.box->invalidateGraph();
  const QImage after = b.shot();

  Box fresh;
  *fresh.s = *other;
  // Both views were set up from the first series, whose peak is 267, before the data was replaced.
  // The scales therefore agree and the pictures can be compared whole.
  fresh.box->setSeries(fresh.s.get(), &fresh.v);
  EXPECT_TRUE(after == fresh.shot());
  EXPECT_FALSE(after == before);
}

TEST(GraphWidget, CursorMoveRepaintsOnlyTheTwoColumns) {
  Box b;
  b.box->setSeries(b.s.get(), &b.v);
  // Paint events still waiting from the setup are delivered now, so the spy sees only those the
  // cursor move causes.
  QApplication::processEvents();
  b.shot();
  const int renders = b.box->renderCount();
  ASSERT_GE(renders, 1);

  PaintSpy spy;
  b.box->installEventFilter(&spy);
  const int oldX = b.midX(1);
  // The view's index is changed first, because moveCursorMark() takes the new place from the view.
  b.v.cursorIndex = 6;
  const int newX = b.midX(6);
  b.box->moveCursorMark();
  QApplication::processEvents();
  b.box->removeEventFilter(&spy);

  ASSERT_FALSE(spy.regions.isEmpty());
  // The columns may arrive in one paint event or in several, so their regions are united before
  // the comparison.
  QRegion painted;
  for (const QRegion& r : spy.regions) painted += r;
  EXPECT_EQ(painted, QRegion(oldX, 0, 1, kH) + QRegion(newX, 0, 1, kH));
  EXPECT_EQ(b.box->renderCount(), renders);
  EXPECT_EQ(b.box->cursorX(), newX);
  EXPECT_EQ(b.v.cursorX, newX);

  // What the window shows now, read from its backing store without painting, is what
  // a full render with the cursor at its new place gives.
  const QImage shown =
      QGuiApplication::primaryScreen()->grabWindow(b.parent.winId()).toImage().convertToFormat(QImage::Format_RGB32);
  EXPECT_EQ(b.box->renderCount(), renders);
  ASSERT_EQ(shown.size(), QSize(kW, kH));
  EXPECT_EQ(shown.pixelColor(newX, 150), viewer::graph::GraphColors::defaults().cursor);
  EXPECT_NE(shown.pixelColor(oldX, 150), viewer::graph::GraphColors::defaults().cursor);
  EXPECT_EQ(shown, b.shot().convertToFormat(QImage::Format_RGB32));
  // The grab on the line before is the one full render added; the move itself caused none.
  EXPECT_EQ(b.box->renderCount(), renders + 1);
}

TEST(GraphWidget, CursorTakesTheCurrentCursorColourAtItsMove) {
  Box b;
  viewer::graph::GraphColors c;
  // The source refers to the test's own colours, so the change below reaches the box without a
  // second call.
  b.box->setColorSource([&c] { return c; });
  b.box->setSeries(b.s.get(), &b.v);
  b.shot();
  c.cursor = QColor(255, 0, 128);
  b.v.cursorIndex = 3;
  b.box->moveCursorMark();
  const QImage img = b.shot();
  EXPECT_EQ(img.pixelColor(b.midX(3), 150), c.cursor);
}

TEST(GraphWidget, ZoomMarksStayUntilTheGraphIsInvalidated) {
  Box b;
  b.box->setSeries(b.s.get(), &b.v);
  b.shot();
  b.box->addZoomMark(200, 100);
  b.box->addZoomMark(400, 120);
  QImage img = b.shot();
  // A mark reaches two pixels from its centre: 198 to 202 across for the first, down to 122 for
  // the second. Column 203 is already clear.
  for (QPoint p : {QPoint(200, 100), QPoint(198, 100), QPoint(202, 100), QPoint(200, 98), QPoint(400, 122)})
    EXPECT_EQ(img.pixelColor(p), QColor(255, 0, 0)) << p.x() << "," << p.y();
  EXPECT_NE(img.pixelColor(203, 100), QColor(255, 0, 0));

  const int renders = b.box->renderCount();
  b.box->invalidateGraph();
  img = b.shot();
  EXPECT_NE(img.pixelColor(200, 100), QColor(255, 0, 0));
  EXPECT_EQ(b.box->renderCount(), renders + 1);
}

TEST(GraphWidget, PressesOfAnyButtonAreReported) {
  Box b;
  QSignalSpy spy(b.box, &viewer::graph::GraphWidget::pressed);
  QTest::mousePress(b.box, Qt::RightButton, Qt::ShiftModifier, QPoint(120, 80));
  // Column 5 lies left of the plot, so presses on the margin are reported too.
  QTest::mousePress(b.box, Qt::LeftButton, Qt::NoModifier, QPoint(5, 300));
  ASSERT_EQ(spy.count(), 2);
  EXPECT_EQ(spy[0][0].toInt(), 120);
  EXPECT_EQ(spy[0][1].toInt(), 80);
  EXPECT_EQ(spy[1][0].toInt(), 5);
  EXPECT_EQ(spy[1][1].toInt(), 300);
}

TEST(GraphWidget, ResizeRendersAtTheNewSize) {
  Box b;
  b.box->setSeries(b.s.get(), &b.v);
  b.shot();
  QSignalSpy spy(b.box, &viewer::graph::GraphWidget::resized);
  b.parent.resize(1000, 600);
  b.box->setGeometry(0, 0, 1000, 600);
  // The parent has no layout and the view does not follow the box by itself here, so the test
  // resizes window, box and view one after another before grabbing.
  viewer::graph::resizeView(b.v, *b.s, 1000, 600);
  ASSERT_EQ(spy.count(), 1);
  const QImage img = b.shot();
  EXPECT_EQ(img.size(), QSize(1000, 600));
  // The frame's right line keeps its distance of 6 from the edge, moving from column 701 to 994.
  EXPECT_EQ(img.pixelColor(1000 - 6, 300), viewer::graph::GraphColors::defaults().axes);
}
