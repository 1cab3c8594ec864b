/*
 * Builds the two form pages with the protocol's and the laboratory's facts and moves their values
 * between the edits and a ProtocolSettings. The constructor makes the widgets, show() fills them,
 * and read() writes them back and reports the first obstacle together with the widget concerned.
 * Both calls need the same instrument number, because the certificate and date on screen belong to
 * that instrument's verification record.
 */
#include "viewer/reports/ui/protocol_facts_tabs.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace rad::viewer::reports {

QLineEdit* protocolLineEdit(QWidget* parent, int maxLength) {
  auto* e = new QLineEdit(parent);
  e->setMaxLength(maxLength);
  e->setMinimumWidth(360);
  return e;
}

namespace {

bool blank(const QString& s) { return s.trimmed().isEmpty(); }

}  // namespace

// The object holds plain pointers, and the widgets belong to their Qt parents, so it must not be
// used after those are destroyed.
ProtocolFactsTabs::ProtocolFactsTabs(QWidget* parent) {
  protocolPage_ = new QWidget(parent);
  auto* protocolForm = new QFormLayout(protocolPage_);
  labPage_ = new QWidget(parent);
  auto* labLayout = new QVBoxLayout(labPage_);
  auto* labForm = new QFormLayout;
  labLayout->addLayout(labForm);
  // The field table decides the page, the caption and the order of rows. The same index serves
  // edits_, the table and ProtocolSettings::fields, so the three must keep one order.
  for (std::size_t i = 0; i < kProtocolFieldCount; ++i) {
    const ProtocolFieldInfo& entry = protocolFieldTable()[i];
    const bool lab = entry.scope == FieldScope::Laboratory;
    edits_[i] = protocolLineEdit(lab ? labPage_ : protocolPage_, static_cast<int>(kProtocolFieldMax));
    edits_[i]->setObjectName(QString::fromUtf8(entry.key));
    (lab ? labForm : protocolForm)->addRow(QString::fromUtf8(entry.caption) + QStringLiteral(":"), edits_[i]);
  }
  edits_[kDeviations]->setPlaceholderText(QStringLiteral("нет"));
  prefix_ = protocolLineEdit(labPage_, 20);
  prefix_->setToolTip(QStringLiteral("Номер протокола — префикс и счётчик лаборатории: РЛ-17"));
  labForm->addRow(QStringLiteral("Префикс номера протокола:"), prefix_);
  approval_ = new QCheckBox(QStringLiteral("Протоколы утверждает руководитель («Утверждаю»)"), labPage_);
  markMissing_ = new QCheckBox(QStringLiteral("Незаполненное обязательное поле записывать как «не указано»"), labPage_);
  labLayout->addWidget(approval_);
  // The approver is asked for only where the lab uses «Утверждаю».
  for (std::size_t field : {kApproverPosition, kApprover}) {
    // toggled fires only on a change, so the state matching the still unticked box has to be set
    // by hand.
    edits_[field]->setEnabled(false);
    QObject::connect(approval_, &QCheckBox::toggled, edits_[field], &QWidget::setEnabled);
  }
  labLayout->addWidget(markMissing_);
  verificationBox_ = new QGroupBox(labPage_);
  verificationBox_->setObjectName("verificationBox");
  auto* verificationForm = new QFormLayout(verificationBox_);
  certificate_ = protocolLineEdit(verificationBox_, static_cast<int>(kProtocolFieldMax));
  validUntil_ = protocolLineEdit(verificationBox_, 10);
  validUntil_->setPlaceholderText(QStringLiteral("ДД.ММ.ГГГГ"));
  verificationForm->addRow(QStringLiteral("Свидетельство о поверке №:"), certificate_);
  verificationForm->addRow(QStringLiteral("Действительно до:"), validUntil_);
  labLayout->addWidget(verificationBox_);
}

// Replaces the contents of all edits. Ticking or clearing the approval box here also enables or
// disables the approver's two edits through the toggled connection.
void ProtocolFactsTabs::show(const ProtocolSettings& s, uint16_t instrument) {
  for (std::size_t i = 0; i < kProtocolFieldCount; ++i) edits_[i]->setText(QString::fromStdString(s.fields[i]));
  prefix_->setText(QString::fromStdString(s.lab.numberPrefix));
  approval_->setChecked(s.lab.approval);
  markMissing_->setChecked(s.lab.missing == MissingFields::Mark);
  verificationBox_->setTitle(QStringLiteral("Поверка прибора ") + QString::number(instrument));
  // An instrument with no record gets empty edits, so nothing of the instrument shown before
  // remains.
  const std::optional<VerificationRecord> v = s.verification.find(instrument);
  certificate_->setText(v ? QString::fromStdString(v->certificate) : QString());
  validUntil_->setText(v ? QString::fromStdString(typedDateText(v->validUntil)) : QString());
}

// Writes into `s` as it goes, so after a Problem `s` is partly filled and the caller should pass a
// copy it can discard. The lab's switches are read before the checks because these depend on them.
std::optional<ProtocolFactsTabs::Problem> ProtocolFactsTabs::read(ProtocolSettings& s, uint16_t instrument) const {
  for (std::size_t i = 0; i < kProtocolFieldCount; ++i)
    s.fields[i] = protocolFieldValue(edits_[i]->text().trimmed().toStdString());
  s.lab.numberPrefix = protocolFieldValue(prefix_->text().trimmed().toStdString());
  s.lab.approval = approval_->isChecked();
  s.lab.missing = markMissing_->isChecked() ? MissingFields::Mark : MissingFields::Refuse;
  const QString certificate = certificate_->text().trimmed();
  const QString until = validUntil_->text().trimmed();
  // Both edits empty means there is no verification, and the stored record is removed. Once either
  // is filled, a valid date and a certificate number are both demanded, even when missing fields
  // are to be marked.
  if (blank(certificate) && blank(until)) {
    s.verification.erase(instrument);
  } else {
    const std::optional<CalendarDate> date = parseTypedDate(until.toStdString());
    if (!date)
      return Problem{QStringLiteral("Срок действия свидетельства о поверке: дата вида ДД.ММ.ГГГГ."), validUntil_};
    if (blank(certificate)) return Problem{QStringLiteral("Укажите номер свидетельства о поверке."), certificate_};
    s.verification.set(instrument, {protocolFieldValue(certificate.toStdString()), *date});
  }
  // Where empty facts are to be marked, they pass from here on; only the verification checks above
  // could refuse.
  if (s.lab.missing == MissingFields::Mark) return std::nullopt;
  // Runs after the record was set or erased above, so it judges what has just been typed.
  const std::vector<std::string> missing =
      missingProtocolFacts(s.fields, s.lab, s.verification.find(instrument), instrument);
  if (missing.empty()) return std::nullopt;
  QString names;
  for (const std::string& m : missing) names += (names.isEmpty() ? "" : ", ") + QString::fromStdString(m);
  // The first empty one is where the user goes on.
  QWidget* where = certificate_;
  // Looks for the first required edit left blank, in field table order. If there is none, the
  // focus goes to the certificate, the starting value of `where`.
  for (std::size_t i = 0; i < kProtocolFieldCount; ++i)
    if (fieldRequired(i, s.lab) && blank(edits_[i]->text())) {
      where = edits_[i];
      break;
    }
  return Problem{QStringLiteral("Не заполнено: ") + names +
                     QStringLiteral(". Заполните или отметьте «не указано» на вкладке «Лаборатория»."),
                 where};
}

}  // namespace rad::viewer::reports
