#include "features/folio/folio_charge_dialog.h"

#include "core/ui/drop_box.h"
#include "core/ui/hs_snack_bar.h"
#include "core/ui/hs_style.h"
#include "features/folio/folio_model.h"
#include "features/folio/guest_folio_screen.h"
#include "features/stays/hotel_system_service.h"

#include <QComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

FolioChargeDialog::FolioChargeDialog(QString providerId, QString stayId, QString roomNo,
                                     std::function<void()> onChanged, QWidget *parent)
    : QDialog(parent), pid_(std::move(providerId)), stayId_(std::move(stayId)),
      onChanged_(std::move(onChanged)) {
  setObjectName(u"folioChargeDialog"_s);
  setAttribute(Qt::WA_DeleteOnClose);
  setLayoutDirection(Qt::RightToLeft);
  setWindowTitle(u"إضافة تكلفة · غرفة "_s + roomNo);
  HsStyle::sheet(
      this, HsStyle::withPalette(u"QDialog{background:white;} QLabel#chargeError{color:$red;}"
                                 u"QLineEdit,QComboBox{border:1px solid $line;border-radius:8px;"
                                 u"padding:4px 10px;min-height:22px;background:white;}"
                                 u"QComboBox::drop-down{border:none;width:26px;}"
                                 u"QComboBox::down-arrow{image:none;}"_s));
  auto *col = new QVBoxLayout(this);
  col->setContentsMargins(22, 20, 22, 16);
  auto *title = new QLabel(u"التكاليف الإضافية · غرفة "_s + roomNo);
  HsStyle::sheet(title, u"font-size:14pt;font-weight:700;"_s);
  col->addWidget(title);
  auto *fields = new QFormLayout;
  category_ = new DropBox;
  category_->setObjectName(u"category"_s);
  for (const auto &[key, label] : Folio::categories())
    category_->addItem(label, key);
  amount_ = new QLineEdit;
  amount_->setObjectName(u"chargeAmount"_s);
  amount_->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
  note_ = new QLineEdit;
  note_->setObjectName(u"chargeNote"_s);
  fields->addRow(u"البند"_s, category_);
  fields->addRow(Folio::amountLabel(), amount_);
  fields->addRow(u"ملاحظة (اختياري)"_s, note_);
  col->addLayout(fields);
  error_ = new QLabel;
  error_->setObjectName(u"chargeError"_s);
  error_->hide();
  col->addWidget(error_);
  auto *row = new QHBoxLayout;
  row->addStretch(1);
  auto *cancel = HsStyle::button(u"إلغاء"_s, HsStyle::Button::Text, this);
  add_ = HsStyle::button(u"إضافة التكلفة"_s, HsStyle::Button::Primary, this);
  add_->setObjectName(u"addCharge"_s);
  row->addWidget(cancel);
  row->addWidget(add_);
  col->addLayout(row);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(add_, &QPushButton::clicked, this, [this] { submit(); });
}

QString FolioChargeDialog::error() const {
  return error_->isHidden() ? QString() : error_->text();
}

QCoro::Task<void> FolioChargeDialog::submit() {
  if (busy_) co_return;
  const std::optional<double> amount = Folio::parseAmount(amount_->text());
  if (!amount) {
    error_->setText(GuestFolioScreen::kBadAmountMsg);
    error_->show();
    co_return;
  }
  busy_ = true;
  add_->setEnabled(false);
  QPointer<FolioChargeDialog> self = this;
  const QString category = category_->currentData().toString();
  const QString note = note_->text().trimmed();
  bool ok = true;
  try {
    auto adding = HotelSystemService::addCharge(pid_, stayId_, category, note, *amount);
    co_await std::move(adding);
  } catch (...) {
    ok = false;
  }
  if (!self) co_return;
  busy_ = false;
  add_->setEnabled(true);
  if (!ok) {
    // The form keeps what was typed.
    error_->setText(GuestFolioScreen::kFailMsg);
    error_->show();
    co_return;
  }
  if (onChanged_) onChanged_();
  if (QWidget *owner = parentWidget()) hs::toast(owner, u"أُضيفت التكلفة على حساب النزيل"_s);
  accept();
}
