// «Сводка станций» over a network of 20 instruments: the rows worst first, sorted by
// any column as its kind sorts, coloured by state; the window reading on its own
// thread when opened, on F5 and on every tick of its timer, a double click opening the
// instrument's last 30 days, and an archive that cannot be read told in the window.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QImage>
#include <QTimer>
#include <algorithm>
#include <ctime>
#include <map>

#include "archive/tests/scratch_archive.h"
#include "archive/tests/silent_server.h"
#include "viewer/shell/tests/viewer_fixture.h"
#include "viewer/stations/core/station_table.h"
#include "viewer/stations/tests/station_network.h"
#include "viewer/stations/text/stations_text.h"
#include "viewer/stations/ui/stations_window.h"

namespace {

using rad::archive::Dialect;
using rad::archive::test::ScratchArchive;
using rad::viewer::stations::Cell;
using rad::viewer::stations::SortKey;
using rad::viewer::stations::State;
using rad::viewer::stations::stateColors;
using rad::viewer::stations::StationRead;
using rad::viewer::stations::StationsWindow;
using rad::viewer::stations::StationTable;
namespace net = rad::viewer::stations::test;

constexpr int kWaitMs = 60000;  // a loaded machine; the waits end as soon as the condition holds

int severity(State s) { return static_cast<int>(s); }  // the enum rises with concern

int columnOf(const StationTable& t, const std::string& title) {
  for (std::size_t i = 0; i < t.columns.size(); ++i)
    if (t.columns[i].title == title) return static_cast<int>(i);
  ADD_FAILURE() << "no column " << title;
  return 0;
}

std::map<uint16_t, State> statesOf(const StationTable& t) {
  std::map<uint16_t, State> out;
  for (const auto& r : t.rows) out[r.instrument] = r.state;
  return out;
}

class Stations : public Viewer {
 protected:
  void SetUp() override {
    Viewer::SetUp();
    qputenv("XDG_DATA_HOME", QFile::encodeName(dir.filePath("data")));
    qputenv("RADON_ARCHIVE", QByteArray::fromStdString(archive.name()));
    net::addStationNetwork(*archive.open(), now);
  }
  void TearDown() override {
    Viewer::TearDown();
    qunsetenv("RADON_ARCHIVE");
  }
  StationsWindow* openStations() {
    window->findChild<QAction*>("stationsAction")->trigger();
    StationsWindow* w = window->stationsWindow();
    EXPECT_NE(w, nullptr);
    if (w) {
      EXPECT_TRUE(QTest::qWaitFor([w] { return !w->refreshing(); }, kWaitMs));
    }
    return w;
  }
  // One more instrument, as a download would bring it.
  void addInstrument(uint16_t number) {
    int64_t end = 0;
    archive.open()->addFile(net::networkFile(number, 1, now - 86400, now - 3600, 80, number, end), "new.rad", {}, now);
  }

