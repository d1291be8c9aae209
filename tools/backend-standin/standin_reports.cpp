/*
 * Builds the outlets' sales report in one pass over the sale rows, checks writes to several hotel
 * tables before they are carried out, and generates a month of demo receipts. The report first
 * settles which outlets the caller may see, then sums only their sales. The write check compares
 * the request with the rows still in the store, so it has to run before the write: afterwards a
 * changed limit would equal the stored one. The demo receipts carry the fields the report reads.
 * Amounts are added as whole thousandths and turned back by units() for output.
 */
#include "standin_reports.h"

#include "demo_hotel.h"
#include "http_server.h"
#include "standin_caller.h"
#include "standin_outlets.h"
#include "standin_store.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRandomGenerator>
#include <QTimeZone>
#include <QUuid>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace standin {

namespace {

const QString kOutlets = u"hotel_outlets"_s;
const QString kSales = u"hotel_outlet_sales"_s;

// Ids and codes are compared as text, so a number is written out instead of becoming the empty
// string toString() gives for it. Seventeen significant digits keep a double exact, and a whole
// number such as 12 still reads "12". Missing and null values come back empty.
QString text(const QJsonObject &r, const char *key) {
  const QJsonValue v = r.value(QLatin1String(key));
  if (v.isDouble()) return QString::number(v.toDouble(), 'g', 17);
  return v.toString();
}

// Sums in thousandths by a key, in the order the keys are first met.
struct Tally {
  QStringList order;
  QHash<QString, std::pair<qint64, qint64>> sums; // count, total

