#pragma once
// Every modal dialog the viewer runs goes through this interface, so tests answer
// them without a person.
#include <QColor>
#include <QString>
#include <optional>

class QWidget;
class QDialog;
class QPrinter;

namespace rad::viewer::shell {

class ViewerDialogs {
 public:
  virtual ~ViewerDialogs() = default;
  // The chosen path, or an empty text when cancelled.
  virtual QString openFile(QWidget* parent, const QString& filter, const QString& defaultSuffix) = 0;
  virtual QString saveFile(QWidget* parent, const QString& proposed, const QString& filter,
                           const QString& defaultSuffix) = 0;
  // An error box, closed with «OK».
  virtual void error(QWidget* parent, const QString& text) = 0;
  // The program's general error report (a failure no command catches).
  virtual void exception(QWidget* parent, const QString& text) = 0;
  // A question with «Да» and «Нет»; true for «Да».
  virtual bool confirm(QWidget* parent, const QString& text) = 0;
  // One of the program's own modal dialogs; true when confirmed.
  virtual bool exec(QDialog& dialog) = 0;
  virtual std::optional<QColor> pickColor(QWidget* parent, const QColor& initial) = 0;
  // The printer set-up; true when confirmed.
  virtual bool printerSetup(QWidget* parent, QPrinter& printer) = 0;
};

// The real dialogs of the desktop.
class QtViewerDialogs : public ViewerDialogs {
 public:
  QString openFile(QWidget* parent, const QString& filter, const QString& defaultSuffix) override;
  QString saveFile(QWidget* parent, const QString& proposed, const QString& filter,
                   const QString& defaultSuffix) override;
  void error(QWidget* parent, const QString& text) override;
  void exception(QWidget* parent, const QString& text) override;
  bool confirm(QWidget* parent, const QString& text) override;
  bool exec(QDialog& dialog) override;
  std::optional<QColor> pickColor(QWidget* parent, const QColor& initial) override;
  bool printerSetup(QWidget* parent, QPrinter& printer) override;
};

}  // namespace rad::viewer::shell
