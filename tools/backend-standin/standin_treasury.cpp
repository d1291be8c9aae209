/*
 * Answers the named procedures on a hotel's treasuries: cash boxes and bank accounts, transfers
 * between them, counts, reports and staff assignments. treasuryProcedure makes a Procedures object
 * for one call, which looks the name up and runs the matching method; that method gets a
 * TreasuryDesk for the caller and asks it for rights, balances and moves. Balances are not stored
 * but added up from a treasury's opening amount and its move rows, so money changes hands by
 * writing moves. The writing methods check their input first and then write in one store
 * transaction. Code after a refusal relies on the refusing helper not to return.
 */
#include "standin_treasury.h"

#include "rest_engine.h"
#include "standin_store.h"

#include <QHash>
#include <QJsonArray>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <functional>

using namespace Qt::StringLiterals;

namespace standin {

namespace {

// Moves, counts and staff rows point to a treasury by treasury_id, transfers by from_id and to_id,
// and each row written here carries its hotel in provider_id.
const QString kTreasuries = u"hotel_treasuries"_s;
const QString kMoves = u"hotel_treasury_moves"_s;
const QString kTransfers = u"hotel_treasury_transfers"_s;
const QString kCounts = u"hotel_treasury_counts"_s;
const QString kStaff = u"hotel_treasury_staff"_s;

// A missing field, a null or a value that is not text reads as empty, so callers test for
// emptiness and not for presence.
QString str(const QJsonObject &r, const char *key) {
  return r.value(QLatin1String(key)).toString();
}

// Suspended means exactly false: a row with no active field, or with null in it, counts as active.
bool active(const QJsonObject &t) {
  return t.value("active"_L1) != QJsonValue(false);
}

// Optional texts left empty are kept and sent as JSON null, not as "".
QJsonValue orNull(const QString &text) {
  return text.isEmpty() ? QJsonValue() : QJsonValue(text);
}

QString withNote(const QString &text, const QString &note) {
  return note.isEmpty() ? text : text + u" — "_s + note;
}

// Rows with the same sort number keep the order they came in; a missing number counts as 0.
void sortTreasuries(QList<QJsonObject> &rows) {
  std::stable_sort(rows.begin(), rows.end(), [](const QJsonObject &a, const QJsonObject &b) {
    return a.value("sort"_L1).toInt() < b.value("sort"_L1).toInt();
  });
}

// Callers turn the date back into ISO text and compare it with the stored dates as text. That
// works because yyyy-MM-dd sorts like the calendar, and it is why a malformed date has to be
// refused here.
QDate dateParam(const QJsonObject &p, const char *key) {
  const QDate d = QDate::fromString(p.value(QLatin1String(key)).toString(), Qt::ISODate);
  if (!d.isValid()) refuseInput(u"فترة غير صالحة."_s);
  return d;
}

} // namespace

// --- the desk

TreasuryDesk::TreasuryDesk(Store &store, HotelMember caller, QDateTime now)
    : store_(store), m_(std::move(caller)), now_(std::move(now)) {}

// Holders of this right reach level 2 on every treasury of the hotel and may add and edit bank
// accounts. Creating or editing the other treasuries, and assigning staff, asks for manages()
// instead.
bool TreasuryDesk::seesAll() const {
  return memberMay(store_, m_, u"tre"_s);
}

bool TreasuryDesk::manages() const {
  return m_.owner || m_.hasRole("manager");
}

// Gives -1 for no access, 0 for looking only, 1 for working on the treasury and 2 for also
// transferring out of it. The highest grant wins: someone with the reception right has 2 on the
// reception drawer even if an assignment says 0. Assigned levels are clamped, so a stored 5 counts
// as 2.
int TreasuryDesk::level(const QJsonObject &t) const {
  if (seesAll()) return 2;
  int lv = -1;
  // The reception right is the reception drawer's, with its transfers.
  if (str(t, "kind") == "reception"_L1 && memberMay(store_, m_, u"trer"_s)) lv = 2;
  for (const QJsonObject &a : hotelRows(store_, kStaff, m_.pid))
    if (str(a, "employee_id") == m_.uid && str(a, "treasury_id") == str(t, "id"))
      lv = std::max(lv, std::clamp(a.value("level"_L1).toInt(), 0, 2));
  return lv;
}

// A treasury of another hotel is answered just like one that does not exist, so an id from
// elsewhere reveals nothing. No level is asked for; treasuryAt does that.
QJsonObject TreasuryDesk::treasury(const QString &id) const {
  const auto t = rowById(store_, kTreasuries, id);
  if (!t || str(*t, "provider_id") != m_.pid) notFound(u"الخزينة غير موجودة."_s);
  return *t;
}

// The refusal depends on what is lacking: no access at all, no right to transfer out (2 wanted),
// or looking only (1 wanted). With atLeast 0 just the first can occur.
QJsonObject TreasuryDesk::treasuryAt(const QString &id, int atLeast) const {
  QJsonObject t = treasury(id);
  const int lv = level(t);
  if (lv < atLeast) {
    if (lv < 0) deny(u"لا تملك صلاحية على هذه الخزينة."_s);
    deny(atLeast >= 2 ? u"لا تملك صلاحية التحويل من خزينة «%1»."_s.arg(str(t, "name"))
                      : u"صلاحيتك على خزينة «%1» للمراجعة فقط."_s.arg(str(t, "name")));
  }
  return t;
}

qint64 TreasuryDesk::balance(const QString &tid, const QString &before) const {
  return treasuryBalance(store_, tid, before);
}

// Dated with the hotel's business date, which is what periods filter on, while the time stays the
// moment of the call. It opens no transaction of its own: callers run it inside store_.tx together
// with the rows it belongs to.
void TreasuryDesk::move(const QString &tid, const QString &desc, qint64 in, qint64 out,
                        bool transfer) {
  addTreasuryMove(store_, m_.pid, tid, hotelBusinessDate(store_, m_.pid, now_), now_, desc, in,
                  out, transfer);
}

// Debit is money in and credit money out: opening 100, debit 30 and credit 50 give 80. With
// `before` set, moves dated on that day or later are left out, while the opening amount still
// counts. The sum is made afresh from the whole moves table at each call.
qint64 treasuryBalance(const Store &store, const QString &tid, const QString &before) {
  qint64 sum = 0;
  if (const auto t = rowById(store, kTreasuries, tid)) sum += millisOf(t->value("opening"_L1));
  for (const QJsonObject &mv : store.rows(kMoves))
    if (str(mv, "treasury_id") == tid && (before.isEmpty() || str(mv, "date") < before))
      sum += millisOf(mv.value("debit"_L1)) - millisOf(mv.value("credit"_L1));
  return sum;
}

// Exactly one of in and out is above zero in the calls made here. The transfer flag matters later:
// the report uses it to tell money passed between treasuries from money entering or leaving them.
// Neither rights nor the balance are checked, so that is up to the caller.
void addTreasuryMove(Store &store, const QString &pid, const QString &tid, const QDate &date,
                     const QDateTime &at, const QString &desc, qint64 in, qint64 out,
                     bool transfer, const QString &entryId, const QString &refType) {
  QJsonObject row{{"id", newUuid()},
                  {"provider_id", pid},
                  {"treasury_id", tid},
                  {"date", date.toString(Qt::ISODate)},
                  {"at", isoTime(at)},
                  {"desc", desc},
                  {"debit", units(in)},
                  {"credit", units(out)},
                  {"is_transfer", transfer}};
  // Left out altogether when empty, not stored as null.
  if (!entryId.isEmpty()) row.insert("entry_id", entryId);
  if (!refType.isEmpty()) row.insert("ref_type", refType);
  store.insertRow(kMoves, row);
}

QString TreasuryDesk::today() const {
  return hotelBusinessDate(store_, m_.pid, now_).toString(Qt::ISODate);
}

// --- the procedures

namespace {

// One object serves one call: the parameters, the user and the clock are fixed at the start, so
// all rows written by a call carry the same time.
class Procedures {
public:
  Procedures(Store &store, const QJsonObject &params, QString uid, QDateTime now)
      : store_(store), p_(params), uid_(std::move(uid)), now_(std::move(now)) {}

