/*
 * Answers procedure calls about two kinds of custody: cash advances paid to staff out of a
 * treasury, and items handed to them. custodyProcedure() builds one Procedures object for a call
 * and call() picks the method by name. A method finds the caller's hotel, checks their right and
 * the parameters, and writes last, inside one store transaction, so a refused parameter has
 * changed nothing. An advance goes from issue() through any carried settlements to a final
 * settle(). An item goes between the store and an open hand-over row, which assetAck() marks and
 * assetReturn() closes.
 */
#include "standin_custody.h"

#include "standin_caller.h"
#include "standin_store.h"
#include "standin_treasury.h"

#include <QHash>
#include <QJsonArray>

#include <algorithm>
#include <functional>

using namespace Qt::StringLiterals;

namespace standin {

namespace {

const QString kAdvances = u"hotel_custody_advances"_s;
// A row here lets an employee issue advances without being owner, manager or accountant; see
// issues().
const QString kGrantors = u"hotel_custody_grantors"_s;
const QString kAssets = u"hotel_assets"_s;
// One row a hand-over. It is open while returned_at is empty, and stays as history once returned.
const QString kAssigns = u"hotel_asset_assignments"_s;
const QString kTreasuries = u"hotel_treasuries"_s;

// settle() demands one of these even when nothing was spent.
const QStringList kCategories{u"purchase"_s, u"maint"_s, u"utility"_s, u"salary"_s, u"other"_s};
// An item that is damaged or lost cannot be handed over. One returned as lost also gets the status
// "lost" and does not go back to the store.
const QStringList kConditions{u"new"_s, u"used"_s, u"damaged"_s, u"lost"_s};

// An absent key, a null and a number all read as empty text, so figures must be read with
// millisOf() or value() instead.
QString str(const QJsonObject &r, const char *key) {
  return r.value(QLatin1String(key)).toString();
}

// Optional texts are stored empty but go out as null.
QJsonValue orNull(const QString &text) {
  return text.isEmpty() ? QJsonValue() : QJsonValue(text);
}

// Absent and null mean the same here; an empty text still counts as present.
bool present(const QJsonObject &r, const char *key) {
  const QJsonValue v = r.value(QLatin1String(key));
  return !v.isNull() && !v.isUndefined();
}

// An id passed back as the program received it: text, or a number.
QString idParam(const QJsonObject &p, const char *key) {
  // toString() gives empty text for a JSON number, so a number is turned into digits first: 42
  // becomes "42".
  const QJsonValue v = p.value(QLatin1String(key));
  if (v.isDouble()) return QString::number(qint64(v.toDouble()));
  return v.toString();
}

// One object serves one call and carries what the methods share, which is why they take no
// arguments. staffName(), row() and cashBox() either return or leave by a refusal, so the code
// after them can rely on what they tested.
class Procedures {
public:
  Procedures(Store &store, const QJsonObject &params, QString uid, QDateTime now)
      : store_(store), p_(params), uid_(std::move(uid)), now_(std::move(now)) {}

  std::optional<QJsonValue> call(const QString &name);

private:
  // Owner, manager and accountant always issue advances; others once designated.
  bool issues(const HotelMember &m) const {
    if (m.owner || m.hasRole("manager") || m.hasRole("accountant")) return true;
    for (const QJsonObject &g : hotelRows(store_, kGrantors, m.pid))
      if (str(g, "employee_id") == m.uid) return true;
    return false;
  }
  bool designates(const HotelMember &m) const { return m.owner || m.hasRole("manager"); }
  bool managesItems(const HotelMember &m) const {
    return m.owner || m.hasRole("manager") || m.hasRole("accountant");
  }
  // Doubles as the check that an id belongs to the hotel's active staff: some callers drop the
  // name and want only the refusal.
  QString staffName(const HotelMember &m, const QString &emp) const {
    for (const auto &[id, name] : hotelStaff(store_, m.pid))
      if (id == emp) return name;
    refuseRule(u"الموظف ليس من فريق الفندق."_s);
  }
  // Looks in every hotel. The caller's right is tested afterwards with hotelCallerFor(), because
  // the row itself says which hotel it belongs to.
  QJsonObject row(const QString &table, const QString &id, const QString &missing) const {
    const auto r = rowById(store_, table, id);
    if (!r) notFound(missing);
    return *r;
  }
  // A cash treasury the caller pays advances from or takes their cash back into.
  QJsonObject cashBox(TreasuryDesk &d, const QString &tid) const;