  const int64_t now = static_cast<int64_t>(std::time(nullptr));
  ScratchArchive archive{Dialect::Sqlite};
};

// The rows of the 20 instruments without a window: every instrument once, worst
// first, the troubles each in the state the README's rules give it.
TEST_F(Stations, TheTableIsWorstFirstAndSortsEachColumnByItsKind) {
  rad::stations::StatusInput input;
  input.now = now;
  StationRead r = rad::viewer::stations::readStations(archive.name(), input);
  ASSERT_EQ(r.error, "");
  StationTable& t = r.table;
  ASSERT_EQ(t.rows.size(), std::size_t{net::kNetworkInstruments});
  for (std::size_t i = 1; i < t.rows.size(); ++i)
    EXPECT_GE(severity(t.rows[i - 1].state), severity(t.rows[i].state)) << "row " << i;
  for (const auto& row : t.rows) ASSERT_EQ(row.cells.size(), t.columns.size());
  const std::map<uint16_t, State> states = statesOf(t);
  for (const net::NetworkInstrument& n : net::networkInstruments()) {
    const State want = n.trouble == net::Trouble::Normal  ? State::Normal
                       : n.trouble == net::Trouble::Empty ? State::NoData
                       : n.trouble == net::Trouble::HighLevel || n.trouble == net::Trouble::Silent ||
                               n.trouble == net::Trouble::Gone || n.trouble == net::Trouble::Failing ||
                               n.trouble == net::Trouble::Incomplete
                           ? State::Alarm
                           : State::Attention;
    EXPECT_EQ(states.at(n.number), want) << n.number;
  }

  // Each column by its key, both ways: numbers as numbers, times as times, the state
  // by severity, empty cells last.
  for (int c = 0; c < static_cast<int>(t.columns.size()); ++c) {
    const std::string& title = t.columns[static_cast<std::size_t>(c)].title;
    for (const bool ascending : {true, false}) {
      rad::viewer::stations::sortRows(t, c, ascending);
      bool emptySeen = false;
      for (std::size_t i = 1; i < t.rows.size(); ++i) {
        const SortKey& a = t.rows[i - 1].cells[static_cast<std::size_t>(c)].key;
        const SortKey& b = t.rows[i].cells[static_cast<std::size_t>(c)].key;
        emptySeen = emptySeen || std::holds_alternative<std::monostate>(a);
        if (std::holds_alternative<std::monostate>(b)) continue;
        EXPECT_FALSE(emptySeen) << title << ": a value after an empty cell";
        EXPECT_EQ(a.index(), b.index()) << title;
        EXPECT_TRUE(ascending ? !(b < a) : !(a < b)) << title << " row " << i;
      }
    }
  }
  // Numbers and times sort by their values, never by their texts.
  for (const char* title : {"Прибор", "Состояние", "Последняя\nзагрузка", "Последнее\nизмерение", "Смещение\nчасов, с"})
    for (const auto& row : t.rows) {
      const SortKey& key = row.cells[static_cast<std::size_t>(columnOf(t, title))].key;
      EXPECT_FALSE(std::holds_alternative<std::string>(key)) << title;
    }
  const int instrument = columnOf(t, "Прибор");
  rad::viewer::stations::sortRows(t, instrument, false);
  EXPECT_EQ(t.rows.front().instrument, net::kFirstInstrument + net::kNetworkInstruments - 1);
  // The oldest measurement is the instrument gone for half a year: times sort as times
  // (a text sort would go by the day of the month), the one never measured last.
  const int last = columnOf(t, "Последнее\nизмерение");
  rad::viewer::stations::sortRows(t, last, true);
  EXPECT_EQ(t.rows.front().instrument, 2120);
  EXPECT_EQ(t.rows.back().instrument, 2118);
  const int state = columnOf(t, "Состояние");
  rad::viewer::stations::sortRows(t, state, true);
  EXPECT_EQ(t.rows.front().state, State::Normal);
  EXPECT_TRUE(std::holds_alternative<double>(t.rows.front().cells[static_cast<std::size_t>(state)].key));
}

// Relative luminance and contrast as WCAG 2 counts them.
double luminance(rad::viewer::stations::Rgb c) {
  const auto channel = [](uint8_t v) {
    const double s = v / 255.0;
    return s <= 0.03928 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
  };
  return 0.2126 * channel(c.r) + 0.7152 * channel(c.g) + 0.0722 * channel(c.b);
}
double contrast(rad::viewer::stations::Rgb a, rad::viewer::stations::Rgb b) {
  const double x = luminance(a), y = luminance(b);
  return (std::max(x, y) + 0.05) / (std::min(x, y) + 0.05);
}

// The window's column titles are radarchive status's words, capitalised and on two
// lines; a mean's cell has the same words as its line, laid out for the table.
TEST(StationsText, TheTitlesAndTheMeansAreRadarchiveStatussWordsInTheTablesLayout) {
  namespace rs = rad::stations;
  using rad::viewer::stations::ColumnId;
  const char* titles[] = {"Прибор",
                          "Станция",
                          "Состояние",
                          "Последняя\nзагрузка",
                          "Результат",
                          "Последнее\nизмерение",
                          "Смещение\nчасов, с",
                          "Уход,\nс/сут",
                          "Промежуток\nдо сих пор",
                          "Конфликты\n(новые)",
                          "Среднее 24 ч,\nБк/м³",
                          "Среднее 30 сут,\nБк/м³",
                          "Причины"};
  ASSERT_EQ(std::size(titles), std::size_t{rad::viewer::stations::kColumnCount});
  for (int c = 0; c < rad::viewer::stations::kColumnCount; ++c)
    EXPECT_EQ(rad::viewer::stations::columnTitle(static_cast<ColumnId>(c)), titles[c]) << c;

  rs::InstrumentStatus row;
  rs::StatusInput input;
  using rad::viewer::reports::Verdict;
  row.day.known = true;
  row.day.mean = 78.4;
  row.day.expanded = 12.3;
  for (const Verdict v : {Verdict::Conforms, Verdict::Undetermined}) {
    row.day.verdicts.emplace_back();
    row.day.verdicts.back().verdict = v;
  }
  EXPECT_EQ(rad::viewer::stations::cellText(row, ColumnId::DayMean, input), "78 ± 12:\nсоответствует / не определено");
  EXPECT_EQ(rs::meanVerdictsText(row.day, rs::MeanLayout::Line), "78±12; соответствует; не определено");
  EXPECT_EQ(rad::viewer::stations::cellText(row, ColumnId::MonthMean, input), "");
  EXPECT_EQ(rs::meanVerdictsText(row.month, rs::MeanLayout::Line), "—");
}

TEST(StateColors, EachStateItsOwnGroundAndItsTextLegibleOnIt) {
  const State all[] = {State::Normal, State::Attention, State::Alarm, State::NoData};
  for (const State s : all) {
    EXPECT_GE(contrast(stateColors(s).text, stateColors(s).background), 7.0) << static_cast<int>(s);
    for (const State o : all)
      EXPECT_EQ(o == s, stateColors(o).background == stateColors(s).background) << static_cast<int>(o);
  }
}

// Opened, the window reads the default archive (RADON_ARCHIVE here) off the GUI
// thread; every tick of its timer and F5 read it again.
TEST_F(Stations, TheWindowReadsAgainOnEveryTickAndOnF5) {
  StationsWindow* w = openStations();
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->model().rowCount(), net::kNetworkInstruments);
  EXPECT_TRUE(w->statusText().contains(QString::fromStdString(archive.name()))) << w->statusText().toStdString();
  ASSERT_TRUE(w->refreshTimer()->isActive());
  EXPECT_EQ(w->refreshTimer()->interval(), rad::viewer::stations::kRefreshIntervalMs);

