#include "protocol_fields_dialog.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace rad {

ProtocolFieldsDialog::ProtocolFieldsDialog(QWidget* parent) : QDialog(parent) {
  setObjectName("protocolFieldsDialog");
  setWindowTitle(QStringLiteral("Протокол измерений"));
  auto* layout = new QVBoxLayout(this);
  auto* form = new QFormLayout;
  for (std::size_t i = 0; i < kProtocolFieldCount; ++i) {
    edits_[i] = new QLineEdit(this);
    edits_[i]->setMaxLength(static_cast<int>(kProtocolFieldMax));
    edits_[i]->setMinimumWidth(360);
    form->addRow(QString::fromUtf8(protocolFieldCaptions()[i]) + QStringLiteral(":"), edits_[i]);
  }
  layout->addLayout(form);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  ok_ = buttons->button(QDialogButtonBox::Ok);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  layout->addWidget(buttons);
}

void ProtocolFieldsDialog::prepare() {
  for (std::size_t i = 0; i < kProtocolFieldCount; ++i) edits_[i]->setText(QString::fromStdString(confirmed_[i]));
  edits_[0]->setFocus();
}

void ProtocolFieldsDialog::accept() {
  for (std::size_t i = 0; i < kProtocolFieldCount; ++i)
    confirmed_[i] = protocolFieldValue(edits_[i]->text().toStdString());
  QDialog::accept();
}

}  // namespace rad
