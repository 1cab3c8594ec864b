// Help and starting the link program.
#include <QCoreApplication>
#include <QProcess>

#include "help_window.h"
#include "link_start.h"
#include "main_window.h"

void TForm1::setLinkSearch(const QString& viewerDir, const QString& pathVariable) {
  linkSearch_ = std::make_pair(viewerDir, pathVariable);
}

void TForm1::SBDeviceClick() {
  // A missing program changes nothing and shows nothing.
  const QString dir = linkSearch_ ? linkSearch_->first : QCoreApplication::applicationDirPath();
  const QString path = linkSearch_ ? linkSearch_->second : qEnvironmentVariable("PATH");
  lastLinkProgram_ = QString::fromStdString(rad::FindLinkProgram(dir.toStdString(), path.toStdString()));
  if (!lastLinkProgram_.isEmpty() && !QProcess::startDetached(lastLinkProgram_, {})) lastLinkProgram_.clear();
}

void TForm1::SBHelpClick() {
  if (!help_) {
    help_ = new HelpWindow(this);
    PlaceOver(*help_, *this);
  }
  help_->showTopic(QStringLiteral("About_Vantix"));
}
