/*
 * Runs an outlet's appointment book, from ready-made menu items through a day's list, booking,
 * completion and cancellation, and builds demo rows for it. Each call resolves the outlet and the
 * caller's right first, checks its input next, and writes last inside one store transaction.
 * Booking creates a row with status "booked" and puts any deposit in a cash box; completing or
 * cancelling starts only from that status. Completing turns the row into a paid sale and collects
 * what the deposit did not cover, while cancelling can pay the deposit back out.
 */
#include "standin_outlet_appts.h"

#include "standin_caller.h"
#include "standin_outlets.h"
#include "standin_store.h"
#include "standin_treasury.h"

#include <QJsonArray>
#include <QSet>
#include <QTime>
#include <QUuid>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace standin {

namespace {

const QString kAppts = u"hotel_outlet_appointments"_s;
const QString kItems = u"hotel_outlet_items"_s;
const QString kSales = u"hotel_outlet_sales"_s;
// An item whose name contains this marker counts as removed: importing ignores it when looking for
// duplicates, and booking refuses it.
const QString kRemoved = u"⟨محذوف⟩"_s;

QString text(const QJsonObject &r, const char *key) {
  return r.value(QLatin1String(key)).toString();
}

QJsonValue textOrNull(const QString &t) {
  return t.isEmpty() ? QJsonValue() : QJsonValue(t);
}

// The cash box an outlet's cash goes to: its own, else the reception's.
QString cashBox(Store &store, const QString &pid, const QJsonObject &outlet) {
  const QString own = text(outlet, "treasury_id");
  if (!own.isEmpty()) return own;
  const QList<QJsonObject> boxes = hotelRows(store, u"hotel_treasuries"_s, pid);
  const auto it = std::find_if(boxes.cbegin(), boxes.cend(), [](const QJsonObject &t) {
    return t.value("kind"_L1).toString() == "reception"_L1;
  });
  // Empty when the outlet has no box of its own and the hotel has no reception box; cashMove then
  // records nothing and the calling procedure still goes through.
  return it == boxes.cend() ? QString() : rowId(*it);
}

// Minutes since midnight, so "11:00" gives 660. Text that is not a valid time gives -1, which no
// real time can produce, and book tests for it with a check below zero.
int minuteOf(const QString &hhmm) {
  const QTime t = QTime::fromString(hhmm, u"HH:mm"_s);
  return t.isValid() ? t.hour() * 60 + t.minute() : -1;
}

// Serves a single procedure call. It keeps a reference to the store, which must outlive it, and
// its own copies of the parameters, user and time, so every timestamp written by one call agrees.
class ApptCall {
public:
  ApptCall(Store &store, const QJsonObject &params, const QString &uid, const QDateTime &now)
      : store_(store), p_(params), uid_(uid), now_(now) {}

  QJsonValue importMenu();
  QJsonValue list();
  QJsonValue book();
  QJsonValue finish();
  QJsonValue cancel();

private:
  std::pair<HotelMember, QJsonObject> outlet(const QString &atLeast) {
    return outletForCaller(store_, p_, "p_outlet", uid_, now_, atLeast);
  }
  // The booked appointment named by p_id, its outlet and the caller, who sells there.
  std::tuple<QJsonObject, QJsonObject, HotelMember> booked() {
    // The appointment is looked up by id alone, so the outlet comes from its row and overwrites
    // any p_outlet the client sent. The "sell" right is thereby checked on the outlet that really
    // holds the appointment. notFound must not return, since the row is dereferenced right after.
    const auto a = rowById(store_, kAppts, textParam(p_, "p_id"));
    if (!a) notFound(u"الموعد غير موجود."_s);
    QJsonObject params = p_;
    params.insert("p_outlet", text(*a, "outlet_id"));
    auto [m, o] = outletForCaller(store_, params, "p_outlet", uid_, now_, u"sell"_s);
    // Keeps "done" and "cancelled" final: a second finish would create another sale, and a second
    // cancel could refund the deposit twice.
    if (text(*a, "status") != "booked"_L1) refuseRule(u"الموعد ليس محجوزًا."_s);
    return {*a, o, m};
  }
  void cashMove(const HotelMember &m, const QJsonObject &outlet, const QString &what,
                qint64 in, qint64 out) {
    // Callers run this inside their own transaction, next to the row change that explains the
    // money. One of the two amounts is 0: deposits and payments pass `in`, refunds pass `out`.
    const QString tid = cashBox(store_, m.pid, outlet);
    if (!tid.isEmpty())
      addTreasuryMove(store_, m.pid, tid, hotelBusinessDate(store_, m.pid, now_), now_,
                      text(outlet, "name") + u" — "_s + what, in, out, false);
  }