  // The key has to be looked up before sums[key] creates it, or it would never enter order. The
  // separate list is needed because a QHash keeps no usable order.
  void add(const QString &key, qint64 count, qint64 amount) {
    if (!sums.contains(key)) order << key;
    sums[key].first += count;
    sums[key].second += amount;
  }
};

QJsonValue outletReport(Store &store, const QJsonObject &params, const QString &uid) {
  const HotelMember m = hotelCaller(store, params, uid);
  const QDate from = QDate::fromString(textParam(params, "p_from"), Qt::ISODate);
  const QDate to = QDate::fromString(textParam(params, "p_to"), Qt::ISODate);
  if (!from.isValid() || !to.isValid() || to < from) refuseInput(u"فترة غير صالحة."_s);
  const QString only = textParam(params, "p_outlet");
  // Either right opens all of the hotel's outlets; without them an outlet enters seen only when
  // the caller has a level on it. The rest of the report relies on seen for access.
  const bool reports = memberMay(store, m, u"outr"_s) || memberMay(store, m, u"out"_s);
  QHash<QString, QJsonObject> seen;
  for (const QJsonObject &o : hotelRows(store, kOutlets, m.pid))
    if (reports || !outletLevel(store, m, o).isEmpty()) seen.insert(rowId(o), o);
  if (!only.isEmpty() && !seen.contains(only)) {
    if (!rowById(store, kOutlets, only)) notFound(u"نقطة الخدمة غير موجودة."_s);
    deny(u"لا تملك صلاحية على هذه النقطة."_s);
  }

  qint64 total = 0, count = 0, voided = 0, cash = 0, svc = 0, room = 0, deposit = 0;
  qint64 outside = 0, outsideCount = 0;
  Tally byOutlet, byStaff, bySvc, items;
  QHash<QString, QString> staffNames;
  QJsonArray rows;
  for (const QJsonObject &s : hotelRows(store, kSales, m.pid)) {
    const QString outletId = text(s, "outlet_id");
    if (!seen.contains(outletId) || (!only.isEmpty() && outletId != only)) continue;
    // The sale's stored business date decides, not created_at, so a receipt made after midnight
    // can count for the day before.
    const QDate day = QDate::fromString(text(s, "date"), Qt::ISODate);
    if (day < from || day > to) continue;
    const qint64 t = millisOf(s.value("total"_L1));
    // Added before the status test, so rows lists voided receipts as well: its length is count
    // plus voided.
    rows.append(QJsonObject{{"status", s.value("status"_L1)},
                            {"at", s.value("created_at"_L1)},
                            {"total", units(t)}});
    if (text(s, "status") != "paid"_L1) {
      ++voided;
      continue;
    }
    ++count;
    total += t;
    deposit += millisOf(s.value("deposit_used"_L1));
    // A pay value outside the three tested here still counts in total, so cash, svc and room need
    // not add up to it.
    const QString pay = text(s, "pay");
    if (pay == "cash"_L1) cash += t;
    if (pay == "svc"_L1) {
      svc += t;
      bySvc.add(text(s, "svc"), 1, t);
    }
    if (pay == "room"_L1) room += t;
    // This overlaps the split by payment: an outside guest's cash sale of 5 adds 5 to cash and 5
    // to outside.
    if (s.value("outside"_L1).toBool()) {
      outside += t;
      ++outsideCount;
    }
    byOutlet.add(outletId, 1, t);
    byStaff.add(text(s, "employee_id"), 1, t);
    staffNames.insert(text(s, "employee_id"), text(s, "who"));
    // Items are keyed by name, so equal names from two outlets become one entry. The count here is
    // the quantity sold, not the number of receipts.
    for (const QJsonValue &v : s.value("lines"_L1).toArray()) {
      const QJsonObject line = v.toObject();
      items.add(text(line, "name"), line.value("qty"_L1).toInteger(),
                millisOf(line.value("amount"_L1)));
    }
  }

  QJsonArray outlets, staff, services, top;
  for (const QString &id : std::as_const(byOutlet.order)) {
    const QJsonObject &o = seen[id];
    outlets.append(QJsonObject{{"id", id},
                               {"icon", o.value("icon"_L1)},
                               {"name", o.value("name"_L1)},
                               {"count", double(byOutlet.sums[id].first)},
                               {"total", units(byOutlet.sums[id].second)}});
  }
  for (const QString &id : std::as_const(byStaff.order))
    staff.append(QJsonObject{{"name", staffNames.value(id)},
                             {"count", double(byStaff.sums[id].first)},
                             {"total", units(byStaff.sums[id].second)}});
  for (const QString &key : std::as_const(bySvc.order))
    services.append(QJsonObject{{"svc", key},
                                {"count", double(bySvc.sums[key].first)},
                                {"total", units(bySvc.sums[key].second)}});
  // The ten best sellers by amount.
  QStringList best = items.order;
  std::stable_sort(best.begin(), best.end(), [&](const QString &a, const QString &b) {
    return items.sums[a].second > items.sums[b].second;
  });
  for (const QString &name : best.mid(0, 10))
    top.append(QJsonObject{{"name", name},
                           {"qty", double(items.sums[name].first)},
                           {"amount", units(items.sums[name].second)}});
  return QJsonObject{{"total", units(total)},     {"count", double(count)},
                     {"voided", double(voided)},  {"cash", units(cash)},
                     {"svc", units(svc)},         {"room", units(room)},
                     {"deposit", units(deposit)}, {"outside", units(outside)},
                     {"outside_count", double(outsideCount)},
                     {"by_outlet", outlets},      {"by_staff", staff},
                     {"by_svc", services},        {"top_items", top},
                     {"rows", rows}};
}

// The hotels of the rows a write names: the posted rows', or those of the rows its filter selects.
QStringList writtenHotels(Store &store, const QString &table, const HttpRequest &req,
                          QList<QJsonObject> *posted) {
  // For a POST, pids and posted grow together, so index i names the hotel of posted row i; the
  // settings check relies on that.
  QStringList pids;
  if (req.method == "POST") {
    const QJsonDocument doc = QJsonDocument::fromJson(req.body);
    // A lone object is treated as a list of one. A body that does not parse becomes one empty
    // object, and so one empty hotel id.
    const QJsonArray rows = doc.isArray() ? doc.array() : QJsonArray{doc.object()};
    for (const QJsonValue &v : rows) {
      pids << text(v.toObject(), "provider_id");
      if (posted) posted->append(v.toObject());
    }
  } else {
    pids = hotelsWritten(store, table, req);
    if (posted && req.method == "PATCH") posted->append(QJsonDocument::fromJson(req.body).object());
  }
  return pids;
}

} // namespace

std::optional<QJsonValue> reportsProcedure(Store &store, const QString &name,
                                           const QJsonObject &params, const QString &uid,
                                           const QDateTime &) {
  if (name == u"hotel_outlet_report"_s) return outletReport(store, params, uid);
  return std::nullopt;
}

