// The folio's actions: charges, payments, adjustments, guest data and scan, the
// stay edit, the check-out and the two documents.
#include "core/ui/dialogs.h"
#include "features/documents/hotel_contract_document.h"
#include "features/documents/hotel_invoice_document.h"
#include "features/folio/guest_folio_screen.h"

#include "core/page_registry.h"
#include "features/folio/guest_folio_service.h"
#include "features/hotel_common/money.h"
#include "features/reports/hotel_reports_service.h"
#include "features/stays/hotel_system_service.h"
#include "platform/print/print_fonts.h"

#include <QBuffer>
#include <QComboBox>
#include <QFile>
#include <QFileDialog>
#include <QImage>
#include <QLineEdit>
#include <QPointer>

using namespace Qt::StringLiterals;

namespace {
// Widths are in pixels: a wider picture is shrunk to this before it is stored, and a narrower one
// keeps its size.
constexpr int kScanWidth = 1600;
constexpr int kScanQuality = 65;
const QString kPickFailMsg = u"تعذّر الوصول للكاميرا أو المعرض"_s;

// The picked image as the JPEG that is stored: at most 1600 pixels wide.
std::optional<QByteArray> scanJpeg(const QByteArray &file) {
  // Bytes that Qt can't decode give a null image, which ends here as "no result" instead of an
  // empty scan being stored.
  QImage image = QImage::fromData(file);
  if (image.isNull()) return std::nullopt;
  // The height follows in proportion: 3200 by 2400 becomes 1600 by 1200, while 800 by 600 is left
  // alone, since enlarging would add bytes but no detail.
  if (image.width() > kScanWidth) image = image.scaledToWidth(kScanWidth, Qt::SmoothTransformation);
  QByteArray out;
  QBuffer buffer(&out);
  buffer.open(QIODevice::WriteOnly);
  // JPEG has no alpha channel, so the picture is brought to a plain RGB format first.
  if (!image.convertToFormat(QImage::Format_RGB32).save(&buffer, "JPG", kScanQuality))
    return std::nullopt;
  return out;
}

// A coroutine that takes its arguments by value, so its frame owns the ids and the image bytes for
// as long as the save runs, even if the page closes meanwhile.
QCoro::Task<void> storeScan(QString pid, QString stay, QByteArray bytes) {
  co_await GuestFolioService::saveScan(pid, stay, bytes);
}
} // namespace

// The one path by which charges, payments, adjustments, guest data and scans are written. It locks
// the page, awaits the write, reads the folio again so that figures and lists come from stored
// data, tells the host, then shows the outcome and unlocks. It returns false when it could not
// start, when a step threw, or when the page was destroyed on the way.
QCoro::Task<bool> GuestFolioScreen::run(Action action, QString success) {
  if (busy_ || !data_) co_return false;
  // This copy of the shared flag lives in the coroutine's frame. The page's destructor sets the
  // flag to false, so after every wait it must be tested before a member is touched.
  auto alive = alive_;
  setBusy(true);
  bool ok = true;
  try {
    auto acting = action();
    co_await std::move(acting);
    // Read while busy_ is still set: a sync that arrives now is noted by pulled() and handled once
    // setBusy(false) runs.
    if (*alive) co_await readFolio();
    if (*alive && p_.onChanged) p_.onChanged();
  } catch (...) {
    ok = false;
  }
  if (!*alive) co_return false;
  toast(ok ? success : kFailMsg);
  setBusy(false);
  co_return ok;
}

// Takes what the fields hold now, not the loaded stay, so a document can show edits that were not
// saved. The e-mail is not part of it.
Folio::GuestFields GuestFolioScreen::guestFields() const {
  return {name_->text(), phone_->text(), nationality_->text(), docNumber_->text(), docType_};
}

