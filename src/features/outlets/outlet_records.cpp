/*
 * Reads the outlet service's JSON replies into plain records. Each from() first takes its entry as
 * an object through reply::map, then fills the fields with the small readers at the top, and the
 * larger records build their lists from the smaller ones. The choice of reader fixes what a
 * missing value becomes: the text "null", a fallback, a count or none. Breakdown lists in shifts
 * and reports stay as JSON objects for their users to read.
 */
#include "features/outlets/outlet_records.h"

#include "features/hotel_common/money.h"
#include "features/hotel_common/reply_money.h"
#include "offline/reply.h"

#include <QJsonArray>

using namespace Qt::StringLiterals;

// A missing or null value becomes the four letters "null", not empty text, so testing such a field
// with isEmpty() does not tell that it was missing. Fields where absence matters use
// reply::optText or txtOr instead.
QString outletText(const QJsonValue &v) {
  if (reply::absent(v)) return QStringLiteral("null");
  return reply::text(v);
}

namespace {

// The reading rules every outlet record shares.


// An ISO-8601 date-time (no offset: local time) in local time; fraction
// digits past milliseconds are cut. None for anything unreadable.
std::optional<QDateTime> localTime(const QJsonValue &v) {
  QString t = reply::text(v).trimmed();
  if (t.isEmpty()) return std::nullopt;
  // A date and time down to the seconds takes 19 characters, positions 0 to 18, so the fraction's
  // dot can stand at 19 at the earliest. Shorter text finds no dot and is parsed as it is.
  const qsizetype dot = t.indexOf(QLatin1Char('.'), 19);
  if (dot >= 0) {
    qsizetype end = dot + 1;
    while (end < t.size() && t[end].isDigit())
      ++end;
    // Cuts only the surplus digits, so a zone after them survives. For ".123456Z" with the dot at
    // 19, end is 26: 6 digits are more than 3, and 3 characters are removed from position 23,
    // which leaves ".123Z".
    if (end - dot - 1 > 3) t.remove(dot + 4, end - dot - 4);
  }
  const QDateTime at = QDateTime::fromString(t, Qt::ISODateWithMs);
  if (!at.isValid()) return std::nullopt;
  return at.toLocalTime();
}

QString txt(const QJsonObject &o, const QString &key) {
  return outletText(o.value(key));
}

// The text form, or `fallback` when missing or null.
QString txtOr(const QJsonObject &o, const QString &key, const QString &fallback) {
  const QJsonValue v = o.value(key);
  return reply::absent(v) ? fallback : reply::text(v);
}

std::optional<qint64> moneyOrNull(const QJsonObject &o, const QString &key) {
  // Absence is tested before the amount is read, so that "no amount given" stays distinct from an
  // amount of 0.
  if (reply::absent(o.value(key))) return std::nullopt;
  return moneyOf(o, key);
}

qint64 countOf(const QJsonObject &o, const QString &key, qint64 fallback = 0) {
  return reply::whole(o, key).value_or(fallback);
}

// Only a JSON false counts as false. A missing or null value, a number or a text, even "false",
// gives true, so an entry that does not mention the flag counts as active.
bool notFalse(const QJsonObject &o, const QString &key) {
  const QJsonValue v = o.value(key);
  return !(v.isBool() && !v.toBool());
}

QStringList textList(const QJsonObject &o, const QString &key) {
  QStringList out;
  // A null entry is kept as the text "null", so the list has one text for each value read.
  for (const QJsonValue &v : reply::list(o.value(key), key))
    out << outletText(v);
  return out;
}

std::optional<QDateTime> timeOf(const QJsonObject &o, const QString &key) {
  return localTime(o.value(key));
}

} // namespace

HOutlet HOutlet::from(const QJsonValue &entry) {
  const QJsonObject o = reply::map(entry, u"outlet"_s);
  HOutlet t;
  t.id = txt(o, u"id"_s);
  t.name = txt(o, u"name"_s);
  t.code = txt(o, u"code"_s);
  t.kind = txt(o, u"kind"_s);
  t.icon = txtOr(o, u"icon"_s, u"🏷️"_s);
  // An outlet whose level is missing is read as "view" rather than as the text "null".
  t.level = txtOr(o, u"level"_s, u"view"_s);
  t.color = reply::optText(o, u"color"_s);
  t.footer = reply::optText(o, u"footer"_s);
  t.treasuryId = reply::optText(o, u"treasury_id"_s);
  t.treasury = reply::optText(o, u"treasury"_s);
  t.revenue = reply::optText(o, u"revenue"_s);
  t.active = notFalse(o, u"active"_s);
  t.mods = textList(o, u"mods"_s);
  return t;
}