// Returning lets the request go on and a throw stops it. The table decides which rights are
// collected, then the loop at the end checks them against each hotel the write names, so one
// refused hotel refuses the whole request.
void reportsBeforeRest(Store &store, const QString &table, const HttpRequest &req,
                       const QString &uid) {
  if (req.method == "GET" || req.method == "HEAD") return;
  QStringList rights;
  QString refusal;
  const bool settings = table == u"hotel_system_settings"_s;
  if (table == u"hotel_agencies"_s || table == u"hotel_agency_settlements"_s) {
    rights << u"agency"_s;
    refusal = u"ليست لديك صلاحية ذمم الوكالات."_s;
  } else if (table == u"hotel_adjustments"_s) {
    rights << u"disc"_s;
    refusal = u"ليست لديك صلاحية الخصم والاسترداد."_s;
  } else if (table == u"hotel_room_closures"_s) {
    // As the housekeeping section that holds the closures screen opens.
    for (const QString &pid : hotelsWritten(store, table, req)) {
      const HotelMember m = hotelCaller(store, QJsonObject{{"p_pid", pid}}, uid);
      // The outlet role is turned away even when it holds one of the two rights; for other staff
      // either right is enough.
      if (!m.owner && (m.hasRole("outlet") ||
                       (!memberMay(store, m, u"rooms"_s) && !memberMay(store, m, u"wo"_s))))
        deny(u"ليست لديك صلاحية إغلاق الغرف."_s);
    }
    return;
  } else if (!settings) {
    return;
  }
  QList<QJsonObject> posted;
  const QStringList pids = writtenHotels(store, table, req, &posted);
  // The discount limits and the early check-out fee are the owner's: a write
  // that changes either is refused to anybody else.
  static const std::pair<const char *, double> ownersOwn[] = {
      {"discount_limit_reception", 50}, {"discount_limit_accountant", 100}, {"early_checkout_nights", 0}};
  bool ownerOnly = false;
  if (settings) {
    // Only the fee settings and the day start hour are the reports' own.
    bool fees = false, dayStart = false;
    for (qsizetype i = 0; i < posted.size(); ++i) {
      const QJsonObject &r = posted.at(i);
      for (const QString &key : r.keys())
        fees = fees || key.startsWith("gov_fee_"_L1);
      dayStart = dayStart || r.contains("day_start_hour"_L1);
      // With several settings rows the last one counts. With none, the defaults take its place:
      // posting 50 for discount_limit_reception changes nothing then, while 60 makes the write the
      // owner's.
      std::optional<QJsonObject> stored;
      for (const QJsonObject &row : hotelRows(store, table, pids.value(i)))
        stored = row;
      for (const auto &[key, byDefault] : ownersOwn) {
        const QJsonValue v = r.value(QLatin1String(key));
        if (v.isUndefined()) continue;
        const QJsonValue was = stored ? stored->value(QLatin1String(key)) : QJsonValue(byDefault);
        ownerOnly = ownerOnly || v.toDouble() != was.toDouble() || v.isNull() != was.isNull();
      }
    }
    if (fees) rights << u"agency"_s;
    if (dayStart) rights << u"set"_s;
    if (rights.isEmpty() && !ownerOnly) return;
    refusal = u"ليست لديك صلاحية تعديل هذه الإعدادات."_s;
  }
  for (const QString &pid : pids) {
    const HotelMember m = hotelCaller(store, QJsonObject{{"p_pid", pid}}, uid);
    if (ownerOnly && !m.owner) deny(u"حدود الخصم ورسم المغادرة المبكرة يحددها المالك."_s);
    // All collected rights are required: a write with a gov_fee_ key and day_start_hour needs both
    // "agency" and "set".
    for (const QString &right : std::as_const(rights))
      if (!memberMay(store, m, right)) deny(refusal);
  }
}

