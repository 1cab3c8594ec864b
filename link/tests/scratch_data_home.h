#pragma once
// Downloads go into the archive named by RADON_ARCHIVE or under XDG_DATA_HOME: a
// test's windows put theirs into the test's own folder, never into the home of
// whoever runs the tests.
#include <QByteArray>
#include <QString>
#include <QtGlobal>

namespace rad::link::test {

class ScratchDataHome {
 public:
  explicit ScratchDataHome(const QString& folder)
      : hadHome_(qEnvironmentVariableIsSet("XDG_DATA_HOME")),
        home_(qgetenv("XDG_DATA_HOME")),
        hadArchive_(qEnvironmentVariableIsSet("RADON_ARCHIVE")),
        archive_(qgetenv("RADON_ARCHIVE")) {
    qputenv("XDG_DATA_HOME", folder.toUtf8());
    qunsetenv("RADON_ARCHIVE");
  }
  ~ScratchDataHome() {
    hadHome_ ? qputenv("XDG_DATA_HOME", home_) : qunsetenv("XDG_DATA_HOME");
    hadArchive_ ? qputenv("RADON_ARCHIVE", archive_) : qunsetenv("RADON_ARCHIVE");
  }
  ScratchDataHome(const ScratchDataHome&) = delete;
  ScratchDataHome& operator=(const ScratchDataHome&) = delete;

 private:
  bool hadHome_;
  QByteArray home_;
  bool hadArchive_;
  QByteArray archive_;
};

}  // namespace rad::link::test
