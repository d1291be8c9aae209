#pragma once

#include "features/documents/hotel_documents_pdf_service.h"

#include <QDate>
#include <QImage>
#include <QList>
#include <QString>

#include <qcoro/qcorotask.h>

#include <cmath>
#include <functional>
#include <memory>

// One line of an invoice list: an amount in currency units (negative for a
// deduction) and the text printed for it.
struct HotelDocLine {
  double amount = 0;
  QString label;
};

// The one balance rule of the folio, its check-out and its invoice: an amount
// is settled when, rounded to two decimals, it is zero.
namespace HotelBalance {
inline qint64 cents(double amount) {
  return std::isfinite(amount) ? std::llround(amount * 100.0) : 0;
}
inline bool settled(double amount) {
  return cents(amount) == 0;
}
// Still owed: above zero once rounded to two decimals.
inline bool owed(double amount) {
  return cents(amount) > 0;
}
} // namespace HotelBalance

// What the invoice of one stay prints, as the folio hands it over.
struct HotelInvoiceInput {
  QDate checkIn;
  QDate checkOut;
  QList<HotelDocLine> extras; // charges (zero or more) and discounts (below zero)
  QString guestName;
  QString guestPhone;
  QString hotelName;      // the header's name when the profile has no business name
  double nightlyRate = 0; // zero or less: derived from the room total
  double roomTotal = 0;
  QString contractNo;
  QList<HotelDocLine> payments; // received (positive) and returned (negative)
  QString roomLabel;
  QString source;
};

// What the stay documents share on their way out: the fonts, today on the hotel's clock, the logos,
// the layout and HotelDocumentsPdfService::showDoc. Throws when no document
// font can be had.
namespace HotelStayDocument {
using Builder = std::function<PrintDoc(const PrintFontPair &fonts, const QImage &logo,
                                       const QImage &zvLogo, const QDate &today)>;
QCoro::Task<QString> print(Builder build, QString name, HotelOut out);
} // namespace HotelStayDocument

// The stay invoice: A4 pages in the hotel's language, the header band and
// status strip on the first page, the footer on every page.
namespace HotelInvoiceDocument {

struct Totals {
  int nights = 0;
  double servicesSum = 0;
  double discountsSum = 0; // as a positive amount
  double paymentsSum = 0;  // refunds counted negative
  double totalDue = 0;
  double balance = 0;
  double rateShown = 0;
  bool open = false; // a balance is still owed
};
Totals totals(const HotelInvoiceInput &in);

// "ZV-INV|<contract no>|<total due, 2 decimals>|<currency code>".
QString qrPayload(const HotelInvoiceInput &in);
// "فاتورة-" + guest name + "-" + contract number (cleaned by the output).
QString fileName(const HotelInvoiceInput &in);

PrintDoc build(const PrintFontPair &fonts, const QImage &logo, const QImage &zvLogo,
               const HotelInvoiceInput &in, const QDate &today);

// Builds the invoice and hands it to HotelDocumentsPdfService::showDoc; throws
// when no document font can be had.
QCoro::Task<QString> print(std::shared_ptr<const HotelInvoiceInput> in, HotelOut out);

} // namespace HotelInvoiceDocument
