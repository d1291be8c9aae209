/*
 * Runs the cashier shift procedures for reception and the outlets, whose shifts live in two
 * tables, and fills in the demo shifts. A shift goes from open to pending to confirmed, and
 * statusOf() reads that state from the row. While it is open, what it owes is worked out afresh
 * from its takings; closing stores that figure, and confirming sets the received money against it.
 * Each request gets its own Call, which checks the caller before it writes. The demo code writes
 * rows directly and repeats the same sums, so a change to the owed keys has to be made in both
 * places.
 */
#include "standin_shifts.h"

#include "demo_hotel.h"
#include "rest_engine.h"
#include "standin_caller.h"
#include "standin_outlets.h"
#include "standin_store.h"

#include <QHash>
#include <QJsonArray>
#include <QTimeZone>
#include <QUuid>

#include <algorithm>
#include <functional>

using namespace Qt::StringLiterals;

namespace standin {

namespace {

const QString kReception = u"hotel_shifts"_s;
const QString kOutletShifts = u"hotel_outlet_shifts"_s;
const QString kSales = u"hotel_outlet_sales"_s;
const QString kPayments = u"hotel_payments"_s;
// The outlet id under which reception's shifts are asked for.
const QString kReceptionId = u"00000000-0000-0000-0000-000000000001"_s;

QString str(const QJsonObject &r, const char *key) {
  return r.value(QLatin1String(key)).toString();
}

// The hotel's calendar date of a stored instant (the hotel clock is UTC+2).
QString localDay(const QString &iso) {
  // An instant of 23:30 UTC on the 1st falls on the 2nd here. Text that does not parse as an
  // instant keeps its first ten characters, which is the day when it begins with an ISO date.
  const QDateTime t = QDateTime::fromString(iso, Qt::ISODateWithMs);
  if (!t.isValid()) return iso.left(10);
  return t.toTimeZone(QTimeZone(7200)).date().toString(Qt::ISODate);
}

bool isReception(const QJsonObject &shift) {
  return str(shift, "kind") == "reception"_L1;
}

// Open while it has no closing time; then pending until confirmed.
QString statusOf(const QJsonObject &shift) {
  // The closing time outranks the stored status: a row with closed_at set reads as pending even if
  // its status still says "open".
  if (shift.value("closed_at"_L1).isNull() || shift.value("closed_at"_L1).isUndefined())
    return u"open"_s;
  return str(shift, "status") == "confirmed"_L1 ? u"confirmed"_s : u"pending"_s;
}

// Serves one request. The moment is passed in once, so the times written and compared during the
// request agree. The store is held by reference and must outlive the object.
class Call {
public:
  Call(Store &store, const QJsonObject &params, const QString &uid, const QDateTime &now)
      : store_(store), p_(params), uid_(uid), now_(now) {}

