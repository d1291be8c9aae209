/*
 * Calls the backend's treasury procedures and turns their JSON replies into records. Each
 * operation packs its arguments under "p_" keys and awaits call(), which applies one shared time
 * limit; replies that carry data are then read by the from() functions or in place. Amounts are
 * qint64 in this code, leaving through Money::backend() and coming in through moneyOf(). Failures
 * are not caught here but reach the awaiting caller as exceptions, which err() can turn into a
 * sentence. The operations take their arguments by value, so these live in the coroutine and
 * survive the wait.
 */
#include "features/treasury/hotel_treasury_service.h"

#include "features/hotel_common/hs_format.h"
#include "features/hotel_common/money.h"
#include "features/hotel_common/reply_money.h"
#include "offline/failure_text.h"
#include "offline/offline_client.h"
#include "offline/reply.h"
#include "platform/backend/backend_error.h"

#include <QJsonArray>
#include <QRegularExpression>

#include <cmath>

using namespace Qt::StringLiterals;

namespace {

// ISO-8601 to local time; extra fraction digits (the backend sends
// microseconds) are cut to milliseconds first.
std::optional<QDateTime> localTime(const QString &text) {
  // Keeps the dot and three digits and drops the digits after them: "10:20:30.123456+00:00"
  // becomes "10:20:30.123+00:00". Digits are cut, not rounded, so .999999 becomes .999 and never
  // spills into the next second. Shorter fractions do not match and stay as they are.
  static const QRegularExpression longFraction(u"(\\.\\d{3})\\d+"_s);
  QString t = text.trimmed();
  t.replace(longFraction, u"\\1"_s);
  const QDateTime at = QDateTime::fromString(t, Qt::ISODateWithMs);
  // Empty or unreadable text gives no time instead of an error, so one bad stamp does not cost the
  // whole reply.
  if (!at.isValid()) return std::nullopt;
  // Text with an offset or Z is converted. Text without one is already read by Qt as local time
  // and keeps its clock reading.
  return at.toLocalTime();
}

// Pads month and day to two digits: 5 March 2024 gives "2024-03-05", in plain digits whatever the
// locale. The date must be valid, as a null QDate would go out as "0-00-00".
QString dateText(const QDate &d) {
  return QString::asprintf("%d-%02d-%02d", d.year(), d.month(), d.day());
}

// Both arguments are references, so the task must be awaited in the expression that creates it, as
// the callers here do. A task kept for later would outlive a name passed as a temporary. Reads and
// changes go out with the same options.
QCoro::Task<QJsonValue> call(const QString &name, const QJsonObject &params) {
  co_return co_await OfflineClient::instance().call(
      name, params, RpcOptions::changes().within(HotelTreasuryService::kLimit));
}

} // namespace

// --- Records ---

HTre HTre::from(const QJsonValue &entry) {
  const QJsonObject o = reply::map(entry, u"treasury"_s);
  HTre t;
  t.id = reply::text(o.value("id"_L1));
  t.name = reply::text(o.value("name"_L1));
  t.kind = reply::text(o.value("kind"_L1));
  t.code = reply::text(o.value("code"_L1));
  t.color = reply::optText(o, u"color"_s);
  t.owner = reply::optText(o, u"owner"_s);
  t.receptionOk = reply::isTrue(o.value(u"reception_ok"_s));
  const QJsonValue active = o.value("active"_L1);
  // Only an explicit false makes a treasury inactive; a missing, null or non-boolean value counts
  // as active. The other flags work the other way round and need a true.
  t.active = !(active.isBool() && !active.toBool());
  t.canWrite = reply::isTrue(o.value(u"can_write"_s));
  t.system = reply::isTrue(o.value(u"system"_s));
  t.sort = reply::whole(o, u"sort"_s).value_or(0);
  t.balance = moneyOf(o, u"balance"_s);
  t.bankName = reply::optText(o, u"bank_name"_s);
  t.branch = reply::optText(o, u"branch"_s);
  t.holder = reply::optText(o, u"holder"_s);
  t.accountNo = reply::optText(o, u"account_no"_s);
  t.iban = reply::optText(o, u"iban"_s);
  // Stays optional, unlike sort, which falls back to 0: a treasury without a level can be told
  // from one with level 0.
  t.level = reply::whole(o, u"level"_s);
  return t;
}

HTreDest HTreDest::from(const QJsonValue &entry) {
  const QJsonObject o = reply::map(entry, u"dest"_s);
  reply::optText(o, u"color"_s); // checked, not kept
  return {reply::text(o.value("id"_L1)), reply::text(o.value("name"_L1))};
}

