#pragma once
// The poppler tools the printout tests read their PDFs with.
#include <QProcess>
#include <QRegularExpression>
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

// The number of a protocol's graph page, its first landscape one: the summary before it
// takes as many pages as its text needs. -1 when there is none.
inline int graphPageOf(const QString& pdf) {
  const QString info = runTool("pdfinfo", {"-f", "1", "-l", "1000", pdf});
  QRegularExpressionMatchIterator it =
      QRegularExpression("Page\\s+(\\d+) size:\\s+([\\d.]+) x ([\\d.]+)").globalMatch(info);
  while (it.hasNext()) {
    const QRegularExpressionMatch m = it.next();
    if (m.captured(2).toDouble() > m.captured(3).toDouble()) return m.captured(1).toInt();
  }
  return -1;
}

}  // namespace rad::test