  std::optional<QJsonValue> call(const QString &name);

private:
  // For procedures whose parameters are not tied to an existing row; the others find their row
  // first and use deskFor.
  TreasuryDesk desk() const { return {store_, hotelCaller(store_, p_, uid_), now_}; }
  // The desk of the hotel a row belongs to.
  TreasuryDesk deskFor(const QJsonObject &row) const {
    return {store_, hotelCallerFor(store_, row, uid_), now_};
  }
  // Looks the treasury up in all hotels and checks no right, because the row is needed to learn
  // which hotel's desk to open. Callers must go on to deskFor and then ask for a level or a role
  // before they use the row.
  QJsonObject anyTreasury(const char *key) const {
    const auto t = rowById(store_, kTreasuries, p_.value(QLatin1String(key)).toString());
    if (!t) notFound(u"الخزينة غير موجودة."_s);
    return *t;
  }
  // Remembers each name for the length of the call, as a report repeats the same few people over
  // many rows. The key is the user alone, which holds while one call asks about one hotel.
  QString personOf(const QString &pid, const QString &uid) {
    if (!names_.contains(uid)) names_.insert(uid, personName(store_, pid, uid));
    return names_.value(uid);
  }
  // Counts a pending transfer at either end: money on its way out may come back, and money on its
  // way in may still arrive.
  bool hasPending(const QString &pid, const QString &tid) const {
    for (const QJsonObject &tr : hotelRows(store_, kTransfers, pid))
      if (str(tr, "status") == "pending"_L1 &&
          (str(tr, "from_id") == tid || str(tr, "to_id") == tid))
        return true;
    return false;
  }
  // Rows without a date of their own get the business date of the moment they were created, so
  // they fall into the same periods as dated ones.
  QString dateOf(const QString &pid, const QJsonObject &row) const {
    if (!str(row, "date").isEmpty()) return str(row, "date");
    const QDateTime at = QDateTime::fromString(str(row, "created_at"), Qt::ISODateWithMs);
    return hotelBusinessDate(store_, pid, at).toString(Qt::ISODate);
  }
  // The name a treasury is saved under: not empty, not another's.
  QString checkedName(const QString &pid, const QString &name, const QString &self = {}) const;
  QString nextCode(const QString &pid, bool bank) const;
  void checkSuspend(const TreasuryDesk &d, const QJsonObject &t, bool bank) const;
  QJsonObject newTreasury(const TreasuryDesk &d, const QString &name, const QString &kind) const;

  QJsonValue summary();
  QJsonValue ledger();
  QJsonValue report();
  QJsonValue create();
  QJsonValue update();
  QJsonValue bankCreate();
  QJsonValue bankUpdate();
  QJsonValue transfer();
  QJsonValue respond();
  QJsonValue count(bool handover);
  QJsonValue moveMoney(bool deposit);
  QJsonValue enable();
  QJsonValue staffGet();
  QJsonValue staffSet();

