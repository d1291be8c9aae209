#pragma once

#include "features/documents/hotel_contract_document.h"
#include "features/documents/hotel_invoice_document.h"
#include "features/reports/hotel_reports_service.h"
#include "features/stays/stay_figures.h"
#include "offline/row.h"

#include <QDate>
#include <QHash>
#include <QList>
#include <QPair>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

// Everything the folio reads for one stay.
struct FolioData {
  Row stay;
  Rows charges;                    // oldest first
  Rows payments;                   // oldest first
  Rows adjustments;                // oldest first
  Rows companions;                 // by position
  Rows changes;                    // newest first
  QSet<QString> unsentChanges;     // ids of the changes the backend refused or holds (sync centre)
  QSet<QString> unsentPayments;    // the same of the payments
  QSet<QString> unsentAdjustments; // and of the discounts and refunds
  QSet<QString> unsentCharges;     // and of the folio charges
  // Of those, the ids the backend never saw, with why each waits: held beside a refused write
  // of its action, or for the person to look (SyncCenterService::neverSentIds).
  QHash<QString, QString> neverSent;
  QList<HotelAgency> agencies;     // active, by name
};

// The folio's rules and words, free of any widget.
namespace Folio {

// The figures of the charges, payments and adjustments the backend took or will take: one it
// refused or holds was not done and counts nowhere.
FolioFigures figures(const FolioData &data);
// Those charges, payments and adjustments, oldest first.
Rows doneCharges(const FolioData &data);
Rows donePayments(const FolioData &data);
Rows doneAdjustments(const FolioData &data);

// A typed amount read as every amount field reads it (Money::parse: Arabic
// digits and separator too); valid when above zero.
std::optional<double> parseAmount(const QString &text);

// Why a discount or refund cannot be stored, checked in order; none when it can.
std::optional<QString> adjustmentError(const QString &kind, const QString &amountText,
                                       const QString &reason, const FolioFigures &f);

// The name split on runs of white space.
QStringList nameParts(const QString &name);

// "ZV-" and the stay's number padded to four digits; none while the backend
// has not numbered the stay.
std::optional<QString> contractNumber(const Row &stay);
// The number as printed: the contract number, or the pending text.
QString contractText(const Row &stay);
inline const QString kPendingNumber = QStringLiteral("قيد الترقيم");

// A stored scan path that may be read or written: "<uuid>/<uuid>.jpg" only.
bool isDocImagePath(const QString &path);

// "المبلغ (<symbol>)".
QString amountLabel();

QString categoryLabel(const QString &key);
QString docTypeLabel(const QString &key); // empty for an unknown type
QString changeKindLabel(const QString &key);
// What a change the backend refused or holds says instead of its amount: it was not done.
inline const QString kUnsentChange = QStringLiteral("لم يُعتمد: رفضه الخادم — راجع مركز المزامنة");
// The same of a charge, a payment, a discount or a refund: it was not recorded.
inline const QString kUnsentPayment = QStringLiteral("لم يُسجَّل: رفضه الخادم — راجع مركز المزامنة");
// What a change held unsent beside a refused write of its action says: it was never sent.
inline const QString kHeldChange =
    QStringLiteral("لم يُرسل: ينتظر مع عملية رفضها الخادم — راجع مركز المزامنة");
// The same of a charge, a payment, a discount or a refund held so.
inline const QString kHeldPayment =
    QStringLiteral("لم يُسجَّل: لم يُرسل، ينتظر مع عملية رفضها الخادم — راجع مركز المزامنة");
// What a change left unsent for the person to look at says: a change of its action may have
// been made by another desk, so it was not sent on a guess.
inline const QString kUnsureChange = QStringLiteral("لم يُرسل: ينتظر مراجعتك — راجع مركز المزامنة");
// The same of a charge, a payment, a discount or a refund left so.
inline const QString kUnsurePayment =
    QStringLiteral("لم يُسجَّل: لم يُرسل، ينتظر مراجعتك — راجع مركز المزامنة");
// The sentence of the change or the row (charge, payment, discount, refund) with that id that
// was not done: held unsent, waiting for the person, or refused.
QString unsentChangeNote(const FolioData &data, const QString &id);
QString unsentRowNote(const FolioData &data, const QString &id);
QString payLabel(const QString &method);
// The methods a payment may be taken in: the six base ones, then the e-payments.
QList<QPair<QString, QString>> methods();
QList<QPair<QString, QString>> categories();

// The stored time on the hotel's clock: "2025-03-01 11:30" from "2025-03-01T09:30:00Z";
// empty when it is not a date and time.
QString changeWhen(const QString &createdAt);
// "—" for none or 0, else "+150" / "−80" (U+2212), no decimals.
QString changeDelta(const QJsonValue &delta);

// The invoice and contract of the stay, from the data and the page's fields.
struct GuestFields {
  QString name;
  QString phone;
  QString nationality;
  QString docNumber;
  QString docType;
};
HotelInvoiceInput invoiceInput(const FolioData &data, const GuestFields &guest,
                               const QString &hotelName, double nightlyRate,
                               const QString &roomLabel);
HotelContractInput contractInput(const FolioData &data, const GuestFields &guest,
                                 const QString &hotelName, double nightlyRate,
                                 const QString &roomLabel);

// The message for a document's output code; none when nothing is said.
std::optional<QString> reportText(const QString &code);

} // namespace Folio
