/*
 * Lets the user edit the protocol's facts and the figures of its verdict on three tabs, and hands
 * over only a complete, checked set. The confirmed settings are loaded from the file at
 * construction, and prepare() copies them into the edits. accept() parses the edits into a
 * separate object and replaces and saves the confirmed settings once every check has passed. Each
 * refusal goes through refuse(), which shows the reason and leads to the entry. setInstrument()
 * has to come before prepare(), since the number selects the verification record that is shown and
 * later checked.
 */
#include "viewer/reports/ui/protocol_fields_dialog.h"

#include <QComboBox>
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
  // «0,5» becomes "0.5" before parsing. An entry that cannot be parsed gives nothing, which the
  // callers treat as a refusal or test for beforehand.
  return parseDecimal(e->text().trimmed().replace(QLatin1Char(','), QLatin1Char('.')).toStdString());
}

}  // namespace

// Only builds the widgets: the edits hold no settings until prepare() is called.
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
  levels_->setPlaceholderText(QStringLiteral("норматив:ЭРОА:100; норматив:ЭРОА:200"));
  levels_->setToolTip(
      QStringLiteral("Назначение (норматив — для среднегодовой, КУ — контрольный уровень лаборатории), вид (ЭРОА или "
                     "ОА) и значение в Бк/м³ через двоеточие; уровни через «;»"));
  factor_ = lineEdit(this, 40);
  instrument_ = lineEdit(this, 40);
  figuresForm->addRow(QStringLiteral("Нормативы и контрольные уровни, Бк/м³:"), levels_);
  figuresForm->addRow(QStringLiteral("Коэффициент равновесия F (ЭРОА = F × ОА):"), factor_);
  factorUncertainty_ = lineEdit(this, 40);
  factorUncertainty_->setPlaceholderText(QStringLiteral("не задана: F точен"));
  figuresForm->addRow(QStringLiteral("Неопределённость U(F), k = 2:"), factorUncertainty_);
  factorSource_ = lineEdit(this, static_cast<int>(kMaxSourceLength));
  figuresForm->addRow(QStringLiteral("Источник F:"), factorSource_);
  figuresForm->addRow(QStringLiteral("Приборная неопределённость δприб, %:"), instrument_);
  instrumentKind_ = new QComboBox(this);
  // The order of the items matters: index 0 stands for Expanded and index 1 for PermissibleLimit,
  // both in showFigures() and in readFigureSources().
  instrumentKind_->addItem(QStringLiteral("расширенная неопределённость, P = 0,95"));
  instrumentKind_->addItem(QStringLiteral("предел допускаемой погрешности (входит как δ/√3)"));
  figuresForm->addRow(QStringLiteral("Вид δприб:"), instrumentKind_);
  instrumentSource_ = lineEdit(this, static_cast<int>(kMaxSourceLength));
  instrumentSource_->setPlaceholderText(QStringLiteral("свидетельство о поверке, описание типа"));
  figuresForm->addRow(QStringLiteral("Источник δприб:"), instrumentSource_);
  seasonal_ = lineEdit(this, 40);
  variation_ = lineEdit(this, 40);
  annualSource_ = lineEdit(this, static_cast<int>(kMaxSourceLength));
  seasonal_->setPlaceholderText(QStringLiteral("не задан: заключения по нормативу нет"));
  figuresForm->addRow(QStringLiteral("Сезонный коэффициент Kсез:"), seasonal_);
  figuresForm->addRow(QStringLiteral("Коэффициент вариации, %:"), variation_);
  figuresForm->addRow(QStringLiteral("Источник коэффициентов:"), annualSource_);
  defaults_ = new QPushButton(QStringLiteral("По умолчанию"), figuresBox);
  // The defaults are valid figures: a refusal of the figures they replace no longer stands.
  connect(defaults_, &QPushButton::clicked, this, [this] {
    // Changes only the edits of this tab. The confirmed settings stay until OK, so a cancel also
    // undoes the defaults.
    showFigures(StatsSettings{});
    problem_->hide();
    problem_->clear();
  });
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
  // accept is virtual, so the OK button reaches the checking override of this class.
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  layout->addWidget(buttons);
}

// Fills the figures' tab from `stats` without touching the confirmed settings. Shares are stored
// as fractions but shown and typed in percent, and reading them back divides by 100: 30 typed is
// 0.3 stored.
void ProtocolFieldsDialog::showFigures(const StatsSettings& stats) {
  levels_->setText(QString::fromStdString(referenceLevelsText(stats.levels)));
  factor_->setText(QString::fromStdString(decimalText(stats.eroaFactor)));
  instrument_->setText(QString::fromStdString(decimalText(percentOf(stats.instrumentUncertainty))));
  instrumentKind_->setCurrentIndex(stats.instrumentKind == InstrumentErrorKind::Expanded ? 0 : 1);
  instrumentSource_->setText(QString::fromStdString(stats.instrumentSource));
  factorUncertainty_->setText(
      stats.eroaFactorUncertainty ? QString::fromStdString(decimalText(*stats.eroaFactorUncertainty)) : QString());
  factorSource_->setText(QString::fromStdString(stats.eroaFactorSource));
  // Without annual coefficients all three edits are left empty, which readFigureSources() takes
  // back as no coefficients.
  seasonal_->setText(stats.annual ? QString::fromStdString(decimalText(stats.annual->seasonal)) : QString());
  variation_->setText(stats.annual ? QString::fromStdString(decimalText(percentOf(stats.annual->variation)))
                                   : QString());
  annualSource_->setText(stats.annual ? QString::fromStdString(stats.annual->source) : QString());
}

