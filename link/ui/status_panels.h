#pragma once
// The window's status bar: three sunken panels (150, 50 and the rest). Panel 2 says
// what became of a download and of its adding to the archive, which takes more than
// its one line: it wraps onto as many as kMaxLines, and the bar grows to hold them.
#include <QString>
#include <QStringList>
#include <QWidget>
#include <array>

namespace rad::link::ui {

class StatusPanels : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kMaxLines = 3;
  static constexpr int kOneLineHeight = 19;  // as designed

  explicit StatusPanels(QWidget* parent = nullptr);
  void setPanelText(int panel, const QString& text);
  QString panelText(int panel) const { return texts_.at(std::size_t(panel)); }
  // What the panel shows of its text: whole where it fits its lines, otherwise with the
  // middles of its file names left out (panel 2) or shortened in the middle (panels 0
  // and 1, which have one line); the face it is drawn in.
  QString shownText(int panel, QFont* font = nullptr) const;
  // The lines the panel shows (one for panels 0 and 1).
  QStringList shownLines(int panel) const;
  QRect panelRect(int panel) const;
  // The bar's height for its texts at a width.
  int heightFor(int width) const;
  QSize sizeHint() const override { return {450, heightFor(450)}; }

 signals:
  void panelChanged(int panel, const QString& text);

 protected:
  bool event(QEvent* e) override;
  void paintEvent(QPaintEvent*) override;

 private:
  struct Shown {
    QString text;  // before it is broken into lines
    QStringList lines;
    QFont font;
    bool whole = true;  // nothing of the text left out
  };
  Shown shown(int panel, int width) const;
  QRect panelRect(int panel, int width, int height) const;

  std::array<QString, 3> texts_;
};

}  // namespace rad::link::ui