HOutletList HOutletList::from(const QJsonValue &reply) {
  // The parameter has the same name as the namespace. This still compiles because a name before ::
  // is looked up among namespaces and types only.
  const QJsonObject o = reply::map(reply, u"outlet list"_s);
  HOutletList l;
  for (const QJsonValue &e : reply::list(o.value("outlets"_L1), u"outlets"_s))
    l.outlets << HOutlet::from(e);
  l.canManageAll = reply::isTrue(o.value("can_manage_all"_L1));
  l.accounting = reply::isTrue(o.value("accounting"_L1));
  for (const QString &key : textList(o, u"svc_off"_s))
    l.svcOff.insert(key);
  return l;
}

// The mark is looked for anywhere in the name, together with its opening bracket, so the bare word
// in an ordinary name does not match. The closing bracket is left out, so more text may follow the
// word.
bool HOItem::removed() const {
  return name.contains(u"⟨محذوف"_s);
}

HOItem HOItem::from(const QJsonValue &entry) {
  const QJsonObject o = reply::map(entry, u"item"_s);
  HOItem i;
  i.id = txt(o, u"id"_s);
  i.category = txt(o, u"category"_s);
  i.name = txt(o, u"name"_s);
  i.emoji = reply::optText(o, u"emoji"_s);
  i.description = reply::optText(o, u"description"_s);
  i.price = moneyOf(o, u"price"_s);
  i.duration = reply::whole(o, u"duration"_s);
  i.active = notFalse(o, u"active"_s);
  return i;
}

HOLine HOLine::from(const QJsonValue &entry) {
  const QJsonObject o = reply::map(entry, u"line"_s);
  // The values are matched to the fields of HOLine by position, so their order must follow the
  // struct. A line without a quantity counts as 1.
  return {txt(o, u"name"_s), countOf(o, u"qty"_s, 1), moneyOf(o, u"amount"_s),
          textList(o, u"mods"_s)};
}

HOSale HOSale::from(const QJsonValue &entry) {
  const QJsonObject o = reply::map(entry, u"sale"_s);
  HOSale s;
  s.id = txt(o, u"id"_s);
  s.receiptNo = txt(o, u"receipt_no"_s);
  s.outletId = txt(o, u"outlet_id"_s);
  s.outlet = txt(o, u"outlet"_s);
  s.kind = txt(o, u"kind"_s);
  s.pay = txt(o, u"pay"_s);
  s.status = txt(o, u"status"_s);
  s.footer = reply::optText(o, u"footer"_s);
  s.svc = reply::optText(o, u"svc"_s);
  s.ref = reply::optText(o, u"ref"_s);
  s.room = reply::optText(o, u"room"_s);
  s.guest = reply::optText(o, u"guest"_s);
  s.table = reply::optText(o, u"table"_s);
  s.note = reply::optText(o, u"note"_s);
  s.voidReason = reply::optText(o, u"void_reason"_s);
  s.who = reply::optText(o, u"who"_s);
  const QJsonValue hotel = o.value("hotel"_L1);
  // The hotel's details sit in an object of their own. Without it the three hotel fields stay as
  // they began, and the rest of the sale is still read.
  if (!reply::absent(hotel)) {
    const QJsonObject h = reply::map(hotel, u"hotel"_s);
    s.hotelName = reply::optText(h, u"name"_s);
    s.hotelPhone = reply::optText(h, u"phone"_s);
    s.hotelAddress = reply::optText(h, u"address"_s);
  }
  s.createdAt = timeOf(o, u"created_at"_s);
  for (const QJsonValue &e : reply::list(o.value("lines"_L1), u"lines"_s))
    s.lines << HOLine::from(e);
  s.total = moneyOf(o, u"total"_s);
  s.depositUsed = moneyOf(o, u"deposit_used"_s);
  s.received = moneyOrNull(o, u"received"_s);
  s.outside = reply::isTrue(o.value("outside"_L1));
  return s;
}

