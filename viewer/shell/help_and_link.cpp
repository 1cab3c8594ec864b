// Help and starting the link program.
#include <QCoreApplication>
#include <QProcess>

#include "viewer/shell/help_window.h"
#include "viewer/shell/link_start.h"
#include "viewer/shell/main_window.h"

namespace rad::viewer::shell {

// Replaces both search defaults together, so an empty pathVariable given here stays empty instead
// of falling back to PATH.
void MainWindow::setLinkSearch(const QString& viewerDir, const QString& pathVariable) {
  linkSearch_ = std::make_pair(viewerDir, pathVariable);
}

void MainWindow::startLinkProgram() {
  // A missing program changes nothing and shows nothing.
  const QString dir = linkSearch_ ? linkSearch_->first : QCoreApplication::applicationDirPath();
  const QString path = linkSearch_ ? linkSearch_->second : qEnvironmentVariable("PATH");
  lastLinkProgram_ = QString::fromStdString(findLinkProgram(dir.toStdString(), path.toStdString()));
  // A program that was found but failed to start is cleared too, so a non-empty value means a
  // successful start.
  if (!lastLinkProgram_.isEmpty() && !QProcess::startDetached(lastLinkProgram_, {})) lastLinkProgram_.clear();
}

void MainWindow::showHelp() {
  // Closing only hides the help window, so later calls reuse it where the user left it.
  if (!help_) {
    help_ = new HelpWindow(this);
    placeOver(*help_, *this);
  }
  help_->showTopic(QStringLiteral("About_Vantix"));
}

}  // namespace rad::viewer::shell
