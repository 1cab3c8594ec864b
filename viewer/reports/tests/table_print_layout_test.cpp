#include "viewer/reports/core/table_print_layout.h"

#include <gtest/gtest.h>

#include "viewer/reports/tests/report_fixture.h"

namespace rad {
namespace {

TEST(TablePrintGeometry, FontHeightAndLinePitch) {
  struct Case {
    int dpi, h, lh;
  };
  // Font height is a sixth of an inch and the pitch one and a half times that: 600/6 = 100, then
  // 150.
  const Case cases[] = {{600, 100, 150}, {1200, 200, 300}, {96, 16, 24}, {300, 50, 75}, {72, 12, 18}};
  for (const Case& c : cases) {
    EXPECT_EQ(viewer::reports::printFontHeight(c.dpi), c.h) << c.dpi;
    EXPECT_EQ(viewer::reports::printLinePitch(c.h), c.lh) << c.h;
  }
  EXPECT_EQ(viewer::reports::printLinePitch(25), 38);  // 37.5, halves to even
  // Here the even neighbour is the lower one; rounding halves up would give 41.
  EXPECT_EQ(viewer::reports::printLinePitch(27), 40);  // 40.5
}

TEST(TablePrintTexts, HeaderAndRowLines) {
  const test::Decoded d = test::threeMeasurements();
  const auto inst = viewer::reports::printInstrumentLines(viewer::reports::makeReportHeader(*d.index, *d.series));
  EXPECT_EQ(inst, (std::vector<std::string>{"Файл Подвал Ёлка ёж.rad; Серия N 7", "Номер прибора 4711",
                                            "Чувствительность=2.50*10-5   Бк-1 * м3 * c-1", "ЭРОА=40±6 Бк/м3"}));
  EXPECT_EQ(viewer::reports::printHeaderLine1(d.table),
            "N изм.       Время начала       Время оконч.    Активность,  Экспозиция, c");
  EXPECT_EQ(viewer::reports::printHeaderLine2(), std::string(49, ' ') + "(Бк/м3)");
  EXPECT_EQ(viewer::reports::printRowLine(d.table, 2),
            "2           5 мар 15:57:29     6 мар 18:37:29    53±8             96000");
}

// Which rows land on which page, and at which y, for P and lh.
TEST(TablePrintLayout, Pagination) {
  const test::Decoded d = test::regular(20, 60);
  const viewer::reports::ReportHeader h = viewer::reports::makeReportHeader(*d.index, *d.series);
  struct Case {
    int p, lh, first, last;
    std::vector<std::vector<int>> rowsPerPage;  // row numbers by page
  };
  // With pitch 10, page 1 has its rows at y 100, 110 and on, later pages from y 40, and a row is
  // printed while its y is below p. For p 150 that is 100..140, five rows, then 40..140, eleven,
  // which leaves four of the twenty.
  const Case cases[] = {
      {150, 10, 1, 1, {{1}}},
      {150, 10, 1, 20, {{1, 2, 3, 4, 5}, {6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}, {17, 18, 19, 20}}},
      {151, 10, 1, 20, {{1, 2, 3, 4, 5, 6}, {7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18}, {19, 20}}},
      {141, 10, 4, 8, {{4, 5, 6, 7, 8}}},        // the row at y 140 < P is still printed
      {150, 10, 1, 5, {{1, 2, 3, 4, 5}}},        // ends with the page: no empty page after it
      {75, 10, 1, 6, {{1}, {2, 3, 4, 5}, {6}}},  // one row after the headers whatever is left
  };
  for (const Case& c : cases) {
    const viewer::reports::TablePrintLayout layout =
        viewer::reports::layoutTablePrint(h, d.table, {c.first, c.last}, c.p, c.lh);
    EXPECT_TRUE(layout.complete);
    ASSERT_EQ(layout.pages.size(), c.rowsPerPage.size()) << c.p << " " << c.first << ".." << c.last;
    for (std::size_t pg = 0; pg < layout.pages.size(); ++pg) {
      const viewer::reports::PrintPage& page = layout.pages[pg];
      const std::size_t skip = pg == 0 ? 4u : 0u;  // the instrument header, page 1 only
      ASSERT_EQ(page.size(), skip + 2 + c.rowsPerPage[pg].size());
      const int top = pg == 0 ? 7 * c.lh : c.lh;
      EXPECT_EQ(page[skip], (viewer::reports::PrintText{10, top, viewer::reports::printHeaderLine1(d.table)}));
      EXPECT_EQ(page[skip + 1], (viewer::reports::PrintText{10, top + c.lh, viewer::reports::printHeaderLine2()}));
      for (std::size_t k = 0; k < c.rowsPerPage[pg].size(); ++k) {
        const int row = c.rowsPerPage[pg][k];
        // The offset of 3 is two heading lines and an empty one.
        EXPECT_EQ(page[skip + 2 + k], (viewer::reports::PrintText{10, top + (3 + static_cast<int>(k)) * c.lh,
                                                                  viewer::reports::printRowLine(d.table, row)}))
            << "page " << pg + 1 << " row " << row;
      }
    }
    for (int i = 0; i < 4; ++i) EXPECT_EQ(layout.pages[0][static_cast<std::size_t>(i)].y, (2 + i) * c.lh);
  }
}

// The protocol's rule: a row only when its whole line ends at or above P, so nothing
// reaches a footer below P; the printout's rule takes any row whose top is above P.
TEST(TablePrintLayout, WholeLinesEndAboveThePage) {
  const test::Decoded d = test::regular(20, 60);
  const viewer::reports::ReportHeader h = viewer::reports::makeReportHeader(*d.index, *d.series);
  using viewer::reports::RowFit;
  struct Case {
    int p;
    RowFit fit;
    std::vector<int> rowsPerPage;
  };
  const Case cases[] = {
      {151, RowFit::TopAbove, {6, 12, 2}},     // row 6 at 150 runs to 160
      {151, RowFit::WholeLine, {5, 11, 4}},    // rows at 100..140 end at 150, 151 at most
      {150, RowFit::WholeLine, {5, 11, 4}},    // the row at 140 ends at 150 = P: it fits
      {149, RowFit::WholeLine, {4, 10, 6}},    // the row at 140 would end at 150
      {110, RowFit::WholeLine, {1, 7, 7, 5}},  // later pages: rows at 40..100
  };
  for (const Case& c : cases) {
    const viewer::reports::TablePrintLayout layout =
        viewer::reports::layoutTablePrint(h, d.table, {1, 20}, c.p, 10, c.fit);
    ASSERT_TRUE(layout.complete) << c.p;
    std::vector<int> counts;
    for (std::size_t pg = 0; pg < layout.pages.size(); ++pg) {
      const std::size_t skip = (pg == 0 ? 4u : 0u) + 2u;
      counts.push_back(static_cast<int>(layout.pages[pg].size() - skip));
      if (c.fit == RowFit::WholeLine) EXPECT_LE(layout.pages[pg].back().y + 10, c.p) << c.p << " page " << pg + 1;
    }
    EXPECT_EQ(counts, c.rowsPerPage) << c.p;
  }
  // A first row that would not end above P is no table at all.
  EXPECT_FALSE(viewer::reports::layoutTablePrint(h, d.table, {1, 5}, 109, 10, RowFit::WholeLine).complete);
  EXPECT_TRUE(viewer::reports::layoutTablePrint(h, d.table, {1, 5}, 109, 10, RowFit::TopAbove).complete);
}

TEST(TablePrintLayout, PageTooSmallOrEmptyRange) {
  const test::Decoded d = test::regular(5, 60);
  const viewer::reports::ReportHeader h = viewer::reports::makeReportHeader(*d.index, *d.series);
  // At height 70 the headings of page 1, due at y 70, have no room and the layout is incomplete,
  // while a height of 75 is enough.
  EXPECT_FALSE(viewer::reports::layoutTablePrint(h, d.table, {1, 5}, 70, 10).complete);
  const viewer::reports::TablePrintLayout empty = viewer::reports::layoutTablePrint(h, d.table, {3, 2}, 1000, 10);
  EXPECT_TRUE(empty.complete);
  ASSERT_EQ(empty.pages.size(), 1u);
  // An empty range still prints the instrument lines, but no column headings.
  EXPECT_EQ(empty.pages[0].size(), 4u);
}

}  // namespace
}  // namespace rad
