/*
 * Turns the raw columns of a marketplace booking row into the states, dates and texts the hub
 * shows. ZvBooking::st() is the centre: it folds the status text, the payment and acceptance times
 * and the cancellation columns into one ZvSt, and counts(), needsAction(), left() and the ZvHub
 * groups build on that result. Missing or unreadable times become nullopt in the helpers below, so
 * the methods above them test for presence only. Functions that depend on the current time take it
 * from the caller as `now`.
 */
#include "features/marketplace/zv_bookings.h"

#include "features/hotel_common/business_clock.h"
#include "features/hotel_common/money.h"
#include "offline/reply.h"

#include <QTimeZone>

namespace {

// Unparsable text gives the same nullopt as an absent value, so st() treats a malformed paid_at as
// not paid. Text without a zone offset is read as local time.
std::optional<QDateTime> stamp(const QJsonValue &v) {
  if (reply::absent(v)) return std::nullopt;
  QDateTime t = QDateTime::fromString(reply::text(v), Qt::ISODateWithMs);
  if (!t.isValid()) t = QDateTime::fromString(reply::text(v), Qt::ISODate);
  if (!t.isValid()) return std::nullopt;
  return t.toLocalTime();
}

// Only the first ten characters are read, so "2024-05-03T22:00:00Z" stays 2024-05-03 and no time
// zone can move a stay to another day.
std::optional<QDate> dateOf(const QJsonValue &v) {
  const QDate d = QDate::fromString(reply::text(v).left(10), Qt::ISODate);
  if (!d.isValid()) return std::nullopt;
  return d;
}

QString two(int n) {
  return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0'));
}

} // namespace

QString zvStLabel(ZvSt st) {
  switch (st) {
  case ZvSt::fresh: return QStringLiteral("طلب جديد بانتظار ردك");
  case ZvSt::topay: return QStringLiteral("قُبل · بانتظار دفع الزبون");
  case ZvSt::paid: return QStringLiteral("مدفوع · بانتظار تأكيدك");
  case ZvSt::confirmed: return QStringLiteral("مؤكَّد");
  case ZvSt::inhouse: return QStringLiteral("نزيل في الفندق");
  case ZvSt::done: return QStringLiteral("منتهٍ");
  case ZvSt::rejected: return QStringLiteral("مرفوض");
  case ZvSt::expired: return QStringLiteral("انتهت المهلة");
  case ZvSt::cancelled: return QStringLiteral("تم إلغاؤها من طرف الزبون");
  case ZvSt::cancelledHotel: return QStringLiteral("ألغاها الفندق");
  }
  return {};
}

// The default takes rejected and both cancelled states; a state added to ZvSt later would land
// there too unless it gets its own case.
int zvStTone(ZvSt st) {
  switch (st) {
  case ZvSt::fresh: return 0;
  case ZvSt::topay: return 1;
  case ZvSt::paid:
  case ZvSt::confirmed:
  case ZvSt::inhouse: return 2;
  case ZvSt::done:
  case ZvSt::expired: return 3;
  default: return 4;
  }
}

QString ZvBooking::id() const { return reply::text(row.value("id")); }

// Text that is not a number counts as 0, which also makes fee() 0 and refundable() false.
double ZvBooking::amount() const {
  bool ok = false;
  const double v = reply::text(row.value("amount")).trimmed().toDouble(&ok);
  return ok ? v : 0;
}

QString ZvBooking::name() const {
  const QString c = reply::text(row.value("customer_name")).trimmed();
  if (!c.isEmpty()) return c;
  const QJsonValue p = row.value("profiles");
  if (p.isObject()) {
    const QString full = reply::text(p.toObject().value("full_name"));
    if (!full.isEmpty()) return full;
  }
  return QStringLiteral("زبون");
}

QString ZvBooking::phone() const {
  const QJsonValue p = row.value("profiles");
  return p.isObject() ? reply::text(p.toObject().value("phone")) : QString();
}

// Without a booking code the first six characters of the id stand in, and ZvHub::matches()
// searches this same value.
QString ZvBooking::code() const {
  const QJsonValue c = row.value("booking_code");
  return reply::absent(c) ? id().left(6) : reply::text(c);
}

