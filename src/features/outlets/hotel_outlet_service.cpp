/*
 * Turns each outlet operation into one named remote procedure call and its reply into outlet
 * records. An operation packs its arguments into a JSON object with "p_" keys and sends it through
 * read() or change(), which meet in call(), where the time limit is set. Amounts are held as whole
 * millis and become currency units only on the way out. Nothing is caught on that path, so a
 * failed call leaves the operation at its co_await and the steps after it don't run. Operations
 * that can touch a guest's folio tell HsController afterwards, and err() and errLine() turn a
 * caught failure into text.
 */
#include "features/outlets/hotel_outlet_service.h"

#include "features/hotel_common/hs_format.h"
#include "features/hotel_common/money.h"
#include "features/outlets/outlet_rules.h"
#include "features/stays/hs_controller.h"
#include "offline/failure_text.h"
#include "offline/offline_client.h"
#include "offline/reply.h"

#include <QJsonArray>

#include <cmath>

using namespace Qt::StringLiterals;

namespace {

// The caller awaits at once, so its named locals outlive the references.
QCoro::Task<QJsonValue> call(const QString &name, const QJsonObject &params, bool changes) {
  // Both kinds of call get the same limit; only the preset under it differs.
  const RpcOptions options =
      (changes ? RpcOptions::changes() : RpcOptions::reads()).within(HotelOutletService::kLimit);
  co_return co_await OfflineClient::instance().call(name, params, options);
}

// Not a coroutine: it hands on the task of call(), so the references still point at the caller's
// own objects. A local made here and passed on would be gone before the task finished.
QCoro::Task<QJsonValue> read(const QString &name, const QJsonObject &params) {
  return call(name, params, false);
}

// An operation that alters anything on the backend belongs here, so that it is sent with
// RpcOptions::changes() and not as a read.
QCoro::Task<QJsonValue> change(const QString &name, const QJsonObject &params) {
  return call(name, params, true);
}

// Money goes out as a number of currency units.
QJsonValue units(qint64 millis) {
  return Money::fromMillis(millis).units();
}
// Absent and zero stay apart: 0 millis goes out as a number, no amount as an explicit JSON null
// under its key.
QJsonValue unitsOrNull(const std::optional<qint64> &millis) {
  return millis ? units(*millis) : QJsonValue(QJsonValue::Null);
}
// JSON numbers are doubles here, so whole numbers are exact up to 2^53, far above any duration in
// minutes.
QJsonValue wholeOrNull(const std::optional<qint64> &n) {
  return n ? QJsonValue(double(*n)) : QJsonValue(QJsonValue::Null);
}
// A date travels as the moment its day starts in the device's time zone, formatted by hs::dt.
// Where a clock change skips midnight, that moment is later than 00:00.
QJsonValue day(const QDate &d) {
  return hs::dt(d.startOfDay());
}

// Keeps the order of the reply. A record that T::from refuses by throwing fails the whole list, so
// no caller gets part of one.
template <typename T>
QList<T> each(const QJsonValue &reply, const QString &what) {
  QList<T> out;
  for (const QJsonValue &e : reply::list(reply, what))
    out << T::from(e);
  return out;
}

// Reads a count. Text such as "12" and null are refused, since isDouble() is false for them. The
// finite test has to come before the cast, because converting NaN or infinity to an integer is
// undefined. A fraction is cut towards zero: 3.9 gives 3.
qint64 wholeReply(const QJsonValue &reply, const QString &what) {
  if (!reply.isDouble() || !std::isfinite(reply.toDouble())) reply::bad(what, "not a number");
  return qint64(std::trunc(reply.toDouble()));
}

} // namespace

// --- outlets and access

QCoro::Task<HOutletList> HotelOutletService::list(QString pid) {
  // The parameters are held by reference further down, so this object must live until the reply is
  // in. The operations take their own arguments by value for a like reason: the coroutine keeps
  // its copies while it waits.
  const QJsonObject p{{"p_pid", pid}};
  co_return HOutletList::from(co_await read(u"hotel_outlet_list"_s, p));
}

