#include "viewer/reports/ui/protocol_fields_dialog.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "viewer/reports/text/stats_text.h"

namespace rad::viewer::reports {

namespace {

QLineEdit* lineEdit(QWidget* parent, int maxLength) {
  auto* e = new QLineEdit(parent);
  e->setMaxLength(maxLength);
  e->setMinimumWidth(360);
  return e;
}

// A number as typed: a decimal comma, as Russian users write it, counts as the point.
std::optional<double> typedNumber(const QLineEdit* e) {
  return parseDecimal(e->text().trimmed().replace(QLatin1Char(','), QLatin1Char('.')).toStdString());
}

}  // namespace

ProtocolFieldsDialog::ProtocolFieldsDialog(const QString& settingsPath, QWidget* parent)
    : QDialog(parent), settingsPath_(settingsPath), confirmed_(loadProtocolSettings(settingsPath)) {
  setObjectName("protocolFieldsDialog");
  setWindowTitle(QStringLiteral("Протокол измерений"));
  auto* layout = new QVBoxLayout(this);

  auto* fieldsBox = new QGroupBox(QStringLiteral("Сведения для протокола"), this);
  auto* fieldsForm = new QFormLayout(fieldsBox);
  for (std::size_t i = 0; i < kProtocolFieldCount; ++i) {
    edits_[i] = lineEdit(this, static_cast<int>(kProtocolFieldMax));
    fieldsForm->addRow(QString::fromUtf8(protocolFieldCaptions()[i]) + QStringLiteral(":"), edits_[i]);
  }
  layout->addWidget(fieldsBox);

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
  // The defaults are valid figures: a refusal of the figures they replace no longer stands.
  connect(defaults_, &QPushButton::clicked, this, [this] {
    showFigures(StatsSettings{});
    problem_->hide();
    problem_->clear();
  });
  figuresForm->addRow(QString(), defaults_);
  layout->addWidget(figuresBox);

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
  for (std::size_t i = 0; i < kProtocolFieldCount; ++i)
    edits_[i]->setText(QString::fromStdString(confirmed_.fields[i]));
  showFigures(confirmed_.stats);
  problem_->hide();
  edits_[0]->setFocus();
}

void ProtocolFieldsDialog::accept() {
  ProtocolSettings typed;
  const auto refuse = [this](QLineEdit* where, const QString& why) {
    problem_->setText(why);
    problem_->show();
    where->setFocus();
    where->selectAll();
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
  for (std::size_t i = 0; i < kProtocolFieldCount; ++i)
    typed.fields[i] = protocolFieldValue(edits_[i]->text().toStdString());
  typed.stats.levels = *levels;
  typed.stats.eroaFactor = *factor;
  typed.stats.instrumentUncertainty = *percent / 100;
  confirmed_ = typed;
  lastSave_ = saveProtocolSettings(settingsPath_, confirmed_);
  QDialog::accept();
}

}  // namespace rad::viewer::reports