int ZvBooking::adults() const { return int(reply::i(row.value("adults_count"))); }
int ZvBooking::children() const { return int(reply::i(row.value("children_count"))); }
int ZvBooking::rooms() const {
  const QJsonValue v = row.value("rooms_count");
  return reply::absent(v) ? 1 : int(reply::i(v));
}
std::optional<QDate> ZvBooking::inD() const { return dateOf(row.value("check_in")); }
std::optional<QDate> ZvBooking::outD() const { return dateOf(row.value("check_out")); }
int ZvBooking::nights() const {
  const auto a = inD(), b = outD();
  return a && b ? int(a->daysTo(*b)) : 0;
}
std::optional<QDateTime> ZvBooking::createdAt() const { return stamp(row.value("created_at")); }
std::optional<QDateTime> ZvBooking::acceptedAt() const { return stamp(row.value("accepted_at")); }
std::optional<QDateTime> ZvBooking::paidAt() const { return stamp(row.value("paid_at")); }
std::optional<QDateTime> ZvBooking::deadline() const {
  return stamp(row.value("payment_deadline"));
}

QString ZvBooking::reason() const {
  const QJsonValue r = row.value("rejection_reason");
  if (!reply::absent(r)) return reply::text(r);
  return reply::text(row.value("cancellation_reason"));
}

QString ZvBooking::payMethod() const { return reply::text(row.value("payment_method")); }

// The order of the tests decides the state. Finished, in-house, confirmed and rejected statuses
// win outright; the timestamps matter only after them.
ZvSt ZvBooking::st() const {
  const QJsonValue sv = row.value("status");
  // An absent status becomes a word that none of the comparisons below match, so the timestamps
  // decide.
  const QString s = reply::absent(sv) ? QStringLiteral("null") : reply::text(sv);
  if (s == QLatin1String("completed")) return ZvSt::done;
  if (s == QLatin1String("in_progress") || s == QLatin1String("checked_in")) return ZvSt::inhouse;
  if (s == QLatin1String("confirmed")) return ZvSt::confirmed;
  if (s == QLatin1String("rejected")) return ZvSt::rejected;
  // Any other status that is not a cancellation, unknown words included, is placed by its
  // timestamps. Payment is tested first because a booking with both times must read as paid, not
  // as awaiting payment.
  if (s != QLatin1String("cancelled") && s != QLatin1String("canceled")) {
    if (paidAt()) return ZvSt::paid;
    if (acceptedAt()) return ZvSt::topay;
    return ZvSt::fresh;
  }
  if (!reply::text(row.value("rejection_reason")).isEmpty()) return ZvSt::rejected;
  if (reply::text(row.value("cancelled_by")) == QLatin1String("provider"))
    return ZvSt::cancelledHotel;
  // Must stay ahead of the expiry test: a paid booking can also carry a deadline and an acceptance
  // time, and would otherwise read as expired.
  if (paidAt()) return ZvSt::cancelled;
  // Expiry is inferred from an unpaid cancellation after acceptance with a deadline; the clock is
  // not consulted.
  if (deadline() && acceptedAt()) return ZvSt::expired;
  return ZvSt::cancelled;
}

bool ZvBooking::counts() const {
  const ZvSt s = st();
  return s != ZvSt::rejected && s != ZvSt::expired && s != ZvSt::cancelled &&
         s != ZvSt::cancelledHotel;
}

bool ZvBooking::needsAction() const {
  const ZvSt s = st();
  return s == ZvSt::fresh || s == ZvSt::paid;
}

// Looks at the payment time rather than st(), so a booking already confirmed still qualifies.
bool ZvBooking::refundable() const {
  return paidAt() && payMethod() != QLatin1String("pay_at_property") && amount() > 0;
}

std::optional<std::pair<QString, int>> ZvBooking::left(const QDateTime &now) const {
  if (st() != ZvSt::topay) return std::nullopt;
  const auto d = deadline();
  if (!d) return std::nullopt;
  const qint64 secs = now.secsTo(*d);
  if (secs < 0) return std::pair{QStringLiteral("انتهت مهلة الدفع"), 2};
  // Leftover seconds are dropped: 7500 s gives 125 minutes, so h is 2, r is 5 and the tone is 1.
  // From six full hours the tone is 0, under one hour it is 2.
  const qint64 mins = secs / 60, h = mins / 60, r = mins % 60;
  QString text;
  if (h < 1) {
    text = QStringLiteral("يدفع الزبون خلال %1 دقيقة").arg(mins);
  } else {
    text = QStringLiteral("يدفع الزبون خلال %1 ساعة").arg(h);
    if (r > 0) text += QStringLiteral(" و%1 دقيقة").arg(r);
  }
  return std::pair{text, mins < 60 ? 2 : h < 6 ? 1 : 0};
}