// One procedure serves both new and existing outlets: without an id, "p_id" goes out as null. The
// reply carries the id, which is how the caller learns that of a new outlet.
QCoro::Task<HotelOutletService::Saved> HotelOutletService::saveOutlet(QString pid,
                                                                      OutletEdit o) {
  const QJsonObject p{{"p_pid", pid},
                      {"p_id", reply::orNull(o.id)},
                      {"p_name", o.name},
                      {"p_code", o.code},
                      {"p_kind", o.kind},
                      {"p_icon", o.icon},
                      {"p_color", o.color},
                      {"p_treasury", reply::orNull(o.treasuryId)},
                      {"p_footer", reply::orNull(o.footer)},
                      {"p_active", o.active},
                      {"p_auto", o.autoTreasury}};
  const QJsonObject r = reply::map(co_await change(u"hotel_outlet_save2"_s, p), u"save"_s);
  co_return Saved{outletText(r.value("id"_L1)), reply::optText(r, u"note"_s),
                  reply::isTrue(r.value("treasury_made"_L1))};
}

QCoro::Task<void> HotelOutletService::setSvc(QString pid, QSet<QString> off) {
  // A QSet has no fixed order, so the keys are sorted: the same set always sends the same array,
  // and {b, a} goes out as ["a","b"].
  QStringList keys(off.cbegin(), off.cend());
  keys.sort();
  const QJsonObject p{{"p_pid", pid}, {"p_off", QJsonArray::fromStringList(keys)}};
  co_await change(u"hotel_outlet_set_svc"_s, p);
}

QCoro::Task<QList<HOEmp>> HotelOutletService::staffList(QString pid) {
  const QJsonObject p{{"p_pid", pid}};
  const QJsonObject r = reply::map(co_await read(u"hotel_outlet_staff_list"_s, p), u"staff"_s);
  QList<HOEmp> out;
  for (const QJsonObject &e : reply::maps(r.value("employees"_L1), u"employees"_s)) {
    HOEmp emp{outletText(e.value("id"_L1)), outletText(e.value("name"_L1)),
              {}};
    // Roles are keyed by outlet id. An employee with an empty "assign" list is still returned,
    // with no roles.
    for (const QJsonObject &a : reply::maps(e.value("assign"_L1), u"assign"_s))
      emp.roles.insert(outletText(a.value("outlet_id"_L1)),
                       outletText(a.value("role"_L1)));
    out << emp;
  }
  co_return out;
}

QCoro::Task<void> HotelOutletService::staffSet(QString outletId, QString employeeId,
                                               std::optional<QString> role) {
  const QJsonObject p{
      {"p_outlet", outletId}, {"p_employee", employeeId}, {"p_role", reply::orNull(role)}};
  co_await change(u"hotel_outlet_staff_set"_s, p);
}

QCoro::Task<void> HotelOutletService::setMods(QString outletId, QStringList mods) {
  // Unlike the keys in setSvc(), these go out in the order the caller gave.
  const QJsonObject p{{"p_outlet", outletId}, {"p_mods", QJsonArray::fromStringList(mods)}};
  co_await change(u"hotel_outlet_mods_set"_s, p);
}

// --- catalogue

QCoro::Task<QList<HOItem>> HotelOutletService::items(QString outletId) {
  const QJsonObject p{{"p_outlet", outletId}};
  QList<HOItem> all = each<HOItem>(co_await read(u"hotel_outlet_items"_s, p), u"items"_s);
  // The filter runs after the whole reply has been read, so HOItem::from must accept removed items
  // too.
  all.removeIf([](const HOItem &i) { return i.removed(); });
  co_return all;
}

QCoro::Task<void> HotelOutletService::saveItem(QString outletId, ItemEdit i) {
  const QJsonObject p{{"p_outlet", outletId},
                      {"p_id", reply::orNull(i.id)},
                      {"p_category", i.category},
                      {"p_name", i.name},
                      {"p_emoji", i.emoji},
                      {"p_desc", i.description},
                      {"p_price", units(i.price)},
                      {"p_duration", wholeOrNull(i.duration)},
                      {"p_active", i.active}};
  co_await change(u"hotel_outlet_item_save"_s, p);
}

QCoro::Task<void> HotelOutletService::deleteItem(QString itemId) {
  const QJsonObject p{{"p_id", itemId}};
  co_await change(u"hotel_outlet_item_delete"_s, p);
}

QCoro::Task<qint64> HotelOutletService::deleteCategory(QString outletId, QString category) {
  const QJsonObject p{{"p_outlet", outletId}, {"p_category", category}};
  const QJsonValue r = co_await change(u"hotel_outlet_category_delete"_s, p);
  // An absent reply counts as 0 deleted items. It has to be tested first, because wholeReply()
  // refuses a value that is not a number.
  co_return reply::absent(r) ? 0 : wholeReply(r, u"deleted"_s);
}