  Store &store_;
  QJsonObject p_;
  QString uid_;
  QDateTime now_;
};

// Collects the new items in memory first and inserts them together afterwards, so a refusal
// halfway through the categories leaves the table untouched.
QJsonValue ApptCall::importMenu() {
  auto [m, o] = outlet(u"manage"_s);
  if (text(o, "kind") != "items"_L1) refuseRule(u"القائمة الجاهزة لنقاط الأصناف فقط."_s);
  // Holds the names of the outlet's items that are not marked removed, and grows with each item
  // accepted below. A name sent twice in one request, even under two categories, is therefore
  // added once.
  QSet<QString> names;
  for (const QJsonObject &i : hotelRows(store_, kItems, m.pid))
    if (text(i, "outlet_id") == rowId(o) && !text(i, "name").contains(kRemoved))
      names.insert(text(i, "name"));
  QList<QJsonObject> made;
  for (const QJsonValue &c : p_.value("p_cats"_L1).toArray()) {
    const QString category = text(c.toObject(), "category").trimmed();
    if (category.isEmpty()) refuseInput(u"تصنيف بلا اسم."_s);
    for (const QJsonValue &v : c.toObject().value("items"_L1).toArray()) {
      const QJsonObject i = v.toObject();
      const QString name = text(i, "name").trimmed();
      if (name.isEmpty() || names.contains(name)) continue;
      names.insert(name);
      // The price starts at 0 and the duration at null whatever the request carries for them.
      made.append({{"id", newUuid()},
                   {"provider_id", m.pid},
                   {"outlet_id", rowId(o)},
                   {"category", category},
                   {"name", name},
                   {"emoji", text(i, "emoji")},
                   {"description", text(i, "description")},
                   {"price", 0},
                   {"duration", QJsonValue()},
                   {"active", true}});
    }
  }
  store_.tx([&] {
    for (const QJsonObject &r : made) store_.insertRow(kItems, r);
  });
  // The count covers inserted items only: three sent, of which one is already on the menu and one
  // has a blank name, gives 1.
  return double(made.size());
}

QJsonValue ApptCall::list() {
  auto [m, o] = outlet(u"view"_s);
  // Parsing accepts a month or day without a leading zero, and the ISO form pads it to match what
  // book stores. A date that does not parse becomes empty text, which equals no date written by
  // book, so the list comes back empty.
  const QString day =
      QDate::fromString(textParam(p_, "p_date"), u"yyyy-M-d"_s).toString(Qt::ISODate);
  QList<QJsonObject> rows;
  for (const QJsonObject &a : hotelRows(store_, kAppts, m.pid))
    if (text(a, "outlet_id") == rowId(o) && text(a, "date") == day &&
        text(a, "status") != "cancelled"_L1)
      rows << a;
  std::sort(rows.begin(), rows.end(), [](const QJsonObject &x, const QJsonObject &y) {
    // Comparing as text gives clock order because the hours and minutes are zero-padded: "09:30"
    // sorts before "11:00".
    return text(x, "time") < text(y, "time");
  });
  QJsonArray out;
  for (const QJsonObject &a : rows)
    out.append(QJsonObject{{"id", rowId(a)},
                           {"time", a.value("time"_L1)},
                           {"guest", a.value("guest"_L1)},
                           {"item", a.value("item"_L1)},
                           {"status", a.value("status"_L1)},
                           {"room", a.value("room"_L1)},
                           {"stay_id", a.value("stay_id"_L1)},
                           {"note", a.value("note"_L1)},
                           {"duration", a.value("duration"_L1)},
                           {"price", a.value("price"_L1)},
                           {"deposit", a.value("deposit"_L1)}});
  return out;
}

// Validates everything before writing, in the order outlet, date and time, item, deposit, guest,
// free slot. The item's name, price and duration are copied into the appointment, so later menu
// edits do not change what finish charges.
QJsonValue ApptCall::book() {
  auto [m, o] = outlet(u"sell"_s);
  if (text(o, "kind") != "appt"_L1) refuseRule(u"هذه النقطة لا تعمل بالمواعيد."_s);
  // Only an explicit false stops the outlet; a row without the field counts as active. The item
  // check below reads its flag the same way.
  if (o.value("active"_L1) == QJsonValue(false)) refuseRule(u"هذه النقطة موقوفة."_s);
  const QDate day = QDate::fromString(textParam(p_, "p_date"), u"yyyy-M-d"_s);
  if (!day.isValid()) refuseInput(u"تاريخ غير صالح."_s);
  const QString time = textParam(p_, "p_time");
  const int start = minuteOf(time);
  if (start < 0) refuseInput(u"وقت غير صالح."_s);
  const auto item = rowById(store_, kItems, textParam(p_, "p_item"));
  // The id could name an item of another outlet, hence the comparison with this one. An item
  // priced at 0 cannot be booked.
  if (!item || text(*item, "outlet_id") != rowId(o) || item->value("active"_L1) == QJsonValue(false) ||
      text(*item, "name").contains(kRemoved) || millisOf(item->value("price"_L1)) <= 0)
    refuseRule(u"الخدمة غير متاحة في هذه النقطة."_s);
  const qint64 price = millisOf(item->value("price"_L1));
  // An item without a numeric duration takes 30 minutes, the same default the overlap check uses
  // for stored rows.
  const qint64 duration =
      item->value("duration"_L1).isDouble() ? item->value("duration"_L1).toInteger() : 30;
  const qint64 deposit = millisParam(p_, "p_deposit");
  if (deposit < 0) refuseInput(u"العربون لا يكون سالبًا."_s);
  QString guest = textParam(p_, "p_guest"), room;
  const QString stayId = textParam(p_, "p_stay");
  // For a resident guest the stay must belong to this hotel and be in house, and its name replaces
  // whatever p_guest says. Without a stay, a name that is not blank is required.
  if (!stayId.isEmpty()) {
    const auto stay = rowById(store_, u"hotel_stays"_s, stayId);
    if (!stay || text(*stay, "provider_id") != m.pid || text(*stay, "status") != "in_house"_L1)
      refuseRule(u"النزيل غير مقيم حاليًا."_s);
    guest = text(*stay, "guest_name");
    // The room number goes through a variant because toString on a JSON number would give empty
    // text. If the room row is gone, the appointment is stored with a null room.
    if (const auto r = rowById(store_, u"hotel_rooms"_s, text(*stay, "room_id")))
      room = r->value("room_number"_L1).toVariant().toString();
  } else if (guest.trimmed().isEmpty()) {
    refuseInput(u"اسم الزبون مطلوب."_s);
  }
  const QString date = day.toString(Qt::ISODate);
  // The outlet has one timeline per day, whichever service is booked. Completed appointments still
  // hold their slot; cancelled ones free it.
  for (const QJsonObject &a : hotelRows(store_, kAppts, m.pid)) {
    if (text(a, "outlet_id") != rowId(o) || text(a, "date") != date ||
        text(a, "status") == "cancelled"_L1)
      continue;
    const int from = minuteOf(text(a, "time"));
    const int to = from + a.value("duration"_L1).toInt(30);
    // The ranges are half-open, so back-to-back appointments are allowed. With 11:00 for 60
    // minutes taken (660 to 720), a start at 12:00 passes because 720 < 720 is false, while 10:45
    // for 30 minutes is refused because 645 < 720 and 660 < 675.
    if (start < to && from < start + duration)
      refuseRule(u"يتعارض هذا الموعد مع موعد آخر ("_s + text(a, "time") + u")."_s);
  }
  const QJsonObject row{{"id", newUuid()},
                        {"provider_id", m.pid},
                        {"outlet_id", rowId(o)},
                        {"item_id", rowId(*item)},
                        {"item", text(*item, "name")},
                        {"date", date},
                        {"time", time},
                        {"guest", guest},
                        {"room", textOrNull(room)},
                        {"stay_id", textOrNull(stayId)},
                        {"note", textOrNull(textParam(p_, "p_note"))},
                        {"duration", double(duration)},
                        {"price", units(price)},
                        {"deposit", units(deposit)},
                        {"status", "booked"},
                        {"created_by", m.uid},
                        {"created_at", isoTime(now_)}};
  // The deposit enters the cash box now, at booking, which is why finish later moves only the
  // remainder.
  store_.tx([&] {
    store_.insertRow(kAppts, row);
    if (deposit > 0) cashMove(m, o, u"عربون موعد "_s + guest, deposit, 0);
  });
  return QJsonValue();
}

QJsonValue ApptCall::finish() {
  auto [a, o, m] = booked();
  const qint64 price = millisOf(a.value("price"_L1));
  const qint64 deposit = millisOf(a.value("deposit"_L1));
  // A price of 120 with a deposit of 30 leaves 90. A deposit above the price leaves 0 rather than
  // a negative amount, and the sale's deposit_used is then capped at the price.
  const qint64 due = std::max<qint64>(0, price - deposit);
  const QString pay = textParam(p_, "p_pay");
  if (pay == "svc"_L1) {
    // The payment service must be named only if something is left to pay; a deposit that covers
    // the price needs none.
    if (due > 0 && textParam(p_, "p_svc").isEmpty()) refuseInput(u"اختر خدمة الدفع."_s);
  } else if (pay == "room"_L1) {
    // The stay is read again because the guest may have checked out since booking. This applies
    // even when nothing is due.
    const auto stay = rowById(store_, u"hotel_stays"_s, text(a, "stay_id"));
    if (!stay || text(*stay, "status") != "in_house"_L1) refuseRule(u"النزيل غير مقيم حاليًا."_s);
  } else if (pay != "cash"_L1) {
    refuseInput(u"طريقة دفع غير صالحة."_s);
  }
  // The received amount is optional: unless it is a number, the check is skipped and the sale
  // stores null. It is measured against the remainder, not the full price, so 90 is enough for the
  // 120 appointment with 30 paid.
  const QJsonValue received = p_.value("p_received"_L1);
  if (pay == "cash"_L1 && received.isDouble() && millisParam(p_, "p_received") < due)
    refuseInput(u"المبلغ المستلم أقل من الإجمالي."_s);
  qint64 no = 1;
  // The number is one more than the sales this outlet already has, counting every status: with
  // none, code "SPA" gives "SPA-0001". The sequence relies on sales rows staying in the table.
  for (const QJsonObject &s : hotelRows(store_, kSales, m.pid)) no += text(s, "outlet_id") == rowId(o);
  const QString receiptNo =
      u"%1-%2"_s.arg(text(o, "code")).arg(no, 4, 10, QLatin1Char('0'));
  const QJsonObject sale{
      {"id", newUuid()},
      {"provider_id", m.pid},
      {"outlet_id", rowId(o)},
      {"outlet", text(o, "name")},
      {"code", text(o, "code")},
      {"receipt_no", receiptNo},
      {"kind", "appt"},
      {"pay", pay},
      {"status", "paid"},
      {"footer", o.value("footer"_L1)},
      {"svc", pay == "svc"_L1 ? textOrNull(textParam(p_, "p_svc")) : QJsonValue()},
      {"ref", pay == "svc"_L1 ? textOrNull(textParam(p_, "p_ref")) : QJsonValue()},
      {"room", a.value("room"_L1)},
      {"guest", a.value("guest"_L1)},
      {"table", QJsonValue()},
      {"note", a.value("note"_L1)},
      {"void_reason", QJsonValue()},
      {"who", personName(store_, m.pid, m.uid)},
      {"employee_id", m.uid},
      {"stay_id", a.value("stay_id"_L1)},
      {"date", hotelBusinessDate(store_, m.pid, now_).toString(Qt::ISODate)},
      {"created_at", isoTime(now_)},
      {"lines", QJsonArray{QJsonObject{{"name", a.value("item"_L1)},
                                       {"qty", 1},
                                       {"price", units(price)},
                                       {"amount", units(price)},
                                       {"mods", QJsonArray{}}}}},
      {"total", units(price)},
      {"deposit_used", units(std::min(deposit, price))},
      {"received", pay == "cash"_L1 && received.isDouble() ? received : QJsonValue()},
      {"outside", text(a, "stay_id").isEmpty()}};
  // These change the local copy only; updateRow in the transaction stores them. The sale's id
  // links the appointment to its receipt.
  a.insert("status", "done");
  a.insert("sale_id", rowId(sale));
  store_.tx([&] {
    store_.insertRow(kSales, sale);
    store_.updateRow(kAppts, rowId(a), a);
    // Leaves only the lambda: the sale and the finished appointment are already written, and just
    // the money step is skipped. A "svc" payment adds no further row either, as its service and
    // reference are kept on the sale.
    if (due <= 0) return;
    if (pay == "cash"_L1) {
      cashMove(m, o, u"إيصال "_s + receiptNo, due, 0);
    } else if (pay == "room"_L1) {
      // The guest pays at check-out: the rest goes on the stay's folio.
      store_.insertRow(u"hotel_folio_charges"_s, {{"id", newUuid()},
                                                  {"provider_id", m.pid},
                                                  {"stay_id", text(a, "stay_id")},
                                                  {"category", text(o, "name")},
                                                  {"amount", units(due)},
                                                  {"note", u"إيصال "_s + receiptNo},
                                                  {"created_at", isoTime(now_)},
                                                  {"created_by", m.uid}});
    }
  });
  return outletSaleReply(store_, sale);
}

QJsonValue ApptCall::cancel() {
  auto [a, o, m] = booked();
  const qint64 deposit = millisOf(a.value("deposit"_L1));
  // A refund needs both p_refund as a true boolean and a deposit above zero, so `refunded` is
  // stored as false when there was nothing to give back.
  const bool refund = p_.value("p_refund"_L1).toBool() && deposit > 0;
  a.insert("status", "cancelled");
  a.insert("refunded", refund);
  store_.tx([&] {
    // The row is kept with its new status instead of being deleted; list and the overlap check in
    // book skip it from then on.
    store_.updateRow(kAppts, rowId(a), a);
    if (refund) cashMove(m, o, u"رد عربون موعد "_s + text(a, "guest"), 0, deposit);
  });
  return QJsonValue();
}

} // namespace