namespace ZvHub {

QList<std::pair<QString, QString>> groups() {
  return {{"all", QStringLiteral("الكل")},
          {"fresh", QStringLiteral("بانتظار ردك")},
          {"topay", QStringLiteral("بانتظار دفع الزبون")},
          {"paid", QStringLiteral("مدفوعة بانتظار التأكيد")},
          {"conf", QStringLiteral("مؤكَّدة / نزلاء / منتهية")},
          {"closed", QStringLiteral("مرفوضة / منتهية المهلة")}};
}

// The five keys tested here split the ZvSt values without overlap. "all" and unknown keys fall
// through to true.
bool inGroup(const ZvBooking &b, const QString &g) {
  const ZvSt s = b.st();
  if (g == QLatin1String("fresh")) return s == ZvSt::fresh;
  if (g == QLatin1String("topay")) return s == ZvSt::topay;
  if (g == QLatin1String("paid")) return s == ZvSt::paid;
  if (g == QLatin1String("conf"))
    return s == ZvSt::confirmed || s == ZvSt::inhouse || s == ZvSt::done;
  if (g == QLatin1String("closed")) return !b.counts();
  return true;
}

QString place(const ZvBooking &b) {
  for (const auto &[key, label] : groups())
    if (key != QLatin1String("all") && inGroup(b, key)) return label;
  return {};
}

bool matches(const ZvBooking &b, const QString &search) {
  const QString q = search.trimmed();
  if (q.isEmpty()) return true;
  return (b.name() + QLatin1Char(' ') + b.code() + QLatin1Char(' ') + b.phone()).contains(q);
}

QList<std::pair<QString, QString>> periods() {
  return {{"month", QStringLiteral("هذا الشهر")},
          {"7", QStringLiteral("آخر 7 أيام")},
          {"prev", QStringLiteral("الشهر الماضي")},
          {"90", QStringLiteral("آخر 90 يوماً")}};
}

// "7" and "90" roll back from the present moment (604800 s is 7 days), while the month periods
// start at midnight in the zone of `now`. On 15 January "prev" runs from 1 December to 1 January.
std::pair<QDateTime, std::optional<QDateTime>> bounds(const QString &period,
                                                      const QDateTime &now) {
  const QDate first(now.date().year(), now.date().month(), 1);
  const QDateTime monthStart(first, QTime(0, 0), now.timeZone());
  if (period == QLatin1String("7")) return {now.addSecs(-604800), std::nullopt};
  if (period == QLatin1String("90")) return {now.addSecs(-7776000), std::nullopt};
  if (period == QLatin1String("prev"))
    return {QDateTime(first.addMonths(-1), QTime(0, 0), now.timeZone()), monthStart};
  return {monthStart, std::nullopt};
}

QString m(double amount) {
  return Money::fromUnits(amount).plainSymbol();
}

QString day(const std::optional<QDate> &d) {
  if (!d) return QStringLiteral("—");
  return QStringLiteral("%1-%2-%3").arg(d->year()).arg(two(d->month()), two(d->day()));
}

QString dt(const std::optional<QDateTime> &t) {
  if (!t) return QStringLiteral("—");
  // Converted before the date and the hour are taken, since near midnight the hotel's date can
  // differ from the machine's.
  const QDateTime at = BusinessClock::onHotelClock(*t);
  return day(at.date()) + QLatin1Char(' ') + two(at.time().hour()) + QLatin1Char(':') +
         two(at.time().minute());
}

QString ago(const std::optional<QDateTime> &t, const QDateTime &now) {
  if (!t) return QStringLiteral("—");
  // Whole units only, rounded down: 150 minutes shows 2 hours and 47 hours shows 1 day. A time
  // later than `now` gives zero or less and reads as just now.
  const qint64 mins = t->secsTo(now) / 60;
  if (mins < 1) return QStringLiteral("الآن");
  if (mins < 60) return QStringLiteral("قبل %1 دقيقة").arg(mins);
  const qint64 h = mins / 60;
  if (h >= 24) return QStringLiteral("قبل %1 يوم").arg(h / 24);
  return QStringLiteral("قبل %1 ساعة").arg(h);
}

} // namespace ZvHub
