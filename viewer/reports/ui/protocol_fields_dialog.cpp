#include "viewer/reports/ui/protocol_fields_dialog.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include "viewer/reports/text/stats_text.h"

namespace rad::viewer::reports {

namespace {

QLineEdit* lineEdit(QWidget* parent, int maxLength) { return protocolLineEdit(parent, maxLength); }

// A number as typed: a decimal comma, as Russian users write it, counts as the point.
std::optional<double> typedNumber(const QLineEdit* e) {
  return parseDecimal(e->text().trimmed().replace(QLatin1Char(','), QLatin1Char('.')).toStdString());
}

}  // namespace

ProtocolFieldsDialog::ProtocolFieldsDialog(const QString& settingsPath, QWidget* parent)
    : QDialog(parent), settingsPath_(settingsPath), facts_(this), confirmed_(loadProtocolSettings(settingsPath)) {
  setObjectName("protocolFieldsDialog");
  setWindowTitle(QStringLiteral("Протокол измерений"));
  auto* layout = new QVBoxLayout(this);
  tabs_ = new QTabWidget(this);
  tabs_->addTab(facts_.protocolPage(), QStringLiteral("Сведения для протокола"));
  tabs_->addTab(facts_.labPage(), QStringLiteral("Лаборатория"));
  layout->addWidget(tabs_);

  auto* figuresBox = new QGroupBox(QStringLiteral("Параметры оценки"), this);
  auto* figuresForm = new QFormLayout(figuresBox);
  levels_ = lineEdit(this, 400);
  levels_->setPlaceholderText(QStringLiteral("ЭРОА:100; ЭРОА:200"));
  levels_->setToolTip(QStringLiteral("Вид (ЭРОА или ОА) и значение в Бк/м3 через двоеточие; уровни через «;»"));
  factor_ = lineEdit(this, 40);
  instrument_ = lineEdit(this, 40);
  figuresForm->addRow(QStringLiteral("Контрольные уровни, Бк/м3:"), levels_);
  figuresForm->addRow(QStringLiteral("Множитель ЭРОА = F × ОА, F:"), factor_);
  figuresForm->addRow(QStringLiteral("Приборная неопределённость δприб, %:"), instrument_);
  defaults_ = new QPushButton(QStringLiteral("По умолчанию"), figuresBox);
  connect(defaults_, &QPushButton::clicked, this, [this] { showFigures(StatsSettings{}); });
  figuresForm->addRow(QString(), defaults_);
  tabs_->addTab(figuresBox, QStringLiteral("Параметры оценки"));

  problem_ = new QLabel(this);
  problem_->setObjectName("protocolProblem");
  problem_->setWordWrap(true);
  problem_->setStyleSheet(QStringLiteral("color: #b00000"));
  problem_->hide();
  layout->addWidget(problem_);

  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  ok_ = buttons->button(QDialogButtonBox::Ok);
  buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Отмена"));
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  layout->addWidget(buttons);
}

void ProtocolFieldsDialog::showFigures(const StatsSettings& stats) {
  levels_->setText(QString::fromStdString(referenceLevelsText(stats.levels)));
  factor_->setText(QString::fromStdString(decimalText(stats.eroaFactor)));
  instrument_->setText(QString::fromStdString(decimalText(percentOf(stats.instrumentUncertainty))));
}

void ProtocolFieldsDialog::prepare() {
  facts_.show(confirmed_, instrumentNumber_);
  showFigures(confirmed_.stats);
  problem_->hide();
  tabs_->setCurrentIndex(0);
  facts_.edit(kCustomer)->setFocus();
}

void ProtocolFieldsDialog::accept() {
  ProtocolSettings typed;
  const auto refuse = [this](QWidget* where, const QString& why) {
    problem_->setText(why);
    problem_->show();
    for (QWidget* w = where; w; w = w->parentWidget())
      if (const int tab = tabs_->indexOf(w); tab >= 0) tabs_->setCurrentIndex(tab);
    where->setFocus();
    if (auto* edit = qobject_cast<QLineEdit*>(where)) edit->selectAll();
  };
  const std::optional<std::vector<ReferenceLevel>> levels =
      parseReferenceLevels(levels_->text().trimmed().replace(QLatin1Char(','), QLatin1Char('.')).toStdString());
  if (!levels)
    return refuse(levels_, QStringLiteral("Контрольные уровни: от 1 до %1 уровней вида ЭРОА:100 или ОА:300 через «;», "
                                          "значения больше 0.")
                               .arg(kMaxReferenceLevels));
  const std::optional<double> factor = typedNumber(factor_);
  if (!factor || !validEroaFactor(*factor)) return refuse(factor_, QStringLiteral("Множитель F: число, 0 < F ≤ 1."));
  const std::optional<double> percent = typedNumber(instrument_);
  if (!percent || !validInstrumentPercent(*percent))
    return refuse(instrument_, QStringLiteral("Приборная неопределённость: число от 0 до 100 %."));
  typed.verification = confirmed_.verification;  // the other instruments' records stay
  if (const auto problem = facts_.read(typed, instrumentNumber_)) return refuse(problem->where, problem->text);
  typed.stats.levels = *levels;
  typed.stats.eroaFactor = *factor;
  typed.stats.instrumentUncertainty = *percent / 100;
  confirmed_ = typed;
  lastSave_ = saveProtocolSettings(settingsPath_, confirmed_);
  QDialog::accept();
}

}  // namespace rad::viewer::reports
