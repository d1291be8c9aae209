/*
 * Turns the stored rows of one stay into the folio's figures, its checks on typed input, its
 * labels, and the inputs of the printed invoice and contract. Charges, payments and adjustments
 * first pass the done... filters, which leave out the rows whose ids are marked unsent; figures()
 * and the invoice's lines both work on what remains. invoiceInput() and contractInput() take their
 * totals from figures(), so the two papers agree with each other. The functions keep no stay data
 * between calls.
 */
#include "features/folio/folio_model.h"

#include "features/documents/document_texts.h"
#include "features/hotel_common/business_clock.h"
#include "features/hotel_common/hotel_profile.h"
#include "features/hotel_common/money.h"
#include "features/hotel_common/payment_methods.h"
#include "offline/outbox.h"
#include "offline/reply.h"

#include <QRegularExpression>
#include <QUuid>

#include <cmath>

using namespace Qt::StringLiterals;

namespace {

// Amounts may be stored as a JSON number or as text, so "12.5" reads as 12.5. Null, other types
// and unreadable text count as 0.
double num(const QJsonValue &v) {
  if (v.isDouble()) return v.toDouble();
  if (v.isString()) return v.toString().toDouble();
  return 0;
}

QString text(const Row &row, const char *column) {
  return reply::str(row.value(QLatin1String(column)));
}

bool isUuid(const QString &s) {
  // The canonical 36-character form only; QUuid alone accepts braces and other spellings.
  static const QRegularExpression form(
      u"^[0-9a-fA-F]{8}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{12}$"_s);
  return form.match(s).hasMatch() && !QUuid::fromString(s).isNull();
}

} // namespace

