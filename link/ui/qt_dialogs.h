#pragma once
// The link program's modal boxes, as Qt dialogs.
#include <QPointer>
#include <QWidget>

#include "link_host.h"

namespace radcomm {

class Settings;

class QtDialogs : public rad::link::Dialogs {
 public:
  // `settings` keeps the folder of the last save; may be null.
  explicit QtDialogs(QWidget* parent, Settings* settings = nullptr) : parent_(parent), settings_(settings) {}
  void inform(const std::string& text) override;
  void error(const std::string& text) override;
  bool askConfirmation(const std::string& text) override;
  std::optional<std::string> askText(const std::string& caption, const std::string& prompt, const std::string& preset,
                                     bool secret) override;
  std::optional<std::string> askSaveFile(const std::string& title) override;

 private:
  QPointer<QWidget> parent_;
  Settings* settings_ = nullptr;
};

}  // namespace radcomm
