/*
 * Lets a test run viewer commands without a modal window stopping it. The test queues its answers
 * before the command, and each dialog call takes one from the front; when a queue is empty the
 * call returns the cancelling answer, so nothing waits for a user. Shown texts pile up in the
 * lists until the test clears them, which is why several tests empty errors between steps.
 */
#pragma once
// Answers the viewer's modal dialogs from a script and records what was shown.
#include <QDialog>
#include <QStringList>
#include <deque>
#include <functional>

#include "viewer/shell/viewer_dialogs.h"

class FakeDialogs : public rad::viewer::shell::ViewerDialogs {
 public:
  std::deque<QString> openAnswers;  // an empty text cancels
  std::deque<QString> saveAnswers;
  QStringList errors, exceptions, saveProposals, questions;
  std::deque<bool> confirmAnswers;       // none left answers «Нет»
  std::function<bool(QDialog&)> onExec;  // drives an own dialog; none cancels
  std::deque<std::optional<QColor>> colorAnswers;
  bool printerSetupAnswer = false;
  std::function<void(QPrinter&)> onPrinterSetup;  // what the user chooses when confirming
  int printerSetups = 0;

  QString openFile(QWidget*, const QString&, const QString&) override { return next(openAnswers); }
  QString saveFile(QWidget*, const QString& proposed, const QString&, const QString&) override {
    saveProposals << proposed;
    return next(saveAnswers);
  }
  void error(QWidget*, const QString& text) override { errors << text; }
  void exception(QWidget*, const QString& text) override { exceptions << text; }
  bool confirm(QWidget*, const QString& text) override {
    questions << text;
    if (confirmAnswers.empty()) return false;
    const bool yes = confirmAnswers.front();
    confirmAnswers.pop_front();
    return yes;
  }
  bool exec(QDialog& d) override { return onExec ? onExec(d) : false; }
  std::optional<QColor> pickColor(QWidget*, const QColor&) override {
    if (colorAnswers.empty()) return std::nullopt;
    auto c = colorAnswers.front();
    colorAnswers.pop_front();
    return c;
  }
  bool printerSetup(QWidget*, QPrinter& printer) override {
    ++printerSetups;
    // The hook runs only when the dialog is to be confirmed; a cancelled setup leaves the printer
    // untouched but is still counted.
    if (printerSetupAnswer && onPrinterSetup) onPrinterSetup(printer);
    return printerSetupAnswer;
  }

 private:
  // Takes the oldest answer; an empty queue gives a null QString, which reads as a cancelled
  // dialog.
  static QString next(std::deque<QString>& q) {
    if (q.empty()) return {};
    QString s = q.front();
    q.pop_front();
    return s;
  }
};