// The generator is seeded from the date, so runs on one day repeat the same draws. The draws are
// taken in a fixed order; adding or removing one changes the receipts after it.
void addDemoOutletSales(DemoHotel &hotel, const QString &pid, const QDate &today,
                        const QDateTime &now, int dayStartHour) {
  // Its own sequence, so the hotel's other rows stay as the seed made them.
  QRandomGenerator rng(quint32(today.toJulianDay()) ^ 0x5a1e5u);
  QHash<QString, QList<QJsonObject>> menus;
  for (const QJsonObject &i : hotel.tables.value(u"hotel_outlet_items"_s))
    menus[text(i, "outlet_id")] << i;
  const QStringList services{u"mobicash"_s, u"sadad"_s, u"edfali"_s};
  // The first staff member is the fallback, so the list is never empty and the modulo below is
  // valid. An outlet-role member replaces it, the last such one winning.
  QList<std::pair<QString, QString>> sellers{{hotel.staff.value(0).id, hotel.staff.value(0).fullName}};
  for (const DemoStaff &st : std::as_const(hotel.staff))
    if (st.role == QLatin1String("outlet")) sellers = {{st.id, st.fullName}};
  QList<QJsonObject> &sales = hotel.tables[kSales];
  for (const QJsonObject &o : hotel.tables.value(kOutlets)) {
    const QList<QJsonObject> menu = menus.value(rowId(o));
    if (menu.isEmpty()) continue;
    int no = 0;
    for (int d = -29; d <= 0; ++d) {
      const QDate day = today.addDays(d);
      const int receipts = 2 + int(rng.bounded(4));
      for (int k = 0; k < receipts; ++k) {
        QJsonArray lines;
        qint64 total = 0;
        for (int n = 1 + int(rng.bounded(3)); n > 0; --n) {
          const QJsonObject &item = menu[int(rng.bounded(qsizetype(menu.size())))];
          const qint64 qty = 1 + rng.bounded(3);
          const qint64 price = millisOf(item.value("price"_L1));
          total += price * qty;
          lines.append(QJsonObject{{"name", item.value("name"_L1)},
                                   {"emoji", item.value("emoji"_L1)},
                                   {"qty", double(qty)},
                                   {"price", units(price)},
                                   {"amount", units(price * qty)},
                                   {"mods", QJsonArray{}}});
        }
        // One draw settles several things: 0 to 4 is cash, 5 to 7 a payment service, 8 and 9 a
        // room charge. Since the outside flag needs 4 and a void needs 9, outside sales are cash
        // and voided ones are room charges.
        const int draw = int(rng.bounded(10));
        const QString pay = draw < 5 ? u"cash"_s : draw < 8 ? u"svc"_s : u"room"_s;
        const auto &[who, whoName] = sellers[k % sellers.size()];
        // The hour is meant on the hotel's UTC+2 clock, so two hours come off: 11:30 is stored as
        // 09:30 UTC.
        QDateTime at = QDateTime(day, QTime(9 + k * 2, int(rng.bounded(60))), Qt::UTC)
                           .addSecs(-2 * 3600);
        // A receipt still ahead is moved to just before now, one minute apart: of four, k = 2
        // lands two minutes back and k = 3 one minute back.
        if (at > now) at = now.addSecs(-60 * (receipts - k));
        // A sale made before the day-start hour belongs to the hotel's day before.
        const QDate businessDay = demoBusinessDate(at, dayStartHour);
        // The id is derived from the outlet, the day and k, so a repeated run gives the same ids.
        // Receipt numbers run on through the month instead of restarting daily.
        sales.append(QJsonObject{
            {"id", QUuid::createUuidV5(QUuid::fromString(rowId(o)), day.toString(Qt::ISODate) +
                                                                         QString::number(k))
                       .toString(QUuid::WithoutBraces)},
            {"provider_id", pid},
            {"outlet_id", rowId(o)},
            {"outlet", o.value("name"_L1)},
            {"code", o.value("code"_L1)},
            {"receipt_no", u"%1-%2"_s.arg(text(o, "code")).arg(++no, 4, 10, QLatin1Char('0'))},
            {"kind", "items"},
            {"pay", pay},
            {"status", draw == 9 && k == 0 ? "void" : "paid"},
            {"svc", pay == "svc"_L1 ? QJsonValue(services[k % services.size()]) : QJsonValue()},
            {"room", QJsonValue()},
            {"guest", QJsonValue()},
            {"who", whoName},
            {"employee_id", who},
            {"shift_id", QJsonValue()},
            {"stay_id", QJsonValue()},
            {"date", businessDay.toString(Qt::ISODate)},
            {"created_at", isoTime(at)},
            {"lines", lines},
            {"total", units(total)},
            {"deposit_used", 0},
            {"outside", draw == 4}});
      }
    }
  }
}

} // namespace standin
