/*
 * Turns each event the session reports into one or more pairs of a Field and its text, and hands
 * them to the sink at once. Wording comes from the texts functions; the numbers of a LocalTime or
 * Hms are padded to two digits here. Nothing is remembered between calls, so a later call for a
 * field just sends a new text, and the countdown and the download progress take turns in Status1.
 */
#include "link/ui/status_presenter.h"

#include "files/printable_name.h"
#include "link/texts/link_texts.h"

namespace rad::link::ui {

namespace {
std::string twoDigits(int n) { return files::zeroPadded(n, 2); }
}  // namespace

// Pairs by position: a gets ta, b gets tb, c gets tc. The fields share one type and so do the
// texts, so a swapped pair still compiles and shows a number in the wrong place.
void StatusPresenter::showThree(Field a, Field b, Field c, const std::string& ta, const std::string& tb,
                                const std::string& tc) {
  sink_.showField(a, ta);
  sink_.showField(b, tb);
  sink_.showField(c, tc);
}

void StatusPresenter::showConnection(session::Connection connection) {
  sink_.showField(Field::Status0, texts::connectionText(connection));
}

// The caption names the step that comes next: an open session offers kEndSession, a closed one
// kStartSession.
void StatusPresenter::showSessionOpen(bool open) {
  sink_.showField(Field::ConnectCaption, open ? texts::kEndSession : texts::kStartSession);
}

void StatusPresenter::showCountdown(int ticksLeft) { sink_.showField(Field::Status1, texts::countdownText(ticksLeft)); }

void StatusPresenter::showDownloadProgress(int percent) {
  sink_.showField(Field::Status1, texts::progressText(percent));
}

// Empties Status1 whatever it held, so a countdown goes too.
void StatusPresenter::clearProgress() { sink_.showField(Field::Status1, ""); }

void StatusPresenter::showNote(const session::OperationNote& note) {
  sink_.showField(Field::Status2, texts::noteText(note));
}

void StatusPresenter::clearInstrument() {
  for (const Field f : {Field::InstrumentNumber, Field::Sensitivity, Field::InstrumentHour, Field::InstrumentMinute,
                        Field::InstrumentSecond, Field::InstrumentDay, Field::InstrumentMonth, Field::InstrumentYear})
    sink_.showField(f, "");
  // The two activity fields go back to their captions instead of going empty; the status panels,
  // the computer's clock and ConnectCaption are left alone.
  sink_.showField(Field::LastActivity, texts::kLastOaCaption);
  sink_.showField(Field::MeanActivity, texts::kMeanOaCaption);
}

void StatusPresenter::showInstrumentNumber(const std::optional<protocol::Reading>& number) {
  sink_.showField(Field::InstrumentNumber, texts::numberLabel(number));
}

// No reading empties the field; otherwise the digits pass through sensitivityText before the label
// is built.
void StatusPresenter::showSensitivity(const std::optional<protocol::Reading>& digits) {
  sink_.showField(Field::Sensitivity,
                  digits ? texts::sensitivityLabel(texts::sensitivityText(digits->text)) : std::string());
}

// The instrument's readings go out as they stand, with no padding or range check.
void StatusPresenter::showInstrumentDate(const protocol::Reading& year, const protocol::Reading& month,
                                         const protocol::Reading& day) {
  showThree(Field::InstrumentYear, Field::InstrumentMonth, Field::InstrumentDay, year.text, month.text, day.text);
}

// The year keeps its last two digits: 2026 % 100 gives 26.
void StatusPresenter::showInstrumentDate(const protocol::LocalTime& date) {
  showThree(Field::InstrumentYear, Field::InstrumentMonth, Field::InstrumentDay, twoDigits(date.year % 100),
            twoDigits(date.month), twoDigits(date.day));
}

void StatusPresenter::showInstrumentTime(const protocol::Reading& hour, const protocol::Reading& minute,
                                         const protocol::Reading& second) {
  showThree(Field::InstrumentHour, Field::InstrumentMinute, Field::InstrumentSecond, hour.text, minute.text,
            second.text);
}

void StatusPresenter::showInstrumentTime(const protocol::Hms& time) {
  showThree(Field::InstrumentHour, Field::InstrumentMinute, Field::InstrumentSecond, twoDigits(time.h),
            twoDigits(time.m), twoDigits(time.s));
}

void StatusPresenter::showComputerTime(const protocol::LocalTime& now) {
  showThree(Field::ComputerHour, Field::ComputerMinute, Field::ComputerSecond, twoDigits(now.hour),
            twoDigits(now.minute), twoDigits(now.second));
}

void StatusPresenter::showComputerDate(const protocol::LocalTime& now) {
  showThree(Field::ComputerDay, Field::ComputerMonth, Field::ComputerYear, twoDigits(now.day), twoDigits(now.month),
            twoDigits(now.year % 100));
}

// mean picks both the field and the wording, so the two cannot disagree; a missing activity is
// left to activityLabel to word.
void StatusPresenter::showActivity(bool mean, const std::optional<protocol::Reading>& activity) {
  sink_.showField(mean ? Field::MeanActivity : Field::LastActivity, texts::activityLabel(mean, activity));
}

}  // namespace rad::link::ui