HOAppt HOAppt::from(const QJsonValue &entry) {
  const QJsonObject o = reply::map(entry, u"appointment"_s);
  HOAppt a;
  a.id = txt(o, u"id"_s);
  a.time = txt(o, u"time"_s);
  a.guest = txt(o, u"guest"_s);
  a.item = txt(o, u"item"_s);
  a.status = txt(o, u"status"_s);
  a.room = reply::optText(o, u"room"_s);
  a.stayId = reply::optText(o, u"stay_id"_s);
  a.note = reply::optText(o, u"note"_s);
  // A missing duration becomes 30 here, while HOItem keeps it as none.
  a.duration = countOf(o, u"duration"_s, 30);
  a.price = moneyOf(o, u"price"_s);
  a.deposit = moneyOf(o, u"deposit"_s);
  return a;
}

HOShift HOShift::from(const QJsonValue &entry) {
  const QJsonObject o = reply::map(entry, u"shift"_s);
  // The clock is read once, so a shift that lacks both its opening and its printing time gets the
  // same moment for each. closedAt has no such fallback: a missing or unreadable closing time
  // stays none instead of looking like a shift closed just now.
  const QDateTime read = QDateTime::currentDateTime();
  HOShift s;
  s.id = txt(o, u"id"_s);
  s.outlet = txtOr(o, u"outlet"_s, {});
  s.who = txtOr(o, u"who"_s, {});
  s.openedAt = timeOf(o, u"opened_at"_s).value_or(read);
  s.printedAt = timeOf(o, u"printed_at"_s).value_or(read);
  s.closedAt = timeOf(o, u"closed_at"_s);
  s.count = countOf(o, u"count"_s);
  s.voided = countOf(o, u"voided"_s);
  s.total = moneyOf(o, u"total"_s);
  s.cash = moneyOf(o, u"cash"_s);
  s.cashCount = countOf(o, u"cash_count"_s);
  s.outside = moneyOf(o, u"outside"_s);
  s.outsideCount = countOf(o, u"outside_count"_s);
  s.svc = moneyOf(o, u"svc"_s);
  s.room = moneyOf(o, u"room"_s);
  s.roomCount = countOf(o, u"room_count"_s);
  s.bySvc = reply::maps(o.value("by_svc"_L1), u"by_svc"_s);
  s.rooms = reply::maps(o.value("rooms"_L1), u"rooms"_s);
  s.schedStart = reply::optText(o, u"sched_start"_s);
  s.schedEnd = reply::optText(o, u"sched_end"_s);
  s.lateMin = countOf(o, u"late_min"_s);
  s.earlyMin = countOf(o, u"early_min"_s);
  // The number of shifts is read only when the entry is marked as a day; otherwise shiftCount
  // keeps its initial value. A day without the count gets 0.
  if (reply::isTrue(o.value("day"_L1))) s.shiftCount = countOf(o, u"shift_count"_s);
  s.parts = reply::maps(o.value("parts"_L1), u"parts"_s);
  return s;
}

HOReport HOReport::from(const QJsonValue &reply) {
  const QJsonObject o = reply::map(reply, u"report"_s);
  HOReport r;
  r.total = moneyOf(o, u"total"_s);
  r.count = countOf(o, u"count"_s);
  r.voided = countOf(o, u"voided"_s);
  r.cash = moneyOf(o, u"cash"_s);
  r.svc = moneyOf(o, u"svc"_s);
  r.room = moneyOf(o, u"room"_s);
  r.deposit = moneyOf(o, u"deposit"_s);
  r.outside = moneyOf(o, u"outside"_s);
  r.outsideCount = countOf(o, u"outside_count"_s);
  r.byOutlet = reply::maps(o.value("by_outlet"_L1), u"by_outlet"_s);
  r.bySvc = reply::maps(o.value("by_svc"_L1), u"by_svc"_s);
  r.byStaff = reply::maps(o.value("by_staff"_L1), u"by_staff"_s);
  r.topItems = reply::maps(o.value("top_items"_L1), u"top_items"_s);
  r.rows = reply::maps(o.value("rows"_L1), u"rows"_s);
  return r;
}
