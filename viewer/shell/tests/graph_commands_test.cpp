/*
 * Drives the viewer's window through cursor steps, zooming and the table window, and checks that
 * the cursor, the labels, the status panel and the table row agree. Measurements count from 1, and
 * the visible region is a first number with a count. Zooming takes two presses on the graph after
 * the zoom command, and the region they mark then bounds the cursor. Screen positions come from
 * the current view, so they hold only until the region changes.
 */
#include "viewer/shell/tests/viewer_fixture.h"

TEST_F(Viewer, EdgesOfTheVisibleRegion) {
  open(write("five.rad", fiveMeasurements()));
  window->lastMeasurement();
  // Already at 5 of 5, the step forward leaves the cursor in place and puts the message in panel
  // 1.
  window->nextMeasurement();
  EXPECT_EQ(window->view().cursorIndex, 5);
  EXPECT_EQ(window->statusPanel(1), "Это последнее измерение в области видимости ");
  window->previousMeasurement();
  // A step that succeeds, 5 to 4, replaces the message with one space, not with an empty text.
  EXPECT_EQ(window->statusPanel(1), " ");
  window->firstMeasurement();
  window->previousMeasurement();
  EXPECT_EQ(window->view().cursorIndex, 1);
  EXPECT_EQ(window->statusPanel(1), "Это первое измерение в области видимости ");
}

TEST_F(Viewer, ZoomThenInitialViewKeepsTheCursor) {
  open(write("five.rad", fiveMeasurements()));
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
  rad::viewer::graph::GraphWidget* box = window->graphWidget();
  const rad::measurement::DecodedSeries& s = window->series();
  // Reads the view at each call, so the same number gives another x once the region has changed.
  auto xOf = [&](int i) { return static_cast<int>(rad::viewer::graph::cursorXOf(window->view(), s, i)); };
  window->findChild<QToolButton*>("zoomInButton")->click();
  EXPECT_EQ(window->statusPanel(1), "Укажите на графике мышью область видимости ");
  // Both positions are taken before the first click, while the whole series is still shown.
  const int x4 = xOf(4), x2 = xOf(2);
  QTest::mouseClick(box, Qt::RightButton, {}, QPoint(x4, 50));  // any button, second corner first
  QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(x2, 200));
  // Clicked as 4 then 2, the corners are put in order: first 2, count 4 - 2 + 1 = 3.
  EXPECT_EQ(window->view().firstVisible, 2);
  EXPECT_EQ(window->view().visibleCount, 3);
  EXPECT_EQ(window->view().cursorIndex, 2);
  EXPECT_EQ(label("measurementNumber"), "2");
  EXPECT_EQ(window->view().visibleRange, 4267);  // the largest activity of 2..4 (300 s)
  window->lastMeasurement();
  EXPECT_EQ(window->view().cursorIndex, 4);
  window->findChild<QToolButton*>("wholeSeriesButton")->click();
  EXPECT_EQ(window->view().firstVisible, 1);
  EXPECT_EQ(window->view().visibleCount, 5);
  EXPECT_EQ(window->view().cursorIndex, 4);
  // A normal press picks the measurement under it.
  QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(xOf(3), 100));
  EXPECT_EQ(window->view().cursorIndex, 3);
  EXPECT_EQ(label("measurementNumber"), "3");
}

namespace {
// Clicks the cell of measurement m in the table window's grid.
void clickTableRow(rad::viewer::reports::TableWindow* table, int m) {
  QTableView* grid = table->grid();
  // Model rows start at 0, so measurement 4 is row 3; visualRect answers in viewport coordinates,
  // hence the click on the viewport.
  const QRect cell = grid->visualRect(grid->model()->index(m - 1, 1));
  QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
}
}  // namespace

TEST_F(Viewer, TableWindowFollowsTheCursorAndKeepsItInTheRegion) {
  open(write("five.rad", fiveMeasurements()));
  window->nextMeasurement();
  window->findChild<QToolButton*>("tableButton")->click();
  rad::viewer::reports::TableWindow* table = window->tableWindow();
  ASSERT_TRUE(table->isVisible());
  ASSERT_TRUE(QTest::qWaitForWindowExposed(table));
  EXPECT_EQ(table->currentRow(), 2);
  window->nextMeasurement();
  EXPECT_EQ(table->currentRow(), 3);

  // Zoom to 2..4, then click rows inside, above and below the region.
  const rad::measurement::DecodedSeries& s = window->series();
  window->zoomIn();
  window->graphPressed(static_cast<int>(rad::viewer::graph::cursorXOf(window->view(), s, 2)), 10);
  window->graphPressed(static_cast<int>(rad::viewer::graph::cursorXOf(window->view(), s, 4)), 10);
  ASSERT_EQ(window->view().firstVisible, 2);
  QApplication::processEvents();  // the zoomed graph is painted before the next click
  clickTableRow(table, 4);
  EXPECT_EQ(window->view().cursorIndex, 4);
  EXPECT_EQ(label("measurementNumber"), "4");
  EXPECT_EQ(label("exposure"), "1200");
  EXPECT_EQ(window->graphWidget()->cursorX(), rad::viewer::graph::cursorXOf(window->view(), s, 4));

  clickTableRow(table, 1);  // above: cursor to the first visible, panel and line unchanged
  EXPECT_EQ(window->statusPanel(1), "Это первое измерение в области видимости ");
  EXPECT_EQ(window->view().cursorIndex, 2);
  EXPECT_EQ(label("measurementNumber"), "4");
  EXPECT_EQ(table->currentRow(), 4);
  EXPECT_EQ(window->graphWidget()->cursorX(), rad::viewer::graph::cursorXOf(window->view(), s, 4));

  clickTableRow(table, 5);  // below
  EXPECT_EQ(window->statusPanel(1), "Это последнее измерение в области видимости ");
  // The region 2..4 ends at 2 + 3 - 1 = 4, so row 5 is brought back to 4.
  EXPECT_EQ(window->view().cursorIndex, 4);
  EXPECT_EQ(table->currentRow(), 4);

  // Opening another file closes the table window.
  window->openFile();
  EXPECT_FALSE(table->isVisible());
}