namespace Folio {

Rows doneCharges(const FolioData &data) {
  return recordedRows(data.charges, data.unsentCharges);
}

Rows donePayments(const FolioData &data) {
  return recordedRows(data.payments, data.unsentPayments);
}

Rows doneAdjustments(const FolioData &data) {
  return recordedRows(data.adjustments, data.unsentAdjustments);
}

// An id that is not in neverSent gives an empty reason and falls to the last text, the one for a
// write the server refused. unsentRowNote() chooses in the same way.
QString unsentChangeNote(const FolioData &data, const QString &id) {
  const QString why = data.neverSent.value(id);
  return why == Outbox::kUnsureCode ? kUnsureChange
         : why == Outbox::kHeldCode ? kHeldChange
                                    : kUnsentChange;
}

QString unsentRowNote(const FolioData &data, const QString &id) {
  const QString why = data.neverSent.value(id);
  return why == Outbox::kUnsureCode ? kUnsurePayment
         : why == Outbox::kHeldCode ? kHeldPayment
                                    : kUnsentPayment;
}

FolioFigures figures(const FolioData &data) {
  return stayFigures(data.stay, doneCharges(data), donePayments(data), doneAdjustments(data));
}

std::optional<double> parseAmount(const QString &raw) {
  const std::optional<Money> amount = Money::parse(raw);
  // Zero and negative amounts are turned down like unreadable text, so a caller that gets a value
  // can rely on it being above zero.
  if (!amount || amount->millis() <= 0) return std::nullopt;
  return amount->units();
}

// The first failing check gives the message: amount, then reason, then bound. The reason needs
// three characters after trimming, so " ab " fails. A kind other than "discount" is held to the
// refund bound.
std::optional<QString> adjustmentError(const QString &kind, const QString &amountText,
                                       const QString &reason, const FolioFigures &f) {
  const std::optional<double> amount = parseAmount(amountText);
  if (!amount) return u"أدخل مبلغاً صحيحاً"_s;
  if (reason.trimmed().size() < 3) return u"السبب إلزامي"_s;
  // Compared in cents, so that a bound reached by adding decimals is still accepted.
  if (kind == u"discount"_s) {
    if (HotelBalance::cents(*amount) > HotelBalance::cents(f.discountBound()))
      return u"الخصم أكبر من إجمالي الحساب"_s;
  } else if (HotelBalance::cents(*amount) > HotelBalance::cents(f.refundBound())) {
    return u"المبلغ المسترد أكبر من المدفوع"_s;
  }
  return std::nullopt;
}

QStringList nameParts(const QString &name) {
  static const QRegularExpression space(u"\\s+"_s);
  return name.split(space, Qt::SkipEmptyParts);
}

std::optional<QString> contractNumber(const Row &stay) {
  // The number may come as a JSON number or as text. A missing, unreadable, zero or negative one
  // gives none, which contractText() turns into the pending text.
  const QJsonValue v = stay.value("contract_no");
  qint64 n = 0;
  if (v.isDouble())
    n = qint64(v.toDouble());
  else if (v.isString())
    n = v.toString().trimmed().toLongLong();
  if (n <= 0) return std::nullopt;
  // Padding does not cut longer numbers: 7 gives "ZV-0007" and 12345 gives "ZV-12345".
  return u"ZV-"_s + QString::number(n).rightJustified(4, u'0');
}

QString contractText(const Row &stay) {
  return contractNumber(stay).value_or(kPendingNumber);
}

// Exactly one slash is allowed and both names must be plain UUIDs, so "../x.jpg", a deeper path or
// an ending of ".JPG" is refused. chopped(4) takes off ".jpg" before the second check.
bool isDocImagePath(const QString &path) {
  const QStringList parts = path.split(u'/');
  if (parts.size() != 2 || !parts[1].endsWith(u".jpg"_s)) return false;
  return isUuid(parts[0]) && isUuid(parts[1].chopped(4));
}

QString amountLabel() {
  return u"المبلغ ("_s + HotelProfile::currencySymbol() + u')';
}

QList<QPair<QString, QString>> categories() {
  return {{u"restaurant"_s, u"مطعم"_s},
          {u"laundry"_s, u"مغسلة"_s},
          {u"minibar"_s, u"ميني بار"_s},
          {u"other"_s, u"خدمة استثنائية"_s}};
}

// An unknown key still gets a general word, so a charge on the invoice does not lose its label.
QString categoryLabel(const QString &key) {
  for (const auto &[k, label] : categories())
    if (k == key) return label;
  return u"خدمة"_s;
}

QString docTypeLabel(const QString &key) {
  if (key == u"passport"_s) return u"جواز سفر"_s;
  if (key == u"id_card"_s) return u"بطاقة شخصية"_s;
  return {};
}

// An unknown kind shows as its raw key, whereas docTypeLabel() returns an empty text that
// contractInput() replaces with a general word.
QString changeKindLabel(const QString &key) {
  if (key == u"extend"_s) return u"تمديد"_s;
  if (key == u"shorten"_s) return u"تقصير"_s;
  if (key == u"room"_s) return u"تغيير الغرفة"_s;
  if (key == u"cancel"_s) return u"إلغاء الحجز"_s;
  return key;
}

QString payLabel(const QString &method) {
  return kAllPayLabels().contains(method) ? kAllPayLabels().value(method) : u"دفعة"_s;
}

QList<QPair<QString, QString>> methods() {
  QList<QPair<QString, QString>> out;
  for (const auto *list : {&kBasePayMethods(), &kEPayMethods()})
    for (const HotelPayMethod &m : *list)
      out.append({m.key, m.label});
  return out;
}

QString changeWhen(const QString &createdAt) {
  // "2025-03-01T09:30" has 16 characters; anything shorter, such as a bare date, has no full time
  // to show and gives an empty text.
  if (createdAt.size() < 16) return {};
  const QDateTime at = BusinessClock::hotelTime(createdAt);
  return at.isValid() ? at.toString(u"yyyy-MM-dd HH:mm"_s) : QString();
}

// The sign comes from the value and the digits from its rounded size, so -79.6 gives "−80" with a
// true minus sign.
QString changeDelta(const QJsonValue &delta) {
  const double d = num(delta);
  const qint64 whole = std::llround(std::fabs(d));
  if (d == 0 || !std::isfinite(d)) return u"—"_s;
  return (d > 0 ? u"+"_s : QString(QChar(0x2212))) + QString::number(whole);
}

namespace {
QString nameOrDash(const QString &name) {
  const QString n = name.trimmed();
  return n.isEmpty() ? u"—"_s : n;
}
} // namespace

// Discounts go in as negative extras and refunds as negative payments: a charge of 50 and a
// discount of 20 become extras of 50 and -20. The order of appending is kept in each list: charges
// before discounts, then prepaid, payments and refunds.
HotelInvoiceInput invoiceInput(const FolioData &data, const GuestFields &guest,
                               const QString &hotelName, double nightlyRate,
                               const QString &roomLabel) {
  const FolioFigures f = figures(data);
  HotelInvoiceInput in;
  // The first ten characters are the date, whether or not a time follows; a text that is no ISO
  // date leaves the field invalid.
  in.checkIn = QDate::fromString(text(data.stay, "check_in").left(10), Qt::ISODate);
  in.checkOut = QDate::fromString(text(data.stay, "check_out").left(10), Qt::ISODate);
  for (const Row &c : doneCharges(data))
    in.extras.append({num(c.value("amount")), categoryLabel(text(c, "category"))});
  const Rows adjustments = doneAdjustments(data);
  for (const Row &a : adjustments)
    if (text(a, "kind") == u"discount"_s)
      in.extras.append({-num(a.value("amount")), u"خصم · "_s + text(a, "reason")});
  // The prepaid sum is a figure of the stay and not one of the payment rows, so it needs its own
  // line; at zero the line is left out.
  if (f.prepaid > 0) in.payments.append({f.prepaid, u"مدفوع مسبقاً (زنتافو / مقدّم)"_s});
  for (const Row &p : donePayments(data))
    in.payments.append({num(p.value("amount")), payLabel(text(p, "method"))});
  for (const Row &a : adjustments)
    if (text(a, "kind") == u"refund"_s)
      in.payments.append({-num(a.value("amount")), u"استرداد · "_s + text(a, "reason")});
  in.guestName = nameOrDash(guest.name);
  in.guestPhone = guest.phone.trimmed();
  in.hotelName = hotelName;
  in.nightlyRate = nightlyRate;
  in.roomTotal = f.roomTotal;
  in.contractNo = contractText(data.stay);
  in.roomLabel = roomLabel;
  const QString source = text(data.stay, "source");
  // A stay without a source counts as taken at the front desk, like "internal"; any other value
  // gets the second label.
  in.source = source.isEmpty() || source == u"internal"_s
                  ? HotelProfile::tr(u"الاستقبال"_s, u"Front desk"_s)
                  : HotelProfile::tr(u"زنتافو"_s, u"Zentavo"_s);
  return in;
}

HotelContractInput contractInput(const FolioData &data, const GuestFields &guest,
                                 const QString &hotelName, double nightlyRate,
                                 const QString &roomLabel) {
  const FolioFigures f = figures(data);
  HotelContractInput in;
  in.checkIn = QDate::fromString(text(data.stay, "check_in").left(10), Qt::ISODate);
  in.checkOut = QDate::fromString(text(data.stay, "check_out").left(10), Qt::ISODate);
  for (const Row &c : data.companions)
    in.companions.append(text(c, "full_name"));
  in.contractNo = contractText(data.stay);
  in.docNumber = guest.docNumber.trimmed();
  const QString type = docTypeLabel(guest.docType);
  in.docTypeLabel = type.isEmpty() ? u"الوثيقة"_s : type;
  in.nightlyRate = nightlyRate;
  // Here refunds and discounts are netted into single sums instead of listed. Prepaid 100,
  // received 50 and refunds 30 give paid 120; room 300, extras 40 and discounts 20 give total 320.
  in.paid = f.prepaid + f.received - f.refunds;
  in.total = f.roomTotal + f.extras - f.discounts;
  in.guestName = nameOrDash(guest.name);
  in.hotelName = hotelName;
  in.nationality = guest.nationality.trimmed();
  in.phone = guest.phone.trimmed();
  in.roomLabel = roomLabel;
  return in;
}

// The text after the prefix is shown as it stands, so the offsets 7 and 6 must match the lengths
// of "direct:" and "saved:". A code not listed gives none.
std::optional<QString> reportText(const QString &code) {
  if (code.startsWith(u"direct:"_s)) return u"أُرسلت إلى الطابعة: "_s + code.mid(7);
  if (code.startsWith(u"saved:"_s)) return u"حُفظ الملف: "_s + code.mid(6);
  if (code == u"nodefault"_s)
    return u"لا توجد طابعة افتراضية في ويندوز — فُتحت نافذة الطباعة لاختيار طابعة"_s;
  if (code == u"error"_s) return u"تعذّر حفظ الملف، اختر مجلداً آخر"_s;
  return std::nullopt;
}

} // namespace Folio
