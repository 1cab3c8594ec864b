#pragma once
// The window's status bar: three sunken panels (150, 50 and the rest).
#include <QString>
#include <QWidget>
#include <array>

namespace rad::link::ui {

class StatusPanels : public QWidget {
  Q_OBJECT
 public:
  explicit StatusPanels(QWidget* parent = nullptr);
  void setPanelText(int panel, const QString& text);
  QString panelText(int panel) const { return texts_.at(std::size_t(panel)); }
  // What the panel shows of its text, shortened to fit; the face it is drawn in.
  QString shownText(int panel, QFont* font = nullptr) const;
  QRect panelRect(int panel) const;
  QSize sizeHint() const override { return {450, 19}; }

 signals:
  void panelChanged(int panel, const QString& text);

 protected:
  bool event(QEvent* e) override;
  void paintEvent(QPaintEvent*) override;

 private:
  std::array<QString, 3> texts_;
};

}  // namespace rad::link::ui
