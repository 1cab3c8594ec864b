/*
 * Drives a live TableWindow over a decoded series and checks who decides when the current cell
 * moves. Moves by mouse, by keyboard and through setCurrentRow are put to a select hook as a
 * column and a measurement number, and a refusal leaves the earlier cell current. The fixture's
 * hook logs what it is asked and refuses by a limit the tests can lower, so a test compares both
 * the questions and the cell that results. Columns count from 0 in the model's order and
 * measurements from 1, so measurement m sits in model row m - 1. The history test builds its own
 * window and reads row colours from a grabbed image.
 */
#include "viewer/reports/ui/table_window.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QHeaderView>
#include <QTest>

#include <utility>
#include <vector>

#include "measurement/history.h"
#include "viewer/data/text/decode_text.h"
#include "viewer/reports/tests/report_fixture.h"
#include "viewer/reports/ui/measurement_table_model.h"

namespace rad {
namespace {

// Shared setup: a window over 30 measurements of 60 s, with the select hook replaced by a
// recorder. Row limits in the tests, such as 31 being out of range, follow from that 30.
class TableWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    data_ = test::regular(30, 60);
    // The window gets the table's address, so data_ has to be filled first and must stay in place
    // while form_ lives.
    form_ = std::make_unique<viewer::reports::TableWindow>(&data_.table);
    // Installed before show(), so a call made while the window comes up would be recorded too;
    // WindowAndGridAsLaidOut relies on that when it expects none.
    form_->setSelectHook([this](int col, int m) {
      calls_.emplace_back(col, m);
      return m <= allowUpTo_;
    });
    form_->show();
    // The clicks below take their coordinates from the laid-out grid, so a test body runs only
    // once the window is on screen.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form_.get()));
  }
  // Clicks the cell at a column position as seen on screen, which logicalIndex turns into the
  // model's column; the two differ after a section is moved. Nothing is scrolled here, so the
  // measurement must already be in view.
  void clickCell(int visualColumn, int measurement) {
    QTableView* g = form_->grid();
    const int logical = g->horizontalHeader()->logicalIndex(visualColumn);
    const QRect rect = g->visualRect(g->model()->index(measurement - 1, logical));
    ASSERT_TRUE(rect.isValid());
    QTest::mouseClick(g->viewport(), Qt::LeftButton, {}, rect.center());
  }
  std::vector<QModelIndex> selected() const {
    const auto list = form_->grid()->selectionModel()->selectedIndexes();
    return {list.begin(), list.end()};
  }

  // Declared before form_, therefore destroyed after it: the window never outlives the table it
  // points to.
  test::Decoded data_;
  std::unique_ptr<viewer::reports::TableWindow> form_;
  // Column and measurement of each question put to the hook, in order, refused ones included.
  std::vector<std::pair<int, int>> calls_;
  // The highest measurement the hook accepts; 1000 is above the 30 rows, so nothing is refused
  // until a test lowers it.
  int allowUpTo_ = 1000;
};

