#pragma once
// The viewer's main window: tool bar, menus, graph area, information panel and
// status bar, and the handlers of every command. Program state lives here for the
// whole run, as the windows do. Its code is split by concern: main_window.cpp (the
// window itself, keys), window_chrome.cpp (tool bar, menus, information panel),
// file_opening.cpp (file and series), graph_commands.cpp (cursor, zoom, grid,
// colours), report_commands.cpp (table, range, averaging, saving, printing),
// help_and_link.cpp (help, starting the link program).
#include <QMainWindow>
#include <QPointer>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "files/texts/file_texts.h"
#include "measurement/decode.h"
#include "measurement/history.h"
#include "measurement/series_index.h"
#include "viewer/archive/core/history_opening.h"
#include "viewer/data/text/decode_text.h"
#include "viewer/data/text/series_list.h"
#include "viewer/graph/core/view_state.h"

class QAction;
class QKeyEvent;
class QGroupBox;
class QLabel;
class QWidget;
class QPrinter;
namespace rad::viewer::data {
class SeriesWindow;
}  // namespace rad::viewer::data
namespace rad::viewer::graph {
class GraphWidget;
class ColorDialog;
}  // namespace rad::viewer::graph
namespace rad::viewer::stations {
class StationsWindow;
}  // namespace rad::viewer::stations
namespace rad::viewer::reports {
class ProtocolFieldsDialog;
class RangeDialog;
class TableWindow;
struct MeasRange;
}  // namespace rad::viewer::reports
namespace rad {
namespace files {
struct Outcome;
}
}  // namespace rad

namespace rad::viewer::shell {

class FittedLabel;
class HelpWindow;
class ViewerDialogs;

// The faces the windows were designed with, mapped to metric-compatible ones.
void installViewerFonts();
// Moves a secondary window over the middle of its owner.
void placeOver(QWidget& window, const QWidget& owner);

class MainWindow : public QMainWindow {
  Q_OBJECT
 public:
  // `dialogs` must outlive the window.
  explicit MainWindow(ViewerDialogs& dialogs, QWidget* parent = nullptr);
  ~MainWindow() override;

  // Creates the secondary windows, in their order, once the main window exists.
  void createSecondaryWindows();

  // Commands (each is one action, shared by its tool button and its menu item).
  void openFile();
  // «Файл › Открыть архив…»: a period of one instrument's record, shown as one series.
  void openArchive();
  // «Файл › Сводка станций…»: every instrument of the archive last opened, by state.
  void showStations();
  void showSeriesList();
  void exitProgram();
  void startLinkProgram();
  void showHelp();
  void nextMeasurement();
  void previousMeasurement();
  void firstMeasurement();
  void lastMeasurement();
  void zoomIn();
  void showWholeSeries();
  void toggleGrid();
  void showColorDialog();
  void showTable();
  void averageRange();
  void saveReport();
  void printTable();
  void printGraph();
  // «Файл › Сохранить график как…»: the graph as shown, PNG, SVG or PDF by the name's suffix.
  void saveGraphPicture();
  // «Файл › Протокол измерений…»: range, the lab's fields, then the PDF's name.
  void saveProtocol();
  void setUpPrinter();
  // A mouse press on the graph at (x, y) of the paint box.
  void graphPressed(int x, int y);
  void actOnKey(const QKeyEvent& key);

  // Opens a file as if it had been chosen in the open dialog, its path taken byte for
  // byte (the command line): a name that is not valid UTF-8 still opens.
  void openFromBytes(const std::string& path);
  // The file named on the command line, byte for byte: opened from the event loop,
  // once the shown window is laid out, so its first view is the open dialog's.
  void openAtStart(const std::string& path);
  // A period of the archive (the command line, the archive dialog); false, with a
  // box saying why, when there is nothing to show.
  bool openHistory(const rad::viewer::archive::HistoryRequest& request);
  void openHistoryAtStart(const rad::viewer::archive::HistoryRequest& request);
  // Whether the series shown is a period of the archive rather than a file's.
  bool showingHistory() const { return showingHistory_; }

  // State the tests and the other windows read.
  const rad::measurement::SeriesIndex& index() const { return *index_; }
  const rad::measurement::DecodedSeries& series() const { return *series_; }
  const rad::viewer::data::MeasurementTable& table() const { return table_; }
  bool seriesPending() const { return seriesPending_; }
  QString fileName() const { return fileName_; }
  // A status panel's whole text (what it shows may have its file name shortened).
  QString statusPanel(int i) const;
  data::SeriesWindow* seriesWindow() const { return seriesWindow_; }
  HelpWindow* helpWindow() const { return help_; }
  // Made on first use.
  rad::viewer::stations::StationsWindow* stationsWindow() const { return stations_; }
  // Where startLinkProgram looks: the viewer's folder and the PATH, unless set here.
  void setLinkSearch(const QString& viewerDir, const QString& pathVariable);
  // The link program the last startLinkProgram started (empty when none was found).
  QString lastStartedLinkProgram() const { return lastLinkProgram_; }
  const rad::viewer::graph::ViewState& view() const { return view_; }
  rad::viewer::graph::GraphWidget* graphWidget() const { return graphWidget_; }
  rad::viewer::graph::ColorDialog* colorDialog() const { return colorDialog_; }
  rad::viewer::reports::RangeDialog* rangeDialog() const { return rangeDialog_; }
  rad::viewer::reports::TableWindow* tableWindow() const { return tableWindow_; }
  int rangeFirst() const { return rangeFirst_; }
  int rangeLast() const { return rangeLast_; }
  // The printer of the printouts and the printer set-up, made on first use.
  QPrinter& printer();
  // False when the user keeps an existing file rather than replace it.
  bool mayReplace(const QString& path);
  // A printout into an existing PDF file replaces it only when the user agrees.
  bool mayPrint();