// Sends the whole menu in one call, as categories that each hold their items. MenuItem has no
// price, so none is sent, and a category without items goes out with an empty array. Here an
// absent reply is a failure, not 0 as in deleteCategory().
QCoro::Task<qint64> HotelOutletService::importMenu(QString outletId, QList<MenuCategory> cats) {
  QJsonArray list;
  for (const MenuCategory &c : cats) {
    QJsonArray items;
    for (const MenuItem &i : c.items)
      items.append(
          QJsonObject{{"name", i.name}, {"emoji", i.emoji}, {"description", i.description}});
    list.append(QJsonObject{{"category", c.category}, {"items", items}});
  }
  const QJsonObject p{{"p_outlet", outletId}, {"p_cats", list}};
  co_return wholeReply(co_await change(u"hotel_outlet_import"_s, p), u"imported"_s);
}

// --- selling

QCoro::Task<QList<HOStay>> HotelOutletService::inhouse(QString pid) {
  const QJsonObject p{{"p_pid", pid}};
  QList<HOStay> out;
  for (const QJsonObject &s : reply::maps(co_await read(u"hotel_outlet_inhouse"_s, p), u"stays"_s))
    out << HOStay{outletText(s.value("stay_id"_L1)),
                  outletText(s.value("room"_L1)),
                  outletText(s.value("guest"_L1))};
  // The order is made here, so the screens don't depend on the order of the reply.
  outlet::sortByRoom(out);
  co_return out;
}

QCoro::Task<HOSale> HotelOutletService::sale(QString outletId, QList<CartItem> cart,
                                             SaleAsk a) {
  QJsonArray items;
  // A cart line names the item, quantity and mods but no price; the amounts come back in the
  // HOSale.
  for (const CartItem &c : cart) {
    QJsonObject line{{"id", c.id}, {"qty", double(c.qty)}};
    // The key is left out when there are no mods: two of item "a" go out as {"id":"a","qty":2}.
    if (!c.mods.isEmpty()) line.insert("mods", QJsonArray::fromStringList(c.mods));
    items.append(line);
  }
  const QJsonObject p{{"p_outlet", outletId},
                      {"p_items", items},
                      {"p_pay", a.pay},
                      {"p_svc", reply::orNull(a.svc)},
                      {"p_ref", reply::orNull(a.ref)},
                      {"p_stay", reply::orNull(a.stay)},
                      {"p_table", a.table},
                      {"p_note", a.note},
                      {"p_received", unitsOrNull(a.received)},
                      {"p_outside", a.outside},
                      {"p_guest", reply::orNull(a.guest)}};
  HOSale sold = HOSale::from(co_await change(u"hotel_outlet_sale"_s, p));
  // Comes after the reply has been read, so a refused sale sends no notice. The stay is known here
  // and is passed along; apptFinish() and voidSale() have none to name.
  if (a.pay == u"room"_s) HsController::chargedElsewhere(a.stay);
  co_return sold;
}

QCoro::Task<HOSale> HotelOutletService::saleGet(QString saleId) {
  const QJsonObject p{{"p_sale", saleId}};
  co_return HOSale::from(co_await read(u"hotel_outlet_sale_get"_s, p));
}

QCoro::Task<QList<HOSale>> HotelOutletService::salesList(QString outletId, QDate d) {
  const QJsonObject p{{"p_outlet", outletId}, {"p_date", day(d)}};
  co_return each<HOSale>(co_await read(u"hotel_outlet_sales_list"_s, p), u"sales"_s);
}

QCoro::Task<void> HotelOutletService::voidSale(QString saleId, QString reason) {
  const QJsonObject p{{"p_sale", saleId}, {"p_reason", reason}};
  // Only the sale's id is known here, not how it was paid, so the notice below follows every
  // successful void, not just those of room charges.
  co_await change(u"hotel_outlet_void"_s, p);
  // A receipt charged to a room leaves the guest's folio with it.
  HsController::chargedElsewhere();
}

// --- cashier shifts

QCoro::Task<std::optional<HOShift>> HotelOutletService::shiftCurrent(QString outletId) {
  const QJsonObject p{{"p_outlet", outletId}};
  const QJsonValue r = co_await read(u"hotel_outlet_shift_current"_s, p);
  // No open shift is a normal answer, so it is told apart before HOShift::from sees the reply.
  if (reply::absent(r)) co_return std::nullopt;
  co_return HOShift::from(r);
}

QCoro::Task<HOShift> HotelOutletService::shiftOpen(QString outletId) {
  const QJsonObject p{{"p_outlet", outletId}};
  co_return HOShift::from(co_await change(u"hotel_outlet_shift_open"_s, p));
}

