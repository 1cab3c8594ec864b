/*
 * Declares the step between the session and the window: the session calls a StatusPresenter
 * through session::StatusView, and the presenter passes texts on to a FieldSink, keyed by Field.
 * The presenter holds nothing but a reference to that sink, so the sink must outlive it.
 */
#pragma once
// Words what the session shows for radcomm's panels and fields; the window only puts
// each text into its control. Plain C++: no Qt, so tests reach it without a window.
#include <string>

#include "link/session/status_view.h"

namespace rad::link::ui {

// The window's controls that show text.
enum class Field {
  Status0,
  // Shared by the countdown and the download progress; the later call wins.
  Status1,
  Status2,
  InstrumentNumber,
  Sensitivity,
  LastActivity,
  MeanActivity,
  InstrumentHour,
  InstrumentMinute,
  InstrumentSecond,
  InstrumentYear,
  InstrumentMonth,
  InstrumentDay,
  ComputerHour,
  ComputerMinute,
  ComputerSecond,
  ComputerDay,
  ComputerMonth,
  ComputerYear,
  ConnectCaption,
};

class FieldSink {
 public:
  virtual ~FieldSink() = default;
  // The text may be a temporary that dies after the call, so an implementation that keeps it must
  // copy it. An empty text means a cleared field.
  virtual void showField(Field field, const std::string& utf8) = 0;
};

class StatusPresenter : public session::StatusView {
 public:
  explicit StatusPresenter(FieldSink& sink) : sink_(sink) {}

  void showConnection(session::Connection connection) override;
  void showSessionOpen(bool open) override;
  void showCountdown(int ticksLeft) override;
  void showDownloadProgress(int percent) override;
  void clearProgress() override;
  void showNote(const session::OperationNote& note) override;
  void clearInstrument() override;
  void showInstrumentNumber(const std::optional<protocol::Reading>& number) override;
  void showSensitivity(const std::optional<protocol::Reading>& digits) override;
  void showInstrumentDate(const protocol::Reading& year, const protocol::Reading& month,
                          const protocol::Reading& day) override;
  // Fills the same three fields as the overload above, from numbers instead of the instrument's
  // own texts.
  void showInstrumentDate(const protocol::LocalTime& date) override;
  void showInstrumentTime(const protocol::Reading& hour, const protocol::Reading& minute,
                          const protocol::Reading& second) override;
  void showInstrumentTime(const protocol::Hms& time) override;
  void showComputerTime(const protocol::LocalTime& now) override;
  void showComputerDate(const protocol::LocalTime& now) override;
  void showActivity(bool mean, const std::optional<protocol::Reading>& activity) override;

 private:
  void showThree(Field a, Field b, Field c, const std::string& ta, const std::string& tb, const std::string& tc);
  FieldSink& sink_;
};

}  // namespace rad::link::ui