  Store &store_;
  QJsonObject p_;
  QString uid_;
  QDateTime now_;
  QHash<QString, QString> names_;
};

// Upper and lower case count as the same, and suspended treasuries still hold their names. When
// editing, self is the row's own id, so that saving it under an unchanged name is not refused.
QString Procedures::checkedName(const QString &pid, const QString &name,
                                const QString &self) const {
  if (name.isEmpty()) refuseRule(u"اسم الخزينة مطلوب"_s);
  for (const QJsonObject &t : hotelRows(store_, kTreasuries, pid))
    if (str(t, "id") != self && str(t, "name").compare(name, Qt::CaseInsensitive) == 0)
      refuseRule(u"توجد خزينة باسم «%1»."_s.arg(name));
  return name;
}

// Cash boxes are numbered from 1010, bank accounts from 1020, as the chart of
// accounts numbers their sub-accounts.
QString Procedures::nextCode(const QString &pid, bool bank) const {
  // Starts one below the first number, so a hotel with none of that sort gets 1010 or 1020. After
  // that it is the highest in use plus one: with 1010 to 1012 taken, the next box gets 1013.
  int code = bank ? 1019 : 1009;
  for (const QJsonObject &t : hotelRows(store_, kTreasuries, pid))
    if ((str(t, "kind") == "bank"_L1) == bank) code = std::max(code, str(t, "code").toInt());
  return QString::number(code + 1);
}

// Called when an active treasury is about to be suspended. A balance on either side of zero blocks
// it, and so does a pending transfer, since answering that later writes a move to one of its two
// treasuries and respond() does not ask whether they are active. `bank` changes just the wording.
void Procedures::checkSuspend(const TreasuryDesk &d, const QJsonObject &t, bool bank) const {
  const QString id = str(t, "id");
  if (t.value("system"_L1).toBool())
    refuseRule(bank ? u"الحساب المصرفي الأساسي لا يُوقَف."_s : u"الخزائن الأساسية لا تُوقَف."_s);
  if (d.balance(id) != 0 || hasPending(d.caller().pid, id))
    refuseRule(bank ? u"لا يُوقَف حساب رصيده غير صفر أو عليه تحويلات معلّقة."_s
                    : u"لا تُوقَف خزينة رصيدها غير صفر أو عليها تحويلات معلّقة."_s);
}

// Builds the row without storing it; callers overwrite the defaults they need and insert it
// themselves. It takes the highest sort number plus one, so a new treasury is listed last.
QJsonObject Procedures::newTreasury(const TreasuryDesk &d, const QString &name,
                                    const QString &kind) const {
  int sort = 0;
  for (const QJsonObject &t : hotelRows(store_, kTreasuries, d.caller().pid))
    sort = std::max(sort, t.value("sort"_L1).toInt());
  return QJsonObject{{"id", newUuid()},
                     {"provider_id", d.caller().pid},
                     {"name", name},
                     {"kind", kind},
                     {"code", nextCode(d.caller().pid, kind == "bank"_L1)},
                     {"color", kind == "bank"_L1 ? u"#16A34A"_s : u"#0EA5E9"_s},
                     {"owner", QJsonValue()},
                     {"reception_ok", false},
                     {"active", true},
                     {"system", false},
                     {"sort", sort + 1},
                     {"opening", 0},
                     {"created_at", d.now()},
                     {"created_by", uid_}};
}

// --- reads

QJsonValue Procedures::summary() {
  // Gives two lists of treasuries: `treasuries` holds the ones the caller has a level on, with
  // balances, while `dests` holds all active ones without balances, because a transfer may be sent
  // to a treasury the sender cannot look into.
  const TreasuryDesk d = desk();
  const QString pid = d.caller().pid;
  QList<QJsonObject> rows = hotelRows(store_, kTreasuries, pid);
  sortTreasuries(rows);
  QHash<QString, QString> names;
  QJsonArray treasuries, dests, pending;
  QSet<QString> seen;
  for (const QJsonObject &row : rows) {
    const QString id = str(row, "id");
    // Filled in before the level is checked, since a pending transfer shown below may have an end
    // the caller has no access to.
    names.insert(id, str(row, "name"));
    if (active(row))
      dests.append(QJsonObject{{"id", id},
                               {"name", row.value("name"_L1)},
                               {"kind", row.value("kind"_L1)},
                               {"color", row.value("color"_L1)}});
    const int lv = d.level(row);
    if (lv < 0) continue;
    seen.insert(id);
    QJsonObject t = row;
    // The opening amount is taken out because the computed balance, added next, already contains
    // it.
    for (const char *key : {"provider_id", "opening", "created_at", "created_by"})
      t.remove(QLatin1String(key));
    t.insert("balance", units(d.balance(id)));
    t.insert("can_write", lv >= 1);
    t.insert("level", lv);
    treasuries.append(t);
  }
  // Adds up just the pending transfers listed for this caller, so two people of one hotel may see
  // different totals. Fees are not part of it, having left the sender as a separate expense.
  qint64 transit = 0;
  for (const QJsonObject &tr : hotelRows(store_, kTransfers, pid)) {
    const QString from = str(tr, "from_id"), to = str(tr, "to_id");
    const bool mine = str(tr, "created_by") == uid_;
    // Shown when the caller has access to either end, or made the transfer and may therefore still
    // cancel it.
    if (str(tr, "status") != "pending"_L1 || !(seen.contains(from) || seen.contains(to) || mine))
      continue;
    transit += millisOf(tr.value("amount"_L1));
    const auto receiver = rowById(store_, kTreasuries, to);
    pending.append(QJsonObject{{"id", tr.value("id"_L1)},
                               {"from", names.value(from)},
                               {"to", names.value(to)},
                               {"from_id", from},
                               {"to_id", to},
                               {"note", tr.value("note"_L1)},
                               {"ref", tr.value("ref"_L1)},
                               {"method", tr.value("method"_L1)},
                               {"amount", tr.value("amount"_L1)},
                               {"fee", tr.value("fee"_L1)},
                               {"created_at", tr.value("created_at"_L1)},
                               {"can_respond", receiver && d.level(*receiver) >= 1},
                               {"mine", mine}});
  }
  // Treasuries count as enabled once the hotel has any treasury row. That alone also switches
  // accounting on; without it, a settings row with a start date does.
  const bool enabled = !rows.isEmpty();
  bool accounting = enabled;
  for (const QJsonObject &r : hotelRows(store_, u"hotel_system_settings"_s, pid))
    accounting = accounting || !str(r, "accounting_start").isEmpty();
  return QJsonObject{{"accounting", accounting},  {"enabled", enabled},
                     {"is_manager", d.manages()}, {"can_bank", d.seesAll()},
                     {"treasuries", treasuries},  {"pending", pending},
                     {"transit", units(transit)}, {"dests", dests}};
}

// Looking rights are enough here. The closing amount is the opening one plus the moves listed:
// opening 100, 40 in and 15 out give 125. When p_to lies before p_from there are no rows, and
// closing equals opening.
QJsonValue Procedures::ledger() {
  const QJsonObject t = anyTreasury("p_tid");
  const TreasuryDesk d = deskFor(t);
  const QString tid = str(d.treasuryAt(str(t, "id"), 0), "id");
  const QString from = dateParam(p_, "p_from").toString(Qt::ISODate);
  const QString to = dateParam(p_, "p_to").toString(Qt::ISODate);
  QList<QJsonObject> moves;
  for (const QJsonObject &mv : store_.rows(kMoves))
    if (str(mv, "treasury_id") == tid && str(mv, "date") >= from && str(mv, "date") <= to)
      moves.append(mv);
  // Moves written by one call share one time, such as a transfer and its fee; the stable sort
  // keeps them in the order they were written.
  std::stable_sort(moves.begin(), moves.end(), [](const QJsonObject &a, const QJsonObject &b) {
    return str(a, "at") < str(b, "at");
  });
  // Takes in the days before `from` and not that day itself, whose moves are added in the loop;
  // otherwise they would count twice.
  const qint64 opening = d.balance(tid, from);
  qint64 closing = opening;
  QJsonArray rows;
  for (const QJsonObject &mv : moves) {
    closing += millisOf(mv.value("debit"_L1)) - millisOf(mv.value("credit"_L1));
    rows.append(QJsonObject{{"date", mv.value("date"_L1)},
                            {"desc", mv.value("desc"_L1)},
                            {"debit", mv.value("debit"_L1)},
                            {"credit", mv.value("credit"_L1)},
                            {"is_transfer", mv.value("is_transfer"_L1).toBool()},
                            {"ref", QJsonValue()}});
  }
  return QJsonObject{{"opening", units(opening)}, {"closing", units(closing)}, {"rows", rows}};
}

// For each treasury the caller has access to, splits the period's moves into four sums, then lists
// the transfers and counts that touch those treasuries. Access to one end of a transfer is enough
// for it to be listed.
QJsonValue Procedures::report() {
  const TreasuryDesk d = desk();
  const QString pid = d.caller().pid;
  const QString from = dateParam(p_, "p_from").toString(Qt::ISODate);
  const QString to = dateParam(p_, "p_to").toString(Qt::ISODate);
  const auto within = [&](const QString &date) { return date >= from && date <= to; };
  QList<QJsonObject> rows = hotelRows(store_, kTreasuries, pid);
  sortTreasuries(rows);
  const QList<QJsonObject> moves = hotelRows(store_, kMoves, pid);
  QHash<QString, QString> names;
  QSet<QString> seen;
  QJsonArray list;
  for (const QJsonObject &t : rows) {
    const QString id = str(t, "id");
    names.insert(id, str(t, "name"));
    if (d.level(t) < 0) continue;
    seen.insert(id);
    // base picks the pair, 0 for outside money and 2 for transfers, and the debit goes into the
    // first place of the pair, the credit into the second. A bank transfer of 100 with a fee of 2
    // thus adds 100 to tr_out and 2 to out_ext of the sender.
    qint64 figures[4] = {0, 0, 0, 0}; // in_ext, out_ext, tr_in, tr_out
    for (const QJsonObject &mv : moves) {
      if (str(mv, "treasury_id") != id || !within(str(mv, "date"))) continue;
      const int base = mv.value("is_transfer"_L1).toBool() ? 2 : 0;
      figures[base] += millisOf(mv.value("debit"_L1));
      figures[base + 1] += millisOf(mv.value("credit"_L1));
    }
    // The four sums cover all moves of the period, so closing is the balance at its end: 200 + 50
    // - 20 + 0 - 30 = 200. While a transfer is pending it is in the sender's tr_out and in
    // nobody's tr_in.
    const qint64 opening = d.balance(id, from);
    list.append(QJsonObject{
        {"id", id},
        {"kind", t.value("kind"_L1)},
        {"name", t.value("name"_L1)},
        {"opening", units(opening)},
        {"in_ext", units(figures[0])},
        {"out_ext", units(figures[1])},
        {"tr_in", units(figures[2])},
        {"tr_out", units(figures[3])},
        {"closing", units(opening + figures[0] - figures[1] + figures[2] - figures[3])}});
  }
  // Transfers are listed whatever their status, so pending and rejected ones appear beside the
  // finished ones, and the status field tells them apart.
  QList<QJsonObject> transfers;
  for (const QJsonObject &tr : hotelRows(store_, kTransfers, pid))
    if ((seen.contains(str(tr, "from_id")) || seen.contains(str(tr, "to_id"))) &&
        within(dateOf(pid, tr)))
      transfers.append(tr);
  QList<QJsonObject> counts;
  for (const QJsonObject &c : hotelRows(store_, kCounts, pid))
    if (seen.contains(str(c, "treasury_id")) && within(dateOf(pid, c))) counts.append(c);
  const auto byTime = [](const QJsonObject &a, const QJsonObject &b) {
    return str(a, "created_at") < str(b, "created_at");
  };
  std::stable_sort(transfers.begin(), transfers.end(), byTime);
  std::stable_sort(counts.begin(), counts.end(), byTime);
  // The names cover all treasuries of the hotel, so the far end of a transfer is named even where
  // the caller has no access to it. People without a name, such as the responder of an unanswered
  // transfer, come out as null.
  QJsonArray transferList, countList;
  for (const QJsonObject &tr : transfers)
    transferList.append(QJsonObject{{"at", tr.value("created_at"_L1)},
                                    {"from", names.value(str(tr, "from_id"))},
                                    {"to", names.value(str(tr, "to_id"))},
                                    {"amount", tr.value("amount"_L1)},
                                    {"fee", tr.value("fee"_L1)},
                                    {"method", tr.value("method"_L1)},
                                    {"ref", tr.value("ref"_L1)},
                                    {"status", tr.value("status"_L1)},
                                    {"by", orNull(personOf(pid, str(tr, "created_by")))},
                                    {"resp", orNull(personOf(pid, str(tr, "responded_by")))}});
  for (const QJsonObject &c : counts)
    countList.append(QJsonObject{{"at", c.value("created_at"_L1)},
                                 {"treasury", names.value(str(c, "treasury_id"))},
                                 {"system", c.value("system"_L1)},
                                 {"counted", c.value("counted"_L1)},
                                 {"diff", c.value("diff"_L1)},
                                 {"by", orNull(personOf(pid, str(c, "created_by")))},
                                 {"note", c.value("note"_L1)}});
  return QJsonObject{{"treasuries", list}, {"transfers", transferList}, {"counts", countList}};
}

// --- treasuries and bank accounts

QJsonValue Procedures::create() {
  // Managers can add treasuries once enable() has made the basic ones. The opening amount is kept
  // on the row and not as a move: treasuryBalance adds it in, but the ledger shows no line for it,
  // and update() does not change it.
  const TreasuryDesk d = desk();
  if (!d.manages()) deny(u"إنشاء الخزائن للمالك والمدير."_s);
  const QString pid = d.caller().pid;
  if (hotelRows(store_, kTreasuries, pid).isEmpty()) refuseRule(u"فعّل الخزائن أولًا."_s);
  // Six hexadecimal digits after the '#' are required: "#0EA5E9" passes, the short form "#FFF"
  // does not.
  static const QRegularExpression colour(u"^#[0-9A-Fa-f]{6}$"_s);
  const QString color = textParam(p_, "p_color");
  if (!colour.match(color).hasMatch()) refuseInput(u"لون الخزينة غير صالح."_s);
  const qint64 opening = millisParam(p_, "p_opening");
  if (opening < 0) refuseRule(u"الرصيد الافتتاحي لا يكون سالبًا."_s);
  QJsonObject t = newTreasury(d, checkedName(pid, textParam(p_, "p_name")), u"custom"_s);
  t.insert("color", color);
  t.insert("owner", orNull(textParam(p_, "p_owner")));
  t.insert("reception_ok", p_.value("p_reception_ok"_L1).toBool());
  t.insert("opening", units(opening));
  store_.tx([&] { store_.insertRow(kTreasuries, t); });
  return QJsonObject{{"id", t.value("id"_L1)}};
}

// Changes a copy of the whole row and writes it back, so kind, code, sort and opening stay as they
// were. The editable fields are all replaced: a call without p_active makes the treasury active,
// and one without p_reception_ok clears that flag.
QJsonValue Procedures::update() {
  QJsonObject t = anyTreasury("p_id");
  const TreasuryDesk d = deskFor(t);
  if (!d.manages()) deny(u"تعديل الخزائن للمالك والمدير."_s);
  static const QRegularExpression colour(u"^#[0-9A-Fa-f]{6}$"_s);
  const QString color = textParam(p_, "p_color");
  if (!colour.match(color).hasMatch()) refuseInput(u"لون الخزينة غير صالح."_s);
  const bool on = p_.value("p_active"_L1).toBool(true);
  // Checked just on the step from active to suspended, so one that is already suspended can still
  // be renamed.
  if (!on && active(t)) checkSuspend(d, t, str(t, "kind") == "bank"_L1);
  t.insert("name", checkedName(d.caller().pid, textParam(p_, "p_name"), str(t, "id")));
  t.insert("color", color);
  t.insert("owner", orNull(textParam(p_, "p_owner")));
  t.insert("active", on);
  t.insert("reception_ok", p_.value("p_reception_ok"_L1).toBool());
  store_.tx([&] { store_.updateRow(kTreasuries, rowId(t), t); });
  return QJsonValue();
}

// Open to whoever has the full treasury right, not to managers alone. The name is not typed but
// built from the bank's name.
QJsonValue Procedures::bankCreate() {
  const TreasuryDesk d = desk();
  if (!d.seesAll()) deny(u"الحسابات المصرفية للمالك والمدير والمحاسب."_s);
  const QString pid = d.caller().pid;
  if (hotelRows(store_, kTreasuries, pid).isEmpty()) refuseRule(u"فعّل الخزائن أولًا."_s);
  const QString bank = textParam(p_, "p_bank");
  if (bank.isEmpty()) refuseRule(u"اسم المصرف مطلوب"_s);
  const qint64 opening = millisParam(p_, "p_opening");
  if (opening < 0) refuseRule(u"الرصيد الافتتاحي لا يكون سالبًا."_s);
  const QString account = textParam(p_, "p_account");
  // Two accounts at one bank are told apart by their numbers.
  QString name = u"حساب "_s + bank;
  // A taken name gets the account number added or, without one, the next bank code. Since name
  // changes inside the loop, later rows are compared with the longer one; checkedName then has the
  // last word.
  for (const QJsonObject &t : hotelRows(store_, kTreasuries, pid))
    if (str(t, "name") == name)
      name += u" "_s + (account.isEmpty() ? nextCode(pid, true) : account);
  // newTreasury gives the kind "bank" a code from the 1020 series; the fields that only bank
  // accounts have are added here.
  QJsonObject t = newTreasury(d, checkedName(pid, name), u"bank"_s);
  t.insert("bank_name", bank);
  t.insert("branch", orNull(textParam(p_, "p_branch")));
  t.insert("holder", orNull(textParam(p_, "p_holder")));
  t.insert("account_no", orNull(account));
  t.insert("iban", orNull(textParam(p_, "p_iban")));
  t.insert("opening", units(opening));
  store_.tx([&] { store_.insertRow(kTreasuries, t); });
  return QJsonObject{{"id", t.value("id"_L1)}};
}

// Like update(), replaces all editable fields, so an optional text left empty becomes null and a
// missing p_active means active. The opening amount is not among them.
QJsonValue Procedures::bankUpdate() {
  QJsonObject t = anyTreasury("p_id");
  const TreasuryDesk d = deskFor(t);
  if (str(t, "kind") != "bank"_L1) notFound(u"الحساب المصرفي غير موجود."_s);
  if (!d.seesAll()) deny(u"الحسابات المصرفية للمالك والمدير والمحاسب."_s);
  const QString bank = textParam(p_, "p_bank");
  if (bank.isEmpty()) refuseRule(u"اسم المصرف مطلوب"_s);
  const bool on = p_.value("p_active"_L1).toBool(true);
  if (!on && active(t)) checkSuspend(d, t, true);
  // The name is rebuilt only when the bank changes. Doing it each time would drop the number that
  // bankCreate added to a second account at the same bank, and checkedName would then refuse the
  // plain name as taken.
  if (bank != str(t, "bank_name"))
    t.insert("name", checkedName(d.caller().pid, u"حساب "_s + bank, str(t, "id")));
  t.insert("bank_name", bank);
  t.insert("branch", orNull(textParam(p_, "p_branch")));
  t.insert("holder", orNull(textParam(p_, "p_holder")));
  t.insert("account_no", orNull(textParam(p_, "p_account")));
  t.insert("iban", orNull(textParam(p_, "p_iban")));
  t.insert("active", on);
  store_.tx([&] { store_.updateRow(kTreasuries, rowId(t), t); });
  return QJsonValue();
}

// Can be run again without harm to what is there: a basic treasury is recognised by its kind
// together with the system flag, and only the ones not found are added. All are made in one
// transaction, so a failure leaves none half done.
QJsonValue Procedures::enable() {
  const TreasuryDesk d = desk();
  if (!d.manages()) deny(u"تفعيل الخزائن للمالك والمدير."_s);
  const QString pid = d.caller().pid;
  struct Basic {
    const char *kind, *name, *code, *color, *owner;
  };
  // The names and owners are UTF-8 text and go through fromUtf8, the other columns are plain
  // ASCII. A null owner is stored as JSON null.
  static const QList<Basic> basics = {{"reception", "خزينة الاستقبال", "1010", "#1E4FD8", nullptr},
                                      {"admin", "الخزينة الرئيسية", "1011", "#C8962E", "الإدارة"},
                                      {"accountant", "خزينة المحاسب", "1012", "#7C3AED", "المحاسب"},
                                      {"bank", "الحساب المصرفي", "1020", "#16A34A", nullptr}};
  store_.tx([&] {
    for (const Basic &b : basics) {
      bool present = false;
      // Read anew for each basic treasury, so that newTreasury counts the one just inserted: in an
      // empty hotel they get the sort numbers 1 to 4.
      for (const QJsonObject &t : hotelRows(store_, kTreasuries, pid))
        present =
            present || (str(t, "kind") == QLatin1String(b.kind) && t.value("system"_L1).toBool());
      if (present) continue;
      QJsonObject t = newTreasury(d, QString::fromUtf8(b.name), QLatin1String(b.kind));
      // The fixed code replaces the one newTreasury worked out. The system flag set below is what
      // later keeps checkSuspend from letting the treasury be suspended.
      t.insert("code", QLatin1String(b.code));
      t.insert("color", QLatin1String(b.color));
      t.insert("owner", b.owner ? QJsonValue(QString::fromUtf8(b.owner)) : QJsonValue());
      t.insert("reception_ok", QLatin1String(b.kind) != "bank"_L1);
      t.insert("system", true);
      store_.insertRow(kTreasuries, t);
    }
  });
  return QJsonValue();
}

// --- money

QJsonValue Procedures::transfer() {
  // Needs level 2 on the source but no level on the destination, which just has to be an active
  // treasury of the same hotel. The level held there decides whether the transfer is finished at
  // once or waits for an answer through respond().
  const QJsonObject source = anyTreasury("p_from");
  TreasuryDesk d = deskFor(source);
  const QJsonObject from = d.treasuryAt(str(source, "id"), 2);
  const QString toId = p_.value("p_to"_L1).toString();
  if (toId == str(from, "id")) refuseRule(u"اختر خزينة أخرى للاستلام."_s);
  const QJsonObject to = d.treasury(toId);
  if (!active(from)) refuseRule(u"الخزينة «%1» موقوفة."_s.arg(str(from, "name")));
  if (!active(to)) refuseRule(u"الخزينة «%1» موقوفة."_s.arg(str(to, "name")));
  const QString method = textParam(p_, "p_method");
  if (method != "cash"_L1 && method != "bank"_L1) refuseInput(u"طريقة تحويل غير معروفة."_s);
  const bool bank = method == "bank"_L1;
  const qint64 amount = millisParam(p_, "p_amount");
  const qint64 fee = millisParam(p_, "p_fee");
  if (amount <= 0) refuseRule(u"اكتب مبلغ التحويل."_s);
  if (fee < 0) refuseRule(u"رسوم التحويل لا تكون سالبة."_s);
  if (fee > 0 && !bank) refuseRule(u"الرسوم للتحويل المصرفي فقط."_s);
  QString bankId;
  // The chosen bank account is noted on the transfer for reference; no move is written to it, so
  // its balance stays the same.
  if (bank && !textParam(p_, "p_bank").isEmpty()) {
    const QJsonObject via = d.treasury(textParam(p_, "p_bank"));
    if (str(via, "kind") != "bank"_L1 || !active(via))
      refuseRule(u"الحساب المصرفي المختار غير موجود أو موقوف."_s);
    bankId = str(via, "id");
  }
  // The sender pays the fee on top of the amount, so both must be covered: with a balance of 100,
  // sending 98 with a fee of 3 is refused.
  if (amount + fee > d.balance(str(from, "id")))
    refuseRule(u"المبلغ%1 أكبر من رصيد %2."_s.arg(fee > 0 ? u" مع الرسوم"_s : QString(),
                                                  str(from, "name")));
  // Whoever also works on the receiving treasury completes the transfer at
  // once; anyone else's waits there for acceptance, the money in transit.
  const bool direct = d.level(to) >= 1;
  const QString note = textParam(p_, "p_note");
  // A direct transfer is recorded as answered by its sender at the same moment; a pending one
  // keeps both answer fields null until respond() fills them in.
  const QJsonObject row{{"id", newUuid()},
                        {"provider_id", d.caller().pid},
                        {"from_id", str(from, "id")},
                        {"to_id", toId},
                        {"amount", units(amount)},
                        {"fee", units(fee)},
                        {"method", method},
                        {"ref", orNull(textParam(p_, "p_ref"))},
                        {"bank_id", orNull(bankId)},
                        {"note", orNull(note)},
                        {"status", direct ? "direct" : "pending"},
                        {"date", d.today()},
                        {"created_at", d.now()},
                        {"created_by", uid_},
                        {"responded_at", direct ? QJsonValue(d.now()) : QJsonValue()},
                        {"responded_by", direct ? QJsonValue(uid_) : QJsonValue()}};
  // The amount leaves the sender even while the transfer is pending, so it cannot be spent a
  // second time in the meantime. Row and moves share a transaction, since either without the other
  // would put the balances out of step with the transfers.
  store_.tx([&] {
    store_.insertRow(kTransfers, row);
    d.move(
        str(from, "id"),
        withNote(u"تحويل إلى "_s + str(to, "name") + (direct ? QString() : u" (بانتظار القبول)"_s),
                 note),
        0, amount, true);
    // Not flagged as a transfer, because the fee leaves the hotel's treasuries: the report counts
    // it as outside money, and no treasury receives it.
    if (fee > 0) d.move(str(from, "id"), u"رسوم تحويل مصرفي"_s, 0, fee, false);
    if (direct) d.move(toId, withNote(u"تحويل من "_s + str(from, "name"), note), amount, 0, true);
  });
  return QJsonObject{{"id", row.value("id"_L1)}, {"status", row.value("status"_L1)}};
}

// Settles a pending transfer. Acceptance puts the amount into the receiving treasury, while
// rejection or cancelling puts it back into the sending one, from which transfer() had already
// taken it.
QJsonValue Procedures::respond() {
  const auto found = rowById(store_, kTransfers, p_.value("p_transfer"_L1).toString());
  if (!found) notFound(u"التحويل غير موجود."_s);
  QJsonObject tr = *found;
  TreasuryDesk d = deskFor(tr);
  const QJsonValue acceptValue = p_.value("p_accept"_L1);
  // Must be a real true or false: a missing or misspelt value would otherwise read as false and
  // reject the transfer.
  if (!acceptValue.isBool()) refuseInput(u"p_accept: true أو false"_s);
  const bool accept = acceptValue.toBool();
  const QJsonObject from = d.treasury(str(tr, "from_id"));
  const QJsonObject to = d.treasury(str(tr, "to_id"));
  const bool receiver = d.level(to) >= 1;
  const bool mine = str(tr, "created_by") == uid_;
  // Accepting takes level 1 on the receiving treasury. Turning the transfer down is open to the
  // same people and also to the one who made it, which is how a sender cancels.
  if (accept ? !receiver : !(receiver || mine))
    deny(accept ? u"يقبل التحويلَ من يعمل على الخزينة المستلمة."_s
                : u"لا تملك صلاحية على هذا التحويل."_s);
  // Stops a second answer, which would pay the amount out again.
  if (str(tr, "status") != "pending"_L1) refuseRule(u"هذا التحويل لم يعد بانتظار القبول."_s);
  const qint64 amount = millisOf(tr.value("amount"_L1));
  const QString note = str(tr, "note");
  tr.insert("status", accept ? "accepted" : "rejected");
  tr.insert("responded_at", d.now());
  tr.insert("responded_by", uid_);
  // The new status and the move stand or fall together. The returned move carries the amount
  // without the fee, which was booked on its own. Its text says "cancelled" when the maker
  // withdraws without working on the receiving treasury, and "rejected" otherwise.
  store_.tx([&] {
    store_.updateRow(kTransfers, rowId(tr), tr);
    if (accept)
      d.move(str(to, "id"), withNote(u"تحويل من "_s + str(from, "name"), note), amount, 0, true);
    else
      d.move(str(from, "id"),
             withNote((mine && !receiver ? u"إلغاء تحويل إلى "_s : u"إعادة تحويل رفضته "_s) +
                          str(to, "name"),
                      note),
             amount, 0, true);
  });
  return QJsonObject{{"id", tr.value("id"_L1)}, {"status", tr.value("status"_L1)}};
}

// Compares the counted cash with the balance, books the difference and, for a handover, then
// passes the whole counted amount to the main safe. With a balance of 500 and 480 counted, 20 is
// booked as missing; a handover then moves 480 and leaves the drawer at 0.
QJsonValue Procedures::count(bool handover) {
  const QJsonObject any = anyTreasury("p_tid");
  TreasuryDesk d = deskFor(any);
  const QJsonObject t = d.treasuryAt(str(any, "id"), 1);
  const QString tid = str(t, "id");
  const qint64 counted = millisParam(p_, "p_counted");
  if (counted < 0) refuseRule(u"المبلغ المعدود لا يكون سالبًا."_s);
  // Set for a handover alone, and then always filled, since the method refuses when no main safe
  // is found. The transaction below relies on this when it reads *main.
  std::optional<QJsonObject> main;
  if (handover) {
    if (str(t, "kind") == "bank"_L1) refuseRule(u"الحساب المصرفي لا يُسلَّم كدرج."_s);
    // The drawer goes to the main safe: the basic admin treasury first.
    QList<QJsonObject> rows = hotelRows(store_, kTreasuries, d.caller().pid);
    sortTreasuries(rows);
    // A second stable sort on top of the first: basic treasuries come first, and within each group
    // the sort order stays. The loop then takes the first active one of kind "admin".
    std::stable_sort(rows.begin(), rows.end(), [](const QJsonObject &a, const QJsonObject &b) {
      return a.value("system"_L1).toBool() > b.value("system"_L1).toBool();
    });
    for (const QJsonObject &r : rows)
      if (!main && str(r, "kind") == "admin"_L1 && active(r)) main = r;
    if (!main) refuseRule(u"لا توجد خزينة رئيسية تستلم الدرج."_s);
    if (str(*main, "id") == tid) refuseRule(u"الخزينة الرئيسية لا تُسلَّم إلى نفسها."_s);
  }
  // Read before the transaction, so it is the balance without the correcting move; the count row
  // keeps it as what the books said.
  const qint64 system = d.balance(tid);
  const qint64 diff = counted - system;
  const QString note = textParam(p_, "p_note");
  store_.tx([&] {
    store_.insertRow(kCounts, QJsonObject{{"id", newUuid()},
                                          {"provider_id", d.caller().pid},
                                          {"treasury_id", tid},
                                          {"kind", handover ? "handover" : "count"},
                                          {"system", units(system)},
                                          {"counted", units(counted)},
                                          {"diff", units(diff)},
                                          {"note", orNull(note)},
                                          {"date", d.today()},
                                          {"created_at", d.now()},
                                          {"created_by", uid_}});
    // The difference goes to cash differences, so the book meets the count.
    const QString what = handover ? u"تسليم الدرج"_s : u"الجرد"_s;
    // Moves take positive amounts, hence -diff: counted 480 against 500 gives diff -20 and 20 out.
    // An exact count writes no move here, just the count row.
    if (diff < 0) d.move(tid, withNote(u"عجز في "_s + what, note), 0, -diff, false);
    if (diff > 0) d.move(tid, withNote(u"زيادة في "_s + what, note), diff, 0, false);
    // Leaves the lambda and not the transaction: the count and its difference are still saved. An
    // empty drawer has nothing to hand over, so no transfer is written.
    if (!handover || counted == 0) return;
    const QString mainId = str(*main, "id");
    // Recorded as direct without asking for the caller's level on the main safe, so a handover
    // never waits for acceptance as an ordinary transfer may.
    store_.insertRow(kTransfers, QJsonObject{{"id", newUuid()},
                                             {"provider_id", d.caller().pid},
                                             {"from_id", tid},
                                             {"to_id", mainId},
                                             {"amount", units(counted)},
                                             {"fee", 0},
                                             {"method", "cash"},
                                             {"ref", QJsonValue()},
                                             {"note", withNote(what, note)},
                                             {"status", "direct"},
                                             {"date", d.today()},
                                             {"created_at", d.now()},
                                             {"created_by", uid_},
                                             {"responded_at", d.now()},
                                             {"responded_by", uid_}});
    // Both sides are flagged as transfers, so the report keeps them apart from the shortage or
    // surplus, which counts as outside money.
    d.move(tid, u"تسليم الدرج إلى "_s + str(*main, "name"), 0, counted, true);
    d.move(mainId, u"تسليم "_s + str(t, "name"), counted, 0, true);
  });
  return QJsonObject{{"diff", units(diff)}, {"system", units(system)}, {"counted", units(counted)}};
}

// Books money that comes from or goes outside the treasuries. The reason is required and arrives
// as p_source for a deposit and p_category for a withdrawal; it becomes the start of the move's
// text, with the note behind it.
QJsonValue Procedures::moveMoney(bool deposit) {
  const QJsonObject any = anyTreasury("p_tid");
  TreasuryDesk d = deskFor(any);
  const QJsonObject t = d.treasuryAt(str(any, "id"), 1);
  if (!active(t)) refuseRule(u"الخزينة «%1» موقوفة."_s.arg(str(t, "name")));
  const qint64 amount = millisParam(p_, "p_amount");
  if (amount <= 0) refuseRule(u"اكتب المبلغ."_s);
  const QString reason = textParam(p_, deposit ? "p_source" : "p_category");
  if (reason.isEmpty()) refuseRule(deposit ? u"اختر مصدر الإيداع."_s : u"اختر نوع المصروف."_s);
  // A withdrawal may empty the treasury but not take it below zero; a deposit needs no such check.
  if (!deposit && amount > d.balance(str(t, "id")))
    refuseRule(u"المبلغ أكبر من رصيد %1."_s.arg(str(t, "name")));
  const QString desc = withNote(reason, textParam(p_, "p_note"));
  store_.tx([&] { d.move(str(t, "id"), desc, deposit ? amount : 0, deposit ? 0 : amount, false); });
  return QJsonValue();
}

// --- staff assignments

QJsonValue Procedures::staffGet() {
  // Gives the assignments of all the hotel's staff together with the treasuries that may be
  // assigned: active ones flagged reception_ok, which is the flag staffSet insists on.
  const TreasuryDesk d = desk();
  if (!d.manages()) deny(u"إسناد الخزائن للمالك والمدير."_s);
  const QString pid = d.caller().pid;
  QJsonArray assigned, assignable;
  for (const QJsonObject &a : hotelRows(store_, kStaff, pid))
    assigned.append(QJsonObject{{"employee_id", a.value("employee_id"_L1)},
                                {"treasury_id", a.value("treasury_id"_L1)},
                                {"level", a.value("level"_L1)}});
  QList<QJsonObject> rows = hotelRows(store_, kTreasuries, pid);
  sortTreasuries(rows);
  for (const QJsonObject &t : rows)
    if (active(t) && t.value("reception_ok"_L1).toBool())
      assignable.append(QJsonObject{{"id", t.value("id"_L1)},
                                    {"name", t.value("name"_L1)},
                                    {"kind", t.value("kind"_L1)},
                                    {"color", t.value("color"_L1)}});
  return QJsonObject{{"assigned", assigned}, {"assignable", assignable}};
}

// Replaces all assignments of one employee with the list given, so a treasury left out is taken
// away and an empty list removes them all. Other employees' rows are not touched.
QJsonValue Procedures::staffSet() {
  const TreasuryDesk d = desk();
  if (!d.manages()) deny(u"إسناد الخزائن للمالك والمدير."_s);
  const QString pid = d.caller().pid;
  const QString emp = textParam(p_, "p_emp");
  const auto staff = hotelStaff(store_, pid);
  // Without this check, rows could be written for someone who does not belong to the hotel.
  if (std::none_of(staff.begin(), staff.end(), [&](const auto &s) { return s.first == emp; }))
    refuseRule(u"الموظف ليس من فريق الفندق."_s);
  const QJsonValue items = p_.value("p_items"_L1);
  if (!items.isArray()) refuseInput(u"p_items: قائمة الخزائن المسندة"_s);
  QList<QJsonObject> rows;
  QSet<QString> chosen;
  for (const QJsonValue &v : items.toArray()) {
    const QJsonObject item = v.toObject();
    // Refuses the whole list if one id is unknown or belongs to another hotel; nothing has been
    // written at this point.
    const QJsonObject t = d.treasury(item.value("treasury_id"_L1).toString());
    if (!t.value("reception_ok"_L1).toBool())
      refuseRule(u"الخزينة «%1» لا تُسند إلى الموظفين."_s.arg(str(t, "name")));
    const QJsonValue level = item.value("level"_L1);
    // toInt gives 0 for a number that is not whole, so 1.5 differs from its toInt and is refused,
    // while 2.0 passes. A level sent as text fails isDouble.
    if (!level.isDouble() || level.toDouble() != double(level.toInt()) || level.toInt() < 0 ||
        level.toInt() > 2)
      refuseInput(u"مستوى العمل 0 أو 1 أو 2."_s);
    // Two rows for one treasury could carry different levels, and level() would quietly take the
    // higher one.
    if (chosen.contains(str(t, "id")))
      refuseInput(u"الخزينة «%1» مكررة في الإسناد."_s.arg(str(t, "name")));
    chosen.insert(str(t, "id"));
    rows.append(QJsonObject{{"id", newUuid()},
                            {"provider_id", pid},
                            {"employee_id", emp},
                            {"treasury_id", str(t, "id")},
                            {"level", level.toInt()}});
  }
  // Old rows go and new ones come in one transaction, so a failure leaves the employee with the
  // former assignments and not with none.
  store_.tx([&] {
    for (const QJsonObject &a : hotelRows(store_, kStaff, pid))
      if (str(a, "employee_id") == emp) store_.deleteRow(kStaff, rowId(a));
    for (const QJsonObject &a : rows)
      store_.insertRow(kStaff, a);
  });
  return QJsonValue();
}

// Finds the method by the procedure's name. An unknown name gives nullopt, which differs from the
// JSON null that update() and others return on success, so the caller can tell "not mine" from
// "done".
std::optional<QJsonValue> Procedures::call(const QString &name) {
  // Built once and shared by all calls. That works because the entries hold no object: each takes
  // the Procedures to run on as its argument. The lambdas let two names share one method with a
  // different flag.
  static const QHash<QString, std::function<QJsonValue(Procedures &)>> table = {
      {"hotel_treasury_summary", &Procedures::summary},
      {"hotel_treasury_ledger", &Procedures::ledger},
      {"hotel_treasury_report", &Procedures::report},
      {"hotel_treasury_create", &Procedures::create},
      {"hotel_treasury_update", &Procedures::update},
      {"hotel_treasury_bank_create", &Procedures::bankCreate},
      {"hotel_treasury_bank_update", &Procedures::bankUpdate},
      {"hotel_treasury_transfer", &Procedures::transfer},
      {"hotel_treasury_respond", &Procedures::respond},
      {"hotel_treasury_count", [](Procedures &p) { return p.count(false); }},
      {"hotel_drawer_handover", [](Procedures &p) { return p.count(true); }},
      {"hotel_treasury_deposit", [](Procedures &p) { return p.moveMoney(true); }},
      {"hotel_treasury_withdraw", [](Procedures &p) { return p.moveMoney(false); }},
      {"hotel_treasury_enable", &Procedures::enable},
      {"hotel_treasury_staff_get", &Procedures::staffGet},
      {"hotel_treasury_staff_set", &Procedures::staffSet},
  };
  const auto it = table.find(name);
  if (it == table.end()) return std::nullopt;
  return it.value()(*this);
}

} // namespace

// Makes a new object for each call, so remembered names and the fixed time do not carry over to
// the next. Refusals are not caught here and pass on to the caller.
std::optional<QJsonValue> treasuryProcedure(Store &store, const QString &name,
                                            const QJsonObject &params, const QString &uid,
                                            const QDateTime &now) {
  return Procedures(store, params, uid, now).call(name);
}

} // namespace standin