  addInstrument(2199);
  EXPECT_EQ(w->model().rowCount(), net::kNetworkInstruments);  // nothing reads by itself between ticks
  w->refreshTimer()->setInterval(1);
  EXPECT_TRUE(QTest::qWaitFor([w] { return w->model().rowCount() == net::kNetworkInstruments + 1; }, kWaitMs));
  w->refreshTimer()->setInterval(rad::viewer::stations::kRefreshIntervalMs);
  ASSERT_TRUE(QTest::qWaitFor([w] { return !w->refreshing(); }, kWaitMs));

  addInstrument(2198);
  QTest::keyClick(w, Qt::Key_F5);
  EXPECT_TRUE(QTest::qWaitFor([w] { return w->model().rowCount() == net::kNetworkInstruments + 2; }, kWaitMs));

  w->close();
  EXPECT_FALSE(w->refreshTimer()->isActive());
  EXPECT_EQ(dialogs.errors, QStringList());
}

// A double click opens the instrument of the row clicked, as sorted, over the archive
// dialog's «последние 30 дней».
TEST_F(Stations, ADoubleClickOpensThatInstrumentsLastThirtyDays) {
  StationsWindow* w = openStations();
  ASSERT_NE(w, nullptr);
  ASSERT_EQ(w->model().rowCount(), net::kNetworkInstruments);
  const int instrument = columnOf(w->model().table(), "Прибор");
  w->view()->sortByColumn(instrument, Qt::AscendingOrder);
  ASSERT_EQ(w->model().table().rows.front().instrument, net::kFirstInstrument);
  QTableView* view = w->view();
  const QRect cell = view->visualRect(w->model().index(0, instrument));
  // A double click is a press, a release and the press that makes it double.
  QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, cell.center());
  QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, cell.center());
  ASSERT_EQ(dialogs.errors, QStringList());
  ASSERT_TRUE(window->showingHistory());
  EXPECT_TRUE(window->statusPanel(0).startsWith("Прибор 2101, последние 30 дней: с "))
      << window->statusPanel(0).toStdString();
  rad::viewer::archive::HistoryRequest all{
      archive.name(), net::kFirstInstrument, {rad::viewer::archive::Period::All, {}, {}}};
  const rad::viewer::archive::HistoryView whole = rad::viewer::archive::loadHistoryView(all);
  ASSERT_EQ(whole.error, "");
  // 35 days in the archive, the last 30 of them shown.
  const auto& s = window->series();
  EXPECT_EQ(window->index().instrumentNumber, net::kFirstInstrument);
  ASSERT_GT(s.measCount, 0u);
  EXPECT_LT(s.measCount, whole.series.measCount);
  EXPECT_LE(s.elapsedSec.back(), 30 * 86400);
  EXPECT_GT(s.elapsedSec.back(), 29 * 86400);
}