// Checks the form, copies its values and hands the write to run(). Text that parseAmount can't
// read stops here with a message, before anything is locked or sent.
QCoro::Task<void> GuestFolioScreen::addCharge() {
  if (busy_ || !data_) co_return;
  const std::optional<double> amount = Folio::parseAmount(chargeAmount_->text());
  if (!amount) {
    toast(kBadAmountMsg);
    co_return;
  }
  // Copied into locals so that the lambda below captures plain strings. Naming p_ inside it would
  // capture the page itself, which may be gone while the write runs.
  const QString pid = p_.pid, stay = p_.stayId;
  const QString category = category_->currentData().toString();
  const QString note = chargeNote_->text().trimmed();
  const double value = *amount;
  const Action action = [=] {
    return HotelSystemService::addCharge(pid, stay, category, note, value);
  };
  // The fields are the page's children and are deleted with it. These pointers then turn null, so
  // the code after the wait needs no other check.
  QPointer<QLineEdit> amountField = chargeAmount_, noteField = chargeNote_;
  co_await run(action, u"أُضيفت التكلفة على حساب النزيل"_s);
  if (amountField) amountField->clear();
  if (noteField) noteField->clear();
}

QCoro::Task<void> GuestFolioScreen::addPayment() {
  if (busy_ || !data_) co_return;
  const std::optional<double> amount = Folio::parseAmount(payAmount_->text());
  if (!amount) {
    toast(kBadAmountMsg);
    co_return;
  }
  const QString method = method_->currentData().toString();
  // Stays unset for every method but agency credit, so a leftover choice in the agency box can't
  // attach itself to a cash payment.
  std::optional<QString> agency;
  if (method == u"agency_credit"_s) {
    const QString id = agency_->currentData().toString();
    // With no agency selected the box has no current data, which reads as an empty id. Credit
    // needs a debtor, so the payment is refused.
    if (id.isEmpty()) {
      toast(u"اختر الوكالة التي سيُسجَّل عليها الآجل"_s);
      co_return;
    }
    agency = id;
  }
  const QString pid = p_.pid, stay = p_.stayId;
  const double value = *amount;
  const Action action = [=] {
    return HotelSystemService::addPayment(pid, stay, method, agency, value);
  };
  QPointer<QLineEdit> amountField = payAmount_;
  co_await run(action, u"سُجّل المقبوض"_s);
  if (amountField) amountField->clear();
}

// Records a discount or a refund. The check is made against the current figures as well as the
// typed text, so it needs loaded data, which the first line ensures.
QCoro::Task<void> GuestFolioScreen::addAdjustment() {
  if (busy_ || !data_) co_return;
  const QString kind = kind_->currentData().toString();
  const QString reason = adjReason_->text();
  if (const auto error = Folio::adjustmentError(kind, adjAmount_->text(), reason, figures())) {
    toast(*error);
    co_return;
  }
  const QString pid = p_.pid, stay = p_.stayId;
  // The dereference relies on adjustmentError having turned away text that is not an amount, so
  // this must stay below that check.
  const double value = *Folio::parseAmount(adjAmount_->text());
  const Action action = [=] {
    return HotelReportsService::addAdjustment(pid, stay, kind, reason, value);
  };
  QPointer<QLineEdit> amountField = adjAmount_, reasonField = adjReason_;
  const QString done = kind == u"discount"_s ? u"سُجّل الخصم"_s : u"سُجّل الاسترداد"_s;
  co_await run(action, done);
  if (amountField) amountField->clear();
  if (reasonField) reasonField->clear();
}

// Stores the guest fields after two checks: the name needs at least three parts, and the document
// number can't be blank. Nationality, phone and e-mail may be empty and are just trimmed.
QCoro::Task<void> GuestFolioScreen::saveGuest() {
  if (busy_ || !data_) co_return;
  const QStringList parts = Folio::nameParts(name_->text());
  if (parts.size() < 3) {
    toast(u"أدخل الاسم الثلاثي للنزيل"_s);
    co_return;
  }
  const QString number = docNumber_->text().trimmed();
  if (number.isEmpty()) {
    toast(u"أدخل رقم "_s + Folio::docTypeLabel(docType_));
    co_return;
  }
  const QString stay = p_.stayId, type = docType_;
  // The name is put together again from its parts with one space between them, so the stored form
  // does not depend on the spacing typed.
  const QString email = email_->text().trimmed(), name = parts.join(u' ');
  const QString nationality = nationality_->text().trimmed(), phone = phone_->text().trimmed();
  const Action action = [=] {
    return HotelSystemService::saveGuestDetails(stay, number, type, email, name, nationality,
                                                phone);
  };
  co_await run(action, u"تم حفظ بيانات النزيل"_s);
}

