#pragma once
// The viewer's own help, bundled in the program and shown in a window of ours.
#include <QWidget>

class QTextBrowser;

namespace rad::viewer::shell {

class HelpWindow : public QWidget {
  Q_OBJECT
 public:
  explicit HelpWindow(QWidget* parent = nullptr);
  // Shows the help with `topic` (an anchor name) at the top.
  void showTopic(const QString& topic);
  QTextBrowser* browser() const { return browser_; }

 protected:
  void keyPressEvent(QKeyEvent* event) override;  // Esc closes

 private:
  QTextBrowser* browser_;
};

}  // namespace rad::viewer::shell