// The archive last opened in the viewer before the default one.
TEST_F(Stations, TheWindowReadsTheArchiveLastOpened) {
  qputenv("RADON_ARCHIVE", QFile::encodeName(dir.filePath("nowhere.sqlite")));
  ASSERT_TRUE(window->openHistory({archive.name(), 2103, {rad::viewer::archive::Period::LastWeek, {}, {}}}));
  StationsWindow* w = openStations();
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->model().rowCount(), net::kNetworkInstruments) << w->statusText().toStdString();
}

// An archive that is not there, and a server that never answers: told in the window
// in Russian, no box, and the window answers events all the while.
TEST_F(Stations, AnArchiveThatCannotBeReadIsToldInTheWindow) {
  qputenv("RADON_ARCHIVE", QFile::encodeName(dir.filePath("nowhere.sqlite")));
  StationsWindow* w = openStations();
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->model().rowCount(), 0);
  EXPECT_TRUE(w->statusText().startsWith("Сводка не обновлена. ")) << w->statusText().toStdString();
  EXPECT_TRUE(w->statusText().contains("nowhere.sqlite")) << w->statusText().toStdString();
  EXPECT_EQ(dialogs.errors, QStringList());

  const rad::archive::test::SilentServer silent;
  ASSERT_NE(silent.port(), 0);
  w->setArchive(silent.uri() + "?connect_timeout=3");
  QElapsedTimer clock;
  clock.start();
  w->refresh();
  EXPECT_LT(clock.elapsed(), 1500) << "the read held the window";
  EXPECT_TRUE(w->refreshing());
  EXPECT_EQ(w->statusText(), "Обновление…");
  bool ticked = false;
  QTimer::singleShot(0, w, [&] { ticked = true; });
  EXPECT_TRUE(QTest::qWaitFor([&] { return ticked; }, 1000)) << "the window waits on the server";
  EXPECT_TRUE(QTest::qWaitFor([w] { return !w->refreshing(); }, kWaitMs));
  EXPECT_TRUE(w->statusText().contains("не ответил")) << w->statusText().toStdString();
  EXPECT_EQ(dialogs.errors, QStringList());
}

// The window as the screen shows it: every state's ground where its rows are.
TEST_F(Stations, TheGrabbedWindowShowsTheStatesColours) {
  StationsWindow* w = openStations();
  ASSERT_NE(w, nullptr);
  ASSERT_EQ(w->model().rowCount(), net::kNetworkInstruments);
  const QImage image = w->grab().toImage().convertToFormat(QImage::Format_RGB32);
  for (const State s : {State::Normal, State::Attention, State::Alarm, State::NoData}) {
    const auto c = stateColors(s).background;
    const QRgb want = qRgb(c.r, c.g, c.b);
    int found = 0;
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x) found += image.pixel(x, y) == want;
    EXPECT_GT(found, 500) << "state " << static_cast<int>(s);
  }
}

}  // namespace