QCoro::Task<HOShift> HotelOutletService::shiftClose(QString outletId) {
  const QJsonObject p{{"p_outlet", outletId}};
  co_return HOShift::from(co_await change(u"hotel_outlet_shift_close"_s, p));
}

// Goes out as a read, unlike opening and closing, though it also answers with an HOShift.
QCoro::Task<HOShift> HotelOutletService::shiftDay(QString outletId) {
  const QJsonObject p{{"p_outlet", outletId}};
  co_return HOShift::from(co_await read(u"hotel_outlet_shift_day"_s, p));
}

QCoro::Task<QList<HOShift>> HotelOutletService::shiftList(QString outletId) {
  const QJsonObject p{{"p_outlet", outletId}};
  co_return each<HOShift>(co_await read(u"hotel_outlet_shift_list"_s, p), u"shifts"_s);
}

// --- report

QCoro::Task<HOReport> HotelOutletService::report(QString pid, QDate from, QDate to,
                                                 std::optional<QString> outletId) {
  // Both ends are sent as the start of their day: for 1 to 3 March, "p_to" is the start of the
  // 3rd, not its end. A report on one day sends the same value twice.
  const QJsonObject p{{"p_pid", pid},
                      {"p_from", day(from)},
                      {"p_to", day(to)},
                      {"p_outlet", reply::orNull(outletId)}};
  co_return HOReport::from(co_await read(u"hotel_outlet_report"_s, p));
}

// --- appointments

QCoro::Task<QList<HOAppt>> HotelOutletService::appts(QString outletId, QDate d) {
  const QJsonObject p{{"p_outlet", outletId}, {"p_date", day(d)}};
  co_return each<HOAppt>(co_await read(u"hotel_outlet_appts"_s, p), u"appointments"_s);
}

QCoro::Task<void> HotelOutletService::apptSave(QString outletId, ApptAsk a) {
  // The time goes out as the caller's text beside the date; the two are not joined here.
  const QJsonObject p{{"p_outlet", outletId},
                      {"p_item", a.itemId},
                      {"p_date", day(a.date)},
                      {"p_time", a.time},
                      {"p_guest", a.guest},
                      {"p_stay", reply::orNull(a.stayId)},
                      {"p_deposit", units(a.deposit)},
                      {"p_note", a.note}};
  co_await change(u"hotel_outlet_appt_save"_s, p);
}

QCoro::Task<HOSale> HotelOutletService::apptFinish(QString apptId, Payment pay) {
  const QJsonObject p{{"p_id", apptId},
                      {"p_pay", pay.pay},
                      {"p_svc", reply::orNull(pay.svc)},
                      {"p_ref", reply::orNull(pay.ref)},
                      {"p_received", unitsOrNull(pay.received)}};
  HOSale sold = HOSale::from(co_await change(u"hotel_outlet_appt_finish"_s, p));
  // Payment carries no stay, so the notice names none.
  if (pay.pay == u"room"_s) HsController::chargedElsewhere();
  co_return sold;
}

QCoro::Task<void> HotelOutletService::apptCancel(QString apptId, bool refund) {
  const QJsonObject p{{"p_id", apptId}, {"p_refund", refund}};
  co_await change(u"hotel_outlet_appt_cancel"_s, p);
}

QString HotelOutletService::err(std::exception_ptr error) {
  // Built once, on the first call, and shared by later ones. It starts from the common sentences
  // with the outlets' own text for a missing connection, and replaces only the one for an
  // unavailable service.
  static const FailureText outlets = [] {
    FailureText f = FailureText::common(
        u"نقاط الخدمة تحتاج اتصالًا بالإنترنت ليبقى الحساب صحيحًا بين الأجهزة."_s);
    f.unavailable = u"نقاط الخدمة غير متاحة على الخادم حاليًا."_s;
    return f;
  }();
  return outlets(error);
}

// The error must not be null, since rethrowing a null exception_ptr is undefined. Rethrowing is
// the way to reach what(); anything not derived from std::exception leaves the text empty and
// falls back to err().
QString HotelOutletService::errLine(std::exception_ptr error) {
  QString t;
  try {
    std::rethrow_exception(error);
  } catch (const std::exception &e) {
    t = QString::fromUtf8(e.what());
  } catch (...) {
  }
  if (t.isEmpty()) t = err(error);
  // Comes after the fallback, so the sentence from err() is put on one line and shortened too. The
  // limit counts UTF-16 units: a text of 300 keeps its first 220, a shorter one stays whole.
  t.replace(u'\n', u' ');
  return t.left(220);
}
