#pragma once

#include "features/outlets/outlet_records.h"
#include "platform/print/print_doc.h"
#include "platform/print/print_fonts.h"

#include <QImage>
#include <QList>
#include <QString>

#include <qcoro/qcorotask.h>

// The printed papers of the sale points, each one page of an 80 mm roll as
// long as its content: the sale or appointment receipt, the kitchen ticket (no
// prices) and the cashier's shift or day statement. They leave through the
// document service, directly on the default printer; each operation answers
// the service's code ("direct:<printer>", "nodefault", ...) or "batched".
// Nothing is caught: a failure to find the fonts or to print reaches the caller.
class HotelOutletReceipt {
public:
  HotelOutletReceipt() = delete;

  // Without `into` the receipt is printed as "receipt_<no>"; with it the page
  // is appended there, nothing is printed, and the answer is "batched".
  static QCoro::Task<QString> print(HOSale sale, QList<PrintDoc> *into = nullptr);
  // The same for the kitchen ticket, printed as "kitchen_<no>".
  static QCoro::Task<QString> printKitchen(HOSale sale, QList<PrintDoc> *into = nullptr);
  // The receipt and then the kitchen ticket in one job "receipt_<no>".
  static QCoro::Task<QString> printWithKitchen(HOSale sale);
  // The shift or day statement (shiftCount of 1 or more), printed as "shift_<id>".
  static QCoro::Task<QString> printShift(HOShift shift);

  // The pages themselves, for the operations above and for tests.
  static PrintDoc receiptDoc(const HOSale &sale, const PrintFontPair &fonts, const QImage &logo);
  static PrintDoc kitchenDoc(const HOSale &sale, const PrintFontPair &fonts);
  static PrintDoc shiftDoc(const HOShift &shift, const PrintFontPair &fonts);

  // "ZV|<no>|<yyyy-MM-dd>|<total as the hotel writes amounts>".
  static QString qrPayload(const HOSale &sale);
  // "45 دقيقة", "1 ساعة", "2 ساعة و5 دقيقة".
  static QString dur(qint64 minutes);
  // The text without the Arabic vowel marks (U+064B..U+065F, U+0670).
  static QString plainMarks(const QString &text);
  // "yyyy-MM-dd  HH:mm" on the hotel's clock; now when absent.
  static QString when(const std::optional<QDateTime> &at);

  // The maker's web address on the product line.
  static constexpr auto kMakerSite = "zentavo.ly";
};