  QJsonValue list();
  QJsonValue treasuries();
  QJsonValue issue();
  QJsonValue settle();
  QJsonValue grantorSet();
  QJsonValue assetList();
  QJsonValue assetSave();
  QJsonValue assetAssign();
  QJsonValue assetAck();
  QJsonValue assetReturn();

  // A reference, so the object must not outlive the store; custodyProcedure() uses it only as a
  // temporary.
  Store &store_;
  QJsonObject p_;
  QString uid_;
  // Fixed for the whole call, so the rows one call writes carry the same time.
  QDateTime now_;
};

// issue() and settle() both come through here, so money leaves and returns under the same
// conditions: a treasury was named, it is not a bank account and it is not suspended.
QJsonObject Procedures::cashBox(TreasuryDesk &d, const QString &tid) const {
  if (tid.isEmpty()) refuseRule(u"اختر الخزينة."_s);
  const QJsonObject t = d.treasuryAt(tid, 1);
  if (str(t, "kind") == "bank"_L1) refuseRule(u"العهد تُصرف وتُعاد نقدًا، لا من حساب مصرفي."_s);
  // Only an explicit false suspends a treasury; a row without the field counts as active.
  if (t.value("active"_L1) == QJsonValue(false))
    refuseRule(u"الخزينة «%1» موقوفة."_s.arg(str(t, "name")));
  return t;
}

// --- cash advances

QJsonValue Procedures::list() {
  const HotelMember m = hotelCaller(store_, p_, uid_);
  const bool canIssue = issues(m);
  QHash<QString, QString> people, boxes;
  QJsonArray employees, grantors;
  for (const auto &[id, name] : hotelStaff(store_, m.pid)) {
    // The name map is filled for any caller, since their own advances need it. The employee list
    // goes only to those who choose a person from it: issuers and item managers.
    people.insert(id, name);
    if (canIssue || managesItems(m)) employees.append(QJsonObject{{"id", id}, {"name", name}});
  }
  for (const QJsonObject &t : hotelRows(store_, kTreasuries, m.pid))
    boxes.insert(str(t, "id"), str(t, "name"));
  if (designates(m))
    for (const QJsonObject &g : hotelRows(store_, kGrantors, m.pid))
      grantors.append(g.value("employee_id"_L1));
  QList<QJsonObject> advances;
  // Someone who cannot issue sees just the advances they hold themselves.
  for (const QJsonObject &a : hotelRows(store_, kAdvances, m.pid))
    if (canIssue || str(a, "employee_id") == uid_) advances.append(a);
  // Open advances first, then the newest.
  std::stable_sort(
      advances.begin(), advances.end(), [](const QJsonObject &a, const QJsonObject &b) {
        // issued_at is compared as text, which gives time order only while the stored times share
        // one sortable format.
        const bool openA = str(a, "status") == "open"_L1, openB = str(b, "status") == "open"_L1;
        if (openA != openB) return openA;
        return str(a, "issued_at") > str(b, "issued_at");
      });
  QJsonArray custodies;
  for (const QJsonObject &a : advances) {
    QJsonObject shown = a;
    shown.remove(u"provider_id"_s);
    // hotelStaff() lists active staff, so an advance of someone who has left shows an empty name
    // here.
    shown.insert("employee", people.value(str(a, "employee_id")));
    shown.insert("treasury", boxes.value(str(a, "treasury_id")));
    custodies.append(shown);
  }
  return QJsonObject{{"can_issue", canIssue},
                     {"can_designate", designates(m)},
                     {"custodies", custodies},
                     {"employees", employees},
                     {"grantors", grantors}};
}

// Offers the treasuries issue() can draw on, with the same bank and suspension tests as cashBox(),
// so that the list does not propose one that would then be refused for those reasons.
QJsonValue Procedures::treasuries() {
  const HotelMember m = hotelCaller(store_, p_, uid_);
  if (!issues(m)) deny(u"لا تملك صلاحية تسليم العهد."_s);
  const TreasuryDesk d(store_, m, now_);
  QList<QJsonObject> rows = hotelRows(store_, kTreasuries, m.pid);
  std::stable_sort(rows.begin(), rows.end(), [](const QJsonObject &a, const QJsonObject &b) {
    return a.value("sort"_L1).toInt() < b.value("sort"_L1).toInt();
  });
  QJsonArray out;
  for (const QJsonObject &t : rows)
    if (str(t, "kind") != "bank"_L1 && t.value("active"_L1) != QJsonValue(false) && d.level(t) >= 1)
      out.append(QJsonObject{{"id", t.value("id"_L1)},
                             {"name", t.value("name"_L1)},
                             {"balance", units(d.balance(str(t, "id")))}});
  return out;
}

QJsonValue Procedures::issue() {
  const HotelMember m = hotelCaller(store_, p_, uid_);
  if (!issues(m)) deny(u"لا تملك صلاحية تسليم العهد."_s);
  TreasuryDesk d(store_, m, now_);
  const QString emp = textParam(p_, "p_emp");
  const QString who = staffName(m, emp);
  const QJsonObject box = cashBox(d, textParam(p_, "p_tid"));
  // An absent amount reads 0 and is refused by the next test, as a negative one is.
  const qint64 amount = millisParam(p_, "p_amount");
  if (amount <= 0) refuseRule(u"اكتب مبلغ العهدة."_s);
  if (amount > d.balance(str(box, "id")))
    refuseRule(u"رصيد %1 لا يكفي لهذه العهدة."_s.arg(str(box, "name")));
  const QString purpose = textParam(p_, "p_purpose");
  // "amount" keeps the sum first paid, while "held" is what the employee still answers for.
  // settle() changes held and adds to spent, shortage and surplus, so these start at zero.
  const QJsonObject advance{{"id", newUuid()},
                            {"provider_id", m.pid},
                            {"employee_id", emp},
                            {"treasury_id", str(box, "id")},
                            {"purpose", purpose},
                            {"status", "open"},
                            {"amount", units(amount)},
                            {"held", units(amount)},
                            {"spent", 0},
                            {"shortage", 0},
                            {"surplus", 0},
                            {"issued_at", d.now()},
                            {"issued_by", uid_},
                            {"settled_at", QJsonValue()}};
  // The advance and the treasury's outgoing movement belong together: one without the other would
  // leave cash that nobody accounts for.
  store_.tx([&] {
    store_.insertRow(kAdvances, advance);
    d.move(str(box, "id"),
           u"عهدة مالية: "_s + who + (purpose.isEmpty() ? QString() : u" — "_s + purpose), 0,
           amount, false);
  });
  return QJsonObject{{"id", advance.value("id"_L1)}};
}

// Closes an advance, or with p_carry leaves it open with the counted cash as its new balance. For
// one settlement, held + surplus = spent + shortage + actual. With 500 held, 300 spent and 180
// counted, 200 should be left, so the shortage is 20.
QJsonValue Procedures::settle() {
  QJsonObject a = row(kAdvances, idParam(p_, "p_id"), u"العهدة غير موجودة."_s);
  const HotelMember m = hotelCallerFor(store_, a, uid_);
  if (!issues(m)) deny(u"لا تملك صلاحية تسوية العهد."_s);
  if (str(a, "status") != "open"_L1) refuseRule(u"هذه العهدة مقفلة."_s);
  TreasuryDesk d(store_, m, now_);
  // Sums are compared and added as whole thousandths and turned back with units() only when
  // stored, so repeated settlements gather no rounding errors.
  const qint64 held = millisOf(a.value("held"_L1));
  const qint64 spent = millisParam(p_, "p_spent");
  const qint64 actual = millisParam(p_, "p_actual");
  if (spent < 0 || actual < 0) refuseRule(u"المبالغ لا تكون سالبة."_s);
  if (spent > held) refuseRule(u"المصروف أكبر من رصيد العهدة."_s);
  const QString category = textParam(p_, "p_category");
  if (!kCategories.contains(category)) refuseInput(u"نوع المصروف غير معروف."_s);
  const bool carry = p_.value("p_carry"_L1).toBool();
  std::optional<QJsonObject> box;
  // A treasury is needed only when cash really comes back. If all was spent, or the rest is
  // carried, box stays empty and no movement is written.
  if (!carry && actual > 0) {
    if (textParam(p_, "p_return_tid").isEmpty())
      refuseRule(u"اختر الخزينة التي يُعاد إليها المتبقي."_s);
    box = cashBox(d, textParam(p_, "p_return_tid"));
  }
  // What the employee should still hold, against what they counted.
  const qint64 diff = actual - (held - spent);
  // Added to the earlier totals, since a carried advance is settled more than once. After 300
  // spent and 180 carried, a second settlement with 180 spent brings spent to 480. A negative diff
  // goes to shortage and a positive one to surplus, so one settlement never adds to both.
  a.insert("spent", units(millisOf(a.value("spent"_L1)) + spent));
  a.insert("shortage", units(millisOf(a.value("shortage"_L1)) + std::max<qint64>(0, -diff)));
  a.insert("surplus", units(millisOf(a.value("surplus"_L1)) + std::max<qint64>(0, diff)));
  // The carried balance is the cash counted, not the cash expected; the difference is already
  // booked above and must not be counted again next time.
  a.insert("held", units(carry ? actual : 0));
  a.insert("category", category);
  a.insert("note", orNull(textParam(p_, "p_note")));
  // Set by a carried settlement too, so settled_at alone does not mean the advance is closed;
  // status does.
  a.insert("settled_at", d.now());
  a.insert("settled_by", uid_);
  if (!carry) a.insert("status", "settled");
  if (box) a.insert("return_treasury_id", str(*box, "id"));
  // staffName() would refuse an employee no longer on the active staff, and their advance could
  // then not be settled.
  const QString who = personName(store_, m.pid, str(a, "employee_id"));
  store_.tx([&] {
    store_.updateRow(kAdvances, rowId(a), a);
    if (box) d.move(str(*box, "id"), u"إعادة متبقي عهدة "_s + who, actual, 0, false);
  });
  return QJsonObject{{"id", a.value("id"_L1)}, {"status", a.value("status"_L1)}};
}

QJsonValue Procedures::grantorSet() {
  const HotelMember m = hotelCaller(store_, p_, uid_);
  if (!designates(m)) deny(u"اختيار من يسلّم العهد للمالك والمدير."_s);
  const QString emp = textParam(p_, "p_emp");
  // Called for its refusal only.
  staffName(m, emp);
  const QJsonValue on = p_.value("p_on"_L1);
  if (!on.isBool()) refuseInput(u"p_on: true أو false"_s);
  store_.tx([&] {
    bool there = false;
    // Switching on twice adds no second row, and switching off removes each row of that employee,
    // so repeating a call changes nothing more.
    for (const QJsonObject &g : hotelRows(store_, kGrantors, m.pid)) {
      if (str(g, "employee_id") != emp) continue;
      there = true;
      if (!on.toBool()) store_.deleteRow(kGrantors, rowId(g));
    }
    if (on.toBool() && !there)
      store_.insertRow(kGrantors, QJsonObject{{"id", newUuid()},
                                              {"provider_id", m.pid},
                                              {"employee_id", emp},
                                              {"created_at", isoTime(now_)},
                                              {"created_by", uid_}});
  });
  return QJsonValue();
}

// --- items in custody

QJsonValue Procedures::assetList() {
  const HotelMember m = hotelCaller(store_, p_, uid_);
  const bool manages = managesItems(m);
  QHash<QString, QString> people;
  for (const auto &[id, name] : hotelStaff(store_, m.pid))
    people.insert(id, name);
  // Holds one hand-over an item, which rests on assetAssign() and assetReturn() never leaving two
  // open rows for the same item.
  QHash<QString, QJsonObject> open; // item id -> its current hand-over
  QList<QJsonObject> returns;
  for (const QJsonObject &h : hotelRows(store_, kAssigns, m.pid)) {
    if (present(h, "returned_at"))
      returns.append(h);
    else
      open.insert(str(h, "asset_id"), h);
  }
  QHash<QString, QJsonObject> items;
  QJsonArray assets;
  for (const QJsonObject &item : hotelRows(store_, kAssets, m.pid)) {
    items.insert(str(item, "id"), item);
    // An item in the store yields an empty object, whose employee_id cannot equal the caller's
    // uid, so staff do not see it.
    const QJsonObject h = open.value(str(item, "id"));
    // Staff see what they hold, to acknowledge it.
    if (!manages && str(h, "employee_id") != uid_) continue;
    QJsonObject shown{{"id", item.value("id"_L1)},
                      {"name", item.value("name"_L1)},
                      {"category", orNull(str(item, "category"))},
                      {"serial", orNull(str(item, "serial"))},
                      {"barcode", orNull(str(item, "barcode"))},
                      {"note", orNull(str(item, "note"))},
                      {"cond", item.value("cond"_L1)},
                      {"status", item.value("status"_L1)}};
    // An item without an open hand-over goes out without these keys, not with empty ones.
    if (!h.isEmpty()) {
      shown.insert("assign_id", h.value("id"_L1));
      shown.insert("employee_id", h.value("employee_id"_L1));
      shown.insert("employee", people.value(str(h, "employee_id")));
      shown.insert("assigned_at", h.value("assigned_at"_L1));
      shown.insert("purpose", orNull(str(h, "purpose")));
      shown.insert("ack_at", h.value("ack_at"_L1));
      shown.insert("ack_kind", h.value("ack_kind"_L1));
    }
    assets.append(shown);
  }
  QJsonArray history;
  // Returned hand-overs name other employees, so only item managers receive them; for the rest the
  // history is empty.
  if (manages) {
    std::stable_sort(returns.begin(), returns.end(),
                     [](const QJsonObject &a, const QJsonObject &b) {
                       return str(a, "returned_at") > str(b, "returned_at");
                     });
    for (const QJsonObject &h : returns) {
      const QJsonObject item = items.value(str(h, "asset_id"));
      history.append(QJsonObject{{"id", h.value("id"_L1)},
                                 {"asset", item.value("name"_L1)},
                                 {"serial", orNull(str(item, "serial"))},
                                 {"employee", people.value(str(h, "employee_id"))},
                                 {"assigned_at", h.value("assigned_at"_L1)},
                                 {"returned_at", h.value("returned_at"_L1)},
                                 {"cond_out", h.value("cond_out"_L1)},
                                 {"cond_in", h.value("cond_in"_L1)},
                                 {"note", orNull(str(h, "note"))}});
    }
  }
  return QJsonObject{{"can_manage", manages}, {"assets", assets}, {"history", history}};
}

// Without p_id a new item is made in the caller's hotel; with it the stored item is changed, and
// the caller must manage items in the hotel that owns it.
QJsonValue Procedures::assetSave() {
  const QString id = idParam(p_, "p_id");
  std::optional<QJsonObject> old;
  if (!id.isEmpty()) old = row(kAssets, id, u"الصنف غير موجود."_s);
  const HotelMember m = old ? hotelCallerFor(store_, *old, uid_) : hotelCaller(store_, p_, uid_);
  if (!managesItems(m)) deny(u"سجل العهد العينية للمالك والمدير والمحاسب."_s);
  // The open hand-over recorded the condition at delivery, so the item stays as it is until
  // returned.
  if (old && str(*old, "status") == "assigned"_L1)
    refuseRule(u"لا يُعدَّل صنف بعهدة موظف؛ أرجعه أولًا."_s);
  const QString name = textParam(p_, "p_name");
  if (name.isEmpty()) refuseRule(u"اسم الصنف مطلوب."_s);
  const QString cond = textParam(p_, "p_cond");
  if (!kConditions.contains(cond)) refuseInput(u"الحالة الفنية غير معروفة."_s);
  const QString barcode = textParam(p_, "p_barcode");
  // A barcode is unique within the hotel. Items without one do not clash, and an item being edited
  // is not compared with itself.
  for (const QJsonObject &other : hotelRows(store_, kAssets, m.pid))
    if (!barcode.isEmpty() && str(other, "barcode") == barcode && str(other, "id") != id)
      refuseRule(u"الباركود %1 مسجّل لصنف آخر: %2."_s.arg(barcode, str(other, "name")));
  // Starting from the stored row keeps its id, status, created_at and created_by; the defaults
  // serve a new item only.
  QJsonObject item = old.value_or(QJsonObject{{"id", newUuid()},
                                              {"provider_id", m.pid},
                                              {"status", "store"},
                                              {"created_at", isoTime(now_)},
                                              {"created_by", uid_}});
  item.insert("name", name);
  item.insert("category", textParam(p_, "p_category"));
  item.insert("serial", textParam(p_, "p_serial"));
  item.insert("barcode", barcode);
  item.insert("cond", cond);
  item.insert("note", textParam(p_, "p_note"));
  item.insert("updated_at", isoTime(now_));
  store_.tx([&] {
    if (old)
      store_.updateRow(kAssets, id, item);
    else
      store_.insertRow(kAssets, item);
  });
  return QJsonObject{{"id", item.value("id"_L1)}};
}

QJsonValue Procedures::assetAssign() {
  QJsonObject item = row(kAssets, idParam(p_, "p_asset"), u"الصنف غير موجود."_s);
  const HotelMember m = hotelCallerFor(store_, item, uid_);
  if (!managesItems(m)) deny(u"تسليم العهد العينية للمالك والمدير والمحاسب."_s);
  // "store" is the only status that can be handed over, which is what keeps a second open
  // hand-over from appearing.
  if (str(item, "status") != "store"_L1) refuseRule(u"الصنف ليس في المخزن."_s);
  const QString cond = str(item, "cond");
  if (cond == "damaged"_L1 || cond == "lost"_L1) refuseRule(u"لا يُسلَّم صنف تالف أو مفقود."_s);
  const QString emp = textParam(p_, "p_emp");
  staffName(m, emp);
  // cond_out freezes the condition at delivery, for comparison with cond_in at the return. The
  // acknowledgement stays null until assetAck().
  const QJsonObject h{{"id", newUuid()},
                      {"provider_id", m.pid},
                      {"asset_id", item.value("id"_L1)},
                      {"employee_id", emp},
                      {"purpose", textParam(p_, "p_purpose")},
                      {"cond_out", cond},
                      {"assigned_at", isoTime(now_)},
                      {"assigned_by", uid_},
                      {"ack_at", QJsonValue()},
                      {"ack_kind", QJsonValue()}};
  item.insert("status", "assigned");
  // The hand-over row and the item's status must change together, as assetList() reads the holder
  // from one and assetAssign() tests the other.
  store_.tx([&] {
    store_.insertRow(kAssigns, h);
    store_.updateRow(kAssets, rowId(item), item);
  });
  return QJsonObject{{"assign_id", h.value("id"_L1)}};
}

QJsonValue Procedures::assetAck() {
  QJsonObject h = row(kAssigns, idParam(p_, "p_assign"), u"التسليم غير موجود."_s);
  const HotelMember m = hotelCallerFor(store_, h, uid_);
  // Being the holder comes first: a manager who acknowledges an item in their own keeping is
  // recorded as "self", not "supervisor".
  const bool holder = str(h, "employee_id") == uid_;
  if (!holder && !managesItems(m)) deny(u"يُقرّ بالاستلام الموظف المستلم أو مشرفه."_s);
  if (present(h, "returned_at")) refuseRule(u"هذه العهدة أُرجعت."_s);
  if (present(h, "ack_at")) refuseRule(u"سُجّل إقرار الاستلام من قبل."_s);
  h.insert("ack_at", isoTime(now_));
  h.insert("ack_kind", holder ? "self" : "supervisor");
  h.insert("ack_by", uid_);
  store_.tx([&] { store_.updateRow(kAssigns, rowId(h), h); });
  return QJsonValue();
}

// Closes a hand-over. With p_to_emp the item passes straight to another employee: the old row
// ends, a new one begins, and the new holder has to acknowledge it afresh.
QJsonValue Procedures::assetReturn() {
  QJsonObject h = row(kAssigns, idParam(p_, "p_assign"), u"التسليم غير موجود."_s);
  const HotelMember m = hotelCallerFor(store_, h, uid_);
  if (!managesItems(m)) deny(u"استلام العهد العينية للمالك والمدير والمحاسب."_s);
  if (present(h, "returned_at")) refuseRule(u"هذه العهدة أُرجعت من قبل."_s);
  const QString cond = textParam(p_, "p_cond");
  if (!kConditions.contains(cond)) refuseInput(u"الحالة الفنية غير معروفة."_s);
  const QString next = textParam(p_, "p_to_emp");
  if (!next.isEmpty()) {
    staffName(m, next);
    if (next == str(h, "employee_id")) refuseRule(u"الصنف مع هذا الموظف أصلًا."_s);
    if (cond == "damaged"_L1 || cond == "lost"_L1)
      refuseRule(u"لا يُسلَّم صنف تالف أو مفقود؛ أرجعه إلى المخزن."_s);
  }
  QJsonObject item = row(kAssets, str(h, "asset_id"), u"الصنف غير موجود."_s);
  h.insert("returned_at", isoTime(now_));
  h.insert("cond_in", cond);
  h.insert("note", textParam(p_, "p_note"));
  h.insert("received_by", uid_);
  h.insert("to_employee_id", orNull(next));
  item.insert("cond", cond);
  // Lost wins over the rest. A damaged item does go back to the store, but assetAssign() refuses
  // it because of its condition. "assigned" is reached only with a new or used item, since the
  // tests above refuse the others.
  item.insert("status", cond == "lost"_L1 ? "lost" : next.isEmpty() ? "store" : "assigned");
  item.insert("updated_at", isoTime(now_));
  // All the rows change in one transaction, so the item is never seen with two holders, or as
  // assigned with none. The next row's cond_out equals this one's cond_in.
  store_.tx([&] {
    store_.updateRow(kAssigns, rowId(h), h);
    store_.updateRow(kAssets, rowId(item), item);
    if (!next.isEmpty())
      store_.insertRow(kAssigns, QJsonObject{{"id", newUuid()},
                                             {"provider_id", m.pid},
                                             {"asset_id", item.value("id"_L1)},
                                             {"employee_id", next},
                                             {"purpose", h.value("purpose"_L1)},
                                             {"cond_out", cond},
                                             {"assigned_at", isoTime(now_)},
                                             {"assigned_by", uid_},
                                             {"ack_at", QJsonValue()},
                                             {"ack_kind", QJsonValue()}});
  });
  return QJsonValue();
}

std::optional<QJsonValue> Procedures::call(const QString &name) {
  // Built once and shared by later calls; it holds no object, as each entry receives the current
  // one when it is run.
  static const QHash<QString, std::function<QJsonValue(Procedures &)>> table = {
      {"hotel_custody_list", &Procedures::list},
      {"hotel_custody_treasuries", &Procedures::treasuries},
      {"hotel_custody_issue", &Procedures::issue},
      {"hotel_custody_settle", &Procedures::settle},
      {"hotel_custody_grantor_set", &Procedures::grantorSet},
      {"hotel_asset_list", &Procedures::assetList},
      {"hotel_asset_save", &Procedures::assetSave},
      {"hotel_asset_assign", &Procedures::assetAssign},
      {"hotel_asset_ack", &Procedures::assetAck},
      {"hotel_asset_return", &Procedures::assetReturn},
  };
  // An unknown name ends here, before any check of the caller, so that another group of procedures
  // can be tried.
  const auto it = table.find(name);
  if (it == table.end()) return std::nullopt;
  return it.value()(*this);
}

} // namespace

std::optional<QJsonValue> custodyProcedure(Store &store, const QString &name,
                                           const QJsonObject &params, const QString &uid,
                                           const QDateTime &now) {
  return Procedures(store, params, uid, now).call(name);
}

} // namespace standin
