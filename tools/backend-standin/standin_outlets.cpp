#include "standin_outlets.h"

#include "rest_engine.h"
#include "standin_books.h"
#include "standin_caller.h"
#include "standin_store.h"
#include "standin_treasury.h"

#include <QHash>
#include <QJsonArray>
#include <QSet>
#include <QTimeZone>
#include <QUuid>

#include <algorithm>
#include <functional>

using namespace Qt::StringLiterals;

namespace standin {

namespace {

const QString kOutlets = u"hotel_outlets"_s;
const QString kItems = u"hotel_outlet_items"_s;
const QString kStaff = u"hotel_outlet_staff"_s;
const QString kSettings = u"hotel_outlet_settings"_s;
const QString kTreasuries = u"hotel_treasuries"_s;
const QString kSales = u"hotel_outlet_sales"_s;
const QString kShifts = u"hotel_outlet_shifts"_s;
const QString kDeleted = u"⟨محذوف⟩"_s;

QString str(const QJsonObject &r, const char *key) {
  const QJsonValue v = r.value(QLatin1String(key));
  if (v.isDouble()) return QString::number(v.toDouble(), 'g', 17);
  return v.toString();
}

bool isActive(const QJsonObject &r) {
  return r.value("active"_L1) != QJsonValue(false);
}

QJsonValue orNull(const QString &text) {
  return text.isEmpty() ? QJsonValue() : QJsonValue(text);
}

class Call {
public:
  Call(Store &store, const QJsonObject &params, const QString &uid, const QDateTime &now)
      : store_(store), p_(params), uid_(uid), now_(now) {}

  std::optional<QJsonValue> run(const QString &name);
  friend std::pair<HotelMember, QJsonObject> standin::outletForCaller(
      Store &, const QJsonObject &, const char *, const QString &, const QDateTime &,
      const QString &);
  friend QJsonObject standin::outletSaleReply(Store &, const QJsonObject &);
  QString levelOf(const HotelMember &m, const QJsonObject &outlet) const { return level(m, outlet); }

private:
  // Owner and managers run every outlet of the hotel.
  bool runsAll(const HotelMember &m) const { return m.owner || m.hasRole("manager"); }
  // "manage", "sell", "view" or "" (not seen).
  QString level(const HotelMember &m, const QJsonObject &outlet) const {
    if (runsAll(m)) return u"manage"_s;
    QString role;
    for (const QJsonObject &a : hotelRows(store_, kStaff, m.pid))
      if (str(a, "employee_id") == m.uid && str(a, "outlet_id") == rowId(outlet))
        role = str(a, "role");
    if (role == "manager"_L1) return u"manage"_s;
    if (!role.isEmpty() || outlet.value("sellers"_L1).toArray().contains(m.uid))
      return u"sell"_s;
    if (m.hasRole("accountant")) return u"view"_s;
    return {};
  }
  // The outlet named by the parameter, with the caller at that level at least.
  std::pair<HotelMember, QJsonObject> outletAt(const char *param, const QString &atLeast) {
    const auto o = rowById(store_, kOutlets, textParam(p_, param));
    if (!o) notFound(u"نقطة الخدمة غير موجودة."_s);
    HotelMember m = hotelCallerFor(store_, *o, uid_);
    static const QStringList order{u""_s, u"view"_s, u"sell"_s, u"manage"_s};
    if (order.indexOf(level(m, *o)) < order.indexOf(atLeast))
      deny(atLeast == "manage"_L1 ? u"إدارة هذه النقطة للمدير فقط."_s
                                  : u"لا تملك صلاحية على هذه النقطة."_s);
    return {m, *o};
  }
  QJsonObject shown(const HotelMember &m, QJsonObject o) const {
    o.insert("level", level(m, o));
    qint64 staff = 0;
    for (const QJsonObject &a : hotelRows(store_, kStaff, m.pid))
      if (str(a, "outlet_id") == rowId(o)) ++staff;
    o.insert("staff", double(staff));
    if (!o.contains("today"_L1)) o.insert("today", 0);
    o.remove(u"sellers"_s);
    o.remove(u"provider_id"_s);
    return o;
  }
  QJsonArray svcOff(const QString &pid) const {
    for (const QJsonObject &s : hotelRows(store_, kSettings, pid))
      return s.value("svc_off"_L1).toArray();
    return QJsonArray{"gpay", "onepay"};
  }

  QJsonValue list();
  QJsonValue save();
  QJsonValue setSvc();
  QJsonValue staffList();
  QJsonValue staffSet();
  QJsonValue modsSet();
  QJsonValue items();
  QJsonValue itemSave();
  QJsonValue itemDelete();
  QJsonValue categoryDelete();
  QJsonValue inhouse();
  QJsonValue sale();
  QJsonValue saleGet();
  QJsonValue salesList();
  QJsonValue voidSale();
  QJsonValue shiftCurrent();
  QJsonValue shiftOpen();
  QJsonValue shiftClose();
  QJsonValue shiftDay();
  QJsonValue shiftList();

  // The caller's open shift at the outlet.
  std::optional<QJsonObject> openShift(const HotelMember &m, const QString &outletId) const {
    for (const QJsonObject &s : hotelRows(store_, kShifts, m.pid))
      if (str(s, "outlet_id") == outletId && str(s, "employee_id") == m.uid &&
          s.value("closed_at"_L1).isNull())
        return s;
    return std::nullopt;
  }
  QJsonObject saleReply(const QJsonObject &sale) const;
  QJsonObject figures(QJsonObject shift, const QList<QJsonObject> &sales) const {
    return shiftFigures(std::move(shift), sales, now_);
  }

