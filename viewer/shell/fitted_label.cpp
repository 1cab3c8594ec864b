/*
 * A label that shortens the name inside its text until the line fits, and offers the whole text as
 * a tooltip when something was cut. Each new text and each resize fits again from the stored whole
 * text, so a label that widens gets its letters back.
 */
#include "viewer/shell/fitted_label.h"

#include <QFontMetrics>
#include <QResizeEvent>

#include "files/printable_name.h"

namespace rad::viewer::shell {

FittedLabel::FittedLabel(QWidget* parent) : QLabel(parent) {
  setTextFormat(Qt::PlainText);
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void FittedLabel::setWholeText(const QString& text, const QString& name) {
  whole_ = text;
  name_ = name;
  // The size hint depends on the whole text, so the layout must be told even if the visible text
  // stays the same.
  updateGeometry();
  refit();
}

namespace {
// What a label keeps beside its text inside its contents: its margins and its indent
// (half an "x" by default where it has a frame).
int besideText(const QLabel& l) {
  // With no indent set, a frame and an "x" 7 pixels wide this gives 3; with margin 0 the function
  // then returns 4.
  const int indent = l.indent() >= 0 ? l.indent() : l.frameWidth() > 0 ? l.fontMetrics().horizontalAdvance('x') / 2 : 0;
  return 2 * l.margin() + indent + 1;
}
}  // namespace

int FittedLabel::widthFor(const QString& text) const {
  const QMargins m = contentsMargins();
  return fontMetrics().horizontalAdvance(text) + 2 * frameWidth() + m.left() + m.right() + besideText(*this);
}

QSize FittedLabel::sizeHint() const { return {widthFor(whole_), QLabel::sizeHint().height()}; }

// Width 0 lets a layout squeeze the label below its whole text.
QSize FittedLabel::minimumSizeHint() const { return {0, QLabel::minimumSizeHint().height()}; }

void FittedLabel::resizeEvent(QResizeEvent* event) {
  QLabel::resizeEvent(event);
  refit();
}

void FittedLabel::refit() {
  const int room = contentsRect().width() - besideText(*this);
  const QFontMetrics fm = fontMetrics();
  const std::string text = whole_.toStdString();
  const std::string shown =
      rad::files::shortenNames(text, rad::files::spansOf(text, name_.toStdString()), [&](std::string_view s) {
        return fm.horizontalAdvance(QString::fromUtf8(s.data(), qsizetype(s.size()))) <= room;
      });
  const QString q = QString::fromStdString(shown);
  setText(q);
  setToolTip(q == whole_ ? QString() : whole_);
}

}  // namespace rad::viewer::shell