// Always returns false, so a checking method can report a fault and fail in one statement.
bool ProtocolFieldsDialog::refuse(QWidget* where, const QString& why) {
  problem_->setText(why);
  problem_->show();
  // Climbs from the widget through its parents until one is a page of the tab widget; for other
  // widgets indexOf gives -1. The tab is switched before the focus is set, so the focus lands on a
  // visible entry.
  for (QWidget* w = where; w; w = w->parentWidget())
    if (const int tab = tabs_->indexOf(w); tab >= 0) tabs_->setCurrentIndex(tab);
  where->setFocus();
  if (auto* edit = qobject_cast<QLineEdit*>(where)) edit->selectAll();
  return false;
}

// Reads the kind, the sources, U(F) and the annual coefficients; the levels, F and the
// instrument's uncertainty are left to accept(). On false `stats` may be half filled, which does
// no harm as accept() then drops it.
bool ProtocolFieldsDialog::readFigureSources(StatsSettings& stats) {
  const auto typedText = [](const QLineEdit* e) { return protocolFieldValue(e->text().trimmed().toStdString()); };
  stats.instrumentKind =
      instrumentKind_->currentIndex() == 0 ? InstrumentErrorKind::Expanded : InstrumentErrorKind::PermissibleLimit;
  stats.instrumentSource = typedText(instrumentSource_);
  stats.eroaFactorSource = typedText(factorSource_);
  // An empty edit is a valid answer: no uncertainty is stored, and F counts as exact.
  stats.eroaFactorUncertainty.reset();
  if (!factorUncertainty_->text().trimmed().isEmpty()) {
    const std::optional<double> u = typedNumber(factorUncertainty_);
    if (!u || !validFactorUncertainty(*u))
      return refuse(factorUncertainty_, QStringLiteral("Неопределённость F: число, 0 < U(F) ≤ 1, или пусто."));
    stats.eroaFactorUncertainty = *u;
  }
  stats.annual.reset();
  // Text in any one of the three edits turns on the checks of all three, so coefficients are never
  // stored without their source. With all three empty the settings carry none.
  const bool anyAnnual = !seasonal_->text().trimmed().isEmpty() || !variation_->text().trimmed().isEmpty() ||
                         !annualSource_->text().trimmed().isEmpty();
  if (anyAnnual) {
    const std::optional<double> k = typedNumber(seasonal_);
    if (!k || !validSeasonal(*k))
      return refuse(seasonal_, QStringLiteral("Сезонный коэффициент: число, 0 < Kсез ≤ 100 (или все три поля "
                                              "коэффициентов пусты)."));
    const std::optional<double> v = typedNumber(variation_);
    if (!v || !validVariationPercent(*v))
      return refuse(variation_, QStringLiteral("Коэффициент вариации: число от 0 до 100 %."));
    const std::string source = typedText(annualSource_);
    if (source.empty()) return refuse(annualSource_, QStringLiteral("Укажите источник коэффициентов (методику)."));
    // The variation is typed in percent and kept as a fraction: 20 becomes 0.2.
    stats.annual = AnnualCoefficients{*k, *v / 100, source};
  }
  return true;
}

// Discards whatever an earlier cancelled session left in the edits, hides its refusal and returns
// to the first tab.
void ProtocolFieldsDialog::prepare() {
  facts_.show(confirmed_, instrumentNumber_);
  showFigures(confirmed_.stats);
  problem_->hide();
  tabs_->setCurrentIndex(0);
  facts_.edit(kCustomer)->setFocus();
}

// Checks the figures first and the facts after them, stopping at the first fault, so the user sees
// one at a time. `typed` starts from defaults: a setting that is not read or copied here would be
// reset at every confirmation.
void ProtocolFieldsDialog::accept() {
  ProtocolSettings typed;
  const std::optional<std::vector<ReferenceLevel>> levels =
      parseReferenceLevels(levels_->text().trimmed().replace(QLatin1Char(','), QLatin1Char('.')).toStdString());
  if (!levels) {
    refuse(levels_, QStringLiteral("Уровни: от 1 до %1 уровней вида норматив:ЭРОА:100 или КУ:ОА:300 через «;», "
                                   "значения больше 0.")
                        .arg(kMaxReferenceLevels));
    return;
  }
  const std::optional<double> factor = typedNumber(factor_);
  if (!factor || !validEroaFactor(*factor)) {
    refuse(factor_, QStringLiteral("Коэффициент равновесия F: число, 0 < F ≤ 1."));
    return;
  }
  const std::optional<double> percent = typedNumber(instrument_);
  if (!percent || !validInstrumentPercent(*percent)) {
    refuse(instrument_, QStringLiteral("Приборная неопределённость: число больше 0, до 100 % (прибор не бывает "
                                       "точным)."));
    return;
  }
  if (!readFigureSources(typed.stats)) return;
  typed.verification = confirmed_.verification;  // the other instruments' records stay
  // read() sets or erases this instrument's record inside the copy made above, so the copy has to
  // come first; made later, it would overwrite the typed verification.
  if (const auto problem = facts_.read(typed, instrumentNumber_)) {
    refuse(problem->where, problem->text);
    return;
  }
  typed.stats.levels = *levels;
  typed.stats.eroaFactor = *factor;
  typed.stats.instrumentUncertainty = *percent / 100;
  // The single point where the confirmed settings change. All the returns above leave them as they
  // were.
  confirmed_ = typed;
  // A failed save does not keep the dialog open: the settings hold for this run, and lastSave()
  // tells the caller why the file was not written.
  lastSave_ = saveProtocolSettings(settingsPath_, confirmed_);
  QDialog::accept();
}

}  // namespace rad::viewer::reports
