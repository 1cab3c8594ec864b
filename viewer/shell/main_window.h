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

#include "decode.h"
#include "series_index.h"
#include "series_list.h"
#include "view_state.h"

class QAction;
class QKeyEvent;
class QGroupBox;
class QLabel;
class QMenu;
class QToolButton;
class QWidget;
class QPrinter;
class TFormSer;
namespace rad {
class PaintBox;
class TFormColorDialog;
class TFormDialog;
class TFormTable;
struct MeasRange;
}  // namespace rad
class HelpWindow;
class ViewerDialogs;

// The faces the windows were designed with, mapped to metric-compatible ones.
void InstallViewerFonts();
// Moves a secondary window over the middle of its owner.
void PlaceOver(QWidget& window, const QWidget& owner);

class TForm1 : public QMainWindow {
  Q_OBJECT
 public:
  // `dialogs` must outlive the window.
  explicit TForm1(ViewerDialogs& dialogs, QWidget* parent = nullptr);
  ~TForm1() override;

  // Creates the secondary windows, in their order, once the main window exists.
  void CreateSecondaryWindows();

  // Commands (tool buttons and menu items share them).
  void SBOpenClick();
  void SBSerClick();
  void MenuExitClick();
  void SBDeviceClick();
  void SBHelpClick();
  void SBToRightClick();
  void SBToLeftClick();
  void SBToHomeClick();
  void SBToEndClick();
  void SBMasGSClick();
  void SBMasGAClick();
  void SBSetkaClick();
  void SBColorClick();
  void SBTabClick();
  void SBMiddleClick();
  void SBSaveTableClick();
  void SBPrintTableClick();
  void SBPrintGrClick();
  // «Файл › Сохранить график как…»: the graph as shown, PNG, SVG or PDF by the name's suffix.
  void saveGraphPicture();
  void SBPrintSetupClick();
  // A mouse press on the graph at (x, y) of the paint box.
  void GetPos(int x, int y);
  void FormKeyDown(const QKeyEvent& key);

  // Opens a file as if it had been chosen in the open dialog.
  void OpenFromPath(const QString& path);
  // The same for a path taken byte for byte (the command line): a name that is not
  // valid UTF-8 still opens.
  void OpenFromBytes(const std::string& path);
  // The file named on the command line, byte for byte: opened from the event loop,
  // once the shown window is laid out, so its first view is the open dialog's.
  void openAtStart(const std::string& path);

  // State the tests and the other windows read.
  const rad::SeriesIndex& index() const { return *index_; }
  const rad::DecodedSeries& series() const { return *series_; }
  const rad::MeasurementTable& table() const { return table_; }
  bool seriesPending() const { return SeriesPending_; }
  QString FileName() const { return FileName_; }
  QString statusPanel(int i) const;
  TFormSer* formSer() const { return formSer_; }
  HelpWindow* helpWindow() const { return help_; }
  // Where SBDeviceClick looks: the viewer's folder and the PATH, unless set here.
  void setLinkSearch(const QString& viewerDir, const QString& pathVariable);
  // The link program the last SBDeviceClick started (empty when none was found).
  QString lastStartedLinkProgram() const { return lastLinkProgram_; }
  const rad::ViewState& view() const { return view_; }
  rad::PaintBox* paintBox() const { return PaintBox_; }
  rad::TFormColorDialog* colorDialog() const { return colorDialog_; }
  rad::TFormDialog* formDialog() const { return formDialog_; }
  rad::TFormTable* formTable() const { return formTable_; }
  int RangeFirst() const { return RangeFirst_; }
  int RangeLast() const { return RangeLast_; }
  // The printer of the printouts and the printer set-up, made on first use.
  QPrinter& printer();

 protected:
  void closeEvent(QCloseEvent* e) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  struct Command {
    QToolButton* button = nullptr;
    QAction* action = nullptr;
  };

  void FormCreate();
  void buildToolBar(QWidget* bar);
  void buildMenus();
  void buildInfoPanel(QGroupBox* box);
  QToolButton* toolButton(QWidget* parent, const char* name, const QString& hint, const QIcon& icon);
  QAction* menuItem(QMenu* menu, const char* name, const QString& caption);
  void bind(QToolButton* button, QAction* action, void (TForm1::*handler)());

  void OpenChosenFile(const std::string& path);
  bool OpenMeasurementFile(const std::string& path);
  QString shownFileName() const;  // without its folder, control characters as "?"
  // The report or picture in `bytes` saved under the save rules at `path` (from the
  // save dialog); an error box naming the file when it could not be.
  void saveBytes(const QString& path, std::string_view bytes);
  // False when decoding stopped on a first record without a date-time.
  bool DecodeSeries(int k);
  void ResetView();
  void EnableSeriesCommands();
  void ShowCursorInfo();
  void MoveCursorMark();
  void repaintGraph();
  void resizing();
  void showEdgeMessage(rad::EdgeMessage m);
  bool SGTableSelectCell(int col, int row);
  // Asks for a range in the range dialog; false when cancelled.
  bool askRange();
  bool seriesShown() const;
  int boxWidth() const;
  int boxHeight() const;
  void setStatus(int panel, const QString& text);
  void fillIdentity();

  void showSeriesWindow();
  void FormSerShow();
  void FormSerClose();

  ViewerDialogs& dialogs_;
  std::unique_ptr<rad::SeriesIndex> index_;
  std::unique_ptr<rad::DecodedSeries> series_;
  rad::MeasurementTable table_;
  QString FileName_;
  std::string filePath_;  // FileName_ as the bytes the system knows it by
  bool SeriesPending_ = false;
  rad::ViewState view_;

  rad::PaintBox* PaintBox_ = nullptr;
  rad::TFormColorDialog* colorDialog_ = nullptr;
  rad::TFormDialog* formDialog_ = nullptr;
  rad::TFormTable* formTable_ = nullptr;
  std::unique_ptr<QPrinter> printer_;
  int RangeFirst_ = 0;
  int RangeLast_ = 0;
  QLabel* panels_[2] = {nullptr, nullptr};
  QWidget* PlService_ = nullptr;
  std::vector<QToolButton*> buttons_;
  std::vector<QAction*> menuItems_;
  std::vector<QLabel*> labels_;
  QLabel *Count_ = nullptr, *NIsm_ = nullptr, *TimBeg_ = nullptr, *TimEnd_ = nullptr, *TimIsm_ = nullptr,
         *lblActiv_ = nullptr, *usrznach_ = nullptr, *usrnach_ = nullptr, *usrkon_ = nullptr,
         *lblNpr_ = nullptr, *lblSw_ = nullptr;
  QToolButton* SBSer_ = nullptr;
  QAction* MenuSer_ = nullptr;

  TFormSer* formSer_ = nullptr;
  bool seriesWindowPlaced_ = false;
  HelpWindow* help_ = nullptr;
  QString lastLinkProgram_;
  std::optional<std::pair<QString, QString>> linkSearch_;
};