// Has three outcomes: the JPEG to store, nothing when the user chose no file, or an exception when
// the file can't be read or is no image. pickDoc() turns the exception into a message and treats
// nothing as a quiet cancel.
QCoro::Task<std::optional<QByteArray>> GuestFolioScreen::chooseScan() {
  std::optional<QString> path;
  // A hook that is set replaces the dialog entirely; its empty result counts as a cancel.
  if (pickFileHook()) {
    path = pickFileHook()();
  } else {
    auto *dialog = new QFileDialog(this, u"اختيار صورة الوثيقة"_s);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setNameFilter(u"الصور (*.jpg *.jpeg *.png *.bmp *.webp *.gif *.tif *.tiff *.apng)"_s);
    QStringList chosen;
    // The list is captured by reference, which holds because it lives in this coroutine's frame
    // and the frame stays until the dialog has ended.
    connect(dialog, &QFileDialog::filesSelected, this,
            [&chosen](const QStringList &f) { chosen = f; });
    auto waiting = Dialogs::await(dialog);
    co_await std::move(waiting);
    if (!chosen.isEmpty()) path = chosen.first();
  }
  if (!path) co_return std::nullopt;
  QFile file(*path);
  if (!file.open(QIODevice::ReadOnly)) throw std::runtime_error("unreadable");
  const std::optional<QByteArray> jpeg = scanJpeg(file.readAll());
  if (!jpeg) throw std::runtime_error("not an image");
  co_return jpeg;
}

// Lets the user choose a picture, then stores it through run(). The page is not locked while the
// dialog is open, so run() checks busy_ again and may refuse; the scan is then neither stored nor
// shown.
QCoro::Task<void> GuestFolioScreen::pickDoc() {
  if (busy_ || !data_) co_return;
  auto alive = alive_;
  std::optional<QByteArray> jpeg;
  try {
    auto choosing = chooseScan();
    jpeg = co_await std::move(choosing);
  } catch (...) {
    if (*alive) toast(kPickFailMsg);
    co_return;
  }
  if (!*alive || !jpeg) co_return;
  const QString pid = p_.pid, stay = p_.stayId;
  const QByteArray bytes = *jpeg;
  // Only the scan's column: the guest fields on the page are not checked here,
  // so they are not stored either.
  const Action action = [=] { return storeScan(pid, stay, bytes); };
  const bool stored = co_await run(action, u"تم حفظ صورة الوثيقة"_s);
  if (!*alive || !stored) co_return;
  // The page takes the new bytes itself because apply() fetches a scan just when none is held. If
  // that fetch began during run(), it finds scan_ filled and leaves it alone.
  scan_ = bytes;
  refresh();
}

// Opens the stay edit for a confirmed or in-house stay and, if it was accepted, tells the host and
// loads the folio again. The edit page does the writing, so run() is not used here.
QCoro::Task<void> GuestFolioScreen::editStay() {
  if (busy_ || !data_ || !editable()) co_return;
  auto alive = alive_;
  const Row stay = data_->stay;
  // The stay edit is the front desk's page, opened by id.
  PageContext ctx;
  ctx.providerId = p_.pid;
  ctx.args.insert(u"stay"_s, QVariant::fromValue(stay));
  ctx.args.insert(u"roomLabel"_s, roomLabel());
  ctx.args.insert(u"canOverrideFee"_s, p_.canDiscount);
  // Parented to this page, so it can vanish with it; the guarded pointer also covers a registry
  // that has no such dialog to give.
  QPointer<QDialog> page =
      qobject_cast<QDialog *>(PageRegistry::global().make(u"stay.edit"_s, ctx, this));
  if (!page) co_return;
  // The dialog must outlive its own closing until the result has been read; it is released by hand
  // below.
  page->setAttribute(Qt::WA_DeleteOnClose, false);
  auto editing = Dialogs::await(page.data());
  const bool changed = co_await std::move(editing) == QDialog::Accepted;
  if (page) page->deleteLater();
  if (!changed || !*alive) co_return;
  if (p_.onChanged) p_.onChanged();
  co_await reload();
  if (!*alive) co_return;
  // Judged on the freshly read stay: a cancelled booking leaves nothing to work on, so the folio
  // closes instead of confirming the edit.
  if (data_ && data_->stay.value("status").toString() == u"cancelled"_s) {
    toast(u"أُلغي الحجز"_s);
    closePage();
    co_return;
  }
  toast(u"نُفّذ التعديل وسُجّل في السجل"_s);
}

