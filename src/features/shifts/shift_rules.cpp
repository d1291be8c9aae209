/*
 * Works out what the shifts screen shows from rows already read, with no calls to the backend.
 * Rows pass through filtered(), which orders them, and days() then groups them while keeping that
 * order. Amounts are thousandths throughout and become text only in the cell functions.
 * startText() and readAmount() are the two ends of an amount field: one fills it, the other reads
 * back what was typed.
 */
#include "features/shifts/shift_rules.h"

#include "features/hotel_common/business_clock.h"
#include "features/hotel_common/money.h"
#include "features/hotel_common/outlet_pay_ui.h"
#include "features/hotel_common/payment_methods.h"
#include "offline/reply.h"

#include <algorithm>

using namespace Qt::StringLiterals;

namespace shiftrules {

const QList<std::pair<int, QString>> &periods() {
  static const QList<std::pair<int, QString>> list = {
      {4, u"الكل"_s}, {0, u"اليوم"_s}, {1, u"أمس"_s}, {2, u"آخر 7 أيام"_s}, {3, u"هذا الشهر"_s}};
  return list;
}

// Both ends are included, which is why seven days go back only six: on 10 March, period 2 gives 4
// to 10 March.
std::pair<QDate, QDate> dates(int period, const QDate &today) {
  switch (period) {
  case 4:
    return {QDate(2020, 1, 1), today};
  case 1:
    return {today.addDays(-1), today.addDays(-1)};
  case 2:
    return {today.addDays(-6), today};
  case 3:
    return {QDate(today.year(), today.month(), 1), today};
  default:
    return {today, today};
  }
}

QList<HShiftRow> filtered(const QList<HShiftRow> &rows, const QString &status) {
  QList<HShiftRow> out;
  for (const HShiftRow &r : rows)
    if (status == "all"_L1 || r.status == status) out << r;
  // A stable sort keeps rows opened at the same moment in the order they came.
  std::stable_sort(out.begin(), out.end(), [](const HShiftRow &a, const HShiftRow &b) {
    return a.shift.openedAt > b.shift.openedAt;
  });
  return out;
}

Figures figures(const QList<HShiftRow> &rows) {
  Figures f;
  for (const HShiftRow &r : rows) {
    ++f.count;
    f.sales += r.shift.total;
    f.pending += r.status == "pending"_L1;
    f.open += r.status == "open"_L1;
  }
  return f;
}

qint64 Day::total() const {
  qint64 sum = 0;
  for (const HShiftRow &r : rows)
    sum += r.shift.total;
  return sum;
}

// Each row joins the day already collected for its date, or starts a new one, so rows of one day
// need not be neighbours in the input.
QList<Day> days(const QList<HShiftRow> &rows) {
  QList<Day> out;
  for (const HShiftRow &r : rows) {
    const QDate d = BusinessClock::hotelDateAt(r.shift.openedAt);
    auto it = std::find_if(out.begin(), out.end(), [&d](const Day &x) { return x.date == d; });
    if (it == out.end()) {
      out.append(Day{d, {}});
      // Appending may move the list's storage, so the iterator is taken again before the row is
      // added through it.
      it = out.end() - 1;
    }
    it->rows << r;
  }
  std::stable_sort(out.begin(), out.end(),
                   [](const Day &a, const Day &b) { return a.date > b.date; });
  return out;
}

QString dayTitle(const QDate &date) {
  static const QStringList names = {u"الاثنين"_s, u"الثلاثاء"_s, u"الأربعاء"_s, u"الخميس"_s,
                                    u"الجمعة"_s,  u"السبت"_s,    u"الأحد"_s};
  // Qt counts Monday as 1, so the index is one less; an invalid date has weekday 0, and value()
  // then gives an empty name instead of reading out of range.
  return names.value(date.dayOfWeek() - 1) + u' ' + date.toString(u"dd/MM/yyyy"_s);
}

QString dateTime(const std::optional<QDateTime> &at) {
  if (!at) return u"—"_s;
  return BusinessClock::onHotelClock(*at).toString(u"yyyy-MM-dd  HH:mm"_s);
}

QString keyLabel(const QString &key) {
  if (key == "cash"_L1) return u"نقدًا (يشمل الضيف الخارجي)"_s;
  if (key.startsWith("svc:"_L1)) {
    const QString rest = key.mid(4);
    // A service without a known label shows its bare name, without the "svc:" prefix.
    return kAllPayLabels().contains(rest) ? kAllPayLabels().value(rest) : rest;
  }
  return key;
}

Shown diffCell(const HShiftRow &row) {
  if (row.status != "confirmed"_L1 || !row.diff) return {u"—"_s, kGrey};
  const qint64 d = *row.diff;
  if (d == 0) return {u"لا فرق"_s, kGreen};
  // The word already says shortage, so the amount is shown without its sign: -2500 is passed on as
  // 2500.
  if (d < 0) return {u"عجز "_s + oMoney(-d), kRed};
  return {u"زيادة "_s + oMoney(d), kAmber};
}

Tag statusTag(const QString &status) {
  if (status == "open"_L1) return {u"مفتوحة"_s, QColor::fromRgba(0xFFFFF4E0), kAmber};
  if (status == "pending"_L1) return {u"بانتظار التأكيد"_s, QColor::fromRgba(0xFFEAF0FF), kBlue};
  return {u"مؤكَّدة"_s, QColor::fromRgba(0xFFE7F7EC), kGreen};
}

Shown net(qint64 received, qint64 expected, bool total) {
  const qint64 d = received - expected;
  if (d == 0) return {total ? u"لا فرق"_s : u"—"_s, kGreen};
  if (d < 0) return {u"-"_s + oMoney(-d), kRed};
  return {u"+"_s + oMoney(d), kAmber};
}

QString startText(qint64 millis) {
  return Money::fromMillis(millis).entry();
}

// The sign is taken off first and put back at the end: "-2.5" is parsed as "2.5", and its 2500
// thousandths come back as -2500. The typographic minus U+2212 is accepted as well as the hyphen.
// None means the text is no amount, which callers must keep apart from a real 0.
std::optional<qint64> readAmount(const QString &typed) {
  QString t = typed.trimmed();
  const bool negative = t.startsWith(u'-') || t.startsWith(QChar(0x2212));
  if (negative) {
    t = t.mid(1);
    // A minus alone, or a second sign, is no amount.
    if (t.isEmpty() || t.front().isSpace() || t.startsWith(u'-')) return std::nullopt;
  }
  const std::optional<Money> m = Money::parse(t);
  if (!m) return std::nullopt;
  return negative ? -m->millis() : m->millis();
}

QString moveWay(const QJsonObject &move) {
  // Checked before the method, so an outside guest's move is shown as such however it was paid.
  if (reply::isTrue(move.value("outside"_L1))) return u"ضيف خارجي"_s;
  const QString method = reply::text(move.value("method"_L1));
  if (method == "cash"_L1) return u"نقدًا"_s;
  if (method == "room"_L1) return u"على الغرفة "_s + reply::text(move.value("room"_L1));
  if (method == "svc"_L1) {
    const QString svc = reply::text(move.value("svc"_L1));
    return kAllPayLabels().contains(svc) ? kAllPayLabels().value(svc) : svc;
  }
  return method;
}

} // namespace shiftrules