  std::optional<QJsonValue> run(const QString &name);

private:
  // Whoever passes this sees the whole hotel's shifts and may confirm or force a close; other
  // staff are held to their own shifts.
  static bool acts(const HotelMember &m) {
    return m.owner || m.hasRole("manager") || m.hasRole("accountant");
  }
  std::optional<QJsonObject> openReception(const HotelMember &m) const {
    for (const QJsonObject &s : hotelRows(store_, kReception, m.pid))
      if (isReception(s) && statusOf(s) == "open"_L1 && str(s, "employee_id") == m.uid) return s;
    return std::nullopt;
  }
  // The money a shift took, as sale rows: an outlet's sales, or the payments
  // reception's employee took while the shift ran (agency credit is no money).
  QList<QJsonObject> takings(const QJsonObject &shift) const {
    QList<QJsonObject> out;
    const QString pid = str(shift, "provider_id");
    if (!isReception(shift)) {
      for (const QJsonObject &x : hotelRows(store_, kSales, pid))
        if (str(x, "shift_id") == rowId(shift)) out << x;
      return out;
    }
    // Payments are matched by author and time, both ends of the window included. The instants are
    // compared as text, which follows time only while they share one ISO form and zone.
    const QString from = str(shift, "opened_at");
    const QString to = statusOf(shift) == "open"_L1 ? isoTime(now_) : str(shift, "closed_at");
    for (const QJsonObject &pay : hotelRows(store_, kPayments, pid)) {
      const QString method = str(pay, "method");
      const QString at = str(pay, "created_at");
      if (str(pay, "created_by") != str(shift, "employee_id") || at < from || at > to ||
          method == "agency_credit"_L1)
        continue;
      // Everything but cash is passed on as a service named after its method, so a payment by
      // "sadad" ends up under the key "svc:sadad".
      const bool cash = method == "cash"_L1;
      out << QJsonObject{{"status", "paid"},
                         {"total", pay.value("amount"_L1)},
                         {"pay", cash ? u"cash"_s : u"svc"_s},
                         {"svc", cash ? QJsonValue() : QJsonValue(method)},
                         {"outside", false},
                         {"receipt_no", rowId(pay).left(8).toUpper()},
                         {"created_at", at}};
    }
    return out;
  }
  // What a shift should hand over: cash (outside guests included) and each
  // electronic service; room charges are settled on the folios.
  static QJsonObject expectedOf(const QList<QJsonObject> &sales) {
    // Receipts of 10 and 5.5 in cash and 20 by sadad give 15.5 under "cash" and 20 under
    // "svc:sadad". Summing whole thousandths avoids rounding drift, and a kind with no takings
    // gets no key.
    QMap<QString, qint64> by;
    for (const QJsonObject &s : sales) {
      if (str(s, "status") == "void"_L1) continue;
      const QString pay = str(s, "pay");
      if (pay == "cash"_L1)
        by[u"cash"_s] += millisOf(s.value("total"_L1));
      else if (pay == "svc"_L1)
        by[u"svc:"_s + str(s, "svc")] += millisOf(s.value("total"_L1));
    }
    QJsonObject out;
    for (auto it = by.cbegin(); it != by.cend(); ++it)
      out.insert(it.key(), units(it.value()));
    return out;
  }
  // Voided and room sales are listed too, so the moves can add up to more than the expected money.
  static QJsonArray movesOf(const QList<QJsonObject> &sales) {
    QJsonArray out;
    for (const QJsonObject &s : sales)
      out.append(QJsonObject{{"at", s.value("created_at"_L1)},
                             {"amount", s.value("total"_L1)},
                             {"receipt", str(s, "receipt_no")},
                             {"status", s.value("status"_L1)},
                             {"outside", s.value("outside"_L1).toBool()},
                             {"method", str(s, "pay")},
                             {"room", s.value("room"_L1)},
                             {"svc", s.value("svc"_L1)}});
    return out;
  }
  // The row as the screens read it; with its moves when asked.
  QJsonObject shown(QJsonObject shift, bool withMoves) const {
    const QList<QJsonObject> sales = takings(shift);
    const QString status = statusOf(shift);
    QJsonObject r = shiftFigures(shift, sales, now_);
    r.insert("status", status);
    if (isReception(shift)) r.insert("outlet_id", QJsonValue());
    // A closed shift keeps what it owed at its close.
    if (status == "open"_L1 || !shift.value("expected"_L1).isObject())
      r.insert("expected", expectedOf(sales));
    if (!r.value("recv"_L1).isObject()) r.insert("recv", QJsonObject());
    r.remove(u"kind"_s);
    r.remove(u"date"_s);
    if (withMoves) r.insert("moves", movesOf(sales));
    return r;
  }
  // The shift with that id, with the table it lives in.
  std::pair<QJsonObject, QString> shiftAt() const {
    // The id is looked up in both tables without regard to the hotel, so whoever uses the result
    // must still check the caller against the row, as view, confirm and forceClose do.
    const QString id = textParam(p_, "p_shift");
    for (const QString &table : {kReception, kOutletShifts})
      if (const auto s = rowById(store_, table, id)) return {*s, table};
    notFound(u"الوردية غير موجودة."_s);
  }
  void store(const QString &table, const QJsonObject &row) {
    store_.tx([&] { store_.updateRow(table, rowId(row), row); });
  }
  // Closes an open shift: what it owed is kept with it.
  QJsonObject close(QJsonObject shift, const QString &table, const QString &by) {
    // The closing time goes in first, so takings() measures reception's window up to the same
    // instant that is stored. From then on shown() uses the stored expected figure, and a sale
    // voided later no longer changes what the shift owes.
    shift.insert("closed_at", isoTime(now_));
    shift.insert("closed_by", by);
    shift.insert("status", "pending");
    shift.insert("expected", expectedOf(takings(shift)));
    store(table, shift);
    return shown(shift, false);
  }