  Store &store_;
  QJsonObject p_;
  QString uid_;
  QDateTime now_;
};

QJsonValue Call::list() {
  const HotelMember m = hotelCaller(store_, p_, uid_);
  QJsonArray outlets;
  for (const QJsonObject &o : hotelRows(store_, kOutlets, m.pid)) {
    if (level(m, o).isEmpty()) continue;
    if (!isActive(o) && !runsAll(m)) continue;
    outlets.append(shown(m, o));
  }
  return QJsonObject{{"outlets", outlets},
                     {"can_manage_all", runsAll(m)},
                     {"accounting", booksEnabled(store_, m.pid)},
                     {"svc_off", svcOff(m.pid)}};
}

QJsonValue Call::save() {
  const HotelMember m = hotelCaller(store_, p_, uid_);
  if (!runsAll(m)) deny(u"إنشاء نقاط الخدمة وتعديلها للمالك والمدير فقط."_s);
  const QString name = textParam(p_, "p_name").trimmed();
  const QString code = textParam(p_, "p_code").trimmed().toUpper();
  const QString kind = textParam(p_, "p_kind");
  if (name.isEmpty() || code.isEmpty()) refuseInput(u"الاسم والرمز مطلوبان"_s);
  if (kind != "items"_L1 && kind != "appt"_L1) refuseInput(u"نوع النقطة غير صالح."_s);
  const QString id = textParam(p_, "p_id");
  for (const QJsonObject &o : hotelRows(store_, kOutlets, m.pid))
    if (str(o, "code").toUpper() == code && rowId(o) != id)
      refuseRule(u"رمز الإيصال «%1» مستخدم لنقطة أخرى."_s.arg(code));
  QJsonObject row;
  if (!id.isEmpty()) {
    const auto old = rowById(store_, kOutlets, id);
    if (!old || str(*old, "provider_id") != m.pid) notFound(u"نقطة الخدمة غير موجودة."_s);
    row = *old;
  } else {
    row = QJsonObject{{"id", newUuid()}, {"provider_id", m.pid}, {"kind", kind},
                      {"mods", QJsonArray{}}, {"revenue", u"إيرادات "_s + name}};
  }
  QString treasuryId = textParam(p_, "p_treasury");
  QString treasuryName = u"صندوق الاستقبال الرئيسي"_s;
  bool made = false;
  store_.tx([&] {
    if (p_.value("p_auto"_L1).toBool() && id.isEmpty()) {
      treasuryId = newUuid();
      treasuryName = u"صندوق "_s + name;
      store_.insertRow(kTreasuries, QJsonObject{{"id", treasuryId},
                                                {"provider_id", m.pid},
                                                {"name", treasuryName},
                                                {"kind", "custom"},
                                                {"code", "1015"},
                                                {"color", str(p_, "p_color")},
                                                {"reception_ok", true},
                                                {"active", true},
                                                {"system", false},
                                                {"sort", 1015},
                                                {"opening", 0}});
      made = true;
    } else if (!treasuryId.isEmpty()) {
      const auto t = rowById(store_, kTreasuries, treasuryId);
      if (!t || str(*t, "provider_id") != m.pid) notFound(u"الخزينة غير موجودة."_s);
      treasuryName = str(*t, "name");
    }
    row.insert("name", name);
    row.insert("code", code);
    row.insert("icon", str(p_, "p_icon"));
    row.insert("color", orNull(str(p_, "p_color")));
    row.insert("footer", orNull(str(p_, "p_footer")));
    row.insert("treasury_id", orNull(treasuryId));
    row.insert("treasury", treasuryName);
    row.insert("active", p_.value("p_active"_L1) != QJsonValue(false));
    if (id.isEmpty())
      store_.insertRow(kOutlets, row);
    else
      store_.updateRow(kOutlets, id, row);
  });
  return QJsonObject{{"id", rowId(row)}, {"note", QJsonValue()}, {"treasury_made", made}};
}

QJsonValue Call::setSvc() {
  const HotelMember m = hotelCaller(store_, p_, uid_);
  if (!runsAll(m)) deny(u"خدمات الدفع للمالك والمدير فقط."_s);
  const QJsonArray off = p_.value("p_off"_L1).toArray();
  store_.tx([&] {
    QList<QJsonObject> rows = hotelRows(store_, kSettings, m.pid);
    if (rows.isEmpty()) {
      store_.insertRow(kSettings, {{"id", newUuid()}, {"provider_id", m.pid}, {"svc_off", off}});
    } else {
      QJsonObject s = rows.first();
      s.insert("svc_off", off);
      store_.updateRow(kSettings, rowId(s), s);
    }
  });
  return QJsonValue();
}

QJsonValue Call::staffList() {
  const HotelMember m = hotelCaller(store_, p_, uid_);
  if (!runsAll(m)) deny(u"أدوار نقاط الخدمة للمالك والمدير فقط."_s);
  const QList<QJsonObject> assigns = hotelRows(store_, kStaff, m.pid);
  QJsonArray employees;
  for (const auto &[id, name] : hotelStaff(store_, m.pid)) {
    QJsonArray assign;
    for (const QJsonObject &a : assigns)
      if (str(a, "employee_id") == id)
        assign.append(QJsonObject{{"outlet_id", str(a, "outlet_id")}, {"role", str(a, "role")}});
    employees.append(QJsonObject{{"id", id}, {"name", name}, {"assign", assign}});
  }
  return QJsonObject{{"employees", employees}};
}

QJsonValue Call::staffSet() {
  auto at = outletAt("p_outlet", u"manage"_s);
  const HotelMember &m = at.first;
  const QJsonObject &outlet = at.second;
  const QString employee = textParam(p_, "p_employee");
  const QString role = textParam(p_, "p_role");
  if (!role.isEmpty() && role != "cashier"_L1 && role != "provider"_L1 && role != "manager"_L1)
    refuseInput(u"دور غير صالح."_s);
  bool known = false;
  for (const auto &[id, name] : hotelStaff(store_, m.pid))
    known = known || id == employee;
  if (!known) notFound(u"الموظف غير موجود."_s);
  store_.tx([&] {
    for (const QJsonObject &a : hotelRows(store_, kStaff, m.pid))
      if (str(a, "employee_id") == employee && str(a, "outlet_id") == rowId(outlet))
        store_.deleteRow(kStaff, rowId(a));
    if (!role.isEmpty())
      store_.insertRow(kStaff, {{"id", newUuid()},
                                {"provider_id", m.pid},
                                {"outlet_id", rowId(outlet)},
                                {"employee_id", employee},
                                {"role", role}});
  });
  return QJsonValue();
}

QJsonValue Call::modsSet() {
  auto at = outletAt("p_outlet", u"manage"_s);
  QJsonObject &outlet = at.second;
  QJsonArray mods;
  for (const QJsonValue &v : p_.value("p_mods"_L1).toArray())
    if (!v.toString().trimmed().isEmpty()) mods.append(v.toString().trimmed());
  outlet.insert("mods", mods);
  store_.tx([&] { store_.updateRow(kOutlets, rowId(outlet), outlet); });
  return QJsonValue();
}

QJsonValue Call::items() {
  auto at = outletAt("p_outlet", u"view"_s);
  const HotelMember &m = at.first;
  const QJsonObject &outlet = at.second;
  QJsonArray out;
  for (const QJsonObject &i : hotelRows(store_, kItems, m.pid)) {
    if (str(i, "outlet_id") != rowId(outlet)) continue;
    out.append(QJsonObject{{"id", rowId(i)},
                           {"category", str(i, "category")},
                           {"name", str(i, "name")},
                           {"emoji", orNull(str(i, "emoji"))},
                           {"description", orNull(str(i, "description"))},
                           {"price", i.value("price"_L1).toDouble()},
                           {"duration", i.value("duration"_L1)},
                           {"active", isActive(i)}});
  }
  return out;
}

QJsonValue Call::itemSave() {
  auto at = outletAt("p_outlet", u"manage"_s);
  const HotelMember &m = at.first;
  const QJsonObject &outlet = at.second;
  const QString name = textParam(p_, "p_name").trimmed();
  if (name.isEmpty()) refuseInput(u"اسم الصنف مطلوب."_s);
  const qint64 price = millisParam(p_, "p_price");
  if (price < 0) refuseInput(u"السعر لا يكون سالبًا."_s);
  const QString id = textParam(p_, "p_id");
  QJsonObject row;
  if (!id.isEmpty()) {
    const auto old = rowById(store_, kItems, id);
    if (!old || str(*old, "outlet_id") != rowId(outlet)) notFound(u"الصنف غير موجود."_s);
    row = *old;
  } else {
    row = {{"id", newUuid()}, {"provider_id", m.pid}, {"outlet_id", rowId(outlet)}};
  }
  row.insert("category", textParam(p_, "p_category").trimmed());
  row.insert("name", name);
  row.insert("emoji", str(p_, "p_emoji"));
  row.insert("description", str(p_, "p_desc"));
  row.insert("price", units(price));
  row.insert("duration", p_.value("p_duration"_L1).isDouble() ? p_.value("p_duration"_L1)
                                                              : QJsonValue());
  row.insert("active", p_.value("p_active"_L1) != QJsonValue(false));
  store_.tx([&] {
    if (id.isEmpty())
      store_.insertRow(kItems, row);
    else
      store_.updateRow(kItems, id, row);
  });
  return QJsonValue();
}

QJsonValue Call::itemDelete() {
  auto item = rowById(store_, kItems, textParam(p_, "p_id"));
  if (!item) notFound(u"الصنف غير موجود."_s);
  QJsonObject params = p_;
  params.insert("p_outlet", str(*item, "outlet_id"));
  Call(store_, params, uid_, now_).outletAt("p_outlet", u"manage"_s);
  // Past sales keep naming the item, so it is marked, not removed.
  item->insert("name", str(*item, "name") + u" "_s + kDeleted);
  item->insert("active", false);
  store_.tx([&] { store_.updateRow(kItems, rowId(*item), *item); });
  return QJsonValue();
}

QJsonValue Call::categoryDelete() {
  auto at = outletAt("p_outlet", u"manage"_s);
  const HotelMember &m = at.first;
  const QJsonObject &outlet = at.second;
  const QString category = textParam(p_, "p_category");
  qint64 n = 0;
  store_.tx([&] {
    for (QJsonObject i : hotelRows(store_, kItems, m.pid)) {
      if (str(i, "outlet_id") != rowId(outlet) || str(i, "category") != category) continue;
      if (str(i, "name").contains(kDeleted)) continue;
      i.insert("name", str(i, "name") + u" "_s + kDeleted);
      i.insert("active", false);
      store_.updateRow(kItems, rowId(i), i);
      ++n;
    }
  });
  return double(n);
}

QJsonValue Call::inhouse() {
  const HotelMember m = hotelCaller(store_, p_, uid_);
  QHash<QString, QString> rooms;
  for (const QJsonObject &r : hotelRows(store_, u"hotel_rooms"_s, m.pid))
    rooms.insert(rowId(r), str(r, "room_number"));
  QJsonArray out;
  for (const QJsonObject &s : hotelRows(store_, u"hotel_stays"_s, m.pid))
    if (str(s, "status") == "in_house"_L1)
      out.append(QJsonObject{{"stay_id", rowId(s)},
                             {"room", rooms.value(str(s, "room_id"))},
                             {"guest", str(s, "guest_name")}});
  return out;
}

// --- sales

QJsonObject Call::saleReply(const QJsonObject &sale) const {
  QJsonObject r = sale;
  r.remove(u"provider_id"_s);
  r.remove(u"shift_id"_s);
  r.remove(u"employee_id"_s);
  r.remove(u"stay_id"_s);
  r.remove(u"date"_s);
  r.remove(u"folio_charge_id"_s);
  QString name, phone, address;
  for (const QJsonObject &h : hotelRows(store_, u"hotel_system_settings"_s, str(sale, "provider_id"))) {
    name = str(h, "business_name");
    phone = str(h, "mobile");
    address = QStringList{str(h, "city"), str(h, "street")}.join(u"، "_s);
  }
  r.insert("hotel", QJsonObject{{"name", orNull(name)}, {"phone", orNull(phone)},
                                {"address", orNull(address)}});
  return r;
}

QJsonValue Call::sale() {
  auto at = outletAt("p_outlet", u"sell"_s);
  const HotelMember &m = at.first;
  const QJsonObject &outlet = at.second;
  if (str(outlet, "kind") != "items"_L1) refuseRule(u"هذه النقطة تعمل بالمواعيد."_s);
  if (!isActive(outlet)) refuseRule(u"هذه النقطة موقوفة."_s);
  const std::optional<QJsonObject> shift = openShift(m, rowId(outlet));
  if (level(m, outlet) == "sell"_L1 && !shift) refuseRule(u"افتح ورديتك أولًا لتسجيل المبيعات."_s);
  QHash<QString, QJsonObject> items;
  for (const QJsonObject &i : hotelRows(store_, kItems, m.pid))
    if (str(i, "outlet_id") == rowId(outlet)) items.insert(rowId(i), i);
  QJsonArray lines;
  qint64 total = 0;
  for (const QJsonValue &v : p_.value("p_items"_L1).toArray()) {
    const QJsonObject line = v.toObject();
    const auto it = items.constFind(str(line, "id"));
    if (it == items.cend() || !isActive(*it) || str(*it, "name").contains(kDeleted))
      refuseRule(u"صنف غير متاح في هذه النقطة."_s);
    const qint64 qty = line.value("qty"_L1).toInteger();
    if (qty < 1) refuseInput(u"كمية غير صالحة."_s);
    const qint64 price = millisOf(it->value("price"_L1));
    if (price <= 0) refuseRule(u"صنف بلا سعر."_s);
    qint64 amount = 0;
    const auto sum = __builtin_mul_overflow(price, qty, &amount) ? std::nullopt
                                                                  : addMillis(total, amount);
    if (!sum) refuseInput(u"كمية غير صالحة."_s);
    total = *sum;
    lines.append(QJsonObject{{"name", str(*it, "name")},
                             {"emoji", orNull(str(*it, "emoji"))},
                             {"qty", double(qty)},
                             {"price", units(price)},
                             {"amount", units(price * qty)},
                             {"mods", line.value("mods"_L1).toArray()}});
  }
  if (lines.isEmpty()) refuseInput(u"الطلب فارغ."_s);
  const QString pay = textParam(p_, "p_pay");
  const bool outside = p_.value("p_outside"_L1).toBool();
  QString room, guest = textParam(p_, "p_guest"), stayId;
  if (pay == "svc"_L1) {
    if (textParam(p_, "p_svc").isEmpty()) refuseInput(u"اختر خدمة الدفع."_s);
  } else if (pay == "room"_L1) {
    stayId = textParam(p_, "p_stay");
    const auto stay = rowById(store_, u"hotel_stays"_s, stayId);
    if (!stay || str(*stay, "provider_id") != m.pid || str(*stay, "status") != "in_house"_L1)
      refuseRule(u"النزيل غير مقيم حاليًا."_s);
    guest = str(*stay, "guest_name");
    if (const auto r = rowById(store_, u"hotel_rooms"_s, str(*stay, "room_id")))
      room = str(*r, "room_number");
  } else if (pay != "cash"_L1) {
    refuseInput(u"طريقة دفع غير صالحة."_s);
  }
  const QJsonValue received = p_.value("p_received"_L1);
  if (received.isDouble() && millisParam(p_, "p_received") < total)
    refuseInput(u"المبلغ المستلم أقل من الإجمالي."_s);
  qint64 no = 1;
  for (const QJsonObject &s : hotelRows(store_, kSales, m.pid))
    if (str(s, "outlet_id") == rowId(outlet)) ++no;
  const QDate day = hotelBusinessDate(store_, m.pid, now_);
  QJsonObject row{{"id", newUuid()},
                  {"provider_id", m.pid},
                  {"outlet_id", rowId(outlet)},
                  {"outlet", str(outlet, "name")},
                  {"code", str(outlet, "code")},
                  {"receipt_no", u"%1-%2"_s.arg(str(outlet, "code")).arg(no, 4, 10, QLatin1Char('0'))},
                  {"kind", "items"},
                  {"pay", pay},
                  {"status", "paid"},
                  {"footer", outlet.value("footer"_L1)},
                  {"svc", pay == "svc"_L1 ? QJsonValue(textParam(p_, "p_svc")) : QJsonValue()},
                  {"ref", pay == "svc"_L1 ? orNull(textParam(p_, "p_ref")) : QJsonValue()},
                  {"room", orNull(room)},
                  {"guest", orNull(guest)},
                  {"table", orNull(textParam(p_, "p_table"))},
                  {"note", orNull(textParam(p_, "p_note"))},
                  {"void_reason", QJsonValue()},
                  {"who", personName(store_, m.pid, m.uid)},
                  {"employee_id", m.uid},
                  {"shift_id", shift ? QJsonValue(rowId(*shift)) : QJsonValue()},
                  {"stay_id", orNull(stayId)},
                  {"date", day.toString(Qt::ISODate)},
                  {"created_at", isoTime(now_)},
                  {"lines", lines},
                  {"total", units(total)},
                  {"deposit_used", 0},
                  {"received", received.isDouble() ? received : QJsonValue()},
                  {"outside", outside}};
  const QString chargeId = newUuid();
  if (pay == "room"_L1) row.insert("folio_charge_id", chargeId);
  store_.tx([&] {
    store_.insertRow(kSales, row);
    if (pay == "room"_L1) {
      // The guest pays at check-out: the sale goes on the stay's folio.
      store_.insertRow(u"hotel_folio_charges"_s,
                       {{"id", chargeId},
                        {"provider_id", m.pid},
                        {"stay_id", stayId},
                        {"category", str(outlet, "name")},
                        {"amount", units(total)},
                        {"note", u"إيصال "_s + str(row, "receipt_no")},
                        {"created_at", isoTime(now_)},
                        {"created_by", m.uid}});
    } else if (pay == "cash"_L1) {
      QString tid = str(outlet, "treasury_id");
      if (tid.isEmpty())
        for (const QJsonObject &t : hotelRows(store_, kTreasuries, m.pid))
          if (str(t, "kind") == "reception"_L1 && tid.isEmpty()) tid = rowId(t);
      if (!tid.isEmpty())
        addTreasuryMove(store_, m.pid, tid, day, now_,
                        str(outlet, "name") + u" — إيصال "_s + str(row, "receipt_no"), total, 0,
                        false, {}, u"outlet"_s);
    }
  });
  return saleReply(row);
}

QJsonValue Call::saleGet() {
  const auto s = rowById(store_, kSales, textParam(p_, "p_sale"));
  if (!s) notFound(u"الإيصال غير موجود."_s);
  QJsonObject params = p_;
  params.insert("p_outlet", str(*s, "outlet_id"));
  Call(store_, params, uid_, now_).outletAt("p_outlet", u"sell"_s);
  return saleReply(*s);
}

QJsonValue Call::salesList() {
  auto at = outletAt("p_outlet", u"sell"_s);
  const QString day = QDate::fromString(textParam(p_, "p_date"), u"yyyy-M-d"_s).toString(Qt::ISODate);
  QJsonArray out;
  for (const QJsonObject &s : hotelRows(store_, kSales, at.first.pid))
    if (str(s, "outlet_id") == rowId(at.second) && str(s, "date") == day) out.append(saleReply(s));
  return out;
}

QJsonValue Call::voidSale() {
  auto s = rowById(store_, kSales, textParam(p_, "p_sale"));
  if (!s) notFound(u"الإيصال غير موجود."_s);
  QJsonObject params = p_;
  params.insert("p_outlet", str(*s, "outlet_id"));
  Call(store_, params, uid_, now_).outletAt("p_outlet", u"manage"_s);
  if (str(*s, "status") == "void"_L1) refuseRule(u"الإيصال ملغى من قبل."_s);
  const QString reason = textParam(p_, "p_reason").trimmed();
  if (reason.isEmpty()) refuseInput(u"اكتب سبب الإلغاء."_s);
  s->insert("status", "void");
  s->insert("void_reason", reason);
  s->insert("voided_at", isoTime(now_));
  const QString pid = str(*s, "provider_id");
  const qint64 total = millisOf(s->value("total"_L1));
  store_.tx([&] {
    store_.updateRow(kSales, rowId(*s), *s);
    if (str(*s, "pay") == "room"_L1) {
      // Off the guest's folio, unless the guest has left.
      const auto stay = rowById(store_, u"hotel_stays"_s, str(*s, "stay_id"));
      if (stay && str(*stay, "status") == "in_house"_L1 && !str(*s, "folio_charge_id").isEmpty())
        store_.deleteRow(u"hotel_folio_charges"_s, str(*s, "folio_charge_id"));
    } else if (str(*s, "pay") == "cash"_L1) {
      // The cash goes back out of the box it came into.
      const auto outlet = rowById(store_, kOutlets, str(*s, "outlet_id"));
      QString tid = outlet ? str(*outlet, "treasury_id") : QString();
      if (tid.isEmpty())
        for (const QJsonObject &t : hotelRows(store_, kTreasuries, pid))
          if (str(t, "kind") == "reception"_L1 && tid.isEmpty()) tid = rowId(t);
      if (!tid.isEmpty())
        addTreasuryMove(store_, pid, tid, hotelBusinessDate(store_, pid, now_), now_,
                        str(*s, "outlet") + u" — إلغاء إيصال "_s + str(*s, "receipt_no"), 0, total,
                        false, {}, str(*s, "kind") == "appt"_L1 ? QString() : u"outlet"_s);
    }
  });
  return QJsonValue();
}

// --- cashier shifts

} // namespace

QJsonObject shiftFigures(QJsonObject shift, const QList<QJsonObject> &sales,
                         const QDateTime &now) {
  qint64 count = 0, voided = 0, total = 0, cash = 0, cashCount = 0, outside = 0,
         outsideCount = 0, svc = 0, room = 0, roomCount = 0;
  QMap<QString, std::pair<qint64, qint64>> bySvc;
  QJsonArray rooms;
  for (const QJsonObject &s : sales) {
    if (str(s, "status") == "void"_L1) {
      ++voided;
      continue;
    }
    const qint64 t = millisOf(s.value("total"_L1));
    ++count;
    total += t;
    const QString pay = str(s, "pay");
    if (pay == "cash"_L1) {
      cash += t;
      ++cashCount;
      if (s.value("outside"_L1).toBool()) {
        outside += t;
        ++outsideCount;
      }
    } else if (pay == "svc"_L1) {
      svc += t;
      bySvc[str(s, "svc")].first += 1;
      bySvc[str(s, "svc")].second += t;
    } else if (pay == "room"_L1) {
      room += t;
      ++roomCount;
      rooms.append(QJsonObject{{"room", s.value("room"_L1)}, {"receipt", str(s, "receipt_no")},
                               {"guest", s.value("guest"_L1)}, {"total", units(t)}});
    }
  }
  QJsonArray svcList;
  for (auto it = bySvc.cbegin(); it != bySvc.cend(); ++it)
    svcList.append(QJsonObject{{"svc", it.key()}, {"count", double(it->first)},
                               {"total", units(it->second)}});
  shift.remove(u"provider_id"_s);
  shift.remove(u"employee_id"_s);
  shift.insert("printed_at", isoTime(now));
  shift.insert("count", double(count));
  shift.insert("voided", double(voided));
  shift.insert("total", units(total));
  shift.insert("cash", units(cash));
  shift.insert("cash_count", double(cashCount));
  shift.insert("outside", units(outside));
  shift.insert("outside_count", double(outsideCount));
  shift.insert("svc", units(svc));
  shift.insert("room", units(room));
  shift.insert("room_count", double(roomCount));
  shift.insert("by_svc", svcList);
  shift.insert("rooms", rooms);
  return shift;
}

namespace {

// Minutes from midnight of an "HH:MM" text; nullopt when it does not read so.
std::optional<int> minutesOfDay(const QString &hm) {
  const QStringList parts = hm.split(u':');
  bool okH = false, okM = false;
  const int h = parts.value(0).toInt(&okH), m = parts.value(1).toInt(&okM);
  if (parts.size() < 2 || !okH || !okM || h < 0 || h > 23 || m < 0 || m > 59) return std::nullopt;
  return h * 60 + m;
}

} // namespace

QJsonObject scheduledShift(QJsonObject shift, const QList<QJsonObject> &staffJobs) {
  const QTimeZone zone(7200);
  const QDateTime opened =
      QDateTime::fromString(str(shift, "opened_at"), Qt::ISODateWithMs).toTimeZone(zone);
  if (!shift.contains("sched_start"_L1)) {
    // The hours are those the employee had when the shift opened.
    QString from, to;
    for (const QJsonObject &j : staffJobs)
      if (str(j, "employee_id") == str(shift, "employee_id")) {
        from = str(j, "work_start");
        to = str(j, "work_end");
      }
    const auto start = minutesOfDay(from), end = minutesOfDay(to);
    const bool planned = start && end && opened.isValid();
    shift.insert("sched_start", planned ? QJsonValue(from) : QJsonValue());
    shift.insert("sched_end", planned ? QJsonValue(to) : QJsonValue());
    int late = 0;
    if (planned) {
      // Against the start nearest the opening, across midnight too.
      late = opened.time().hour() * 60 + opened.time().minute() - *start;
      if (late > 720) late -= 1440;
      if (late <= -720) late += 1440;
    }
    shift.insert("late_min", std::max(0, late));
    shift.insert("early_min", 0);
  }
  const QJsonValue closedAt = shift.value("closed_at"_L1);
  const auto start = minutesOfDay(str(shift, "sched_start"));
  const auto end = minutesOfDay(str(shift, "sched_end"));
  if (closedAt.isString() && start && end && opened.isValid()) {
    // The planned end is on the opening's day, or the next one for hours across midnight.
    QDateTime due(opened.date(), QTime(*end / 60, *end % 60), zone);
    if (*start >= *end && opened.time().hour() * 60 + opened.time().minute() >= *start)
      due = due.addDays(1);
    const QDateTime closed = QDateTime::fromString(closedAt.toString(), Qt::ISODateWithMs);
    shift.insert("early_min", closed.isValid() ? std::max<qint64>(0, closed.secsTo(due) / 60) : 0);
  }
  return shift;
}

namespace {

QJsonValue Call::shiftCurrent() {
  auto at = outletAt("p_outlet", u"sell"_s);
  auto s = openShift(at.first, rowId(at.second));
  if (!s) {
    // With none open, the caller's last shift here, closed.
    for (const QJsonObject &x : hotelRows(store_, kShifts, at.first.pid))
      if (str(x, "outlet_id") == rowId(at.second) && str(x, "employee_id") == at.first.uid &&
          (!s || str(x, "closed_at") > str(*s, "closed_at")))
        s = x;
  }
  if (!s) return QJsonValue();
  QList<QJsonObject> sales;
  for (const QJsonObject &x : hotelRows(store_, kSales, at.first.pid))
    if (str(x, "shift_id") == rowId(*s)) sales << x;
  return figures(*s, sales);
}

QJsonValue Call::shiftOpen() {
  auto at = outletAt("p_outlet", u"sell"_s);
  const HotelMember &m = at.first;
  if (openShift(m, rowId(at.second))) refuseRule(u"لديك وردية مفتوحة في هذه النقطة."_s);
  qint64 no = 1;
  for (const QJsonObject &s : hotelRows(store_, kShifts, m.pid))
    if (str(s, "outlet_id") == rowId(at.second)) ++no;
  QJsonObject row{{"id", newUuid()},
                        {"provider_id", m.pid},
                        {"outlet_id", rowId(at.second)},
                        {"outlet", str(at.second, "name")},
                        {"employee_id", m.uid},
                        {"who", personName(store_, m.pid, m.uid)},
                        {"no", double(no)},
                        {"date", hotelBusinessDate(store_, m.pid, now_).toString(Qt::ISODate)},
                        {"opened_at", isoTime(now_)},
                        {"closed_at", QJsonValue()}};
  row = scheduledShift(row, hotelRows(store_, u"hotel_staff_jobs"_s, m.pid));
  store_.tx([&] { store_.insertRow(kShifts, row); });
  return figures(row, {});
}

QJsonValue Call::shiftClose() {
  auto at = outletAt("p_outlet", u"sell"_s);
  auto s = openShift(at.first, rowId(at.second));
  if (!s) refuseRule(u"لا توجد وردية مفتوحة."_s);
  s->insert("closed_at", isoTime(now_));
  *s = scheduledShift(*s, hotelRows(store_, u"hotel_staff_jobs"_s, at.first.pid));
  store_.tx([&] { store_.updateRow(kShifts, rowId(*s), *s); });
  QList<QJsonObject> sales;
  for (const QJsonObject &x : hotelRows(store_, kSales, at.first.pid))
    if (str(x, "shift_id") == rowId(*s)) sales << x;
  return figures(*s, sales);
}

QJsonValue Call::shiftDay() {
  auto at = outletAt("p_outlet", u"sell"_s);
  const HotelMember &m = at.first;
  const QString day = hotelBusinessDate(store_, m.pid, now_).toString(Qt::ISODate);
  QJsonArray parts;
  QSet<QString> ids;
  QString opened, closed;
  // The day's plan and lateness are its first shift's, its early leave the last one's.
  QJsonObject plan{{"sched_start", QJsonValue()}, {"sched_end", QJsonValue()}, {"late_min", 0},
                   {"early_min", 0}};
  for (const QJsonObject &s : hotelRows(store_, kShifts, m.pid))
    if (str(s, "outlet_id") == rowId(at.second) && str(s, "employee_id") == m.uid &&
        str(s, "date") == day) {
      ids.insert(rowId(s));
      parts.append(QJsonObject{{"no", s.value("no"_L1)}, {"opened_at", s.value("opened_at"_L1)},
                               {"closed_at", s.value("closed_at"_L1)}});
      if (opened.isEmpty()) {
        opened = str(s, "opened_at");
        for (const char *key : {"sched_start", "sched_end", "late_min"})
          if (s.contains(QLatin1String(key))) plan.insert(QLatin1String(key), s.value(QLatin1String(key)));
      }
      closed = str(s, "closed_at");
      plan.insert("early_min", s.value("early_min"_L1).toInt());
    }
  QList<QJsonObject> sales;
  for (const QJsonObject &x : hotelRows(store_, kSales, m.pid))
    if (ids.contains(str(x, "shift_id"))) sales << x;
  QJsonObject shift{{"id", day},
                    {"outlet", str(at.second, "name")},
                    {"who", personName(store_, m.pid, m.uid)},
                    {"opened_at", orNull(opened)},
                    {"closed_at", orNull(closed)},
                    {"day", true},
                    {"shift_count", double(parts.size())},
                    {"parts", parts}};
  for (auto it = plan.constBegin(); it != plan.constEnd(); ++it)
    shift.insert(it.key(), it.value());
  return figures(shift, sales);
}

QJsonValue Call::shiftList() {
  auto at = outletAt("p_outlet", u"sell"_s);
  const HotelMember &m = at.first;
  const bool all = level(m, at.second) == "manage"_L1;
  QJsonArray out;
  QList<QJsonObject> shifts = hotelRows(store_, kShifts, m.pid);
  std::reverse(shifts.begin(), shifts.end());
  for (const QJsonObject &s : shifts) {
    if (str(s, "outlet_id") != rowId(at.second)) continue;
    if (!all && str(s, "employee_id") != m.uid) continue;
    QList<QJsonObject> sales;
    for (const QJsonObject &x : hotelRows(store_, kSales, m.pid))
      if (str(x, "shift_id") == rowId(s)) sales << x;
    out.append(figures(s, sales));
  }
  return out;
}

std::optional<QJsonValue> Call::run(const QString &name) {
  static const QHash<QString, std::function<QJsonValue(Call &)>> table = {
      {"hotel_outlet_list", &Call::list},
      {"hotel_outlet_save2", &Call::save},
      {"hotel_outlet_set_svc", &Call::setSvc},
      {"hotel_outlet_staff_list", &Call::staffList},
      {"hotel_outlet_staff_set", &Call::staffSet},
      {"hotel_outlet_mods_set", &Call::modsSet},
      {"hotel_outlet_items", &Call::items},
      {"hotel_outlet_item_save", &Call::itemSave},
      {"hotel_outlet_item_delete", &Call::itemDelete},
      {"hotel_outlet_category_delete", &Call::categoryDelete},
      {"hotel_outlet_inhouse", &Call::inhouse},
      {"hotel_outlet_sale", &Call::sale},
      {"hotel_outlet_sale_get", &Call::saleGet},
      {"hotel_outlet_sales_list", &Call::salesList},
      {"hotel_outlet_void", &Call::voidSale},
      {"hotel_outlet_shift_current", &Call::shiftCurrent},
      {"hotel_outlet_shift_open", &Call::shiftOpen},
      {"hotel_outlet_shift_close", &Call::shiftClose},
      {"hotel_outlet_shift_day", &Call::shiftDay},
      {"hotel_outlet_shift_list", &Call::shiftList},
  };
  const auto it = table.find(name);
  if (it == table.end()) return std::nullopt;
  return it.value()(*this);
}

} // namespace

std::optional<QJsonValue> outletsProcedure(Store &store, const QString &name,
                                           const QJsonObject &params, const QString &uid,
                                           const QDateTime &now) {
  if (name == u"hotel_my_open_custody"_s) {
    // The caller's cash advances not yet settled, with what each still holds.
    QJsonArray open;
    for (const QJsonObject &a : store.rows(u"hotel_custody_advances"_s))
      if (str(a, "employee_id") == uid && str(a, "status") == "open"_L1)
        open.append(QJsonObject{{"id", rowId(a)}, {"held", a.value("held"_L1)}});
    return open;
  }
  if (!name.startsWith(u"hotel_outlet_"_s)) return std::nullopt;
  return Call(store, params, uid, now).run(name);
}

std::pair<HotelMember, QJsonObject> outletForCaller(Store &store, const QJsonObject &params,
                                                    const char *param, const QString &uid,
                                                    const QDateTime &now, const QString &atLeast) {
  return Call(store, params, uid, now).outletAt(param, atLeast);
}

QJsonObject outletSaleReply(Store &store, const QJsonObject &sale) {
  return Call(store, {}, {}, {}).saleReply(sale);
}

QString outletLevel(Store &store, const HotelMember &m, const QJsonObject &outlet) {
  return Call(store, {}, m.uid, {}).levelOf(m, outlet);
}

QMap<QString, QList<QJsonObject>> demoOutletRows(const QString &pid,
                                                 const QList<QJsonObject> &outlets,
                                                 const QString &cashierId) {
  struct Item {
    const char *category, *name, *emoji;
    double price;
  };
  const QHash<QString, QList<Item>> menus = {
      {u"REST"_s,
       {{"أطباق رئيسية", "كسكسي بلحم الخروف", "🍲", 45},
        {"أطباق رئيسية", "مبكبكة", "🍝", 30},
        {"أطباق رئيسية", "دجاج مشوي", "🍗", 38},
        {"أطباق رئيسية", "سمك مشوي", "🐟", 55},
        {"مقبلات", "شوربة ليبية", "🥣", 12},
        {"مقبلات", "سلطة مشكلة", "🥗", 10},
        {"مقبلات", "بريك", "🥟", 8},
        {"مشروبات", "عصير برتقال طازج", "🍊", 9},
        {"مشروبات", "مياه معدنية", "💧", 2.5},
        {"مشروبات", "مشروب غازي", "🥤", 4},
        {"حلويات", "بسبوسة", "🍰", 7},
        {"حلويات", "أم علي", "🍮", 12.5}}},
      {u"CAFE"_s,
       {{"قهوة", "قهوة تركية", "☕", 5},
        {"قهوة", "إسبريسو", "☕", 6},
        {"قهوة", "كابتشينو", "☕", 8},
        {"قهوة", "لاتيه", "🥛", 9},
        {"شاي", "شاي أخضر بالنعناع", "🍵", 4},
        {"شاي", "شاي أحمر", "🫖", 3.5},
        {"معجنات", "كرواسون", "🥐", 6},
        {"معجنات", "فطيرة جبن", "🧀", 7.5},
        {"عصائر", "عصير فراولة", "🍓", 10}}},
  };
  QMap<QString, QList<QJsonObject>> out;
  for (const QJsonObject &o : outlets) {
    const QUuid ns = QUuid::fromString(rowId(o));
    for (const Item &i : menus.value(str(o, "code"))) {
      const QString name = QString::fromUtf8(i.name);
      out[kItems].append(QJsonObject{
          {"id", QUuid::createUuidV5(ns, name).toString(QUuid::WithoutBraces)},
          {"provider_id", pid},
          {"outlet_id", rowId(o)},
          {"category", QString::fromUtf8(i.category)},
          {"name", name},
          {"emoji", QString::fromUtf8(i.emoji)},
          {"description", QJsonValue()},
          {"price", i.price},
          {"duration", QJsonValue()},
          {"active", true}});
    }
    if (!cashierId.isEmpty() && menus.contains(str(o, "code")))
      out[kStaff].append(QJsonObject{
          {"id", QUuid::createUuidV5(ns, cashierId).toString(QUuid::WithoutBraces)},
          {"provider_id", pid},
          {"outlet_id", rowId(o)},
          {"employee_id", cashierId},
          {"role", "cashier"}});
  }
  return out;
}

} // namespace standin