HTrPending HTrPending::fromJson(const QJsonValue &entry) {
  const QJsonObject o = reply::map(entry, u"pending"_s);
  HTrPending p;
  p.id = reply::text(o.value("id"_L1));
  p.from = reply::text(o.value("from"_L1));
  p.to = reply::text(o.value("to"_L1));
  p.note = reply::optText(o, u"note"_s);
  p.ref = reply::optText(o, u"ref"_s);
  const QJsonValue method = o.value("method"_L1);
  // Only a missing key means cash. A null is not undefined and goes through reply::text() like any
  // other value.
  p.method = method.isUndefined() ? u"cash"_s : reply::text(method);
  p.amount = moneyOf(o, u"amount"_s);
  p.fee = moneyOf(o, u"fee"_s);
  const QJsonValue created = o.value("created_at"_L1);
  // createdAt stays empty for a missing or null stamp, and also when localTime() cannot read the
  // text.
  if (!created.isNull() && !created.isUndefined()) p.createdAt = localTime(reply::text(created));
  p.canRespond = reply::isTrue(o.value(u"can_respond"_s));
  p.mine = reply::isTrue(o.value(u"mine"_s));
  return p;
}

// Adds up the treasuries in this summary, inactive ones included, and gives 0 for an empty list.
// Money in transit is held apart in transit and is not part of the sum: balances of 500 and -200
// give 300 whatever transit holds.
qint64 HTreSummary::total() const {
  qint64 sum = 0;
  for (const HTre &t : treasuries)
    sum += t.balance;
  return sum;
}

// The pointer leads into this summary's own list, so it is good only while the summary lives and
// the list is unchanged. Do not keep it across a wait, since a reload may replace the summary. An
// unknown id gives null.
const HTre *HTreSummary::find(const QString &id) const {
  for (const HTre &t : treasuries)
    if (t.id == id) return &t;
  return nullptr;
}

HTreSummary HTreSummary::from(const QJsonValue &reply) {
  const QJsonObject o = reply::map(reply, u"summary"_s);
  HTreSummary s;
  s.accounting = reply::isTrue(o.value(u"accounting"_s));
  s.enabled = reply::isTrue(o.value(u"enabled"_s));
  s.isManager = reply::isTrue(o.value(u"is_manager"_s));
  s.canBank = reply::isTrue(o.value(u"can_bank"_s));
  for (const QJsonObject &e : reply::maps(o.value(u"treasuries"_s), u"treasuries"_s))
    s.treasuries << HTre::from(e);
  for (const QJsonObject &e : reply::maps(o.value(u"pending"_s), u"pending"_s))
    s.pending << HTrPending::fromJson(e);
  s.transit = moneyOf(o, u"transit"_s);
  for (const QJsonObject &e : reply::maps(o.value(u"dests"_s), u"dests"_s))
    s.dests << HTreDest::from(e);
  return s;
}

HTreLedger HTreLedger::from(const QJsonValue &reply) {
  const QJsonObject o = reply::map(reply, u"ledger"_s);
  HTreLedger l;
  l.opening = moneyOf(o, u"opening"_s);
  l.closing = moneyOf(o, u"closing"_s);
  // The row is filled by position, so the order here must follow the members of HTreRow. Debit and
  // credit are both amounts, and swapping them would still compile.
  for (const QJsonObject &r : reply::maps(o.value(u"rows"_s), u"rows"_s))
    l.rows << HTreRow{reply::text(r.value("date"_L1)), reply::text(r.value("desc"_L1)),
                      moneyOf(r, u"debit"_s), moneyOf(r, u"credit"_s),
                      reply::isTrue(r.value(u"is_transfer"_s))};
  return l;
}

HTreReport HTreReport::from(const QJsonValue &reply) {
  const QJsonObject o = reply::map(reply, u"report"_s);
  HTreReport rep;
  // Filled by position as well: a name, then six amounts in the order opening, external in and
  // out, transfers in and out, closing. A member moved in HTreRepRow would put figures under the
  // wrong heading without a compile error.
  for (const QJsonObject &r : reply::maps(o.value(u"treasuries"_s), u"treasuries"_s))
    rep.rows << HTreRepRow{
        reply::text(r.value("name"_L1)), moneyOf(r, u"opening"_s), moneyOf(r, u"in_ext"_s),
        moneyOf(r, u"out_ext"_s),          moneyOf(r, u"tr_in"_s),   moneyOf(r, u"tr_out"_s),
        moneyOf(r, u"closing"_s)};
  // These two lists stay as JSON objects, so whoever shows them reads the keys, and a renamed key
  // has to be followed there.
  rep.transfers = reply::maps(o.value(u"transfers"_s), u"transfers"_s);
  rep.counts = reply::maps(o.value(u"counts"_s), u"counts"_s);
  return rep;
}

// --- Operations ---