TEST_F(TableWindowTest, WindowAndGridAsLaidOut) {
  QTableView* g = form_->grid();
  EXPECT_EQ(g->objectName(), "measurementGrid");
  EXPECT_TRUE(form_->windowFlags() & Qt::WindowStaysOnTopHint);
  // No caption, but not an empty title either: the desktop would show the program's name.
  EXPECT_TRUE(form_->windowTitle().trimmed().isEmpty());
  EXPECT_FALSE(form_->windowTitle().isEmpty());
  EXPECT_EQ(form_->frameGeometry().size(), QSize(440, 178));
  EXPECT_EQ(g->model()->rowCount(), 30);
  const int widths[] = {40, 97, 97, 90, 90};
  for (int c = 0; c < 5; ++c) EXPECT_EQ(g->columnWidth(c), widths[c]);
  EXPECT_EQ(g->model()->headerData(0, Qt::Horizontal).toString(), "N изм.");
  EXPECT_EQ(g->model()->headerData(4, Qt::Horizontal).toString(), "Экспозиция");
  // Model row 1 is measurement 2, and the series was built with a 60 s step.
  EXPECT_EQ(g->model()->data(g->model()->index(1, 4)).toString(), "60");
  EXPECT_EQ(g->editTriggers(), QAbstractItemView::NoEditTriggers);
  EXPECT_FALSE(g->model()->flags(g->model()->index(0, 0)) & Qt::ItemIsEditable);
  EXPECT_EQ(g->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
  EXPECT_TRUE(g->horizontalHeader()->sectionsMovable());
  EXPECT_EQ(form_->currentRow(), 1);  // a current cell from the start, as the grid has
  EXPECT_TRUE(calls_.empty());
}

// Four clicks give three calls: the repeated click on column 3 of measurement 2 is silent, while
// moving to column 0 of the same row is a change and asks again.
TEST_F(TableWindowTest, ClickingARowAsksTheHookWithItsMeasurement) {
  clickCell(1, 3);
  clickCell(3, 2);
  clickCell(3, 2);  // the current cell again: no change, no call
  clickCell(0, 2);  // another cell of the same row
  EXPECT_EQ(calls_, (std::vector<std::pair<int, int>>{{1, 3}, {3, 2}, {0, 2}}));
  EXPECT_EQ(form_->currentRow(), 2);
  EXPECT_EQ(form_->currentColumn(), 0);
  ASSERT_EQ(selected().size(), 1u);  // one cell selected, the current one
  EXPECT_EQ(selected()[0], form_->grid()->currentIndex());

  // The caption row is no cell: clicking it moves nothing.
  QHeaderView* header = form_->grid()->horizontalHeader();
  // Ten pixels into the third caption, away from the section's border, where a press could start a
  // resize instead.
  QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                    QPoint(header->sectionPosition(2) + 10, header->height() / 2));
  EXPECT_EQ(calls_.size(), 3u);
  EXPECT_EQ(form_->currentRow(), 2);
}

// With the limit at 4, the click on measurement 5 is asked about and refused, so column 2 of
// measurement 3 stays current. The selection must go back as well as the current cell; its model
// row 2 is that same measurement.
TEST_F(TableWindowTest, RefusedMoveKeepsThePreviousCell) {
  clickCell(2, 3);
  allowUpTo_ = 4;
  clickCell(1, 5);
  EXPECT_EQ(calls_.back(), std::make_pair(1, 5));
  EXPECT_EQ(form_->currentRow(), 3);
  EXPECT_EQ(form_->currentColumn(), 2);
  ASSERT_EQ(selected().size(), 1u);
  EXPECT_EQ(selected()[0].row(), 2);

  // The keyboard goes through the same gate.
  QTest::keyClick(form_->grid(), Qt::Key_Down);
  // From 3 to 4 is within the limit; the next key press asks for 5 in the same column and is
  // refused.
  EXPECT_EQ(form_->currentRow(), 4);
  QTest::keyClick(form_->grid(), Qt::Key_Down);
  EXPECT_EQ(calls_.back(), std::make_pair(2, 5));
  EXPECT_EQ(form_->currentRow(), 4);

  // Row 9 exists, so the false comes from the hook's refusal and not from a range check.
  EXPECT_FALSE(form_->setCurrentRow(9));
  EXPECT_EQ(form_->currentRow(), 4);
}

// Moving by row keeps the column, hence the call with column 3. Asking for the row that is already
// current succeeds without a call.
TEST_F(TableWindowTest, SetCurrentRowCallsTheHookOnlyOnAChange) {
  clickCell(3, 2);
  calls_.clear();
  EXPECT_TRUE(form_->setCurrentRow(28));
  EXPECT_TRUE(form_->setCurrentRow(28));
  EXPECT_EQ(calls_, (std::vector<std::pair<int, int>>{{3, 28}}));
  EXPECT_EQ(form_->currentColumn(), 3);
  // Rows 0 and 31 lie just outside 1..30 and are turned down before the hook is asked, so the call
  // count stays at 1.
  EXPECT_FALSE(form_->setCurrentRow(0));
  EXPECT_FALSE(form_->setCurrentRow(31));
  EXPECT_EQ(calls_.size(), 1u);
  // The row is scrolled into view.
  const QRect r = form_->grid()->visualRect(form_->grid()->currentIndex());
  // Intersecting is enough: a row only partly in view passes.
  EXPECT_TRUE(form_->grid()->viewport()->rect().intersects(r));
}

