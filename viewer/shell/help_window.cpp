/*
 * Wraps one text browser in a top-level window and points it at an anchor of the bundled help
 * page. The constructor registers the resource before showTopic can load from it, and the same
 * window can serve one topic after another.
 */
#include "viewer/shell/help_window.h"

#include <QKeyEvent>
#include <QTextBrowser>
#include <QVBoxLayout>

// Stays outside the namespace because Q_INIT_RESOURCE declares a function that must resolve at
// global scope.
static void initHelpResource() { Q_INIT_RESOURCE(help); }

namespace rad::viewer::shell {

HelpWindow::HelpWindow(QWidget* parent) : QWidget(parent, Qt::Window) {
  initHelpResource();  // the help lives in a static library
  setObjectName("HelpWindow");
  setWindowTitle(QStringLiteral("Визуализация данных — справка"));
  browser_ = new QTextBrowser(this);
  browser_->setObjectName("HelpBrowser");
  browser_->setOpenExternalLinks(false);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(browser_);
  resize(640, 560);
}

void HelpWindow::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
    close();
    return;
  }
  QWidget::keyPressEvent(event);
}

void HelpWindow::showTopic(const QString& topic) {
  show();
  raise();
  activateWindow();
  browser_->setSource(QUrl(QStringLiteral("qrc:/help/radplot.html#") + topic));
}

}  // namespace rad::viewer::shell