QCoro::Task<HTreSummary> HotelTreasuryService::summary(QString pid) {
  const QJsonObject params{{u"p_pid"_s, pid}};
  const QJsonValue reply = co_await call(u"hotel_treasury_summary"_s, params);
  co_return HTreSummary::from(reply);
}

// The range goes out as two calendar days with no time or zone, so the server decides where a day
// starts and ends.
QCoro::Task<HTreLedger> HotelTreasuryService::ledger(QString tid, QDate from, QDate to) {
  const QJsonObject params{
      {u"p_tid"_s, tid}, {u"p_from"_s, dateText(from)}, {u"p_to"_s, dateText(to)}};
  const QJsonValue reply = co_await call(u"hotel_treasury_ledger"_s, params);
  co_return HTreLedger::from(reply);
}

QCoro::Task<HTreReport> HotelTreasuryService::report(QString pid, QDate from, QDate to) {
  const QJsonObject params{
      {u"p_pid"_s, pid}, {u"p_from"_s, dateText(from)}, {u"p_to"_s, dateText(to)}};
  const QJsonValue reply = co_await call(u"hotel_treasury_report"_s, params);
  co_return HTreReport::from(reply);
}

// The color comes before the name and both are QString, so a call with the two swapped compiles.
// p_owner is in the request even when no owner is given.
QCoro::Task<void> HotelTreasuryService::create(QString pid, QString color, QString name,
                                               qint64 opening, std::optional<QString> owner,
                                               bool receptionOk) {
  const QJsonObject params{{u"p_pid"_s, pid},
                           {u"p_name"_s, name},
                           {u"p_color"_s, color},
                           {u"p_owner"_s, reply::orNull(owner)},
                           {u"p_opening"_s, Money(opening).backend()},
                           {u"p_reception_ok"_s, receptionOk}};
  co_await call(u"hotel_treasury_create"_s, params);
}

// Sends the full set of fields each time, not just the changed ones, so the caller must pass the
// current value of whatever should stay the same. There is no opening amount here; that is given
// only on creation.
QCoro::Task<void> HotelTreasuryService::update(QString id, bool active, QString color, QString name,
                                               std::optional<QString> owner, bool receptionOk) {
  const QJsonObject params{{u"p_id"_s, id},         {u"p_name"_s, name},
                           {u"p_color"_s, color},   {u"p_owner"_s, reply::orNull(owner)},
                           {u"p_active"_s, active}, {u"p_reception_ok"_s, receptionOk}};
  co_await call(u"hotel_treasury_update"_s, params);
}

QCoro::Task<void> HotelTreasuryService::bankSave(QString pid, BankEdit a) {
  QJsonObject params{{u"p_bank"_s, a.bankName},
                     {u"p_branch"_s, reply::orNull(a.branch)},
                     {u"p_holder"_s, reply::orNull(a.holder)},
                     {u"p_account"_s, reply::orNull(a.accountNo)},
                     {u"p_iban"_s, reply::orNull(a.iban)}};
  // The id decides between the two procedures. Without one the account is created and a.active is
  // ignored; with one it is updated and neither pid nor a.opening is sent. The fields above are
  // common to both.
  if (!a.id) {
    params.insert(u"p_pid"_s, pid);
    params.insert(u"p_opening"_s, Money(a.opening).backend());
    co_await call(u"hotel_treasury_bank_create"_s, params);
    co_return;
  }
  params.insert(u"p_id"_s, *a.id);
  params.insert(u"p_active"_s, a.active);
  co_await call(u"hotel_treasury_bank_update"_s, params);
}

QCoro::Task<QString> HotelTreasuryService::transfer(TransferAsk ask) {
  // A fee counts only for the "bank" method: a fee of 25 left over from a switch to cash goes out
  // as 0. The method, reference and bank are sent as given.
  const bool bank = ask.method == QLatin1String("bank");
  const QJsonObject params{{u"p_from"_s, ask.from},
                           {u"p_to"_s, ask.to},
                           {u"p_amount"_s, Money(ask.amount).backend()},
                           {u"p_note"_s, reply::orNull(ask.note)},
                           {u"p_method"_s, ask.method},
                           {u"p_ref"_s, reply::orNull(ask.ref)},
                           {u"p_fee"_s, Money(bank ? ask.fee : 0).backend()},
                           {u"p_bank"_s, reply::orNull(ask.bank)}};
  const QJsonValue reply = co_await call(u"hotel_treasury_transfer"_s, params);
  // The status goes back as plain text; the page compares it with "pending" to tell a transfer
  // that awaits acceptance from a finished one.
  co_return reply::text(reply::map(reply, u"transfer"_s).value("status"_L1));
}

// Accepting and refusing share one procedure, and only the flag tells them apart.
QCoro::Task<void> HotelTreasuryService::respond(QString transferId, bool accept) {
  const QJsonObject params{{u"p_transfer"_s, transferId}, {u"p_accept"_s, accept}};
  co_await call(u"hotel_treasury_respond"_s, params);
}