TEST_F(TableWindowTest, MovedColumnChangesOnlyTheView) {
  QHeaderView* header = form_->grid()->horizontalHeader();
  // From here screen position 0 shows model column 3. The hook, the current column and the table's
  // cell() must go on using 3.
  header->moveSection(3, 0);  // "Активность" shown first
  clickCell(0, 2);
  ASSERT_FALSE(calls_.empty());
  EXPECT_EQ(calls_.back(), std::make_pair(3, 2));
  const QModelIndex cur = form_->grid()->currentIndex();
  EXPECT_EQ(form_->grid()->model()->data(cur).toString().toStdString(), data_.table.cell(3, 2));
  EXPECT_EQ(data_.table.cell(0, 2), "2");
  EXPECT_EQ(form_->currentColumn(), 3);
}

// Row 20 is gone once the table holds 5 rows, so the current cell falls back to the last one, and
// the hook is not asked.
TEST_F(TableWindowTest, RefreshAfterRefillKeepsTheCellSilently) {
  form_->setCurrentRow(20);
  calls_.clear();
  test::Decoded small = test::regular(5, 60);
  // Assigned into the same object, so the window's pointer stays good; refresh() then makes the
  // view take up the new row count.
  data_.table = small.table;
  form_->refresh();
  EXPECT_EQ(form_->grid()->model()->rowCount(), 5);
  EXPECT_EQ(form_->currentRow(), 5);
  EXPECT_TRUE(calls_.empty());
}

// A history's table marks the first row of a later series and both rows of a conflict;
// a file's rows stay plain.
TEST(TableWindowHistory, SeriesBoundaryAndConflictRowsColoured) {
  using measurement::HistoryMeasurement;
  // Six one-hour measurements: hours 0 to 3 in series 1 and, after a two-hour gap, hours 5 to 8 in
  // series 2.
  std::vector<HistoryMeasurement> ms;
  for (int h = 0; h < 6; ++h) {
    HistoryMeasurement m;
    m.startYear = m.endYear = 2025;
    m.start = {3, 1, static_cast<uint8_t>(h < 3 ? h : h + 2), 0, 0};
    m.end = {3, 1, static_cast<uint8_t>(h < 3 ? h + 1 : h + 3), 0, 0};
    m.activity = 100 + h;
    m.series = h < 3 ? 1 : 2;
    m.source = h < 3 ? "a.rad" : "b.rad";
    ms.push_back(m);
  }
  // The flag is set before the copy is made, so both rows carry it. The table then has seven rows:
  // 4 opens series 2, 5 and 6 are the conflict with activities 104 and 300, and 7 is plain.
  ms[4].conflict = true;
  ms.insert(ms.begin() + 5, ms[4]);
  ms[5].activity = 300;
  const measurement::DecodedSeries s = measurement::historySeries(ms, "t");
  viewer::data::MeasurementTable table;
  table.fill(s);
  viewer::reports::TableWindow form(&table);
  form.resize(500, 300);
  form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
  QTableView* g = form.grid();
  // A selected or current cell may be painted over its row's colour, so both are dropped before
  // the image is taken.
  g->clearSelection();
  g->setCurrentIndex({});
  const QImage img = g->viewport()->grab().toImage();
  // The colour in the middle of the last column's cell, clear of the text.
  auto rowColour = [&](int measurement) {
    const QRect r = g->visualRect(g->model()->index(measurement - 1, 4));
    return img.pixelColor(r.right() - 3, r.center().y());
  };
  // Row 2 neither opens a series nor conflicts, so its colour serves as the reference for unmarked
  // rows.
  const QColor plain = rowColour(2);
  EXPECT_EQ(rowColour(1), plain);  // the first series begins the table: nothing to mark
  EXPECT_EQ(rowColour(4), viewer::reports::kSeriesStartRowColor);
  EXPECT_EQ(rowColour(5), viewer::reports::kConflictRowColor);
  EXPECT_EQ(rowColour(6), viewer::reports::kConflictRowColor);
  EXPECT_EQ(rowColour(7), plain);
  EXPECT_NE(plain, viewer::reports::kConflictRowColor);

  test::Decoded file = test::regular(5, 60);
  for (int r = 1; r <= 5; ++r) EXPECT_EQ(file.table.rowFlags(r), 0);
}

}  // namespace
}  // namespace rad