// Matches the procedure name to its method. An unknown name gives nullopt before anything is read,
// whereas a JSON null inside the optional, as from book and cancel, means the call was handled.
std::optional<QJsonValue> outletApptsProcedure(Store &store, const QString &name,
                                               const QJsonObject &params, const QString &uid,
                                               const QDateTime &now) {
  ApptCall call(store, params, uid, now);
  if (name == "hotel_outlet_import"_L1) return call.importMenu();
  if (name == "hotel_outlet_appts"_L1) return call.list();
  if (name == "hotel_outlet_appt_save"_L1) return call.book();
  if (name == "hotel_outlet_appt_finish"_L1) return call.finish();
  if (name == "hotel_outlet_appt_cancel"_L1) return call.cancel();
  return std::nullopt;
}

// Returns demo rows keyed by table name, without touching a store: a spa outlet, services for it
// and for the barber found in `outlets`, and one booked appointment on `today`.
QMap<QString, QList<QJsonObject>> demoApptRows(const QString &pid,
                                               const QList<QJsonObject> &outlets,
                                               const QDate &today) {
  QMap<QString, QList<QJsonObject>> out;
  // Ids are name-based UUIDs under the hotel's id, so the same hotel and key give the same id on
  // every run, and rows can refer to each other by rebuilding the key. This needs `pid` to be a
  // UUID.
  const QUuid ns = QUuid::fromString(pid);
  const auto id = [ns](const QString &key) {
    return QUuid::createUuidV5(ns, key).toString(QUuid::WithoutBraces);
  };
  QJsonObject spa{{"id", id(u"outlet-spa"_s)},
                  {"provider_id", pid},
                  {"name", "مركز السبا"},
                  {"code", "SPA"},
                  {"kind", "appt"},
                  {"icon", "🧖"},
                  {"color", "#0E7490"},
                  {"footer", "نتمنى لكم الاسترخاء"},
                  {"treasury_id", QJsonValue()},
                  {"treasury", "خزينة الاستقبال"},
                  {"revenue", "إيرادات مركز السبا"},
                  {"active", true},
                  {"mods", QJsonArray{}},
                  {"staff", 0},
                  {"today", 0},
                  {"sellers", QJsonArray{}}};
  out[u"hotel_outlets"_s].append(spa);
  struct Service {
    const char *outlet, *category, *name, *emoji;
    double price;
    int minutes;
  };
  // Stays empty if no outlet has the code "BARB", and the barber services are then left out below.
  // If several have it, the last one wins.
  QString barber;
  for (const QJsonObject &o : outlets)
    if (text(o, "code") == "BARB"_L1) barber = rowId(o);
  const QList<Service> services = {
      {"spa", "مساج", "مساج استرخاء", "💆", 120, 60},
      {"spa", "مساج", "مساج بالأحجار الساخنة", "🪨", 160, 90},
      {"spa", "عناية", "حمام مغربي", "🛁", 90, 60},
      {"spa", "عناية", "تنظيف بشرة", "🧴", 70, 45},
      {"spa", "عناية", "مانيكير", "💅", 35, 30},
      {"barb", "حلاقة", "قص شعر", "✂️", 25, 30},
      {"barb", "حلاقة", "حلاقة ذقن", "🪒", 15, 30},
      {"barb", "حلاقة", "قص شعر وذقن", "💈", 35, 60}};
  for (const Service &s : services) {
    const QString outletId = QLatin1String(s.outlet) == "spa"_L1 ? rowId(spa) : barber;
    if (outletId.isEmpty()) continue;
    // The id is built from the outlet's id and the service name, so a name may appear only once
    // per outlet in the list above.
    out[kItems].append(QJsonObject{{"id", id(outletId + QString::fromUtf8(s.name))},
                                   {"provider_id", pid},
                                   {"outlet_id", outletId},
                                   {"category", QString::fromUtf8(s.category)},
                                   {"name", QString::fromUtf8(s.name)},
                                   {"emoji", QString::fromUtf8(s.emoji)},
                                   {"description", QJsonValue()},
                                   {"price", s.price},
                                   {"duration", s.minutes},
                                   {"active", true}});
  }
  // The item_id is rebuilt from the same outlet and name as the first spa service, so renaming
  // that service means changing the text here too. Duration and price are likewise copies of its
  // 60 and 120.
  out[kAppts].append(QJsonObject{{"id", id(u"appt-demo"_s)},
                                 {"provider_id", pid},
                                 {"outlet_id", rowId(spa)},
                                 {"item_id", id(rowId(spa) + u"مساج استرخاء"_s)},
                                 {"item", "مساج استرخاء"},
                                 {"date", today.toString(Qt::ISODate)},
                                 {"time", "11:00"},
                                 {"guest", "سارة الفيتوري"},
                                 {"room", QJsonValue()},
                                 {"stay_id", QJsonValue()},
                                 {"note", "تفضّل زيت اللافندر"},
                                 {"duration", 60},
                                 {"price", 120},
                                 {"deposit", 30},
                                 {"status", "booked"}});
  return out;
}

} // namespace standin