namespace {
// Shared by count() and handover(), which differ only in the procedure they name. The counted
// amount is sent and the difference comes back from the server; it is not worked out here, so the
// caller needs no current balance. The procedure's name also labels the reply when it is read.
QCoro::Task<qint64> counted(QString procedure, QString tid, qint64 amount,
                            std::optional<QString> note) {
  const QJsonObject params{{u"p_tid"_s, tid},
                           {u"p_counted"_s, Money(amount).backend()},
                           {u"p_note"_s, reply::orNull(note)}};
  const QJsonValue reply = co_await call(procedure, params);
  co_return moneyOf(reply::map(reply, procedure), u"diff"_s);
}
} // namespace

QCoro::Task<qint64> HotelTreasuryService::count(QString tid, qint64 amount,
                                                std::optional<QString> note) {
  co_return co_await counted(u"hotel_treasury_count"_s, tid, amount, note);
}

QCoro::Task<qint64> HotelTreasuryService::handover(QString tid, qint64 amount,
                                                   std::optional<QString> note) {
  co_return co_await counted(u"hotel_drawer_handover"_s, tid, amount, note);
}

// The amount is passed with its sign unchanged here and in withdraw(); the procedure alone sets
// the direction. Taking out 50 sends 50, not -50.
QCoro::Task<void> HotelTreasuryService::deposit(QString tid, qint64 amount, QString source,
                                                std::optional<QString> note) {
  const QJsonObject params{{u"p_tid"_s, tid},
                           {u"p_amount"_s, Money(amount).backend()},
                           {u"p_source"_s, source},
                           {u"p_note"_s, reply::orNull(note)}};
  co_await call(u"hotel_treasury_deposit"_s, params);
}

QCoro::Task<void> HotelTreasuryService::withdraw(QString tid, qint64 amount, QString category,
                                                 std::optional<QString> note) {
  const QJsonObject params{{u"p_tid"_s, tid},
                           {u"p_amount"_s, Money(amount).backend()},
                           {u"p_category"_s, category},
                           {u"p_note"_s, reply::orNull(note)}};
  co_await call(u"hotel_treasury_withdraw"_s, params);
}

QCoro::Task<void> HotelTreasuryService::enable(QString pid) {
  const QJsonObject params{{u"p_pid"_s, pid}};
  co_await call(u"hotel_treasury_enable"_s, params);
}

QCoro::Task<HTreStaff> HotelTreasuryService::staffGet(QString pid) {
  const QJsonObject params{{u"p_pid"_s, pid}};
  const QJsonValue reply = co_await call(u"hotel_treasury_staff_get"_s, params);
  const QJsonObject o = reply::map(reply, u"staff"_s);
  HTreStaff staff;
  for (const QJsonObject &e : reply::maps(o.value(u"assignable"_s), u"assignable"_s))
    staff.assignable << HTreDest::from(e);
  // Groups the flat list by employee: the first row for someone creates their entry and later rows
  // add to it. Rows for e1 with t1 at level 2 and t2 without a level give e1 two items, levels 2
  // and 1. An employee with no rows has no entry at all.
  for (const QJsonObject &e : reply::maps(o.value(u"assigned"_s), u"assigned"_s))
    staff.byEmp[reply::text(e.value("employee_id"_L1))] << HTreAssign{
        reply::text(e.value("treasury_id"_L1)), reply::whole(e, u"level"_s).value_or(1)};
  co_return staff;
}

QCoro::Task<void> HotelTreasuryService::staffSet(QString pid, QString employeeId,
                                                 QList<HTreAssign> items) {
  // An empty list still sends p_items, as an empty array, so "no treasuries" is stated and not
  // left out.
  QJsonArray list;
  for (const HTreAssign &a : items)
    list.append(QJsonObject{{u"treasury_id"_s, a.treasuryId}, {u"level"_s, a.level}});
  const QJsonObject params{{u"p_pid"_s, pid}, {u"p_emp"_s, employeeId}, {u"p_items"_s, list}};
  co_await call(u"hotel_treasury_staff_set"_s, params);
}

QString HotelTreasuryService::err(std::exception_ptr error) {
  // Built once, on the first call, and reused. The common sentences are kept except for the
  // offline one, passed in, and the one for an unavailable service, replaced below.
  static const FailureText treasury = [] {
    FailureText f =
        FailureText::common(u"الخزائن تحتاج اتصالًا بالإنترنت لتبقى الأرصدة صحيحة بين الأجهزة."_s);
    f.unavailable = u"الخزائن غير متاحة على الخادم حاليًا."_s;
    return f;
  }();
  return treasury(error);
}
