#pragma once
// The link program's modal boxes, as Qt dialogs.
#include <QPointer>
#include <QWidget>

#include "link/session/link_host.h"

namespace rad::link::host {
class Settings;
}  // namespace rad::link::host

namespace rad::link::ui {

class QtDialogs : public session::Dialogs {
 public:
  // `settings` keeps the folder of the last save; may be null.
  explicit QtDialogs(QWidget* parent, host::Settings* settings = nullptr) : parent_(parent), settings_(settings) {}
  void inform(const std::string& text) override;
  void error(const std::string& text) override;
  bool askConfirmation(const std::string& text) override;
  bool askYesNo(const std::string& text) override;
  std::optional<std::string> askText(const std::string& caption, const std::string& prompt, const std::string& preset,
                                     bool secret) override;
  std::optional<std::string> askSaveFile(const std::string& title) override;

 private:
  QPointer<QWidget> parent_;
  host::Settings* settings_ = nullptr;
};

}  // namespace rad::link::ui
