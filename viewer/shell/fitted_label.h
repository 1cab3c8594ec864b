#pragma once
// A label whose text is shown whole where it has the room, and otherwise with the file
// name in it shortened in its middle (the whole as its tooltip). It asks for its whole
// text's width but takes what its layout gives it, so a long name never widens the
// window.
#include <QLabel>
#include <QString>

namespace rad::viewer::shell {

class FittedLabel : public QLabel {
  Q_OBJECT
 public:
  explicit FittedLabel(QWidget* parent = nullptr);
  // `name`, where it stands in `text`, is what may be shortened; a text without it is
  // shown as it is.
  void setWholeText(const QString& text, const QString& name = {});
  const QString& wholeText() const { return whole_; }
  // The width that shows `text` whole in this label's face and frame.
  int widthFor(const QString& text) const;
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void refit();
  QString whole_, name_;
};

}  // namespace rad::viewer::shell
