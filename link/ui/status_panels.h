#pragma once
// The window's status bar: three sunken panels (150, 50 and the rest).
#include <QString>
#include <QWidget>
#include <array>

namespace radcomm {

class StatusPanels : public QWidget {
  Q_OBJECT
 public:
  explicit StatusPanels(QWidget* parent = nullptr);
  void setPanelText(int panel, const QString& text);
  QString panelText(int panel) const { return texts_.at(std::size_t(panel)); }
  QSize sizeHint() const override { return {450, 19}; }

 signals:
  void panelChanged(int panel, const QString& text);

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  std::array<QString, 3> texts_;
};

}  // namespace radcomm
