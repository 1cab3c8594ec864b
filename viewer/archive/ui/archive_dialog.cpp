/*
 * Builds the dialog where a user picks an archive, an instrument and a period, and turns the
 * controls into a HistoryRequest. The archive's name goes through listInstruments into list_,
 * whose entries fill the instrument box row for row; the slots use the box's index to look the
 * summary up again, so the two must stay aligned. The chosen instrument bounds the two date
 * fields, and a preset period overwrites them for display. accept closes the dialog only when
 * request can build a result.
 */
#include "viewer/archive/ui/archive_dialog.h"

#include <QComboBox>
#include <QDateEdit>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

#include "archive/core/archive_location.h"
#include "files/printable_name.h"
#include "measurement/file_measurements.h"
#include "measurement/time_code.h"

namespace rad::viewer::archive {

namespace {

namespace ra = rad::archive;
using rad::viewer::archive::Period;

QString q(const std::string& s) { return QString::fromStdString(s); }

// Keeps the day and drops the time; digits that form no calendar date give an invalid QDate.
QDate dateOf(int64_t code) {
  int year = 0;
  measurement::TimeRecord r;
  measurement::splitCode(code, year, r);
  return QDate(year, r.month, r.day);
}

// The presets in the list's order.
constexpr Period kPeriods[] = {Period::LastWeek, Period::LastMonth, Period::LastYear, Period::All, Period::Between};

}  // namespace

ArchiveDialog::ArchiveDialog(const HistoryRequest& last, std::function<QString()> browse, QWidget* parent)
    : QDialog(parent), browse_(std::move(browse)), wanted_(last.instrument) {
  setObjectName("archiveDialog");
  setWindowTitle(QStringLiteral("Открыть архив"));
  auto* column = new QVBoxLayout(this);
  auto* form = new QFormLayout;
  column->addLayout(form);

  archive_ = new QLineEdit(q(last.archive), this);
  archive_->setObjectName("archiveEdit");
  archive_->setMinimumWidth(360);
  archive_->setPlaceholderText(QStringLiteral("по умолчанию: ") + q(files::printableName(ra::archiveName({}).name)));
  archive_->setToolTip(
      QStringLiteral("Файл архива SQLite или адрес PostgreSQL (postgresql://…); пусто — архив по умолчанию"));
  auto* fileButton = new QPushButton(QStringLiteral("Файл…"), this);
  fileButton->setObjectName("archiveFileButton");
  auto* readButton = new QPushButton(QStringLiteral("Прочитать"), this);
  readButton->setObjectName("archiveReadButton");
  auto* archiveRow = new QHBoxLayout;
  archiveRow->addWidget(archive_, 1);
  archiveRow->addWidget(fileButton);
  archiveRow->addWidget(readButton);
  form->addRow(QStringLiteral("Архив:"), archiveRow);

  instrument_ = new QComboBox(this);
  instrument_->setObjectName("instrumentBox");
  form->addRow(QStringLiteral("Прибор:"), instrument_);

  period_ = new QComboBox(this);
  period_->setObjectName("periodBox");
  // The row order must match kPeriods, because the row number is what selects the Period.
  period_->addItems({QStringLiteral("последние 7 дней"), QStringLiteral("последние 30 дней"),
                     QStringLiteral("последний год"), QStringLiteral("всё"), QStringLiteral("с … по …")});
  form->addRow(QStringLiteral("Период:"), period_);
  from_ = new QDateEdit(this);
  from_->setObjectName("fromDate");
  to_ = new QDateEdit(this);
  to_->setObjectName("toDate");
  for (QDateEdit* d : {from_, to_}) {
    d->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
    d->setCalendarPopup(true);
  }
  auto* dates = new QHBoxLayout;
  dates->addWidget(new QLabel(QStringLiteral("с"), this));
  dates->addWidget(from_);
  dates->addWidget(new QLabel(QStringLiteral("по"), this));
  dates->addWidget(to_);
  dates->addStretch(1);
  form->addRow(QString(), dates);

  problem_ = new QLabel(this);
  problem_->setObjectName("archiveProblem");
  problem_->setWordWrap(true);
  problem_->setStyleSheet(QStringLiteral("color: #a00000"));
  column->addWidget(problem_);

  auto* buttons = new QDialogButtonBox(this);
  buttons->addButton(QStringLiteral("Открыть"), QDialogButtonBox::AcceptRole)->setObjectName("archiveOpenButton");
  buttons->addButton(QStringLiteral("Отмена"), QDialogButtonBox::RejectRole);
  column->addWidget(buttons);

  connect(buttons, &QDialogButtonBox::accepted, this, &ArchiveDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &ArchiveDialog::reject);
  connect(readButton, &QPushButton::clicked, this, &ArchiveDialog::readInstruments);
  connect(archive_, &QLineEdit::returnPressed, this, &ArchiveDialog::readInstruments);
  connect(fileButton, &QPushButton::clicked, this, [this] {
    // A cancelled or absent browse leaves the text and the list as they were.
    const QString path = browse_ ? browse_() : QString();
    if (path.isEmpty()) return;
    archive_->setText(path);
    readInstruments();
  });
  connect(period_, &QComboBox::currentIndexChanged, this, &ArchiveDialog::periodChanged);
  connect(instrument_, &QComboBox::currentIndexChanged, this, &ArchiveDialog::instrumentChanged);

  int periodRow = 1;
  for (int i = 0; i < 5; ++i)
    if (kPeriods[i] == last.period.period) periodRow = i;
  period_->setCurrentIndex(periodRow);
  // The slots are connected by now, so filling the list sets the date range and the default dates
  // through instrumentChanged. A remembered Between period is therefore put back afterwards; done
  // earlier, its dates would be overwritten.
  readInstruments();
  if (last.period.period == Period::Between && last.period.fromCode && last.period.toCode) {
    from_->setDate(dateOf(*last.period.fromCode));
    // toCode is exclusive, the start of the day after the last one, so one day comes off:
    // 20040201000000 shows as 31.01.2004.
    to_->setDate(dateOf(*last.period.toCode).addDays(-1));
  }
  // Called outright because setCurrentIndex emits nothing when the row is already 0, and
  // instrumentChanged returns early for an empty list; the date fields would then stay enabled
  // under a preset.
  periodChanged();
}

bool ArchiveDialog::readInstruments() {
  const std::string name = archive_->text().trimmed().toStdString();
  // Replaced before the box is refilled: adding the first item to an empty box selects it and
  // fires instrumentChanged, which reads list_ by row.
  list_ = listInstruments(name);
  instrument_->clear();
  for (const ra::InstrumentSummary& s : list_.instruments)
    instrument_->addItem(QStringLiteral("%1 — измерений %2, %3 – %4")
                             .arg(s.instrument)
                             .arg(s.measurements)
                             .arg(dateOf(s.firstCode).toString(QStringLiteral("dd.MM.yyyy")),
                                  dateOf(s.lastCode).toString(QStringLiteral("dd.MM.yyyy"))),
                         int{s.instrument});
  const int wanted = instrument_->findData(int{wanted_});
  if (wanted >= 0) instrument_->setCurrentIndex(wanted);
  if (!list_.error.empty())
    problem_->setText(q(list_.error));
  else if (list_.instruments.empty())
    problem_->setText(QStringLiteral("В архиве ") + q(list_.where) + QStringLiteral(" нет измерений."));
  else
    problem_->clear();
  // Also false for an archive that was read without error but holds no instruments.
  return !list_.instruments.empty();
}

void ArchiveDialog::instrumentChanged() {
  const int i = instrument_->currentIndex();
  // Clearing the box reports index -1, which ends here.
  if (i < 0 || i >= static_cast<int>(list_.instruments.size())) return;
  const ra::InstrumentSummary& s = list_.instruments[static_cast<std::size_t>(i)];
  wanted_ = s.instrument;
  const QDate first = dateOf(s.firstCode), last = dateOf(s.lastCode);
  for (QDateEdit* d : {from_, to_}) d->setDateRange(first, last);
  // Starting dates for a Between period: the last 30 days, cut at the first measurement. With data
  // from 01.03.2004 to 02.03.2004 this gives 01.03.2004 and not 01.02.2004.
  from_->setDate(std::max(first, last.addDays(-30)));
  to_->setDate(last);
  periodChanged();
}

void ArchiveDialog::periodChanged() {
  const Period period = kPeriods[std::clamp(period_->currentIndex(), 0, 4)];
  const bool between = period == Period::Between;
  from_->setEnabled(between);
  to_->setEnabled(between);
  // The greyed dates show what a preset covers, so the choice can be read before opening.
  const int i = instrument_->currentIndex();
  // Under Between the dates are the user's own input, so they are left alone.
  if (between || i < 0 || i >= static_cast<int>(list_.instruments.size())) return;
  const ra::InstrumentSummary& s = list_.instruments[static_cast<std::size_t>(i)];
  // Presets count back from the instrument's last measurement, not from today: LastWeek with a
  // last code of 20040315103000 starts at 20040308103000, shown as 08.03.2004. All has no lower
  // bound, so the day of the first measurement is shown instead.
  const rad::viewer::archive::CodeSpan span = rad::viewer::archive::periodSpan({period, {}, {}}, s.lastCode);
  from_->setDate(span.from ? dateOf(*span.from) : dateOf(s.firstCode));
  to_->setDate(dateOf(s.lastCode));
}

std::optional<HistoryRequest> ArchiveDialog::request() {
  HistoryRequest r;
  r.archive = archive_->text().trimmed().toStdString();
  if (instrument_->currentIndex() < 0) {
    // A reason already on display, such as a failed read, is kept in preference to this general
    // prompt.
    if (problem_->text().isEmpty()) problem_->setText(QStringLiteral("Выберите прибор."));
    return std::nullopt;
  }
  r.instrument = static_cast<uint16_t>(instrument_->currentData().toInt());
  r.period.period = kPeriods[std::clamp(period_->currentIndex(), 0, 4)];
  // For a preset both codes stay empty: the greyed dates are for display and do not enter the
  // request.
  if (r.period.period == Period::Between) {
    const QDate f = from_->date(), t = to_->date();
    if (f > t) {
      problem_->setText(QStringLiteral("Начало периода позже его конца."));
      return std::nullopt;
    }
    r.period.fromCode = dayStartCode(f.year(), f.month(), f.day());
    // The end is the start of the following day, so the whole last day counts and two equal dates
    // cover one full day. The constructor takes that day off again.
    r.period.toCode = dayAfterCode(t.year(), t.month(), t.day());
  }
  return r;
}

void ArchiveDialog::accept() {
  // request() runs here for its check and its message; the result is discarded, and the dialog
  // stays open when there is none.
  if (request()) QDialog::accept();
}

}  // namespace rad::viewer::archive