 protected:
  void closeEvent(QCloseEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // The window's commands, each made once and connected once to its handler.
  struct Commands {
    QAction *open = nullptr, *openArchive = nullptr, *stations = nullptr, *link = nullptr, *saveReport = nullptr,
            *saveGraphAs = nullptr, *protocol = nullptr, *printTable = nullptr, *printGraph = nullptr, *exit = nullptr;
    QAction *series = nullptr, *table = nullptr, *first = nullptr, *next = nullptr, *previous = nullptr,
            *last = nullptr, *zoomIn = nullptr, *wholeSeries = nullptr, *average = nullptr, *grid = nullptr;
    QAction *printerSetup = nullptr, *colors = nullptr, *help = nullptr;
  };

  void setInitialState();
  QAction* command(const char* name, const QString& text, void (MainWindow::*handler)());
  void createCommands();
  void buildToolBar(QWidget* bar);
  void buildMenus();
  void buildInfoPanel(QGroupBox* box);
  // Every command's enabled state from the window's state.
  void updateCommandStates();

  void openChosenFile(const std::string& path);
  bool openMeasurementFile(const std::string& path);
  QString shownFileName() const;  // without its folder, control characters as "?"
  // The report or picture in `bytes` saved under the save rules at `path` (from the
  // save dialog); an error box naming the file when it could not be.
  void saveBytes(const QString& path, std::string_view bytes);
  void reportSaveFailure(const QString& path, const rad::files::Outcome& result);  // a box when it failed
  // False when decoding stopped on a first record without a date-time.
  bool decodeSeries(int k);
  void showDecodedSeries();  // the decoded series into graph, table and panel
  void showHistorySource(int measurement);
  void resetView();
  void showCursorInfo();
  void fitTimeLabels();                         // the information panel's times as wide as their dates
  void showMeasurementLabels(int measurement);  // the information panel's values of one row
  void moveCursorMark();
  void repaintGraph();
  void resizing();
  void showEdgeMessage(rad::viewer::graph::EdgeMessage m);
  bool tableCellSelected(int col, int row);
  // Asks for a range in the range dialog; false when cancelled.
  bool askRange();
  bool seriesShown() const;
  int boxWidth() const;
  int boxHeight() const;
  // `name`, a file name in `text`, is what may be shortened when the panel lacks room.
  void setStatus(int panel, const QString& text, const QString& name = {});
  void fitStatusPanels();
  void fillIdentity();

  void showSeriesWindow();
  void seriesListShown();
  void seriesListClosed();

  ViewerDialogs& dialogs_;
  std::unique_ptr<rad::measurement::SeriesIndex> index_;
  std::unique_ptr<rad::measurement::DecodedSeries> series_;
  rad::viewer::data::MeasurementTable table_;
  QString fileName_;
  std::string filePath_;  // fileName_ as the bytes the system knows it by
  bool showingHistory_ = false;
  rad::viewer::archive::HistoryRequest lastHistory_;  // what the archive dialog offers again
  bool seriesPending_ = false;
  rad::viewer::graph::ViewState view_;

  rad::viewer::graph::GraphWidget* graphWidget_ = nullptr;
  rad::viewer::graph::ColorDialog* colorDialog_ = nullptr;
  rad::viewer::reports::RangeDialog* rangeDialog_ = nullptr;
  rad::viewer::reports::TableWindow* tableWindow_ = nullptr;
  rad::viewer::reports::ProtocolFieldsDialog* protocolFields_ = nullptr;  // made on first use
  std::unique_ptr<QPrinter> printer_;
  int rangeFirst_ = 0;
  int rangeLast_ = 0;
  FittedLabel* panels_[2] = {nullptr, nullptr};
  int panel1Room_ = 0;  // what panel 1's longest message takes
  Commands commands_;
  QAction* printMenu_ = nullptr;  // «Печать», whose printouts need a series
  // The open file's series list has been shown and may be shown again.
  bool seriesListOffered_ = false;
  std::vector<QLabel*> labels_;  // the information panel's values, cleared with the view
  QLabel *measurementCountLabel_ = nullptr, *measurementNumberLabel_ = nullptr, *startTimeLabel_ = nullptr,
         *endTimeLabel_ = nullptr, *exposureLabel_ = nullptr, *activityLabel_ = nullptr, *rangeMeanLabel_ = nullptr,
         *rangeFirstLabel_ = nullptr, *rangeLastLabel_ = nullptr, *instrumentNumberLabel_ = nullptr,
         *sensitivityLabel_ = nullptr;
  FittedLabel* historySourceLabel_ = nullptr;  // a history's series and source file, shown only then

  data::SeriesWindow* seriesWindow_ = nullptr;
  bool seriesWindowPlaced_ = false;
  HelpWindow* help_ = nullptr;
  rad::viewer::stations::StationsWindow* stations_ = nullptr;
  QString lastLinkProgram_;
  std::optional<std::pair<QString, QString>> linkSearch_;
};

}  // namespace rad::viewer::shell