  QJsonValue track();
  QJsonValue view();
  QJsonValue confirm();
  QJsonValue forceClose();
  QJsonValue receptionCurrent();
  QJsonValue receptionOpen();
  QJsonValue receptionClose();

  Store &store_;
  QJsonObject p_;
  QString uid_;
  QDateTime now_;
};

QJsonValue Call::track() {
  const HotelMember m = hotelCaller(store_, p_, uid_);
  const QString from = textParam(p_, "p_from");
  const QString to = textParam(p_, "p_to");
  const QJsonValue outlet = p_.value("p_outlet"_L1);
  QList<QJsonObject> rows;
  for (const QString &table : {kReception, kOutletShifts})
    for (const QJsonObject &s : hotelRows(store_, table, m.pid)) {
      const QString day = localDay(str(s, "opened_at"));
      if ((!from.isEmpty() && day < from) || (!to.isEmpty() && day > to)) continue;
      // Without a text p_outlet, both kinds are listed. kReceptionId picks reception's shifts, and
      // another id picks the shifts of that outlet.
      if (outlet.isString()) {
        const bool wantReception = outlet.toString() == kReceptionId;
        if (wantReception != isReception(s)) continue;
        if (!wantReception && str(s, "outlet_id") != outlet.toString()) continue;
      }
      if (!acts(m) && str(s, "employee_id") != m.uid) continue;
      rows << s;
    }
  std::stable_sort(rows.begin(), rows.end(), [](const QJsonObject &a, const QJsonObject &b) {
    return str(a, "opened_at") > str(b, "opened_at");
  });
  QJsonArray shifts;
  for (const QJsonObject &s : rows)
    shifts.append(shown(s, false));
  return QJsonObject{{"can_act", acts(m)}, {"shifts", shifts}};
}

QJsonValue Call::view() {
  const auto [shift, table] = shiftAt();
  const HotelMember m = hotelCallerFor(store_, shift, uid_);
  if (!acts(m) && str(shift, "employee_id") != m.uid) deny(u"لا تملك صلاحية على هذه الوردية."_s);
  return shown(shift, true);
}

// The checks come before the single store() at the end, so a refusal leaves the saved row as it
// was. Pending is required, which rules out an open shift and a second confirmation.
QJsonValue Call::confirm() {
  auto [shift, table] = shiftAt();
  const HotelMember m = hotelCallerFor(store_, shift, uid_);
  if (!acts(m)) deny(u"تأكيد الورديات للمحاسب والمدير فقط."_s);
  if (statusOf(shift) != "pending"_L1) refuseRule(u"الوردية ليست بانتظار التأكيد."_s);
  const QJsonValue given = p_.value("p_recv"_L1);
  // An empty object passes and means nothing was handed over, which makes the whole owed sum the
  // shortfall.
  if (!given.isObject()) refuseInput(u"المبالغ المستلمة غير صالحة."_s);
  const QJsonObject typed = given.toObject();
  QJsonObject recv;
  qint64 received = 0;
  for (auto it = typed.constBegin(); it != typed.constEnd(); ++it) {
    // An unreadable amount, a negative one and a sum addMillis() gives no result for all end in
    // the same refusal.
    const auto millis = readMillis(it.value());
    const auto sum = millis && *millis >= 0 ? addMillis(received, *millis) : std::nullopt;
    if (!sum) refuseInput(u"مبلغ غير صالح."_s);
    received = *sum;
    recv.insert(it.key(), units(*millis));
  }
  // A shift its own cashier closed kept no figures: what it owes is what it took.
  if (!shift.value("expected"_L1).isObject()) shift.insert("expected", expectedOf(takings(shift)));
  qint64 expected = 0;
  const QJsonObject owed = shift.value("expected"_L1).toObject();
  for (auto it = owed.constBegin(); it != owed.constEnd(); ++it)
    expected += millisOf(it.value());
  const QString note = textParam(p_, "p_note").trimmed();
  shift.insert("status", "confirmed");
  shift.insert("recv", recv);
  // The difference is taken over the totals, not key by key. With 100 in cash and 50 by sadad
  // owed, receiving 95 and 50 gives -5; receiving 90 and 60 gives 0. Negative means money is
  // short.
  shift.insert("diff", units(received - expected));
  shift.insert("confirmed_by", m.name);
  shift.insert("confirmed_at", isoTime(now_));
  shift.insert("note", note.isEmpty() ? QJsonValue() : QJsonValue(note));
  store(table, shift);
  return shown(shift, false);
}

// closed_by names whoever forced the close while employee_id stays the cashier's, and the shift
// still has to be confirmed afterwards.
QJsonValue Call::forceClose() {
  auto [shift, table] = shiftAt();
  const HotelMember m = hotelCallerFor(store_, shift, uid_);
  if (!acts(m)) deny(u"إغلاق الورديات للمحاسب والمدير فقط."_s);
  if (statusOf(shift) != "open"_L1) refuseRule(u"الوردية مغلقة من قبل."_s);
  return close(shift, table, m.name);
}

QJsonValue Call::receptionCurrent() {
  const HotelMember m = hotelCaller(store_, p_, uid_);
  const auto open = openReception(m);
  return open ? QJsonValue(shown(*open, false)) : QJsonValue();
}

QJsonValue Call::receptionOpen() {
  const HotelMember m = hotelCaller(store_, p_, uid_);
  // A manager or accountant needs the reception role as well; acts() does not count here.
  if (!m.owner && !m.hasRole("reception")) refuseRule(u"وردية الاستقبال لموظفي الاستقبال فقط."_s);
  // Asking again returns the shift already open, so an employee does not get a second one beside
  // it.
  if (const auto open = openReception(m)) return shown(*open, false);
  // Numbers go on from the highest in the hotel's reception table, so the first shift gets 1 and a
  // gap is not refilled.
  qint64 no = 0;
  for (const QJsonObject &s : hotelRows(store_, kReception, m.pid))
    no = std::max<qint64>(no, s.value("no"_L1).toInteger());
  const QJsonObject shift{{"id", newUuid()},          {"provider_id", m.pid},
                          {"kind", "reception"},      {"no", double(no + 1)},
                          {"employee_id", m.uid},     {"who", m.name},
                          {"outlet", "الاستقبال"},    {"outlet_id", QJsonValue()},
                          {"status", "open"},         {"opened_at", isoTime(now_)},
                          {"closed_at", QJsonValue()}};
  store_.tx([&] { store_.insertRow(kReception, shift); });
  return shown(shift, false);
}

QJsonValue Call::receptionClose() {
  const HotelMember m = hotelCaller(store_, p_, uid_);
  const auto open = openReception(m);
  // The refusal throws, so open holds a shift when it is dereferenced below. A colleague's shift
  // is not found here and has to go through forceClose().
  if (!open) refuseRule(u"لا توجد وردية مفتوحة."_s);
  return close(*open, kReception, m.name);
}

std::optional<QJsonValue> Call::run(const QString &name) {
  // Built on the first call and shared afterwards. A new procedure needs an entry here and a name
  // with one of the two prefixes shiftsProcedure() lets through.
  static const QHash<QString, std::function<QJsonValue(Call &)>> table = {
      {"hotel_shift_track", &Call::track},
      {"hotel_shift_view", &Call::view},
      {"hotel_shift_confirm", &Call::confirm},
      {"hotel_shift_force_close", &Call::forceClose},
      {"hotel_reception_shift_current", &Call::receptionCurrent},
      {"hotel_reception_shift_open", &Call::receptionOpen},
      {"hotel_reception_shift_close", &Call::receptionClose},
  };
  const auto it = table.find(name);
  if (it == table.end()) return std::nullopt;
  return it.value()(*this);
}

} // namespace

std::optional<QJsonValue> shiftsProcedure(Store &store, const QString &name,
                                          const QJsonObject &params, const QString &uid,
                                          const QDateTime &now) {
  if (!name.startsWith(u"hotel_shift_"_s) && !name.startsWith(u"hotel_reception_shift_"_s))
    return std::nullopt;
  return Call(store, params, uid, now).run(name);
}

// Works on the row lists themselves, without the caller checks. The reception shifts and payments
// must already be in tables, since the owed sums are read from them; the outlets and their items
// are needed for the second half.
void addDemoShifts(QMap<QString, QList<QJsonObject>> &tables, const QString &pid,
                   const QString &cashierId, const QString &accountantName, const QDateTime &now,
                   int dayStartHour) {
  // Reception: what each shift owed is what its employee took while it ran.
  QList<QJsonObject> &reception = tables[kReception];
  for (QJsonObject &s : reception) {
    if (!isReception(s)) continue;
    const QString from = str(s, "opened_at");
    // The same window, filter and keys as takings() and expectedOf(), so the stored figures match
    // what the procedures would compute.
    const QString to = statusOf(s) == "open"_L1 ? isoTime(now) : str(s, "closed_at");
    QMap<QString, qint64> owed;
    for (const QJsonObject &pay : tables.value(kPayments)) {
      const QString method = str(pay, "method"), at = str(pay, "created_at");
      if (str(pay, "created_by") != str(s, "employee_id") || at < from || at > to ||
          method == "agency_credit"_L1)
        continue;
      owed[method == "cash"_L1 ? method : u"svc:"_s + method] += millisOf(pay.value("amount"_L1));
    }
    QJsonObject expected, recv;
    qint64 total = 0;
    for (auto it = owed.cbegin(); it != owed.cend(); ++it) {
      expected.insert(it.key(), units(it.value()));
      recv.insert(it.key(), units(it.value()));
      total += it.value();
    }
    s.remove(u"status"_s);
    if (statusOf(s) == "open"_L1) {
      s.insert("status", "open");
      s.insert("expected", QJsonObject());
      s.insert("recv", QJsonObject());
      continue;
    }
    s.insert("expected", expected);
    s.insert("status", "confirmed");
    s.insert("confirmed_at", s.value("closed_at"_L1));
    s.insert("recv", recv);
    s.insert("diff", 0);
  }
  // The latest closed one waits for the accountant; two older ones were
  // confirmed with a difference in cash.
  QList<int> closed;
  for (int i = 0; i < reception.size(); ++i)
    if (isReception(reception[i]) && statusOf(reception[i]) != "open"_L1) closed << i;
  // Sorted newest first, so closed[0] is the latest shift. Indexes are kept instead of copies
  // because the rows are changed in place.
  std::sort(closed.begin(), closed.end(), [&](int a, int b) {
    return str(reception[a], "opened_at") > str(reception[b], "opened_at");
  });
  // delta is in thousandths and moves recv and diff together, keeping diff equal to received minus
  // expected: -20000 is 20 short in cash, 5000 is 5 over.
  auto differ = [&](QJsonObject &s, qint64 delta, const char *note) {
    QJsonObject recv = s.value("recv"_L1).toObject();
    recv.insert("cash", units(millisOf(recv.value("cash"_L1)) + delta));
    s.insert("recv", recv);
    s.insert("diff", units(delta));
    s.insert("note", QString::fromUtf8(note));
  };
  if (!closed.isEmpty()) {
    QJsonObject &s = reception[closed[0]];
    s.insert("status", "pending");
    s.insert("recv", QJsonObject());
    for (const char *k : {"diff", "confirmed_by", "confirmed_at"})
      s.insert(QLatin1String(k), QJsonValue());
  }
  if (closed.size() > 2) differ(reception[closed[2]], -20000, "نقص في الفكة عند التسليم");
  if (closed.size() > 4) differ(reception[closed[4]], 5000, "");

  // The item outlets: one cashier shift a day over four days, with sales.
  if (cashierId.isEmpty()) return;
  QString cashierName;
  for (const QJsonObject &e : tables.value(u"provider_employees"_s))
    if (rowId(e) == cashierId) cashierName = str(e, "full_name");
  const QTimeZone zone = QTimeZone(7200);
  const QDate today = demoBusinessDate(now, dayStartHour);
  // minutes count from midnight on the hotel clock: 560 is 09:20, stored as 07:20 UTC. A moment
  // still ahead moves to 5 to 44 minutes before now, so 645 lands 5 + 5 = 10 minutes back.
  auto instant = [&](const QDate &d, int minutes) {
    QDateTime t = QDateTime(d, QTime(0, 0), zone).addSecs(qint64(minutes) * 60).toUTC();
    if (t > now) t = now.addSecs(-60 * (5 + minutes % 40));
    return t;
  };
  auto at = [&](const QDate &d, int minutes) { return isoTime(instant(d, minutes)); };
  struct Sale {
    int item, qty;
    const char *pay, *svc;
    bool outside, voided;
  };
  // Today's open shift uses just the first three sales, so the room charge and the voided receipt
  // appear on the closed days. item is an offset into the outlet's menu, not an id.
  const QList<Sale> day = {
      {0, 2, "cash", "", false, false}, {1, 1, "svc", "sadad", false, false},
      {2, 3, "cash", "", true, false},  {3, 1, "room", "", false, false},
      {4, 2, "cash", "", false, true},  {5, 1, "svc", "mobicash", false, false}};
  for (const QJsonObject &outlet : tables.value(u"hotel_outlets"_s)) {
    QList<QJsonObject> items;
    for (const QJsonObject &i : tables.value(u"hotel_outlet_items"_s))
      if (str(i, "outlet_id") == rowId(outlet)) items << i;
    if (items.isEmpty()) continue;
    // Ids are derived from the outlet's own id, so runs for the same date repeat them while the
    // outlets' ids differ.
    const QUuid ns = QUuid::fromString(rowId(outlet));
    const QString code = str(outlet, "code");
    int receipt = 0;
    for (int d = -3; d <= 0; ++d) {
      const QDate date = today.addDays(d);
      const QString id = QUuid::createUuidV5(ns, u"shift "_s + date.toString(Qt::ISODate))
                             .toString(QUuid::WithoutBraces);
      const bool open = d == 0;
      QMap<QString, qint64> owed;
      const int sales = open ? 3 : int(day.size());
      for (int k = 0; k < sales; ++k) {
        const Sale &x = day[k];
        // d + 3 runs from 0 to 3, which keeps the index from going negative and moves the menu on
        // by one item a day. With four items, item 2 on d = -1 gives 4 % 4 = 0.
        const QJsonObject &item = items[(x.item + d + 3) % items.size()];
        const qint64 total = millisOf(item.value("price"_L1)) * x.qty;
        const bool room = QLatin1String(x.pay) == "room"_L1;
        // A sale made before the day-start hour belongs to the hotel's day before.
        const QDateTime made = instant(date, 600 + 45 * k);
        // shift_id carries the id made above, which is how takings() finds these sales. Receipt
        // numbers run on over the four days: six on each closed day, then 0019 to 0021 today.
        tables[kSales].append(QJsonObject{
            {"id", QUuid::createUuidV5(ns, u"sale %1 %2"_s.arg(date.toString(Qt::ISODate)).arg(k))
                       .toString(QUuid::WithoutBraces)},
            {"provider_id", pid},
            {"outlet_id", rowId(outlet)},
            {"outlet", str(outlet, "name")},
            {"code", code},
            {"receipt_no", u"%1-%2"_s.arg(code).arg(++receipt, 4, 10, QLatin1Char('0'))},
            {"kind", "items"},
            {"pay", QLatin1String(x.pay)},
            {"status", x.voided ? "void" : "paid"},
            {"svc", *x.svc ? QJsonValue(QLatin1String(x.svc)) : QJsonValue()},
            {"room", room ? QJsonValue("104") : QJsonValue()},
            {"guest", x.outside ? QJsonValue("ضيف من خارج الفندق") : QJsonValue()},
            {"void_reason", x.voided ? QJsonValue("طلب مكرر") : QJsonValue()},
            {"who", cashierName},
            {"employee_id", cashierId},
            {"shift_id", id},
            {"date", demoBusinessDate(made, dayStartHour).toString(Qt::ISODate)},
            {"created_at", isoTime(made)},
            {"lines", QJsonArray{QJsonObject{{"name", str(item, "name")},
                                             {"qty", x.qty},
                                             {"price", item.value("price"_L1)},
                                             {"amount", units(total)},
                                             {"mods", QJsonArray()}}}},
            {"total", units(total)},
            {"deposit_used", 0},
            {"received", QJsonValue()},
            {"outside", x.outside}});
        if (x.voided || room) continue;
        owed[QLatin1String(x.pay) == "cash"_L1 ? u"cash"_s : u"svc:"_s + QLatin1String(x.svc)] +=
            total;
      }
      // The shifts are numbered 1 to 4 and open at 09:20. Closing is at 23:00, or 22:20 two days
      // back, and today's has no closing time, which is what makes it open.
      QJsonObject shift{{"id", id},
                        {"provider_id", pid},
                        {"outlet_id", rowId(outlet)},
                        {"outlet", str(outlet, "name")},
                        {"employee_id", cashierId},
                        {"who", cashierName},
                        {"no", double(d + 4)},
                        {"date", date.toString(Qt::ISODate)},
                        {"opened_at", at(date, 560)},
                        {"closed_at", open ? QJsonValue() : QJsonValue(at(date, d == -2 ? 1340 : 1380))}};
      // Against the cashier's planned hours: late at each opening, early out once.
      shift = scheduledShift(shift, tables.value(u"hotel_staff_jobs"_s));
      if (!open) {
        QJsonObject expected, recv;
        for (auto it = owed.cbegin(); it != owed.cend(); ++it)
          expected.insert(it.key(), units(it.value()));
        shift.insert("expected", expected);
        shift.insert("closed_by", cashierName);
        if (d < -1) {
          // Two days back the cash came in short.
          const qint64 shortBy = d == -2 ? 7500 : 0;
          // Only cash is reduced: two days back recv is 7.5 below expected and diff is -7.5; the
          // day before that it is 0.
          recv = expected;
          recv.insert("cash", units(millisOf(expected.value("cash"_L1)) - shortBy));
          shift.insert("status", "confirmed");
          shift.insert("recv", recv);
          shift.insert("diff", units(-shortBy));
          shift.insert("confirmed_by", accountantName);
          shift.insert("confirmed_at", at(date.addDays(1), 540));
          if (shortBy) shift.insert("note", "سيُخصم من الكاشير بعد مراجعة الإيصالات");
        } else {
          shift.insert("status", "pending");
        }
      }
      tables[kOutletShifts].append(shift);
    }
  }
}

} // namespace standin
