/*
 * Collects one extra charge for a stay and stores it through HotelSystemService::addCharge.
 * confirm() starts submit(), which checks the amount, waits for the write, and then either keeps
 * the form open with a message or runs the callback, shows a toast and accepts. busy_ covers the
 * whole wait, so a second confirm during it adds no second charge.
 */
#include "features/folio/folio_charge_dialog.h"

#include "core/ui/drop_box.h"
#include "core/ui/hs_snack_bar.h"
#include "features/folio/folio_model.h"
#include "features/folio/guest_folio_screen.h"
#include "features/stays/hotel_system_service.h"

#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>

using namespace Qt::StringLiterals;

FolioChargeDialog::FolioChargeDialog(QString providerId, QString stayId, QString roomNo,
                                     std::function<void()> onChanged, QWidget *parent)
    : FormDialog(u"التكاليف الإضافية · غرفة "_s + roomNo, parent, 340), pid_(std::move(providerId)),
      stayId_(std::move(stayId)), onChanged_(std::move(onChanged)) {
  setObjectName(u"folioChargeDialog"_s);
  setAttribute(Qt::WA_DeleteOnClose);
  setWindowTitle(u"إضافة تكلفة · غرفة "_s + roomNo);
  category_ = new DropBox;
  category_->setObjectName(u"category"_s);
  // The key is the item's data: the box shows the Arabic label while submit() stores "laundry" or
  // "minibar".
  for (const auto &[key, label] : Folio::categories())
    category_->addItem(label, key);
  addField(u"البند"_s, category_);
  amount_ = addLine(u"chargeAmount"_s, Folio::amountLabel(), true);
  note_ = addLine(u"chargeNote"_s, u"ملاحظة (اختياري)"_s);
  problemLine()->setObjectName(u"chargeError"_s);
  require(amount_);
  setButtons(u"إلغاء"_s, u"إضافة التكلفة"_s);
  confirmButton()->setObjectName(u"addCharge"_s);
}

QString FolioChargeDialog::error() const {
  return problem();
}

// The returned task is not awaited; a QCoro task starts at once and runs on by itself, so submit()
// reports its failures in the form.
void FolioChargeDialog::confirm() {
  submit();
}

QCoro::Task<void> FolioChargeDialog::submit() {
  if (busy_) co_return;
  const std::optional<double> amount = Folio::parseAmount(amount_->text());
  if (!amount) {
    refuse(GuestFolioScreen::kBadAmountMsg, amount_);
    co_return;
  }
  busy_ = true;
  confirmButton()->setEnabled(false);
  // Closing the dialog during the wait deletes it (WA_DeleteOnClose), so after the co_await no
  // member may be touched until self is found alive.
  QPointer<FolioChargeDialog> self = this;
  const QString category = category_->currentData().toString();
  const QString note = note_->text().trimmed();
  bool ok = true;
  try {
    auto adding = HotelSystemService::addCharge(pid_, stayId_, category, note, *amount);
    co_await std::move(adding);
  } catch (...) {
    // The flag carries the failure past the handler, so the self check and the button's return
    // serve both outcomes.
    ok = false;
  }
  if (!self) co_return;
  busy_ = false;
  confirmButton()->setEnabled(true);
  if (!ok) {
    // The form keeps what was typed.
    refuse(GuestFolioScreen::kFailMsg);
    co_return;
  }
  if (onChanged_) onChanged_();
  // Shown on the parent because accept() closes this dialog; without a parent there is no toast.
  if (QWidget *owner = parentWidget()) hs::toast(owner, u"أُضيفت التكلفة على حساب النزيل"_s);
  accept();
}
