#pragma once
// The poppler tools the printout tests read their PDFs with.
#include <QProcess>
#include <QString>
#include <QStringList>

namespace rad::test {

// The tool's standard output, or a text no test expects when it failed.
inline QString runTool(const QString& program, const QStringList& args) {
  QProcess p;
  p.start(program, args);
  if (!p.waitForFinished(30000) || p.exitCode() != 0) return "<" + program + " failed>";
  return QString::fromUtf8(p.readAllStandardOutput());
}

}  // namespace rad::test