// Checks the guest out through the host's callback. An outstanding balance does not forbid it, but
// needs an explicit confirmation first.
QCoro::Task<void> GuestFolioScreen::checkOut() {
  if (busy_ || !inHouse()) co_return;
  auto alive = alive_;
  const double due = figures().due();
  if (HotelBalance::owed(due)) {
    auto asking = Dialogs::confirm(
        this, u"يوجد رصيد متبقٍّ"_s,
        u"المتبقي على النزيل "_s + Money::fromUnits(due).document() +
            u". يُفضّل تسجيل المقبوض قبل المغادرة. هل تؤكد المغادرة مع بقاء الرصيد؟"_s,
        u"تأكيد المغادرة"_s, true, u"رجوع"_s);
    const bool yes = co_await std::move(asking);
    if (!yes || !*alive) co_return;
  }
  // Tested again because the question did not lock the page, so another action may have started
  // while it was open. A host that gave no callback ends the attempt here.
  if (busy_ || !p_.onCheckOut) co_return;
  setBusy(true);
  auto leaving = p_.onCheckOut(p_.roomNo);
  const bool done = co_await std::move(leaving);
  if (!*alive) co_return;
  setBusy(false);
  // A refused check-out keeps the folio open; the front desk said why.
  if (done) closePage();
}

// True means "go on". A stay that has its contract number passes without a question; otherwise the
// user decides whether to print the placeholder.
QCoro::Task<bool> GuestFolioScreen::confirmPendingNumber() {
  if (!data_ || Folio::contractNumber(data_->stay)) co_return true;
  auto asking = Dialogs::confirm(this, u"رقم العقد لم يصل بعد"_s,
                                 u"لم يُرقَّم هذا الحجز بعد من الخادم، فسيُطبع رقمه «"_s +
                                     Folio::kPendingNumber + u"». هل تريد المتابعة؟"_s,
                                 u"متابعة الطباعة"_s, false, u"رجوع"_s);
  co_return co_await std::move(asking);
}

// Shared course of both documents: ask about a pending number, run the producer, and show the text
// that belongs to its result code, if there is one. Declining the question ends it without a
// message.
QCoro::Task<void> GuestFolioScreen::produce(Producer make, QString failure) {
  if (printing_ || busy_ || !data_) co_return;
  auto alive = alive_;
  // A separate flag from busy_: a second document is refused while one is being made, but the
  // page's controls stay enabled.
  printing_ = true;
  try {
    auto asking = confirmPendingNumber();
    if (co_await std::move(asking) && *alive) {
      auto printing = make();
      const QString code = co_await std::move(printing);
      if (*alive)
        if (const auto message = Folio::reportText(code)) toast(*message);
    }
  } catch (const PrintFonts::Missing &missing) {
    if (*alive) toast(missing.text());
  } catch (...) {
    if (*alive) toast(failure);
  }
  if (*alive) printing_ = false;
}

QCoro::Task<void> GuestFolioScreen::printInvoice(HotelOut mode) {
  if (!data_) co_return;
  // The guest's data as the fields stand, saved or not.
  auto input = std::make_shared<const HotelInvoiceInput>(
      Folio::invoiceInput(*data_, guestFields(), p_.hotelName, p_.nightlyRate, roomLabel()));
  // The producer shares ownership of a fixed snapshot, so later typing, a sync or the page closing
  // can't change or free the data being printed.
  const Producer make = [input, mode] { return HotelInvoiceDocument::print(input, mode); };
  co_await produce(make, u"تعذّر إنشاء الفاتورة، تحقق من الاتصال بالإنترنت"_s);
}

// Works as printInvoice() does: the input is built before any wait, from the loaded data and the
// fields as they stand.
QCoro::Task<void> GuestFolioScreen::printContract(HotelOut mode) {
  if (!data_) co_return;
  auto input = std::make_shared<const HotelContractInput>(
      Folio::contractInput(*data_, guestFields(), p_.hotelName, p_.nightlyRate, roomLabel()));
  const Producer make = [input, mode] { return HotelContractDocument::print(input, mode); };
  co_await produce(make, u"تعذّر إنشاء العقد، تحقق من الاتصال بالإنترنت"_s);
}
