#include "viewer_fixture.h"

TEST_F(Viewer, EdgesOfTheVisibleRegion) {
  Open(Write("five.rad", FiveMeasurements()));
  window->SBToEndClick();
  window->SBToRightClick();
  EXPECT_EQ(window->view().CursorIndex, 5);
  EXPECT_EQ(window->statusPanel(1), "Это последнее измерение в области видимости ");
  window->SBToLeftClick();
  EXPECT_EQ(window->statusPanel(1), " ");
  window->SBToHomeClick();
  window->SBToLeftClick();
  EXPECT_EQ(window->view().CursorIndex, 1);
  EXPECT_EQ(window->statusPanel(1), "Это первое измерение в области видимости ");
}

TEST_F(Viewer, ZoomThenInitialViewKeepsTheCursor) {
  Open(Write("five.rad", FiveMeasurements()));
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
  rad::PaintBox* box = window->paintBox();
  const rad::DecodedSeries& s = window->series();
  auto xOf = [&](int i) { return static_cast<int>(rad::CursorXOf(window->view(), s, i)); };
  window->findChild<QToolButton*>("SBMasGS")->click();
  EXPECT_EQ(window->statusPanel(1), "Укажите на графике мышью область видимости ");
  const int x4 = xOf(4), x2 = xOf(2);
  QTest::mouseClick(box, Qt::RightButton, {}, QPoint(x4, 50));  // any button, second corner first
  QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(x2, 200));
  EXPECT_EQ(window->view().FirstVisible, 2);
  EXPECT_EQ(window->view().VisibleCount, 3);
  EXPECT_EQ(window->view().CursorIndex, 2);
  EXPECT_EQ(Label("NIsm"), "2");
  EXPECT_EQ(window->view().VisibleRange, 4267);  // the largest activity of 2..4 (300 s)
  window->SBToEndClick();
  EXPECT_EQ(window->view().CursorIndex, 4);
  window->findChild<QToolButton*>("SBMasGA")->click();
  EXPECT_EQ(window->view().FirstVisible, 1);
  EXPECT_EQ(window->view().VisibleCount, 5);
  EXPECT_EQ(window->view().CursorIndex, 4);
  // A normal press picks the measurement under it.
  QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(xOf(3), 100));
  EXPECT_EQ(window->view().CursorIndex, 3);
  EXPECT_EQ(Label("NIsm"), "3");
}

namespace {
// Clicks the cell of measurement m in the table window's grid.
void ClickTableRow(rad::TFormTable* table, int m) {
  QTableView* grid = table->grid();
  const QRect cell = grid->visualRect(grid->model()->index(m - 1, 1));
  QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
}
}  // namespace

TEST_F(Viewer, TableWindowFollowsTheCursorAndKeepsItInTheRegion) {
  Open(Write("five.rad", FiveMeasurements()));
  window->SBToRightClick();
  window->findChild<QToolButton*>("SBTab")->click();
  rad::TFormTable* table = window->formTable();
  ASSERT_TRUE(table->isVisible());
  ASSERT_TRUE(QTest::qWaitForWindowExposed(table));
  EXPECT_EQ(table->currentRow(), 2);
  window->SBToRightClick();
  EXPECT_EQ(table->currentRow(), 3);

  // Zoom to 2..4, then click rows inside, above and below the region.
  const rad::DecodedSeries& s = window->series();
  window->SBMasGSClick();
  window->GetPos(static_cast<int>(rad::CursorXOf(window->view(), s, 2)), 10);
  window->GetPos(static_cast<int>(rad::CursorXOf(window->view(), s, 4)), 10);
  ASSERT_EQ(window->view().FirstVisible, 2);
  QApplication::processEvents();  // the zoomed graph is painted before the next click
  ClickTableRow(table, 4);
  EXPECT_EQ(window->view().CursorIndex, 4);
  EXPECT_EQ(Label("NIsm"), "4");
  EXPECT_EQ(Label("TimIsm"), "1200");
  EXPECT_EQ(window->paintBox()->cursorX(), rad::CursorXOf(window->view(), s, 4));

  ClickTableRow(table, 1);  // above: cursor to the first visible, panel and line unchanged
  EXPECT_EQ(window->statusPanel(1), "Это первое измерение в области видимости ");
  EXPECT_EQ(window->view().CursorIndex, 2);
  EXPECT_EQ(Label("NIsm"), "4");
  EXPECT_EQ(table->currentRow(), 4);
  EXPECT_EQ(window->paintBox()->cursorX(), rad::CursorXOf(window->view(), s, 4));

  ClickTableRow(table, 5);  // below
  EXPECT_EQ(window->statusPanel(1), "Это последнее измерение в области видимости ");
  EXPECT_EQ(window->view().CursorIndex, 4);
  EXPECT_EQ(table->currentRow(), 4);

  // Opening another file closes the table window.
  window->SBOpenClick();
  EXPECT_FALSE(table->isVisible());
}
