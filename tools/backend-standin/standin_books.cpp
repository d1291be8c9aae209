/*
 * Keeps double-entry books for the hotels: it turns rows written elsewhere, such as payments,
 * charges, expenses and sales, into journal entries, answers the accounting procedures and checks
 * direct writes to the accounting tables. postDueEntries sweeps every hotel that has a start date,
 * and the books_posted table remembers each source row taken, which keeps it from being posted
 * twice. A procedure runs through Call, which checks the caller's right; changes made through
 * change() sweep first and then write in one transaction. RestGuard does the checking for direct
 * writes. Amounts are whole thousandths of the currency, so debits and credits can be compared
 * exactly.
 */
#include "standin_books.h"

#include "demo_hotel.h"
#include "http_server.h"
#include "rest_engine.h"
#include "standin_caller.h"
#include "standin_store.h"
#include "standin_treasury.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMap>
#include <QSet>

#include <algorithm>
#include <cmath>
#include <functional>

namespace standin {

namespace {

using Millis = qint64;

const QString kAccounts = QStringLiteral("hotel_accounts");
const QString kEntries = QStringLiteral("hotel_journal_entries");
const QString kLines = QStringLiteral("hotel_journal_lines");
const QString kSettings = QStringLiteral("hotel_system_settings");
const QString kTreasuries = QStringLiteral("hotel_treasuries");
const QString kMoves = QStringLiteral("hotel_treasury_moves");
const QString kItems = QStringLiteral("hotel_stock_items");
const QString kStockMoves = QStringLiteral("hotel_stock_moves");
const QString kMenu = QStringLiteral("hotel_outlet_items");
const QString kOutlets = QStringLiteral("hotel_outlets");
const QString kSales = QStringLiteral("hotel_outlet_sales");
const QString kAssets = QStringLiteral("hotel_fixed_assets");
const QString kBankLines = QStringLiteral("hotel_bank_lines");
const QString kBooksRight = QStringLiteral("acct");

// Reads a field as text whichever way it is stored: an entry number kept as the number 12 gives
// 12. A missing or null field gives an empty text, which the callers treat as not set.
QString str(const QJsonObject &r, const char *key) {
  const QJsonValue v = r.value(QLatin1String(key));
  if (v.isDouble()) return QString::number(v.toDouble(), 'g', 17);
  return v.toString();
}

QString dayText(const QDate &d) {
  return d.toString(Qt::ISODate);
}

// Takes the first ten characters as they are written, with no change of time zone. For the
// business day of a timestamp use Books::dayOf instead. An empty or unreadable text gives an
// invalid date.
QDate dateOf(const QString &text) {
  return QDate::fromString(text.left(10), Qt::ISODate);
}

// A text with no offset is read as UTC: the clock reading stays as it is and just its zone is set.
// Without this the result would depend on the time zone of the machine.
QDateTime instantOf(const QString &text) {
  QDateTime t = QDateTime::fromString(text, Qt::ISODateWithMs);
  if (!t.isValid()) t = QDateTime::fromString(text, Qt::ISODate);
  if (t.isValid() && t.timeSpec() == Qt::LocalTime) t.setTimeSpec(Qt::UTC);
  return t;
}

// A refusal with a code of its own (a check, a duplicate, a text too long).
[[noreturn]] void refuse(const QString &message, const QString &code, int status = 400) {
  throw PgError{status, code, message, {}, {}};
}

[[noreturn]] void denied() {
  deny(QStringLiteral("ليست لديك صلاحية على الحسابات."));
}

// A missing or unreadable amount counts as zero here. That suits stored rows; where a caller's
// amounts must be refused when they are bad, readMillis is used directly.
Millis amountOf(const QJsonObject &r, const char *key) {
  return readMillis(r.value(QLatin1String(key))).value_or(0);
}

// The desk stores a folio charge under the key of its category; a sale point's
// charge under the sale point's own name, which stands as it is.
QString chargeName(const QString &category) {
  static const QHash<QString, QString> names{
      {QStringLiteral("restaurant"), QStringLiteral("مطعم")},
      {QStringLiteral("laundry"), QStringLiteral("مغسلة")},
      {QStringLiteral("minibar"), QStringLiteral("ميني بار")},
      {QStringLiteral("other"), QStringLiteral("خدمة استثنائية")}};
  return names.value(category, category);
}

// Three decimals, as amounts are kept in thousandths: 1250 is shown as 1.250.
QString money(Millis m) {
  return QString::number(units(m), 'f', 3);
}

// --- the default chart of accounts

struct ChartRow {
  const char *code, *name, *type, *parent;
  // A group account heads others, and createEntry refuses lines on it. The contra flag marks the
  // two accounts, 1590 and 4090, that run against the usual side of their type.
  bool group = false, contra = false;
};

// The codes the automatic postings, the books panels and the manual entry's
// sample name; groups first so that their ids are known to their children.
constexpr ChartRow kChart[] = {
    {"1000", "الأصول", "asset", nullptr, true},
    {"2000", "الالتزامات", "liab", nullptr, true},
    {"3000", "حقوق الملكية", "equity", nullptr, true},
    {"4000", "الإيرادات", "rev", nullptr, true},
    {"5000", "المصروفات", "exp", nullptr, true},
    {"1010", "النقدية", "asset", "1000"},
    {"1020", "البنك", "asset", "1000"},
    {"1030", "ذمم الوكالات", "asset", "1000"},
    {"1040", "ذمم النزلاء", "asset", "1000"},
    {"1050", "مستحق من زنتافو", "asset", "1000"},
    {"1070", "المخزون", "asset", "1000"},
    {"1090", "أموال في الطريق", "asset", "1000"},
    {"1500", "الأصول الثابتة", "asset", "1000"},
    {"1590", "مجمع الإهلاك", "asset", "1000", false, true},
    {"2010", "دفعات مقدمة", "liab", "2000"},
    {"2020", "رسوم حكومية مستحقة", "liab", "2000"},
    {"2040", "ذمم الموردين", "liab", "2000"},
    {"3010", "رأس المال", "equity", "3000"},
    {"3020", "الأرباح المرحّلة", "equity", "3000"},
    {"4010", "إيراد الغرف", "rev", "4000"},
    {"4020", "إيرادات الخدمات", "rev", "4000"},
    {"4030", "إيرادات نقاط البيع", "rev", "4000"},
    {"4080", "إيرادات أخرى", "rev", "4000"},
    {"4090", "خصومات", "rev", "4000", false, true},
    {"5010", "الرواتب والأجور", "exp", "5000"},
    {"5020", "الكهرباء والمياه والوقود", "exp", "5000"},
    {"5030", "الصيانة", "exp", "5000"},
    {"5040", "عمولة المنصة", "exp", "5000"},
    {"5060", "المشتريات", "exp", "5000"},
    {"5065", "تكلفة البضاعة المباعة", "exp", "5000"},
    {"5066", "هالك وفروقات جرد المخزون", "exp", "5000"},
    {"5070", "مصروف الإهلاك", "exp", "5000"},
    {"5075", "أرباح وخسائر استبعاد الأصول", "exp", "5000"},
    {"5090", "فروقات الصندوق", "exp", "5000"},
    {"5095", "رسوم ومصاريف بنكية", "exp", "5000"},
    {"5099", "مصروفات أخرى", "exp", "5000"},
};

// Where money of a payment method lands.
QString accountOfMethod(const QString &method) {
  // Whatever is neither cash nor agency credit counts as bank money, and that includes an empty or
  // unknown method.
  if (method == QLatin1String("cash")) return QStringLiteral("1010");
  if (method == QLatin1String("agency_credit")) return QStringLiteral("1030");
  return QStringLiteral("1020");
}

QString methodLabel(const QString &method) {
  static const QHash<QString, QString> labels{{"cash", "نقدًا"},
                                              {"pos", "بطاقة مصرفية"},
                                              {"bank", "تحويل مصرفي"},
                                              {"cheque", "شيك"},
                                              {"company_transfer", "تحويل شركة"},
                                              {"agency_credit", "آجل على الوكالة"}};
  return labels.value(method, method);
}

// The expense account named by the words of a category or description.
QString expenseAccount(const QString &words) {
  // The words are looked for anywhere in the text and the first test that matches decides, so the
  // order of the lines matters: a text that holds both the word of 5030 and the word of 5095 goes
  // to 5030.
  const auto has = [&](const char *w) { return words.contains(QString::fromUtf8(w)); };
  if (has("رواتب") || has("أجور")) return QStringLiteral("5010");
  if (has("كهرباء") || has("مياه") || has("ماء") || has("وقود")) return QStringLiteral("5020");
  if (has("صيانة")) return QStringLiteral("5030");
  if (has("عمولة")) return QStringLiteral("5040");
  if (has("مشتريات")) return QStringLiteral("5060");
  if (has("رسوم")) return QStringLiteral("5095");
  if (has("عجز") || has("فرق")) return QStringLiteral("5090");
  // Money the owner takes out goes against capital and not to an expense account, so it does not
  // lower the year's profit.
  if (has("مسحوبات") || has("المالك")) return QStringLiteral("3010");
  return QStringLiteral("5099");
}

// The account that money coming into a treasury came from, by its words.
QString incomeAccount(const QString &words) {
  const auto has = [&](const char *w) { return words.contains(QString::fromUtf8(w)); };
  if (has("المالك") || has("رأس المال") || has("افتتاحي")) return QStringLiteral("3010");
  if (has("مبيعات")) return QStringLiteral("4030");
  if (has("النزلاء") || has("نزيل")) return QStringLiteral("1040");
  // A surplus goes to the same account as a shortage does in expenseAccount, so the two offset
  // each other there.
  if (has("زيادة") || has("فرق")) return QStringLiteral("5090");
  return QStringLiteral("4080");
}

std::optional<QJsonObject> settingsOf(const Store &store, const QString &pid) {
  for (const QJsonObject &r : store.rows(kSettings))
    if (str(r, "provider_id") == pid) return r;
  return std::nullopt;
}

// A readable accounting_start is what makes a hotel's books exist. With no settings row, or with a
// date that cannot be read, the books count as not enabled.
std::optional<QDate> startOf(const Store &store, const QString &pid) {
  const auto s = settingsOf(store, pid);
  if (!s) return std::nullopt;
  const QDate d = dateOf(str(*s, "accounting_start"));
  return d.isValid() ? std::optional<QDate>(d) : std::nullopt;
}

// --- what the books keep beside their tables: the lock, the automatic day
// close and the closed years, one JSON object per hotel among the settings.

struct BooksState {
  // The last locked day, itself included. Empty means nothing is locked.
  std::optional<QDate> lockedUntil;
  bool autoClose = false;
  // Whole hours after the next business day starts; autoClose adds a further 20 minutes.
  int autoCloseDelay = 3;
  QJsonArray years; // {year, net}

  static QString key(const QString &pid) { return QStringLiteral("books:") + pid; }
  // A hotel that has saved nothing yet reads as an empty object, which gives no lock, no automatic
  // close, a delay of 3 hours and no closed years.
  static BooksState load(const Store &store, const QString &pid) {
    const QJsonObject o = QJsonDocument::fromJson(store.meta(key(pid)).toUtf8()).object();
    BooksState s;
    const QDate lock = dateOf(o.value(QLatin1String("locked_until")).toString());
    if (lock.isValid()) s.lockedUntil = lock;
    s.autoClose = o.value(QLatin1String("auto_close")).toBool();
    s.autoCloseDelay = o.value(QLatin1String("auto_close_delay")).toInt(3);
    s.years = o.value(QLatin1String("years")).toArray();
    return s;
  }
  // Writes the whole object each time, so a change has to start from a loaded state, or the other
  // settings would be lost. An empty lock is written as null, which load reads back as no lock.
  void save(Store &store, const QString &pid) const {
    const QJsonObject o{
        {"locked_until", lockedUntil ? QJsonValue(dayText(*lockedUntil)) : QJsonValue()},
        {"auto_close", autoClose},
        {"auto_close_delay", autoCloseDelay},
        {"years", years}};
    store.setMeta(key(pid), QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact)));
  }
  bool closed(int year) const {
    for (const QJsonValue &y : years)
      if (y.toObject().value(QLatin1String("year")).toInt() == year) return true;
    return false;
  }
};

QString lockMessage(const QDate &lock) {
  return QStringLiteral("الدفاتر مقفلة حتى %1: لا تُقبل قيود أو مصروفات بتاريخ قبله أو يساويه.")
      .arg(dayText(lock));
}

// --- one hotel's books

// A line names its account by code (the postings) or by id (the entries the
// program sends).
struct Line {
  QString code;
  Millis debit = 0;
  Millis credit = 0;
  QJsonValue note;
  // When this is set, write() uses it and does not look the code up. moveTreasuries goes the other
  // way and finds the code from the id when the code is empty.
  QString accountId;
};

// Two lines moving `amount` from the credited account to the debited one; a
// negative amount turns them round.
QList<Line> pair(const QString &debit, const QString &credit, Millis amount) {
  // The debit line comes first in both cases, which Call::postLine relies on. For example, pair of
  // 1010 and 1040 with -5000 debits 1040 and credits 1010 with 5000 each, so no line carries a
  // negative amount.
  if (amount < 0) return {{credit, -amount, 0, {}, {}}, {debit, 0, -amount, {}, {}}};
  return {{debit, amount, 0, {}, {}}, {credit, 0, amount, {}, {}}};
}

class Books {
public:
  // The state is loaded with pid_ and not with the parameter, which has been moved from by then.
  // This depends on pid_ being declared before state_.
  Books(Store &store, QString pid, QDateTime now)
      : store_(store), pid_(std::move(pid)), now_(std::move(now)),
        state_(BooksState::load(store, pid_)) {}

  const QString &pid() const { return pid_; }
  Store &store() { return store_; }
  const QDateTime &now() const { return now_; }
  // Changes made through this reference stay in memory until saveState writes them.
  BooksState &state() { return state_; }
  void saveState() { state_.save(store_, pid_); }

  std::optional<QDate> start() const { return startOf(store_, pid_); }
  int dayStartHour() const {
    const auto s = settingsOf(store_, pid_);
    const QJsonValue h = s ? s->value(QLatin1String("day_start_hour")) : QJsonValue();
    // Without a number in the settings the business day starts at 6.
    return h.isDouble() ? h.toInt() : 6;
  }
  QDate today() const { return demoBusinessDate(now_, dayStartHour()); }
  // The business day an instant belongs to.
  QDate dayOf(const QString &instant) const {
    // An instant that cannot be read gives an invalid date, and the sweep then sets the row aside
    // instead of posting it on a guessed day.
    const QDateTime t = instantOf(instant);
    return t.isValid() ? demoBusinessDate(t, dayStartHour()) : QDate();
  }

  void requireOpen(const QDate &date) const {
    // Used for dates that a person chose: such an entry is refused, not moved. Automatic postings
    // go through openDate instead.
    if (state_.lockedUntil && date <= *state_.lockedUntil) refuseRule(lockMessage(*state_.lockedUntil));
  }
  // The date an automatic posting takes: its own, or the first open day after the lock.
  QDate openDate(const QDate &date) const {
    // With a lock on the 31st, a posting that belongs to the 20th is dated the 1st of the next
    // month. A late row thus still reaches the books without changing a closed period.
    if (state_.lockedUntil && date <= *state_.lockedUntil) return state_.lockedUntil->addDays(1);
    return date;
  }

  // --- the chart
  const QHash<QString, QJsonObject> &chart() {
    // Read from the store once for each Books object and kept by code. addAccount updates the
    // table and this copy together, so an account just made is found at once; rows changed by
    // other means are not seen by this object.
    if (!chartLoaded_) {
      chart_.clear();
      for (const QJsonObject &a : hotelRows(store_, kAccounts, pid_))
        chart_.insert(str(a, "code"), a);
      chartLoaded_ = true;
    }
    return chart_;
  }
  QString accountId(const QString &code) {
    const auto it = chart().constFind(code);
    // An unknown code is refused rather than written as a line without an account. Inside a
    // transaction this undoes the entry already begun.
    if (it == chart().constEnd())
      refuseRule(QStringLiteral("الحساب %1 غير موجود في دليل الحسابات.").arg(code));
    return rowId(*it);
  }
  std::optional<QJsonObject> accountById(const QString &id) {
    for (const QJsonObject &a : chart())
      if (rowId(a) == id) return a;
    return std::nullopt;
  }
  void addAccount(const QString &code, const QString &name, const QString &type,
                  const QString &parentCode, bool group, bool contra) {
    // An account that exists is left exactly as it is, its name included. This is what lets
    // ensureChart run on each sweep without doubling or resetting anything.
    if (chart().contains(code)) return;
    const QString at = isoTime(now_);
    // The parent is looked up in the accounts known so far, so a parent has to be added before its
    // children; otherwise the child is stored with no parent. The is_system flag set here is what
    // RestGuard checks when it refuses to edit the account.
    const QJsonObject row{{"id", newUuid()},
                          {"provider_id", pid_},
                          {"code", code},
                          {"name", name},
                          {"type", type},
                          {"parent_id", parentCode.isEmpty() || !chart_.contains(parentCode)
                                            ? QJsonValue()
                                            : QJsonValue(rowId(chart_.value(parentCode)))},
                          {"is_group", group},
                          {"is_contra", contra},
                          {"is_active", true},
                          {"is_system", true},
                          {"created_at", at},
                          {"updated_at", at}};
    store_.insertRow(kAccounts, row);
    chart_.insert(code, row);
  }
  // Adds what is missing from the fixed chart, then an account for each treasury with a code, then
  // one for each sale point. The sweep calls it before posting, because accountId throws for a
  // code that is not in the chart.
  void ensureChart() {
    for (const ChartRow &a : kChart)
      addAccount(QString::fromUtf8(a.code), QString::fromUtf8(a.name), QString::fromUtf8(a.type),
                 a.parent ? QString::fromUtf8(a.parent) : QString(), a.group, a.contra);
    // Each treasury is a cash sub-account of its own code.
    for (const QJsonObject &t : hotelRows(store_, kTreasuries, pid_)) {
      const QString code = str(t, "code");
      if (!code.isEmpty()) addAccount(code, str(t, "name"), "asset", "1000", false, false);
    }
    // Each sale point's sales have a revenue account of their own, from 4031
    // on; the outlet names it.
    for (QJsonObject o : hotelRows(store_, kOutlets, pid_)) {
      const QString held = str(o, "revenue_code");
      // A sale point keeps its account as long as the chart has it. A code that the chart lacks is
      // replaced by a new one.
      if (!held.isEmpty() && chart().contains(held)) continue;
      // Takes the first free number from 4031 up: with 4031 and 4032 in use, the next sale point
      // gets 4033.
      int n = 4031;
      while (chart().contains(QString::number(n)))
        ++n;
      const QString name = QStringLiteral("إيرادات ") + str(o, "name");
      addAccount(QString::number(n), name, "rev", "4000", false, false);
      // The code is written back to the sale point because the sweep reads it from there when it
      // posts a sale.
      o.insert("revenue_code", QString::number(n));
      o.insert("revenue", name);
      store_.updateRow(kOutlets, rowId(o), o);
    }
  }

  // --- treasuries
  QHash<QString, QJsonObject> treasuriesById() const {
    QHash<QString, QJsonObject> out;
    for (const QJsonObject &t : hotelRows(store_, kTreasuries, pid_))
      out.insert(rowId(t), t);
    return out;
  }
  QJsonObject treasury(const QString &id) const {
    const auto t = treasuriesById().value(id);
    // A treasury with no active field counts as active; just an explicit false closes it. An
    // unknown id gives an empty object and is refused in the same way.
    if (t.isEmpty() || t.value(QLatin1String("active")) == QJsonValue(false))
      refuseRule(QStringLiteral("الخزينة غير موجودة أو موقوفة."));
    return t;
  }
  // The namespace is spelled out because this method hides the free function of the same name;
  // without it the name would refer to the method itself.
  Millis treasuryBalance(const QString &id) const { return standin::treasuryBalance(store_, id); }
  QJsonArray treasuryChoices() const {
    QList<QJsonObject> list = hotelRows(store_, kTreasuries, pid_);
    std::sort(list.begin(), list.end(), [](const QJsonObject &a, const QJsonObject &b) {
      return a.value(QLatin1String("sort")).toInt() < b.value(QLatin1String("sort")).toInt();
    });
    QJsonArray out;
    for (const QJsonObject &t : list)
      if (t.value(QLatin1String("active")) != QJsonValue(false))
        out.append(QJsonObject{{"id", rowId(t)}, {"name", str(t, "name")}});
    return out;
  }

  // --- the journal
  qint64 nextNo() {
    // The highest number is read once, at the first use, and counted up in memory after that. Two
    // Books objects of one hotel must therefore not hand out numbers by turns: the one that read
    // first would repeat the other's. A hotel with no entries starts at 1.
    if (lastNo_ < 0) {
      auto st = store_.db().prepare(
          QStringLiteral("SELECT COALESCE(MAX(json_extract(json, '$.entry_no')), 0) FROM rows"
                         " WHERE tbl=? AND json_extract(json, '$.provider_id')=?"));
      st.bind(1, kEntries).bind(2, pid_);
      lastNo_ = st.step() ? st.int64(0) : 0;
    }
    return ++lastNo_;
  }

  // Writes an entry and its lines; lines of zero are left out. Gives the entry.
  QJsonObject write(const QDate &date, const QString &description, const QString &refType,
                    const QString &refId, const QList<Line> &lines, const QString &status,
                    const QString &by = {}, const QString &reverses = {}) {
    // Neither the balance of the lines nor the lock is checked here; both are left to the caller.
    // The caller also has to hold a transaction, since an account refused halfway through the
    // lines would otherwise leave a partial entry behind.
    const QString at = isoTime(now_);
    const QString id = newUuid();
    QJsonObject entry{
        {"id", id},
        {"provider_id", pid_},
        {"entry_no", nextNo()},
        {"entry_date", dayText(date)},
        {"description", description},
        {"ref_type", refType},
        {"ref_id", refId.isEmpty() ? QJsonValue() : QJsonValue(refId)},
        {"status", status},
        {"reverses_entry_id", reverses.isEmpty() ? QJsonValue() : QJsonValue(reverses)},
        {"created_by", by.isEmpty() ? QJsonValue() : QJsonValue(by)},
        {"created_at", at},
        {"updated_at", at}};
    store_.insertRow(kEntries, entry);
    // The list covers the latest write alone, so lineIds() has to be read before another entry is
    // written.
    lineIds_.clear();
    for (const Line &l : lines) {
      if (l.debit == 0 && l.credit == 0) continue;
      lineIds_.append(newUuid());
      store_.insertRow(kLines, QJsonObject{{"id", lineIds_.last()},
                                           {"provider_id", pid_},
                                           {"entry_id", id},
                                           {"account_id", l.accountId.isEmpty() ? accountId(l.code)
                                                                                : l.accountId},
                                           {"debit", units(l.debit)},
                                           {"credit", units(l.credit)},
                                           {"note", l.note},
                                           {"created_at", at},
                                           {"updated_at", at}});
    }
    return entry;
  }

  // A posting of the books' own operations; money that enters or leaves a
  // treasury is a movement of that treasury too.
  QJsonObject postWithMoves(const QDate &date, const QString &description, const QString &refType,
                            const QString &refId, const QList<Line> &lines, const QString &by) {
    // Checked before anything is written. Entries that may land in a locked period, such as the
    // closing of a year, call write() directly.
    requireOpen(date);
    const QJsonObject entry = write(date, description, refType, refId, lines, "posted", by);
    // The entry comes first because its id goes on the treasury movements. The sweep passes over
    // movements that name an entry, so this money is not posted a second time.
    moveTreasuries(rowId(entry), date, description, lines);
    return entry;
  }
  void moveTreasuries(const QString &entryId, const QDate &date, const QString &description,
                      const QList<Line> &lines) {
    // Treasuries are matched by code, as each one with a code has an account of that code in the
    // chart.
    QHash<QString, QString> byCode;
    for (const QJsonObject &t : hotelRows(store_, kTreasuries, pid_))
      if (!str(t, "code").isEmpty()) byCode.insert(str(t, "code"), rowId(t));
    for (const Line &l : lines) {
      QString code = l.code;
      // Lines that came from stored rows carry an account id and no code, so the code is looked up
      // before the comparison.
      if (code.isEmpty())
        if (const auto a = accountById(l.accountId)) code = str(*a, "code");
      const QString tid = byCode.value(code);
      // Lines on other accounts move no cash and are passed over. For a treasury's own account the
      // debit is money in and the credit is money out.
      if (tid.isEmpty() || (l.debit == 0 && l.credit == 0)) continue;
      addTreasuryMove(store_, pid_, tid, date, now_, description, l.debit, l.credit, false,
                      entryId);
    }
  }

  // Debit minus credit of an account's counted lines, dated up to `until` (all when invalid).
  Millis balance(const QString &code, const QDate &until = {}) {
    const QString account = accountId(code);
    QHash<QString, QDate> counted;
    for (const QJsonObject &e : hotelRows(store_, kEntries, pid_)) {
      const QString s = str(e, "status");
      // A reversed entry still counts, because the entry that reverses it is posted too and the
      // two cancel out. Dropping the reversed one would leave the reversal standing alone. Drafts
      // do not count.
      if (s == QLatin1String("posted") || s == QLatin1String("reversed"))
        counted.insert(rowId(e), dateOf(str(e, "entry_date")));
    }
    Millis sum = 0;
    for (const QJsonObject &l : hotelRows(store_, kLines, pid_)) {
      if (str(l, "account_id") != account) continue;
      const auto it = counted.constFind(str(l, "entry_id"));
      // Lines of drafts, or of entries after the given date, fall out here. The date itself is
      // included.
      if (it == counted.constEnd() || (until.isValid() && *it > until)) continue;
      sum += amountOf(l, "debit") - amountOf(l, "credit");
    }
    return sum;
  }

  // The ids of the lines the last write made, in the order of its non-zero lines.
  const QStringList &lineIds() const { return lineIds_; }

  void sweep();
  // Depreciation of the months that ended, up to last month; gives its total.
  Millis depreciate(const QString &by = {});

private:
  void autoClose();
  QList<QJsonObject> unposted(const QString &table, const QString &suffix = {},
                              const QString &where = {});
  QStringList openAdvances();
  void markPosted(const QString &source, const QString &entryId);

  Store &store_;
  QString pid_;
  QDateTime now_;
  BooksState state_;
  QHash<QString, QJsonObject> chart_;
  bool chartLoaded_ = false;
  // Minus one means the highest number has not been read yet; zero is a real answer, for a hotel
  // with no entries.
  qint64 lastNo_ = -1;
  QStringList lineIds_;
};

// The sources posted so far, one key per row a posting came from.
void ensureRegister(Store &store) {
  // The pair of hotel and source is unique. entry_id stays null for a source that was remembered
  // without an entry, and the sweep's pass over voided sales uses that to tell whether a sale
  // reached the books.
  store.db().exec(
      QStringLiteral("CREATE TABLE IF NOT EXISTS books_posted(pid TEXT NOT NULL,"
                     " source TEXT NOT NULL, entry_id TEXT, PRIMARY KEY(pid, source))"));
}

// The hotel's rows of a table that the books have not taken yet, their key
// being the table, "/", the row's id and the suffix; `where` narrows them.
QList<QJsonObject> Books::unposted(const QString &table, const QString &suffix,
                                   const QString &where) {
  // The caller has to build the same key when it marks the row, for example hotel_stays/ID/prepaid
  // for the suffix /prepaid, or the row comes back on each pass. The COALESCE is there because
  // joining text with a null gives null in SQL, which would match no key. The where text becomes
  // part of the statement, so it must be fixed text from this code and not a value from a request.
  auto st = store_.db().prepare(
      QStringLiteral("SELECT r.json FROM rows r WHERE r.tbl=?1"
                     " AND json_extract(r.json, '$.provider_id')=?2%1 AND NOT EXISTS"
                     " (SELECT 1 FROM books_posted p WHERE p.pid=?2"
                     " AND p.source = ?1 || '/' || r.id || COALESCE(?3, '')) ORDER BY r.rowid")
          .arg(where));
  st.bind(1, table).bind(2, pid_).bind(3, suffix);
  QList<QJsonObject> out;
  // The rows are gathered before returning, so the statement is finished when the caller starts to
  // write.
  while (st.step())
    out.append(QJsonDocument::fromJson(st.bytes(0)).object());
  return out;
}

// The payments taken before their guests came whose advance is still open.
QStringList Books::openAdvances() {
  // The prefix advance/ has eight characters, so the payment id starts at the ninth. The pattern
  // does not match advance-applied/, since the slash has to follow the word directly. An advance
  // is open while no applied key with the same id exists.
  auto st = store_.db().prepare(QStringLiteral(
      "SELECT substr(p.source, 9) FROM books_posted p WHERE p.pid=?1 AND p.source LIKE 'advance/%'"
      " AND NOT EXISTS (SELECT 1 FROM books_posted q WHERE q.pid=?1"
      " AND q.source = 'advance-applied/' || substr(p.source, 9))"));
  st.bind(1, pid_);
  QStringList out;
  while (st.step())
    out.append(st.text(0));
  return out;
}

void Books::markPosted(const QString &source, const QString &entryId) {
  // Replacing lets a source be marked again without an error; the later entry id then stands.
  auto st = store_.db().prepare(
      QStringLiteral("INSERT OR REPLACE INTO books_posted(pid, source, entry_id) VALUES(?, ?, ?)"));
  st.bind(1, pid_).bind(2, source).bindOptional(3, entryId);
  st.run();
}

// The cash-drawer key a payment method is counted under at the day close.
QString closeKeyOf(const QString &method) {
  if (method == QLatin1String("cash") || method == QLatin1String("wallet") ||
      method == QLatin1String("company_transfer"))
    return method;
  if (method == QLatin1String("card") || method == QLatin1String("pos") ||
      method == QLatin1String("card_online"))
    return QStringLiteral("card");
  return QStringLiteral("other");
}

// True once the guest has been in the room, even after leaving. Every other status counts as not
// arrived, including the empty one of a stay that was not found.
bool stayed(const QJsonObject &stay) {
  const QString s = str(stay, "status");
  return s == QLatin1String("in_house") || s == QLatin1String("checked_out");
}

// A day the desk did not close is closed at the chosen hour after the next
// day starts, counting the cash as expected.
void Books::autoClose() {
  const auto first = start();
  if (!state_.autoClose || !first) return;
  const int h = dayStartHour();
  // Days that already have a close row are left alone, whether a person or an earlier pass closed
  // them.
  QSet<QString> closed;
  for (const QJsonObject &d : hotelRows(store_, QStringLiteral("hotel_day_closes"), pid_))
    closed.insert(str(d, "business_date"));
  // Read only once a day is due.
  QList<QJsonObject> stays, payments, charges;
  bool read = false;
  const QDate last = today().addDays(-1);
  // Looks at yesterday and the 60 days before it, and not before the books start. Older days
  // without a close stay open and are listed by health.
  for (QDate d = std::max(*first, last.addDays(-60)); d <= last; d = d.addDays(1)) {
    if (closed.contains(dayText(d))) continue;
    // The hotel clock runs two hours ahead of UTC, so a day that starts at 6 begins at 04:00 UTC.
    const QDateTime from = QDateTime(d, QTime(0, 0), Qt::UTC).addSecs(qint64(h - 2) * 3600);
    // With a start at 6 and a delay of 3 hours, a day falls due at 07:20 UTC on the next date,
    // which is 09:20 on the hotel clock.
    const QDateTime due = from.addDays(1).addSecs(qint64(state_.autoCloseDelay) * 3600 + 20 * 60);
    // Days are taken in order, so if this one is not due yet the later ones are not due either.
    if (now_ < due) break;
    if (!read) {
      stays = hotelRows(store_, QStringLiteral("hotel_stays"), pid_);
      payments = hotelRows(store_, QStringLiteral("hotel_payments"), pid_);
      charges = hotelRows(store_, QStringLiteral("hotel_folio_charges"), pid_);
      read = true;
    }
    const auto inDay = [&](const QJsonObject &r) {
      const QDateTime at = instantOf(str(r, "created_at"));
      // The start belongs to the day and the end does not, so a row written exactly at the change
      // of day is counted once.
      return at.isValid() && at >= from && at < from.addDays(1);
    };
    Millis rooms = 0, extras = 0, receipts = 0;
    QMap<QString, Millis> expected;
    for (const QJsonObject &s : stays) {
      const QDate in = dateOf(str(s, "check_in")), out = dateOf(str(s, "check_out"));
      if (!stayed(s) || !in.isValid() || !(in <= d && d < out)) continue;
      // A stay's total is spread evenly over its nights: 300.000 for three nights puts 100.000 on
      // this day. The day of check-out is not a night.
      rooms += amountOf(s, "total") / std::max<qint64>(1, in.daysTo(out));
    }
    for (const QJsonObject &c : charges)
      if (inDay(c)) extras += amountOf(c, "amount");
    for (const QJsonObject &p : payments)
      if (inDay(p) && str(p, "method") != QLatin1String("agency_credit")) {
        // Agency credit has been left out by the test above, as no money comes in for it. The
        // other methods are added up under the keys of the day close.
        expected[closeKeyOf(str(p, "method"))] += amountOf(p, "amount");
        receipts += amountOf(p, "amount");
      }
    QJsonObject counted;
    for (auto it = expected.cbegin(); it != expected.cend(); ++it)
      counted.insert(it.key(), units(it.value()));
    // Expected and actual hold the same figures, so the difference is zero and the sweep posts no
    // cash difference. The sweep reads the day closes after calling this method, so a row made
    // here is posted in the same pass.
    store_.insertRow(QStringLiteral("hotel_day_closes"),
                     QJsonObject{{"id", newUuid()},
                                 {"provider_id", pid_},
                                 {"business_date", dayText(d)},
                                 {"room_revenue", units(rooms)},
                                 {"extras_total", units(extras)},
                                 {"receipts_total", units(receipts)},
                                 {"expected", counted},
                                 {"actual", counted},
                                 {"difference", 0},
                                 {"auto", true},
                                 {"closed_by", QJsonValue()},
                                 {"closed_at", isoTime(now_)},
                                 {"created_at", isoTime(now_)},
                                 {"updated_at", isoTime(now_)}});
  }
}

QDate monthEnd(const QDate &firstOfMonth) {
  return firstOfMonth.addMonths(1).addDays(-1);
}

// Collects the shares of all assets by month first, then writes one entry a month and updates the
// assets at the end. An asset's last_period records how far it has come, so a second run finds
// nothing to do and returns 0.
Millis Books::depreciate(const QString &by) {
  const QDate thisMonth(today().year(), today().month(), 1);
  // Per month, each asset's share; the assets' new figures.
  QMap<QDate, QList<Line>> months;
  QList<QJsonObject> changed;
  Millis total = 0;
  for (QJsonObject a : hotelRows(store_, kAssets, pid_)) {
    if (str(a, "status") != QLatin1String("active")) continue;
    const QDate bought = dateOf(str(a, "acquired_on"));
    // At least one month, because the amount is divided by it.
    const int life = std::max(1, a.value(QLatin1String("life_months")).toInt());
    const Millis base = amountOf(a, "cost") - amountOf(a, "salvage");
    const Millis monthly = base / life;
    Millis accumulated = amountOf(a, "accumulated");
    const QDate lastDone = dateOf(str(a, "last_period"));
    // Depreciation starts in the month after the purchase. An asset bought in the middle of March
    // gets its first share for April, and later runs go on from the month after last_period.
    QDate m = lastDone.isValid() ? lastDone.addMonths(1)
                                 : QDate(bought.year(), bought.month(), 1).addMonths(1);
    bool any = false;
    // The running month is left out, so April's share is posted once May has begun. An asset also
    // stops when its cost less salvage is used up.
    for (; m < thisMonth && accumulated < base; m = m.addMonths(1)) {
      // The last month takes what rounding left over.
      const Millis left = base - accumulated;
      // Division drops a remainder, so the final share is whatever is left. With 1000000 over 3
      // months the share is 333333; in the third month 333334 is left, less than two shares, and
      // is taken whole. If the monthly share rounds down to zero, the full amount goes in one
      // month.
      const Millis share = left < 2 * monthly || monthly <= 0 ? left : monthly;
      accumulated += share;
      total += share;
      // One credit line for each asset, with its name as the note. The debit that balances them is
      // added when the month's entry is written.
      months[m].append({"1590", 0, share, str(a, "name"), {}});
      a.insert("last_period", dayText(m));
      any = true;
    }
    // Assets with no month due are not rewritten.
    if (!any) continue;
    a.insert("accumulated", units(accumulated));
    a.insert("updated_at", isoTime(now_));
    changed.append(a);
  }
  for (auto it = months.cbegin(); it != months.cend(); ++it) {
    Millis sum = 0;
    for (const Line &l : it.value())
      sum += l.credit;
    QList<Line> lines{{"5070", sum, 0, {}, {}}};
    lines += it.value();
    // The entry takes the last day of its month, or the first open day if that month is locked.
    // The description still names the month it is for.
    write(openDate(monthEnd(it.key())),
          QStringLiteral("إهلاك الأصول الثابتة لشهر %1").arg(it.key().toString("yyyy-MM")),
          QStringLiteral("depreciation"), {}, lines, QStringLiteral("posted"), by);
  }
  for (const QJsonObject &a : changed)
    store_.updateRow(kAssets, rowId(a), a);
  return total;
}

// The words of an entry that sums a day's rows of one source.
QString summaryOf(const QString &refType, const QDate &date, int count) {
  static const QHash<QString, QString> words{{"payment", "دفعات النزلاء"},
                                             {"charge", "خدمات على النزلاء"},
                                             {"adjustment", "خصومات واستردادات"},
                                             {"expense", "مصروفات"},
                                             {"day_close", "إيراد الغرف"},
                                             {"day_close_diff", "فروق الصندوق"},
                                             {"platform_prepaid", "حجوزات مدفوعة عبر المنصة"},
                                             {"deposit_apply", "عرابين طُبّقت عند الوصول"},
                                             {"settlement", "تسويات الوكالات"},
                                             {"treasury", "حركات الخزائن"},
                                             {"outlet", "مبيعات نقاط البيع"},
                                             {"zv_commission", "عمولة المنصة"},
                                             {"zv_payout", "تحويلات من المنصة"},
                                             {"opening", "أرصدة الخزائن الافتتاحية"}};
  // A kind with no words of its own is shown under its own key.
  return QStringLiteral("%1 — %2 (%3 حركة)")
      .arg(words.value(refType, refType), dayText(date))
      .arg(count);
}

// One posting the sweep found due.
struct Due {
  QDate date;
  // Orders the postings within a day; it is empty where the source has no time to give.
  QString at;
  // The key under which the row is marked in books_posted. It has to equal the one that unposted
  // builds for the row.
  QString source;
  QString description;
  QString refType;
  QString refId;
  QList<Line> lines;
};

// Runs in three steps: it gathers the due postings from each source, groups them by day and kind
// and writes the entries, then numbers entries that have no number and removes lines without an
// entry. The chart comes first because the postings need its accounts, and the automatic close
// comes before the day closes are read. It opens no transaction of its own; postDueEntries
// provides one.
void Books::sweep() {
  const auto first = start();
  if (!first) return;
  ensureRegister(store_);
  ensureChart();
  autoClose();
  depreciate();
  const QJsonObject settings = settingsOf(store_, pid_).value_or(QJsonObject());
  const double feePercent = settings.value(QLatin1String("gov_fee_percent")).toDouble();
  const Millis feePerNight = amountOf(settings, "gov_fee_per_night");
  // Decides whether the percentage also applies to folio charges. Room revenue bears it either
  // way, in the day close below.
  const bool feeOnServices = str(settings, "gov_fee_base") == QLatin1String("rooms_services");

  QHash<QString, QString> roomNo;
  for (const QJsonObject &r : hotelRows(store_, QStringLiteral("hotel_rooms"), pid_))
    roomNo.insert(rowId(r), str(r, "room_number"));
  // The stays the rows of this pass name, read one by one.
  QHash<QString, QJsonObject> stays;
  // Stays that are not found are cached too, as an empty object, so a missing one is looked up
  // just once in a pass.
  const auto stayOf = [&](const QString &id) -> QJsonObject {
    if (id.isEmpty()) return {};
    if (!stays.contains(id))
      stays.insert(id, rowById(store_, QStringLiteral("hotel_stays"), id).value_or(QJsonObject()));
    return stays.value(id);
  };
  const auto guest = [&](const QString &stayId) {
    const QJsonObject s = stayOf(stayId);
    QString who = str(s, "guest_name");
    const QString room = roomNo.value(str(s, "room_id"));
    if (!room.isEmpty()) who += QStringLiteral(" (غرفة %1)").arg(room);
    // Falls back to a general word for a guest when neither a name nor a room is known, so the
    // description is not left blank.
    return who.isEmpty() ? QStringLiteral("نزيل") : who;
  };

  QList<Due> due;
  // The keys handled in this pass. The register gets the due ones at the end, so without this set
  // a sale and void added together would be met again by the later search for voids.
  QSet<QString> taken;
  // A row that the books will never take (dated before they start, without a
  // date, or of a kind that is not posted) is remembered too, so that it is
  // not read again.
  const auto skip = [&](const QString &source) {
    // Once marked, the row stays out for good: no later pass reads it again, even if its date or
    // kind is changed afterwards.
    if (!taken.contains(source)) markPosted(source, {});
    taken.insert(source);
  };
  const auto add = [&](const QString &source, const QDate &date, const QString &at,
                       const QString &description, const char *refType, const QString &refId,
                       const QList<Line> &lines) {
    // The way in for nearly every posting: a key seen in this pass is ignored, a row with no valid
    // date or from before the start is set aside, and the rest waits in due until it is grouped.
    if (taken.contains(source)) return;
    if (!date.isValid() || date < *first) return skip(source);
    taken.insert(source);
    due.append({date, at, source, description, QString::fromLatin1(refType), refId, lines});
  };

  const QHash<QString, QJsonObject> treasuries = treasuriesById();
  // The day of a treasury's first movement.
  const auto firstMove = [&](const QString &tid) {
    // The smallest date can be found by comparing text, since ISO dates sort in the order of time.
    // A treasury with no movements gives an invalid date.
    auto st = store_.db().prepare(
        QStringLiteral("SELECT MIN(json_extract(json, '$.date')) FROM rows WHERE tbl=?"
                       " AND json_extract(json, '$.treasury_id')=?"));
    st.bind(1, kMoves).bind(2, tid);
    return st.step() ? dateOf(st.text(0)) : QDate();
  };
  for (const QJsonObject &t : unposted(kTreasuries, QStringLiteral("/opening"))) {
    const Millis opening = amountOf(t, "opening");
    const QString code = str(t, "code");
    const QString source = QStringLiteral("hotel_treasuries/%1/opening").arg(rowId(t));
    // A treasury's opening and code are fixed when it is made.
    if (opening == 0 || code.isEmpty()) {
      skip(source);
      continue;
    }
    QDate d = dayOf(str(t, "created_at"));
    // A movement dated before the treasury was entered pulls the opening back with it, so that the
    // balance is there before money is taken from it.
    if (const QDate moved = firstMove(rowId(t)); moved.isValid()) d = std::min(d, moved);
    // An opening from before the books began is raised to the start date. Left on its own day it
    // would be set aside by add, and the treasury would begin without its balance.
    add(source, std::max(d, *first), {},
        QStringLiteral("رصيد افتتاحي — %1").arg(str(t, "name")), "opening", rowId(t),
        pair(code, "3010", opening));
  }

  // Guests' money: on a booking not yet arrived it is an advance until they do.
  QStringList advances;
  for (const QJsonObject &p : unposted(QStringLiteral("hotel_payments"))) {
    const QString id = rowId(p);
    const QJsonObject stay = stayOf(str(p, "stay_id"));
    const QDate d = dayOf(str(p, "created_at"));
    const QString method = str(p, "method");
    // An advance needs a stay that exists, has not arrived and is not cancelled. Agency credit
    // brings in no money and so is not treated as one.
    const bool advance = !stayed(stay) && method != QLatin1String("agency_credit") &&
                         str(stay, "status") != QLatin1String("cancelled") && !stay.isEmpty();
    const QString text =
        QStringLiteral("دفعة %1 — %2").arg(methodLabel(method), guest(str(p, "stay_id")));
    // The same date test that add makes. A payment from before the books began gets no advance
    // key, so nothing is applied later against an account that never received it.
    if (advance && d.isValid() && d >= *first) advances.append(QStringLiteral("advance/") + id);
    // For 200.000 in cash before arrival, 1010 is debited and 2010 credited; after arrival the
    // credit goes straight to 1040. The advance is moved from 2010 to 1040 by the loop below once
    // the guest is in.
    add(QStringLiteral("hotel_payments/") + id, d, str(p, "created_at"),
        advance ? QStringLiteral("عربون قبل الوصول — ") + text : text, "payment", id,
        pair(accountOfMethod(method), advance ? "2010" : "1040", amountOf(p, "amount")));
  }
  for (const QString &id : openAdvances()) {
    const auto p = rowById(store_, QStringLiteral("hotel_payments"), id);
    if (!p) continue;
    const QJsonObject stay = stayOf(str(*p, "stay_id"));
    // Dated by the later of payment and check-in: money paid on the 3rd for an arrival on the 10th
    // is applied on the 10th. While the stay has not arrived, or is cancelled, the amount stays on
    // 2010.
    if (stayed(stay))
      add(QStringLiteral("advance-applied/") + id,
          std::max(dayOf(str(*p, "created_at")), dateOf(str(stay, "check_in"))), {},
          QStringLiteral("تطبيق عربون عند الوصول — ") + guest(str(*p, "stay_id")), "deposit_apply",
          id, pair("2010", "1040", amountOf(*p, "amount")));
  }
  for (const QJsonObject &s :
       unposted(QStringLiteral("hotel_stays"), QStringLiteral("/prepaid"),
                QStringLiteral(" AND json_extract(json, '$.source')='platform'"
                               " AND json_extract(json, '$.status') IN"
                               " ('in_house', 'checked_out')"))) {
    const Millis paid = amountOf(s, "paid");
    // Not marked, so a stay whose paid amount is entered later is still picked up.
    if (paid == 0) continue;
    // Puts the row at hand into the cache, which saves guest() from reading it again.
    stays.insert(rowId(s), s);
    add(QStringLiteral("hotel_stays/%1/prepaid").arg(rowId(s)), dateOf(str(s, "check_in")), {},
        QStringLiteral("حجز مدفوع عبر المنصة — ") + guest(rowId(s)), "platform_prepaid", rowId(s),
        pair("1050", "1040", paid));
  }
  for (const QJsonObject &c : unposted(QStringLiteral("hotel_folio_charges"))) {
    const Millis amount = amountOf(c, "amount");
    // The fee is taken out of the amount and not added to it. At 2 percent, a charge of 100.000
    // debits 1040 with 100.000, credits 4020 with 98.000 and 2020 with 2.000.
    const Millis fee = feeOnServices ? std::llround(double(amount) * feePercent / 100) : 0;
    QList<Line> lines = pair("1040", "4020", amount);
    // The second line of pair is the credit to 4020 as long as the amount is not negative. For a
    // negative charge these lines are dropped and a plain turned pair is posted instead, without a
    // fee.
    lines[1].credit -= fee;
    if (fee != 0) lines.append({"2020", 0, fee, {}, {}});
    add(QStringLiteral("hotel_folio_charges/") + rowId(c), dayOf(str(c, "created_at")),
        str(c, "created_at"),
        QStringLiteral("خدمة %1 — %2")
            .arg(chargeName(str(c, "category")), guest(str(c, "stay_id"))),
        "charge", rowId(c), amount < 0 ? pair("1040", "4020", amount) : lines);
  }
  for (const QJsonObject &a : unposted(QStringLiteral("hotel_adjustments"))) {
    const bool refund = str(a, "kind") == QLatin1String("refund");
    if (!refund && str(a, "kind") != QLatin1String("discount")) {
      skip(QStringLiteral("hotel_adjustments/") + rowId(a));
      continue;
    }
    QString text = (refund ? QStringLiteral("استرداد للنزيل ") : QStringLiteral("خصم للنزيل ")) +
                   guest(str(a, "stay_id"));
    if (!str(a, "reason").isEmpty()) text += QStringLiteral(" — ") + str(a, "reason");
    // A refund debits 1040 and credits the cash account, while a discount debits 4090 and credits
    // 1040. Both amounts are expected to be positive in the row; the kind sets the direction.
    add(QStringLiteral("hotel_adjustments/") + rowId(a), dayOf(str(a, "created_at")),
        str(a, "created_at"), text, "adjustment", rowId(a),
        refund ? pair("1040", "1010", amountOf(a, "amount"))
               : pair("4090", "1040", amountOf(a, "amount")));
  }
  for (const QJsonObject &e : unposted(QStringLiteral("hotel_expenses"))) {
    QString text = QStringLiteral("مصروف: ") + str(e, "category");
    if (!str(e, "note").isEmpty()) text += QStringLiteral(" — ") + str(e, "note");
    // Without a date of its own an expense is of the day it was written.
    const QDate d = dateOf(str(e, "expense_date"));
    // The account is chosen from the category alone, while the note just adds to the description.
    // The other side is the cash account 1010.
    add(QStringLiteral("hotel_expenses/") + rowId(e), d.isValid() ? d : dayOf(str(e, "created_at")),
        str(e, "created_at"), text, "expense", rowId(e),
        pair(expenseAccount(str(e, "category")), "1010", amountOf(e, "amount")));
  }
  // The nights sold on each day, counted once for all the day closes of the
  // pass, and only when the fee is charged by the night.
  QHash<QDate, qint64> nightsOn;
  // The flag is needed because an empty map can be a finished count, when no stay has a night to
  // give.
  bool nightsCounted = false;
  const auto nightsOf = [&](const QDate &day) {
    if (!nightsCounted) {
      for (const QJsonObject &s : hotelRows(store_, QStringLiteral("hotel_stays"), pid_)) {
        const QDate in = dateOf(str(s, "check_in")), out = dateOf(str(s, "check_out"));
        // Stays of more than 366 nights are left out of the count, which also keeps the loop below
        // short when a date is mistyped.
        if (!stayed(s) || !in.isValid() || !out.isValid() || in.daysTo(out) > 366) continue;
        // From the 1st to the 4th this counts the nights of the 1st, 2nd and 3rd. Nights before
        // the books start are not counted.
        for (QDate n = std::max(in, *first); n < out; n = n.addDays(1))
          ++nightsOn[n];
      }
      nightsCounted = true;
    }
    return nightsOn.value(day);
  };
  for (const QJsonObject &d : unposted(QStringLiteral("hotel_day_closes"))) {
    const QString source = QStringLiteral("hotel_day_closes/") + rowId(d);
    const QDate day = dateOf(str(d, "business_date"));
    const Millis gross = amountOf(d, "room_revenue");
    const qint64 nights = feePerNight != 0 && day.isValid() ? nightsOf(day) : 0;
    // For 300.000 of room revenue, 2 percent and 5 nights at 1.000, the fee is 6.000 plus 5.000,
    // so 11.000 goes to 2020 and 289.000 to 4010. The limits keep it between zero and the revenue,
    // so a day without revenue bears no fee.
    const Millis fee =
        std::clamp<Millis>(std::llround(double(gross) * feePercent / 100) + feePerNight * nights, 0,
                           std::max<Millis>(gross, 0));
    const QString at = str(d, "closed_at");
    // The revenue's key stands for the day close as a whole, even with nothing to post.
    add(source, day, at, QStringLiteral("إيراد الغرف — إغلاق يوم ") + dayText(day), "day_close",
        rowId(d),
        {{"1040", gross, 0, {}, {}}, {"4010", 0, gross - fee, {}, {}}, {"2020", 0, fee, {}, {}}});
    const Millis difference = amountOf(d, "difference");
    // Posted under a key of its own beside the revenue. A shortage of 5.000 is stored as a
    // negative difference, so the pair turns round: 5090 is debited and 1010 credited.
    if (difference != 0)
      add(source + QStringLiteral("/difference"), day, at,
          (difference > 0 ? QStringLiteral("زيادة في الصندوق — إغلاق يوم ")
                          : QStringLiteral("عجز في الصندوق — إغلاق يوم ")) +
              dayText(day),
          "day_close_diff", rowId(d), pair("1010", "5090", difference));
  }
  // The agency's debt on 1030 goes down by the amount, and the money lands in cash or, for every
  // other method, in the bank.
  for (const QJsonObject &s : unposted(QStringLiteral("hotel_agency_settlements")))
    add(QStringLiteral("hotel_agency_settlements/") + rowId(s), dayOf(str(s, "created_at")),
        str(s, "created_at"), QStringLiteral("تسوية حساب وكالة"), "settlement", rowId(s),
        pair(str(s, "method") == QLatin1String("cash") ? "1010" : "1020", "1030",
             amountOf(s, "amount")));
  // The sale points' sales: cash into the treasury it went to, a payment
  // service's into the bank, against the outlet's revenue account; a void
  // reverses it on its day. Room charges are in the books from the folio, an
  // appointment's cash from the cash box's movements.
  QHash<QString, QJsonObject> outlets;
  for (const QJsonObject &o : hotelRows(store_, kOutlets, pid_))
    outlets.insert(rowId(o), o);
  // The account for cash from a sale point with no treasury of its own: that of the reception
  // treasury, or 1010 when there is none with a code.
  QString drawerCode = QStringLiteral("1010");
  for (const QJsonObject &t : treasuries)
    if (str(t, "kind") == QLatin1String("reception") && !str(t, "code").isEmpty())
      drawerCode = str(t, "code");
  for (const QJsonObject &sale : unposted(kSales)) {
    const QString source = QStringLiteral("hotel_outlet_sales/") + rowId(sale);
    const QJsonObject outlet = outlets.value(str(sale, "outlet_id"));
    const QString pay = str(sale, "pay");
    // Left empty for a sale that is not posted from here, such as a room charge or an appointment
    // paid in cash. The check below then sets the row aside.
    QString into;
    if (pay == QLatin1String("svc")) {
      into = QStringLiteral("1020");
    } else if (pay == QLatin1String("cash") && str(sale, "kind") != QLatin1String("appt")) {
      const QString box = str(treasuries.value(str(outlet, "treasury_id")), "code");
      into = box.isEmpty() ? drawerCode : box;
    }
    const QString revenue = str(outlet, "revenue_code");
    // What is posted is the total less the deposit used: a sale of 50.000 with a deposit of 10.000
    // brings in 40.000.
    const Millis amount = amountOf(sale, "total") - amountOf(sale, "deposit_used");
    if (into.isEmpty() || revenue.isEmpty() || amount == 0) {
      skip(source);
      continue;
    }
    const QString receipt =
        QStringLiteral("%1 — %2").arg(str(sale, "receipt_no"), str(outlet, "name"));
    const QString at = str(sale, "created_at");
    add(source, dayOf(at), at, QStringLiteral("مبيعات إيصال ") + receipt, "outlet", rowId(sale),
        pair(into, revenue, amount));
    // A sale that is already void when first met is posted and reversed in the same pass, each on
    // its own day, so both days show what happened on them.
    if (str(sale, "status") == QLatin1String("void")) {
      // Without a time of its own, the void is taken to be of the moment of the sale.
      const QString voided = str(sale, "voided_at").isEmpty() ? at : str(sale, "voided_at");
      add(source + QStringLiteral("/void"), dayOf(voided), voided,
          QStringLiteral("إلغاء إيصال ") + receipt, "outlet", rowId(sale),
          pair(revenue, into, amount));
    }
  }
  // A sale voided after it was posted.
  for (const QJsonObject &sale :
       unposted(kSales, QStringLiteral("/void"),
                QStringLiteral(" AND json_extract(json, '$.status')='void'"))) {
    const QString source = QStringLiteral("hotel_outlet_sales/%1/void").arg(rowId(sale));
    // The sale has to have an entry for its void to reverse. A sale that was set aside is in the
    // register with a null entry_id and does not count here.
    auto posted = store_.db().prepare(QStringLiteral(
        "SELECT entry_id FROM books_posted WHERE pid=? AND source=? AND entry_id IS NOT NULL"));
    posted.bind(1, pid_).bind(2, QStringLiteral("hotel_outlet_sales/") + rowId(sale));
    // Added a moment ago together with its sale, in the loop above.
    if (taken.contains(source)) continue;
    if (!posted.step()) {
      skip(source); // the sale itself was never in the books
      continue;
    }
    const QJsonObject outlet = outlets.value(str(sale, "outlet_id"));
    // Follows the same choice as the posting of the sale, so that the void is taken from the
    // account the money went to. Cash goes by the treasury and every other payment by the bank; an
    // appointment paid in cash does not get this far.
    QString into = QStringLiteral("1020");
    if (str(sale, "pay") == QLatin1String("cash")) {
      const QString box = str(treasuries.value(str(outlet, "treasury_id")), "code");
      into = box.isEmpty() ? drawerCode : box;
    }
    const QString voided =
        str(sale, "voided_at").isEmpty() ? str(sale, "created_at") : str(sale, "voided_at");
    add(source, dayOf(voided), voided,
        QStringLiteral("إلغاء إيصال %1 — %2").arg(str(sale, "receipt_no"), str(outlet, "name")),
        "outlet", rowId(sale),
        pair(str(outlet, "revenue_code"), into,
             amountOf(sale, "total") - amountOf(sale, "deposit_used")));
  }
  // The marketplace: its commission on a paid stay once the guest is in, and
  // what it paid out to the hotel's bank when a withdrawal was approved.
  double commissionRate = 0;
  if (const auto p = rowById(store_, QStringLiteral("providers"), pid_)) {
    // The rate may be stored as a number or as text, so both are read. A hotel without a provider
    // row keeps a rate of zero.
    const QJsonValue r = p->value(QLatin1String("commission_rate"));
    commissionRate = r.isString() ? r.toString().toDouble() : r.toDouble();
  }
  for (const QJsonObject &st :
       unposted(QStringLiteral("hotel_stays"), QStringLiteral("/commission"),
                QStringLiteral(" AND json_extract(json, '$.source')='platform'"
                               " AND json_extract(json, '$.status') IN"
                               " ('in_house', 'checked_out')"))) {
    const QString source = QStringLiteral("hotel_stays/%1/commission").arg(rowId(st));
    const Millis commission = std::llround(double(amountOf(st, "paid")) * commissionRate / 100);
    if (commission == 0) {
      skip(source);
      continue;
    }
    stays.insert(rowId(st), st);
    // At 10 percent, a stay paid with 250.000 debits 5040 and credits 1050 with 25.000. The full
    // 250.000 was put on 1050 by the prepaid posting above, so what remains there is what is still
    // to be paid out.
    add(source, dateOf(str(st, "check_in")), {},
        QStringLiteral("عمولة المنصة — ") + guest(rowId(st)), "zv_commission", rowId(st),
        pair("5040", "1050", commission));
  }
  for (const QJsonObject &w :
       unposted(QStringLiteral("withdrawal_requests"), {},
                QStringLiteral(" AND json_extract(json, '$.status')='approved'"))) {
    // Falls back from the approval to the processing and then to the request, so that an approved
    // request with a gap in its times still finds a day.
    QString at = str(w, "approved_at");
    if (at.isEmpty()) at = str(w, "processed_at");
    if (at.isEmpty()) at = str(w, "requested_at");
    // A payout moves the amount from 1050 to the bank. With 250.000 prepaid and 25.000 commission,
    // a payout of 200.000 leaves 25.000 on 1050.
    add(QStringLiteral("withdrawal_requests/") + rowId(w), dayOf(at), at,
        QStringLiteral("تحويل مستحقات من المنصة — طلب سحب رقم %1")
            .arg(w.value(QLatin1String("sequence_number")).toInteger()),
        "zv_payout", rowId(w), pair("1020", "1050", amountOf(w, "amount")));
  }
  // A movement the books made themselves names its entry; the desk's cash
  // receipts are in the books from the payments already, and a sale point's
  // cash from its sales. They are remembered as posted, with no entry of their own.
  for (const QJsonObject &m : unposted(kMoves)) {
    const QString source = QStringLiteral("hotel_treasury_moves/") + rowId(m);
    if (!str(m, "entry_id").isEmpty() || str(m, "ref_type") == QLatin1String("payment") ||
        str(m, "ref_type") == QLatin1String("outlet")) {
      markPosted(source, {});
      continue;
    }
    const QJsonObject t = treasuries.value(str(m, "treasury_id"));
    const QString code = str(t, "code");
    // Not marked, unlike the rows above, so the movement is looked at again on later passes and
    // posted once its treasury has a code.
    if (code.isEmpty()) continue;
    const Millis in = amountOf(m, "debit") - amountOf(m, "credit");
    const QString words = str(m, "desc");
    const bool transfer = m.value(QLatin1String("is_transfer")).toBool();
    // A transfer goes through 1090: the treasury that pays debits it and the one that receives
    // credits it, so it returns to zero when both movements are in. For other movements the
    // wording picks the account.
    const QString other = transfer  ? QStringLiteral("1090")
                          : in >= 0 ? incomeAccount(words)
                                    : expenseAccount(words);
    QDate d = dateOf(str(m, "date"));
    if (!d.isValid()) d = dayOf(str(m, "at"));
    // A negative amount turns the pair round, so money going out credits the treasury and debits
    // the other account.
    add(source, d, str(m, "at"), QStringLiteral("%1 — %2").arg(words, str(t, "name")), "treasury",
        rowId(m), pair(code, other, in));
  }

  // Sorts by date and then by time, as text. Entry numbers are given in the order of the groups
  // formed below, so this decides the numbering; postings with no time come first within their
  // day.
  std::stable_sort(due.begin(), due.end(), [](const Due &a, const Due &b) {
    return a.date != b.date ? a.date < b.date : a.at < b.at;
  });
  // What one pass finds of one source on one day is one entry: a row alone
  // keeps its own words, several (a year of them when a hotel's books are
  // first kept) are summed per account.
  QList<QList<const Due *>> groups;
  // Keyed by the day the entry will carry, not the day of the row. With a lock on the 31st,
  // payments of the 28th and the 30th both move to the 1st and end up in one entry.
  QHash<std::pair<QDate, QString>, qsizetype> groupOf;
  for (const Due &d : due) {
    const auto key = std::pair(openDate(d.date), d.refType);
    if (!groupOf.contains(key)) {
      groupOf.insert(key, groups.size());
      groups.append(QList<const Due *>());
    }
    // The groups hold pointers into due, so nothing may be added to due from here on.
    groups[groupOf.value(key)].append(&d);
  }
  for (const QList<const Due *> &group : groups) {
    const Due &first = *group.first();
    QList<Line> lines;
    if (group.size() == 1) {
      lines = first.lines;
    } else {
      // The hash has no order, so this list keeps the accounts in the order they first appear.
      // Payments of 100.000 in cash and 50.000 by bank become debits of 100.000 on 1010 and 50.000
      // on 1020 and one credit of 150.000 on 1040.
      QStringList order;
      QHash<QString, std::pair<Millis, Millis>> sums;
      for (const Due *d : group)
        for (const Line &l : d->lines) {
          if (!sums.contains(l.code)) order.append(l.code);
          sums[l.code].first += l.debit;
          sums[l.code].second += l.credit;
        }
      for (const QString &code : order) {
        const auto [debit, credit] = sums.value(code);
        // An account with movements on both sides keeps two lines; they are not set off against
        // each other, so the entry shows the full turnover.
        if (debit != 0) lines.append({code, debit, 0, {}, {}});
        if (credit != 0) lines.append({code, 0, credit, {}, {}});
      }
      // Debits first, as a single posting has them.
      std::stable_sort(lines.begin(), lines.end(),
                       [](const Line &a, const Line &b) { return a.debit > 0 && b.debit == 0; });
    }
    // A day close with no revenue has nothing but zero lines. No entry is written then, yet the
    // source is still marked below so that it is not read again.
    const bool any = std::any_of(lines.begin(), lines.end(),
                                 [](const Line &l) { return l.debit != 0 || l.credit != 0; });
    const QDate date = openDate(first.date);
    QString entryId;
    if (any)
      entryId =
          rowId(group.size() == 1 ? write(date, first.description, first.refType, first.refId,
                                          lines, QStringLiteral("posted"))
                                  : write(date, summaryOf(first.refType, date, int(group.size())),
                                          first.refType, {}, lines, QStringLiteral("posted")));
    // Every row of the group points to the same entry, so a summed entry can be traced back to its
    // rows through the register.
    for (const Due *d : group)
      markPosted(d->source, entryId);
  }
  // Marked after the entries are written, in the same transaction. From the next pass on,
  // openAdvances finds these payments.
  for (const QString &a : advances)
    markPosted(a, {});

  // Entries the program wrote itself (offline) get their numbers; the lines
  // of a deleted draft go with it.
  QList<QJsonObject> unnumbered;
  // The number is tested by its type: a missing field has no type, which the COALESCE turns into
  // null, and a number stored as text is replaced as well.
  auto read = store_.db().prepare(QStringLiteral(
      "SELECT json FROM rows WHERE tbl=? AND json_extract(json, '$.provider_id')=?"
      " AND COALESCE(json_type(json, '$.entry_no'), 'null') NOT IN ('integer', 'real')"));
  read.bind(1, kEntries).bind(2, pid_);
  while (read.step())
    unnumbered.append(QJsonDocument::fromJson(read.bytes(0)).object());
  // Numbered by entry date and then by time of writing, so that the numbers given in one pass
  // follow the order of the entries.
  std::stable_sort(unnumbered.begin(), unnumbered.end(),
                   [](const QJsonObject &a, const QJsonObject &b) {
                     return std::pair(str(a, "entry_date"), str(a, "created_at")) <
                            std::pair(str(b, "entry_date"), str(b, "created_at"));
                   });
  for (QJsonObject e : unnumbered) {
    e.insert("entry_no", nextNo());
    e.insert("updated_at", isoTime(now_));
    store_.updateRow(kEntries, rowId(e), e);
  }
  auto orphans = store_.db().prepare(QStringLiteral(
      "SELECT id FROM rows WHERE tbl=?1 AND json_extract(json, '$.provider_id')=?3"
      " AND json_extract(json, '$.entry_id') NOT IN (SELECT id FROM rows WHERE tbl=?2)"));
  orphans.bind(1, kLines).bind(2, kEntries).bind(3, pid_);
  // The ids are collected first and deleted afterwards, so the table does not change while the
  // statement is still reading it.
  QStringList gone;
  while (orphans.step())
    gone << orphans.text(0);
  for (const QString &id : gone)
    store_.deleteRow(kLines, id);
}

// --- the books procedures

QDate dateParam(const QJsonObject &p, const char *key, const QString &what) {
  const QString t = p.value(QLatin1String(key)).toString();
  // The length check refuses a timestamp or a short form; only a plain ten-character date passes.
  // Stored dates are read more freely, by dateOf.
  const QDate d = t.size() == 10 ? QDate::fromString(t, Qt::ISODate) : QDate();
  if (!d.isValid()) refuseInput(QStringLiteral("%1 غير صالح.").arg(what));
  return d;
}

// A number the caller must give: finite, and at least `least` when it is set.
double numberParam(const QJsonObject &p, const char *key, const QString &what,
                   std::optional<double> least = 0.0, bool strictly = false) {
  // Accepts a number or a text that holds one. The strict form also refuses the limit itself: a
  // quantity of 0 fails where it is asked for and passes otherwise. Leaving out the limit allows
  // negative numbers.
  const QJsonValue v = p.value(QLatin1String(key));
  bool ok = v.isDouble();
  double x = v.toDouble();
  if (v.isString()) x = v.toString().trimmed().toDouble(&ok);
  if (!ok || !std::isfinite(x) || std::abs(x) > 1e12 ||
      (least && (strictly ? x <= *least : x < *least)))
    refuseInput(QStringLiteral("%1 غير صالح.").arg(what));
  return x;
}

Millis moneyParam(const QJsonObject &p, const char *key, const QString &what, bool positive) {
  // Rounds to the nearest thousandth, so 12.3456 becomes 12346. After the limit of numberParam the
  // product still fits easily into 64 bits.
  return std::llround(numberParam(p, key, what, 0.0, positive) * 1000);
}

// Answers one procedure call and is then thrown away. A procedure first names its hotel through
// hotel() or hotelOfRow(), which check the right and fill books_, then checks its parameters, and
// makes its writes mostly through change().
class Call {
public:
  Call(Store &store, QJsonObject params, QString uid, QDateTime now)
      : store_(store), p_(std::move(params)), uid_(std::move(uid)), now_(std::move(now)) {}

  std::optional<QJsonValue> run(const QString &name);

private:
  enum class Right { Books, Owner };
  // The hotel named by p_pid (or the caller's own), the caller's right checked.
  Books &hotel(Right right = Right::Books) { return hotelOf(p_.value("p_pid").toString(), right); }
  Books &hotelOf(const QString &pid, Right right);
  // The hotel of a row another parameter names.
  Books &hotelOfRow(const QString &table, const char *key, const QString &missing,
                    Right right = Right::Books) {
    // The row is looked up before the caller's right is known, since the row is what tells the
    // hotel. The right is then checked against that hotel.
    const auto row = rowById(store_, table, p_.value(QLatin1String(key)).toString());
    if (!row) notFound(missing);
    // This copy is taken before change() runs its sweep. A procedure whose row the sweep may alter
    // has to read it again, as assetDispose does.
    row_ = *row;
    const QString pid = str(*row, "provider_id");
    return hotelOf(pid.isEmpty() ? QStringLiteral("-") : pid, right);
  }
  // Changes run in one transaction, after the postings due are made.
  QJsonValue change(const std::function<QJsonValue()> &fn) {
    // The sweep is outside the transaction, so a refusal in fn does not undo the postings it made.
    // It works with its own Books object, while books_ keeps the chart and the last number once it
    // has read them. Neither should be asked for before this point, or fn could give out a number
    // that the sweep has just used.
    sweep();
    QJsonValue out;
    store_.tx([&] { out = fn(); });
    return out;
  }
  // Before the books are read or written, what is due is posted (committed on its own).
  void sweep() { postDueEntries(store_, now_); }

  QJsonValue enable();
  QJsonValue health();
  QJsonValue lock();
  QJsonValue createEntry();
  QJsonValue postEntry();
  QJsonValue reverseEntry();
  QJsonValue settings();
  QJsonValue autoCloseSet();
  QJsonValue yearClose();
  QJsonValue inventory();
  QJsonValue itemSave();
  QJsonValue stockAdjust();
  QJsonValue stockReceive();
  QJsonValue supplierPay();
  QJsonValue recipeSet();
  QJsonValue assetList();
  QJsonValue assetAdd();
  QJsonValue assetDispose();
  QJsonValue catchUp();
  QJsonValue bankAccounts();
  QJsonValue recon();
  QJsonValue bankImport();
  QJsonValue autoMatch();
  QJsonValue bankMatch();
  QJsonValue postLine();

  // The lines of an entry row, in their order.
  QList<QJsonObject> linesOf(const QString &entryId) const {
    QList<QJsonObject> out;
    for (const QJsonObject &l : store_.rows(kLines))
      if (str(l, "entry_id") == entryId) out.append(l);
    return out;
  }
  QJsonObject item(Books &b, const QString &id) const {
    // An item of another hotel gets the same answer as one that does not exist, so an id cannot be
    // used across hotels.
    const auto it = rowById(store_, kItems, id);
    if (!it || str(*it, "provider_id") != b.pid())
      notFound(QStringLiteral("الصنف المخزني غير موجود."));
    return *it;
  }
  QString treasuryCode(Books &b, const QString &id, Millis spent) const {
    const QJsonObject t = b.treasury(id);
    if (str(t, "code").isEmpty()) refuseRule(QStringLiteral("الخزينة بلا حساب في الدليل."));
    // Money going out must be covered by the balance. Callers that bring money in pass 0 for the
    // amount spent, which leaves this check out.
    if (spent > 0 && b.treasuryBalance(id) < spent)
      refuseRule(QStringLiteral("رصيد %1 لا يكفي (%2).")
                 .arg(str(t, "name"), money(b.treasuryBalance(id))));
    return str(t, "code");
  }
  // Quantity and value carry a sign, negative for stock that leaves. Supplier and note come
  // straight from the parameters of the call, so they are null for procedures that do not take
  // them.
  void stockMove(Books &b, const QJsonObject &item, const QString &kind, double qty, Millis cost,
                 Millis value, const QString &entryId) {
    store_.insertRow(
        kStockMoves,
        QJsonObject{
            {"id", newUuid()},
            {"provider_id", b.pid()},
            {"item_id", rowId(item)},
            {"item", str(item, "name")},
            {"kind", kind},
            {"qty", qty},
            {"unit_cost", units(cost)},
            {"value", units(value)},
            {"supplier",
             textParam(p_, "p_supplier").isEmpty() ? QJsonValue() : QJsonValue(textParam(p_, "p_supplier"))},
            {"note", textParam(p_, "p_note").isEmpty() ? QJsonValue() : QJsonValue(textParam(p_, "p_note"))},
            {"entry_id", entryId.isEmpty() ? QJsonValue() : QJsonValue(entryId)},
            {"at", isoTime(now_)},
            {"created_at", isoTime(now_)}});
  }

  Store &store_;
  QJsonObject p_;
  QString uid_;
  QDateTime now_;
  HotelMember member_;
  // Filled by hotelOf. Each call to it replaces the object and ends the life of references to the
  // one before, so a procedure calls it once.
  std::optional<Books> books_;
  QJsonObject row_;
  // Lets enable() pass hotelOf while the hotel has no start date yet; all other procedures are
  // refused in that state.
  bool enabling_ = false;
};

Books &Call::hotelOf(const QString &pid, Right right) {
  // With no hotel named, the caller's own; a row of no hotel is nobody's.
  member_ = hotelCaller(store_, QJsonObject{{"p_pid", pid}}, uid_);
  // An owner-only procedure is refused even to a member who holds the right to the books.
  if (right == Right::Owner ? !member_.owner : !memberMay(store_, member_, kBooksRight)) denied();
  books_.emplace(store_, member_.pid, now_);
  if (!enabling_ && !books_->start())
    refuseRule(QStringLiteral("المحاسبة غير مفعّلة لهذا الفندق: فعّلها من قسم الحسابات."));
  return *books_;
}

QJsonValue Call::enable() {
  // Has to be set before hotel() is called, because the check for a start date is made there.
  enabling_ = true;
  Books &b = hotel(Right::Owner);
  const QDate start = dateParam(p_, "p_start", QStringLiteral("تاريخ بدء المحاسبة"));
  // A start of tomorrow is still accepted; anything later is refused.
  if (start > b.today().addDays(1))
    refuseInput(QStringLiteral("لا يبدأ تاريخ المحاسبة بعد اليوم."));
  // Calling this again changes nothing: the first start date stays, and the reply gives the stored
  // date, not the one asked for.
  if (!b.start()) store_.tx([&] { enableBooks(store_, b.pid(), start, now_); });
  Books on(store_, b.pid(), now_);
  sweep();
  return QJsonObject{{"ok", true}, {"accounting_start", dayText(*on.start())}};
}

QJsonValue Call::health() {
  Books &b = hotel();
  sweep();
  QSet<QString> closed;
  for (const QJsonObject &d : hotelRows(store_, QStringLiteral("hotel_day_closes"), b.pid()))
    closed.insert(str(d, "business_date"));
  QJsonArray unclosed, overstays;
  const QDate today = b.today();
  // Goes back 400 days at most, and not before the books start. Today is left out because it is
  // still running.
  for (QDate d = std::max(*b.start(), today.addDays(-400)); d < today; d = d.addDays(1))
    if (!closed.contains(dayText(d))) unclosed.append(dayText(d));
  QHash<QString, QString> roomNo;
  for (const QJsonObject &r : hotelRows(store_, QStringLiteral("hotel_rooms"), b.pid()))
    roomNo.insert(rowId(r), str(r, "room_number"));
  // A guest still in the house after the planned check-out counts as an overstay. One who is due
  // to leave today does not.
  for (const QJsonObject &s : hotelRows(store_, QStringLiteral("hotel_stays"), b.pid()))
    if (str(s, "status") == QLatin1String("in_house") && dateOf(str(s, "check_out")) < today)
      overstays.append(QJsonObject{{"guest", str(s, "guest_name")},
                                   {"room", roomNo.value(str(s, "room_id"))},
                                   {"check_out", str(s, "check_out")}});
  const auto lock = b.state().lockedUntil;
  return QJsonObject{{"unclosed", unclosed},
                     {"overstays", overstays},
                     {"locked_until", lock ? QJsonValue(dayText(*lock)) : QJsonValue()}};
}

// Moves the lock forward, back or, with no p_until, away altogether. With a lock on the 30th, a
// move to the 31st is open to whoever holds the right to the books, while a move to the 25th
// reopens days and is left to the owner.
QJsonValue Call::lock() {
  Books &b = hotel();
  const QJsonValue until = p_.value(QLatin1String("p_until"));
  std::optional<QDate> to;
  if (!until.isNull() && !until.isUndefined())
    to = dateParam(p_, "p_until", QStringLiteral("تاريخ الإقفال"));
  const auto now = b.state().lockedUntil;
  // Opening a locked day again is the owner's alone.
  if (now && (!to || *to < *now) && !member_.owner)
    deny(QStringLiteral("فتح الفترة المقفلة من صلاحيات مالك الفندق."));
  // Yesterday is the latest day that can be locked, so that the running day stays open for
  // postings.
  if (to && *to >= b.today())
    refuseRule(QStringLiteral("لا تُقفل فترة لم تنتهِ بعد: آخر يوم يمكن إقفاله %1.")
               .arg(dayText(b.today().addDays(-1))));
  return change([&] {
    b.state().lockedUntil = to;
    b.saveState();
    return QJsonObject{{"locked_until", to ? QJsonValue(dayText(*to)) : QJsonValue()}};
  });
}

QJsonValue Call::createEntry() {
  Books &b = hotel();
  const QDate date = dateParam(p_, "p_date", QStringLiteral("تاريخ القيد"));
  const QString description = textParam(p_, "p_desc");
  if (description.isEmpty()) refuseInput(QStringLiteral("اكتب بيان القيد"));
  if (description.size() > 500) refuse(QStringLiteral("بيان القيد أطول من 500 حرف."), "22001");
  QString refType = textParam(p_, "p_ref_type");
  if (refType.isEmpty()) refType = QStringLiteral("manual");
  if (refType != QLatin1String("manual") && refType != QLatin1String("opening"))
    refuseInput(QStringLiteral("نوع القيد غير مقبول: %1").arg(refType));
  if (!p_.value(QLatin1String("p_lines")).isArray())
    refuseInput(QStringLiteral("أسطر القيد غير صالحة."));
  // Checked before change(), so an entry for a locked day is refused without a sweep or a
  // transaction.
  b.requireOpen(date);
  return change([&]() -> QJsonValue {
    QList<Line> lines;
    Millis debits = 0, credits = 0;
    for (const QJsonValue &v : p_.value(QLatin1String("p_lines")).toArray()) {
      const QJsonObject l = v.toObject();
      const auto debit = readMillis(l.value(QLatin1String("debit")));
      const auto credit = readMillis(l.value(QLatin1String("credit")));
      if (!debit || !credit || *debit < 0 || *credit < 0)
        refuseInput(QStringLiteral("مبلغ غير صالح في أسطر القيد."));
      // Empty lines are dropped before the count, so they do not help to reach the two lines an
      // entry needs.
      if (*debit == 0 && *credit == 0) continue;
      if (*debit > 0 && *credit > 0)
        refuse(QStringLiteral("السطر الواحد إما مدين أو دائن"), QStringLiteral("23514"));
      const auto account = b.accountById(str(l, "account_id"));
      if (!account)
        refuse(QStringLiteral("حساب السطر غير موجود في دليل الحسابات"), QStringLiteral("23514"));
      if (account->value(QLatin1String("is_active")) == QJsonValue(false))
        refuse(QStringLiteral("الحساب غير نشط: ") + str(*account, "name"), QStringLiteral("23514"));
      if (account->value(QLatin1String("is_group")).toBool())
        refuse(QStringLiteral("الحساب رئيسي ولا تُسجَّل عليه قيود: ") + str(*account, "name"),
               QStringLiteral("23514"));
      const QJsonValue note = l.value(QLatin1String("note"));
      // The id and the code are both kept: write() stores the id, and moveTreasuries uses the code
      // to recognise a treasury's account.
      lines.append({str(*account, "code"), *debit, *credit, note.isString() ? note : QJsonValue(),
                    rowId(*account)});
      debits += *debit;
      credits += *credit;
    }
    if (lines.size() < 2)
      refuse(QStringLiteral("القيد يحتاج سطرين على الأقل"), QStringLiteral("23514"));
    // An exact comparison is possible because both sums are whole thousandths; with floating
    // amounts, equal sides could differ by a rounding error.
    if (debits != credits)
      refuse(QStringLiteral("القيد غير متوازن: المدين %1 ≠ الدائن %2")
                 .arg(money(debits), money(credits)),
             QStringLiteral("23514"));
    // A draft moves no money in the treasuries. That happens when it is posted, here at once or
    // later in postEntry.
    const bool post = p_.value(QLatin1String("p_post")).toBool();
    const QJsonObject entry =
        post ? b.postWithMoves(date, description, refType, {}, lines, uid_)
             : b.write(date, description, refType, {}, lines, QStringLiteral("draft"), uid_);
    return QJsonObject{{"id", entry.value("id")},
                       {"entry_no", entry.value("entry_no")},
                       {"status", entry.value("status")}};
  });
}

QJsonValue Call::postEntry() {
  Books &b = hotelOfRow(kEntries, "p_entry", QStringLiteral("القيد غير موجود."));
  QJsonObject entry = row_;
  if (str(entry, "status") != QLatin1String("draft"))
    refuseRule(QStringLiteral("القيد ليس مسودة: رُحِّل أو عُكس من قبل."));
  const QDate date = dateOf(str(entry, "entry_date"));
  b.requireOpen(date);
  return change([&]() -> QJsonValue {
    // The stored lines have an account id and no code, so moveTreasuries finds the code itself.
    // Balance and number of lines are checked again here because a draft's lines can be changed
    // after it is created.
    QList<Line> lines;
    Millis debits = 0, credits = 0;
    for (const QJsonObject &l : linesOf(rowId(entry))) {
      const Millis d = amountOf(l, "debit"), c = amountOf(l, "credit");
      if (d == 0 && c == 0) continue;
      lines.append({{}, d, c, l.value(QLatin1String("note")), str(l, "account_id")});
      debits += d;
      credits += c;
    }
    if (lines.size() < 2 || debits != credits)
      refuse(QStringLiteral("القيد غير متوازن أو ناقص ولا يُرحَّل."), QStringLiteral("23514"));
    // The treasuries move now, as a draft has not touched them. The movements carry the entry's
    // id, which keeps the sweep from posting them again.
    b.moveTreasuries(rowId(entry), date, str(entry, "description"), lines);
    entry.insert("status", "posted");
    entry.insert("posted_at", isoTime(now_));
    entry.insert("updated_at", isoTime(now_));
    if (!entry.value(QLatin1String("entry_no")).isDouble()) entry.insert("entry_no", b.nextNo());
    store_.updateRow(kEntries, rowId(entry), entry);
    return QJsonObject{{"id", rowId(entry)}, {"entry_no", entry.value("entry_no")}};
  });
}

QJsonValue Call::reverseEntry() {
  Books &b = hotelOfRow(kEntries, "p_entry", QStringLiteral("القيد غير موجود."));
  QJsonObject entry = row_;
  const QString ref = str(entry, "ref_type");
  // An entry that was reversed has a different status, so it cannot be reversed twice. A reversal
  // cannot be reversed either.
  if (str(entry, "status") != QLatin1String("posted") || ref == QLatin1String("reversal"))
    refuseRule(QStringLiteral("لا يُعكس إلا قيد مرحّل لم يُعكس من قبل."));
  if (ref == QLatin1String("year_close")) refuseRule(QStringLiteral("قيد الإقفال السنوي لا يُعكس."));
  // The reversal is dated today and not on the day of the entry, so an entry in a locked period
  // can be corrected without opening that period.
  const QDate today = b.today();
  b.requireOpen(today);
  QString description = QStringLiteral("عكس القيد #") + str(entry, "entry_no");
  const QString reason = textParam(p_, "p_reason");
  if (!reason.isEmpty()) description += QStringLiteral(" — ") + reason.left(300);
  return change([&]() -> QJsonValue {
    // The same lines with debit and credit exchanged, so the two entries cancel out on each
    // account.
    QList<Line> mirror;
    for (const QJsonObject &l : linesOf(rowId(entry)))
      mirror.append({{},
                     amountOf(l, "credit"),
                     amountOf(l, "debit"),
                     l.value(QLatin1String("note")),
                     str(l, "account_id")});
    const QJsonObject reversal =
        b.write(today, description, QStringLiteral("reversal"), rowId(entry), mirror,
                QStringLiteral("posted"), uid_, rowId(entry));
    // The mirrored lines also send the money back: a treasury that was debited by the entry now
    // pays out the same amount.
    b.moveTreasuries(rowId(reversal), today, description, mirror);
    // The status stops a second reversal. The entry goes on counting in the balances, where the
    // reversal offsets it.
    entry.insert("status", "reversed");
    entry.insert("updated_at", isoTime(now_));
    store_.updateRow(kEntries, rowId(entry), entry);
    return QJsonObject{{"id", rowId(reversal)}, {"entry_no", reversal.value("entry_no")}};
  });
}

QJsonValue Call::settings() {
  Books &b = hotel();
  sweep();
  const BooksState &st = b.state();
  return QJsonObject{{"auto_close", st.autoClose},
                     {"auto_close_delay", st.autoCloseDelay},
                     {"day_start_hour", b.dayStartHour()},
                     {"years", st.years},
                     {"accounting_start", dayText(*b.start())}};
}

QJsonValue Call::autoCloseSet() {
  Books &b = hotel();
  const QJsonValue on = p_.value(QLatin1String("p_on"));
  const QJsonValue delay = p_.value(QLatin1String("p_delay"));
  if (!on.isBool()) refuseInput(QStringLiteral("p_on: true أو false"));
  // The default of -1 lies outside the range, and the comparison with floor refuses parts of an
  // hour such as 2.5.
  const double hours = delay.toDouble(-1);
  if (!delay.isDouble() || hours != std::floor(hours) || hours < 0 || hours > 23)
    refuseInput(QStringLiteral("مدة التأخير من 0 إلى 23 ساعة."));
  return change([&] {
    b.state().autoClose = on.toBool();
    b.state().autoCloseDelay = int(hours);
    b.saveState();
    return QJsonObject{{"auto_close", on}, {"auto_close_delay", int(hours)}};
  });
}

QJsonValue Call::yearClose() {
  Books &b = hotel(Right::Owner);
  const double y = numberParam(p_, "p_year", QStringLiteral("السنة"), 1900);
  const int year = int(y);
  const int first = b.start()->year();
  // Also refuses a year with a fraction. The year must be over by the hotel's business date.
  if (y != year || year >= b.today().year()) refuseRule(QStringLiteral("لم تنتهِ سنة %1 بعد.").arg(y));
  if (year < first) refuseRule(QStringLiteral("سنة %1 قبل بدء المحاسبة.").arg(year));
  if (b.state().closed(year)) refuseRule(QStringLiteral("سنة %1 مقفلة بالفعل.").arg(year));
  // Years are closed in order from the one in which the books began, so each closing can count on
  // those before it.
  for (int earlier = first; earlier < year; ++earlier)
    if (!b.state().closed(earlier)) refuseRule(QStringLiteral("أقفل سنة %1 أولًا.").arg(earlier));
  return change([&] {
    // The year's posted and reversed entries are counted. Closing entries are left out, and an
    // entry belongs to the year of its own date.
    QHash<QString, QDate> counted;
    for (const QJsonObject &e : hotelRows(store_, kEntries, b.pid())) {
      const QString status = str(e, "status");
      const QDate d = dateOf(str(e, "entry_date"));
      if ((status == QLatin1String("posted") || status == QLatin1String("reversed")) &&
          str(e, "ref_type") != QLatin1String("year_close") && d.year() == year)
        counted.insert(rowId(e), d);
    }
    QMap<QString, Millis> net; // code -> debit minus credit
    QHash<QString, QString> codeOf;
    for (const QJsonObject &a : b.chart())
      if (str(a, "type") == QLatin1String("rev") || str(a, "type") == QLatin1String("exp"))
        codeOf.insert(rowId(a), str(a, "code"));
    for (const QJsonObject &l : hotelRows(store_, kLines, b.pid()))
      if (counted.contains(str(l, "entry_id")) && codeOf.contains(str(l, "account_id")))
        net[codeOf.value(str(l, "account_id"))] += amountOf(l, "debit") - amountOf(l, "credit");
    QList<Line> lines;
    Millis profit = 0;
    for (auto it = net.cbegin(); it != net.cend(); ++it) {
      if (it.value() == 0) continue;
      // Revenue has a negative net, as it is credited, so the profit is the negated sum. With
      // -900.000 on 4010 and 600.000 on 5010 the profit is 300.000; the entry debits 4010 with
      // 900.000 and credits 5010 with 600.000 and 3020 with 300.000.
      profit -= it.value();
      lines.append(it.value() > 0 ? Line{it.key(), 0, it.value(), {}, {}}
                                  : Line{it.key(), -it.value(), 0, {}, {}});
    }
    const QDate end(year, 12, 31);
    QJsonValue entryId;
    // A year without revenue or expenses gets no entry, yet it is still recorded as closed, with a
    // net of zero. If the profit comes to exactly zero, write() leaves out the empty line on 3020.
    if (!lines.isEmpty()) {
      lines.append(profit >= 0 ? Line{"3020", 0, profit, {}, {}}
                               : Line{"3020", -profit, 0, {}, {}});
      // The closing entry is dated inside the year it closes, whatever the lock.
      entryId =
          rowId(b.write(end, QStringLiteral("إقفال السنة المالية %1").arg(year),
                        QStringLiteral("year_close"), {}, lines, QStringLiteral("posted"), uid_));
    }
    BooksState &st = b.state();
    st.years.append(QJsonObject{{"year", year}, {"net", units(profit)}});
    // Closing a year locks it through 31 December. A lock that already reaches further stays where
    // it is.
    if (!st.lockedUntil || *st.lockedUntil < end) st.lockedUntil = end;
    b.saveState();
    return QJsonObject{{"year", year}, {"net_profit", units(profit)}, {"entry_id", entryId}};
  });
}

// --- inventory

QJsonObject itemReply(const QJsonObject &i) {
  const double qty = i.value(QLatin1String("qty")).toDouble();
  const Millis avg = amountOf(i, "avg_cost");
  return QJsonObject{{"id", rowId(i)},
                     {"name", str(i, "name")},
                     {"unit", str(i, "unit")},
                     {"category", str(i, "category")},
                     {"qty", qty},
                     {"reorder", i.value(QLatin1String("reorder")).toDouble()},
                     {"avg_cost", units(avg)},
                     {"value", units(std::llround(qty * double(avg)))},
                     {"active", i.value(QLatin1String("active")).toBool()}};
}

QJsonValue Call::inventory() {
  Books &b = hotel();
  sweep();
  QJsonArray items, menu, moves;
  for (const QJsonObject &i : hotelRows(store_, kItems, b.pid()))
    items.append(itemReply(i));
  QHash<QString, QString> outlets;
  for (const QJsonObject &o : hotelRows(store_, QStringLiteral("hotel_outlets"), b.pid()))
    outlets.insert(rowId(o), str(o, "name"));
  for (const QJsonObject &m : hotelRows(store_, kMenu, b.pid()))
    menu.append(QJsonObject{{"id", rowId(m)},
                            {"outlet", outlets.value(str(m, "outlet_id"), str(m, "outlet"))},
                            {"name", str(m, "name")},
                            {"parts", m.value(QLatin1String("parts")).toArray()}});
  // Rows come in the order they were written, so turning them round puts the newest first before
  // the list is cut to 300.
  QList<QJsonObject> history = hotelRows(store_, kStockMoves, b.pid());
  std::reverse(history.begin(), history.end());
  for (const QJsonObject &m : history.mid(0, 300))
    moves.append(QJsonObject{{"at", m.value("at")},
                             {"kind", m.value("kind")},
                             {"item", m.value("item")},
                             {"qty", m.value("qty")},
                             {"unit_cost", m.value("unit_cost")},
                             {"value", m.value("value")},
                             {"supplier", m.value("supplier")},
                             {"note", m.value("note")}});
  // What is owed to suppliers sits on the credit side of 2040, where balance() gives a negative
  // number, so the sign is turned for display.
  return QJsonObject{{"items", items},
                     {"menu", menu},
                     {"moves", moves},
                     {"payable", units(-b.balance("2040"))},
                     {"treasuries", b.treasuryChoices()}};
}

QJsonValue Call::itemSave() {
  Books &b = hotel();
  const QString id = p_.value(QLatin1String("p_id")).toString();
  const QString name = textParam(p_, "p_name"), unit = textParam(p_, "p_unit");
  if (name.isEmpty() || name.size() > 120)
    refuseInput(QStringLiteral("اكتب اسم الصنف."));
  if (unit.isEmpty() || unit.size() > 40)
    refuseInput(QStringLiteral("اكتب وحدة الصنف."));
  const double reorder = numberParam(p_, "p_reorder", QStringLiteral("حد إعادة الطلب"));
  return change([&]() -> QJsonValue {
    // The item's own row is passed over, so saving it under its present name works. Names are
    // compared exactly as written.
    for (const QJsonObject &i : hotelRows(store_, kItems, b.pid()))
      if (rowId(i) != id && str(i, "name") == name)
        refuse(QStringLiteral("يوجد صنف مخزني بالاسم «%1».").arg(name), QStringLiteral("23505"),
               409);
    // A new item starts with no stock and no cost. This procedure does not take either of them for
    // an existing item; they change through stockReceive and stockAdjust, which also write the
    // matching entry.
    QJsonObject row = id.isEmpty() ? QJsonObject{{"id", newUuid()},
                                                 {"provider_id", b.pid()},
                                                 {"qty", 0},
                                                 {"avg_cost", 0},
                                                 {"created_at", isoTime(now_)}}
                                   : item(b, id);
    row.insert("name", name);
    row.insert("unit", unit);
    row.insert("category", textParam(p_, "p_category"));
    row.insert("reorder", reorder);
    row.insert("active", p_.value(QLatin1String("p_active")).toBool(true));
    row.insert("updated_at", isoTime(now_));
    if (id.isEmpty())
      store_.insertRow(kItems, row);
    else
      store_.updateRow(kItems, id, row);
    return QJsonObject{{"id", rowId(row)}};
  });
}

QJsonValue Call::stockAdjust() {
  Books &b = hotel();
  const QString kind = textParam(p_, "p_kind");
  if (kind != QLatin1String("count") && kind != QLatin1String("waste"))
    refuseInput(QStringLiteral("p_kind: count أو waste"));
  // A count may be zero, when the shelf is empty, but waste of nothing is refused.
  const double counted =
      numberParam(p_, "p_counted", QStringLiteral("الكمية"), 0.0, kind == QLatin1String("waste"));
  b.requireOpen(b.today());
  return change([&]() -> QJsonValue {
    QJsonObject it = item(b, p_.value(QLatin1String("p_item")).toString());
    const double qty = it.value(QLatin1String("qty")).toDouble();
    // The small allowance covers the rounding of floating numbers, so throwing away the whole
    // stock is not refused over a tiny difference.
    if (kind == QLatin1String("waste") && counted > qty + 1e-9)
      refuseRule(QStringLiteral("الكمية التالفة أكبر من الرصيد (%1).").arg(qty));
    // Both kinds become a signed difference. With 10 on hand, a count of 8 and a waste of 2 both
    // give -2.
    const double diff = kind == QLatin1String("waste") ? -counted : counted - qty;
    const Millis avg = amountOf(it, "avg_cost");
    // Valued at the average cost: -2 units at 1.500 are -3000 thousandths. The negative pair then
    // debits 5066 and credits 1070 with 3.000.
    const Millis value = std::llround(diff * double(avg));
    QString entryId;
    // An item with no cost gets no entry, though the movement is still recorded, with an empty
    // entry_id.
    if (value != 0)
      entryId = rowId(
          b.postWithMoves(b.today(),
                          (kind == QLatin1String("waste") ? QStringLiteral("هالك مخزون: ")
                                                          : QStringLiteral("فرق جرد مخزون: ")) +
                              str(it, "name"),
                          QStringLiteral("stock"), rowId(it), pair("1070", "5066", value), uid_));
    stockMove(b, it, kind, diff, avg, value, entryId);
    // Rounded to three decimals so that small floating errors do not build up over many movements.
    it.insert("qty", std::round((qty + diff) * 1000) / 1000);
    it.insert("updated_at", isoTime(now_));
    store_.updateRow(kItems, rowId(it), it);
    return itemReply(it);
  });
}

QJsonValue Call::stockReceive() {
  Books &b = hotel();
  const double qty = numberParam(p_, "p_qty", QStringLiteral("الكمية"), 0.0, true);
  const double cost = numberParam(p_, "p_unit_cost", QStringLiteral("تكلفة الوحدة"));
  const QJsonValue treasury = p_.value(QLatin1String("p_treasury"));
  b.requireOpen(b.today());
  return change([&]() -> QJsonValue {
    QJsonObject it = item(b, p_.value(QLatin1String("p_item")).toString());
    const Millis value = std::llround(qty * cost * 1000);
    // With a treasury named, the goods are paid for at once and its balance has to cover them.
    // Without one they are bought on credit and the amount goes to 2040.
    const QString credit = treasury.isString() && !treasury.toString().isEmpty()
                               ? treasuryCode(b, treasury.toString(), value)
                               : QStringLiteral("2040");
    const QString supplier = textParam(p_, "p_supplier");
    const QString entryId = rowId(
        b.postWithMoves(b.today(),
                        QStringLiteral("استلام مشتريات: %1%2")
                            .arg(str(it, "name"),
                                 supplier.isEmpty() ? QString() : QStringLiteral(" — ") + supplier),
                        QStringLiteral("stock"), rowId(it), pair("1070", credit, value), uid_));
    // The weighted average over what was on hand and what came in.
    const double had = std::max(0.0, it.value(QLatin1String("qty")).toDouble());
    // With 10 units on hand at 2.000 and 5 coming in at 3.500, the values are 20.000 and 17.500,
    // and 37.500 over 15 units gives 2.500. A stock below zero counts as none here, so that it
    // does not distort the average; the quantity itself is still added to the real figure below.
    // The divisor is above zero because the quantity received is.
    const Millis held = std::llround(had * double(amountOf(it, "avg_cost")));
    const Millis avg = std::llround(double(held + value) / (had + qty));
    stockMove(b, it, QStringLiteral("receive"), qty, std::llround(cost * 1000), value, entryId);
    it.insert("qty", std::round((it.value(QLatin1String("qty")).toDouble() + qty) * 1000) / 1000);
    it.insert("avg_cost", units(avg));
    it.insert("updated_at", isoTime(now_));
    store_.updateRow(kItems, rowId(it), it);
    return itemReply(it);
  });
}

QJsonValue Call::supplierPay() {
  Books &b = hotel();
  const Millis amount = moneyParam(p_, "p_amount", QStringLiteral("المبلغ"), true);
  b.requireOpen(b.today());
  return change([&]() -> QJsonValue {
    // Read inside change(), so the postings just made are included. The limit is the total owed to
    // all suppliers together; the supplier named in the call appears in the description alone.
    const Millis payable = -b.balance("2040");
    if (amount > payable)
      refuseRule(QStringLiteral("المبلغ أكبر من المستحق للموردين (%1).").arg(money(payable)));
    const QString code = treasuryCode(b, p_.value(QLatin1String("p_treasury")).toString(), amount);
    const QString supplier = textParam(p_, "p_supplier");
    b.postWithMoves(b.today(),
                    QStringLiteral("سداد مورد%1")
                        .arg(supplier.isEmpty() ? QString() : QStringLiteral(": ") + supplier),
                    QStringLiteral("stock"), {}, pair("2040", code, amount), uid_);
    return QJsonObject{{"payable", units(payable - amount)}};
  });
}

QJsonValue Call::recipeSet() {
  Books &b = hotelOfRow(kMenu, "p_outlet_item", QStringLiteral("صنف القائمة غير موجود."));
  QJsonObject menuItem = row_;
  if (!p_.value(QLatin1String("p_parts")).isArray())
    refuseInput(QStringLiteral("مكوّنات غير صالحة."));
  return change([&]() -> QJsonValue {
    // The new list takes the place of the old one, so an empty list clears the recipe. One bad
    // part refuses the whole call.
    QJsonArray parts;
    QSet<QString> seen;
    for (const QJsonValue &v : p_.value(QLatin1String("p_parts")).toArray()) {
      const QJsonObject part = v.toObject();
      const QString stock = str(part, "stock_item_id");
      const double qty = numberParam(part, "qty", QStringLiteral("كمية المكوّن"), 0.0, true);
      // Called for its check: a stock item that does not exist in this hotel is refused here, and
      // the row itself is not needed.
      item(b, stock);
      if (seen.contains(stock)) refuseRule(QStringLiteral("الصنف المخزني مكرر في المكوّنات."));
      seen.insert(stock);
      parts.append(QJsonObject{{"stock_item_id", stock}, {"qty", qty}});
    }
    menuItem.insert("parts", parts);
    menuItem.insert("updated_at", isoTime(now_));
    store_.updateRow(kMenu, rowId(menuItem), menuItem);
    return QJsonValue();
  });
}

// --- fixed assets

QJsonObject assetReply(const QJsonObject &a) {
  const Millis cost = amountOf(a, "cost"), salvage = amountOf(a, "salvage");
  const Millis accumulated = amountOf(a, "accumulated");
  const int life = std::max(1, a.value(QLatin1String("life_months")).toInt());
  return QJsonObject{{"id", rowId(a)},
                     {"name", str(a, "name")},
                     {"category", str(a, "category")},
                     {"status", str(a, "status")},
                     {"acquired_on", a.value("acquired_on")},
                     {"disposed_on", a.value("disposed_on")},
                     {"cost", units(cost)},
                     {"salvage", units(salvage)},
                     {"life_months", life},
                     {"monthly", units((cost - salvage) / life)},
                     {"accumulated", units(accumulated)},
                     {"nbv", units(cost - accumulated)},
                     {"last_period", a.value("last_period")},
                     {"note", a.value("note")}};
}

QJsonValue Call::assetList() {
  Books &b = hotel();
  sweep();
  QJsonArray assets;
  for (const QJsonObject &a : hotelRows(store_, kAssets, b.pid()))
    assets.append(assetReply(a));
  return QJsonObject{{"assets", assets}, {"treasuries", b.treasuryChoices()}};
}

QJsonValue Call::assetAdd() {
  Books &b = hotel();
  const QString name = textParam(p_, "p_name");
  if (name.isEmpty() || name.size() > 160)
    refuseInput(QStringLiteral("اكتب اسم الأصل."));
  const QDate bought = dateParam(p_, "p_acquired", QStringLiteral("تاريخ الشراء"));
  if (bought > b.today())
    refuseInput(QStringLiteral("تاريخ الشراء بعد اليوم."));
  const Millis cost = moneyParam(p_, "p_cost", QStringLiteral("التكلفة"), true);
  const Millis salvage = moneyParam(p_, "p_salvage", QStringLiteral("القيمة المتبقية"), false);
  // Leaves an amount above zero to depreciate, which the monthly division in depreciate works
  // with.
  if (salvage >= cost)
    refuseInput(QStringLiteral("القيمة المتبقية يجب أن تقل عن التكلفة."));
  const double life = numberParam(p_, "p_life_months", QStringLiteral("العمر الإنتاجي"), 1.0);
  if (life != std::floor(life) || life > 600)
    refuseInput(QStringLiteral("العمر الإنتاجي بالأشهر من 1 إلى 600."));
  const QString pay = textParam(p_, "p_pay");
  if (pay != QLatin1String("treasury") && pay != QLatin1String("credit") &&
      pay != QLatin1String("capital"))
    refuseInput(QStringLiteral("p_pay: treasury أو credit أو capital"));
  // The entry is dated on the day of purchase, so that day must be open, even when it lies well in
  // the past.
  b.requireOpen(bought);
  return change([&]() -> QJsonValue {
    // Paid from a treasury that can cover it, owed to a supplier on 2040, or brought in by the
    // owner as capital on 3010.
    const QString credit =
        pay == QLatin1String("treasury")
            ? treasuryCode(b, p_.value(QLatin1String("p_treasury")).toString(), cost)
        : pay == QLatin1String("credit") ? QStringLiteral("2040")
                                         : QStringLiteral("3010");
    // Made before the entry because each side names the other: the entry's ref_id is the asset and
    // the asset's entry_id is the entry.
    const QString id = newUuid();
    const QJsonObject entry =
        b.postWithMoves(bought, QStringLiteral("شراء أصل ثابت: ") + name, QStringLiteral("asset"),
                        id, pair("1500", credit, cost), uid_);
    // last_period starts out null, so the next sweep posts depreciation for the full months that
    // have passed since the purchase.
    store_.insertRow(kAssets, QJsonObject{{"id", id},
                                          {"provider_id", b.pid()},
                                          {"name", name},
                                          {"category", textParam(p_, "p_category")},
                                          {"acquired_on", dayText(bought)},
                                          {"cost", units(cost)},
                                          {"salvage", units(salvage)},
                                          {"life_months", int(life)},
                                          {"accumulated", 0},
                                          {"last_period", QJsonValue()},
                                          {"status", "active"},
                                          {"disposed_on", QJsonValue()},
                                          {"note", textParam(p_, "p_note")},
                                          {"entry_id", rowId(entry)},
                                          {"created_at", isoTime(now_)},
                                          {"updated_at", isoTime(now_)}});
    return QJsonObject{{"id", id}};
  });
}

QJsonValue Call::assetDispose() {
  Books &b = hotelOfRow(kAssets, "p_asset", QStringLiteral("الأصل غير موجود."));
  QJsonObject asset = row_;
  if (str(asset, "status") != QLatin1String("active"))
    refuseRule(QStringLiteral("الأصل مستبعد من قبل."));
  const QDate on = dateParam(p_, "p_on", QStringLiteral("تاريخ الاستبعاد"));
  if (on < dateOf(str(asset, "acquired_on")) || on > b.today())
    refuseInput(QStringLiteral("تاريخ الاستبعاد بين تاريخ الشراء واليوم."));
  const Millis proceeds = moneyParam(p_, "p_proceeds", QStringLiteral("مبلغ البيع"), false);
  const QJsonValue treasury = p_.value(QLatin1String("p_treasury"));
  const bool received = treasury.isString() && !treasury.toString().isEmpty();
  if (proceeds > 0 && !received)
    refuseInput(QStringLiteral("اختر الخزينة التي تستلم مبلغ البيع."));
  b.requireOpen(on);
  return change([&]() -> QJsonValue {
    // The postings due may have just depreciated it.
    asset = *rowById(store_, kAssets, rowId(asset));
    const Millis cost = amountOf(asset, "cost"), accumulated = amountOf(asset, "accumulated");
    // The gain is measured against the book value. An asset that cost 1000.000 with 600.000
    // depreciated and sells for 450.000 gains 50.000: debits of 600.000 on 1590 and 450.000 on the
    // treasury, credits of 1000.000 on 1500 and 50.000 on 5075. A loss goes to the debit side of
    // 5075.
    const Millis gain = proceeds - (cost - accumulated);
    QList<Line> lines{{"1590", accumulated, 0, {}, {}}, {"1500", 0, cost, {}, {}}};
    // Zero is passed as the amount spent because the treasury receives money here, so its balance
    // does not matter.
    if (proceeds > 0) lines.append({treasuryCode(b, treasury.toString(), 0), proceeds, 0, {}, {}});
    if (gain != 0)
      lines.append(gain > 0 ? Line{"5075", 0, gain, {}, {}} : Line{"5075", -gain, 0, {}, {}});
    b.postWithMoves(on, QStringLiteral("استبعاد أصل ثابت: ") + str(asset, "name"),
                    QStringLiteral("asset"), rowId(asset), lines, uid_);
    // This status takes the asset out of depreciate from now on and refuses a second disposal.
    asset.insert("status", "disposed");
    asset.insert("disposed_on", dayText(on));
    asset.insert("proceeds", units(proceeds));
    asset.insert("updated_at", isoTime(now_));
    store_.updateRow(kAssets, rowId(asset), asset);
    return QJsonObject{{"gain", units(gain)}};
  });
}

QJsonValue Call::catchUp() {
  Books &b = hotel();
  Millis total = 0;
  // Comes before the sweep on purpose: the sweep depreciates as well, and if it ran first this
  // total would be zero. Entries made here also carry the caller's id.
  store_.tx([&] { total = b.depreciate(uid_); });
  sweep();
  return units(total);
}

// --- bank reconciliation

QJsonValue Call::bankAccounts() {
  Books &b = hotel();
  sweep();
  // Collects bank treasuries that have a code. The id in the reply is that of the chart account
  // and not of the treasury, because the other bank calls expect the account in p_account.
  QList<QJsonObject> banks;
  for (const QJsonObject &t : hotelRows(store_, kTreasuries, b.pid()))
    if (str(t, "kind") == QLatin1String("bank") && !str(t, "code").isEmpty()) banks.append(t);
  std::sort(banks.begin(), banks.end(), [](const QJsonObject &a, const QJsonObject &c) {
    return a.value(QLatin1String("sort")).toInt() < c.value(QLatin1String("sort")).toInt();
  });
  QJsonArray out;
  for (const QJsonObject &t : banks)
    out.append(QJsonObject{
        {"id", b.accountId(str(t, "code"))}, {"code", str(t, "code")}, {"name", str(t, "name")}});
  return out;
}

// The bank account a call names: an account of the hotel that a bank treasury keeps.
QString bankCode(Books &b, const QString &accountId) {
  // Several callers use this just for its check and ignore the code. It refuses an account of
  // another hotel as well as one that no bank treasury keeps.
  const auto a = b.accountById(accountId);
  if (a)
    for (const QJsonObject &t : hotelRows(b.store(), kTreasuries, b.pid()))
      if (str(t, "kind") == QLatin1String("bank") && str(t, "code") == str(*a, "code"))
        return str(*a, "code");
  notFound(QStringLiteral("الحساب المصرفي غير موجود."));
}

struct BookLine {
  QString id;
  QDate date;
  QJsonValue no;
  QString description;
  // Debit minus credit, so money coming into the bank is positive, the same sign a statement line
  // has.
  Millis amount = 0;
};

// The counted journal lines of an account up to a date, oldest first.
QList<BookLine> bookLines(Books &b, const QString &accountId, const QDate &until) {
  QHash<QString, QJsonObject> counted;
  for (const QJsonObject &e : hotelRows(b.store(), kEntries, b.pid())) {
    const QString s = str(e, "status");
    if ((s == QLatin1String("posted") || s == QLatin1String("reversed")) &&
        dateOf(str(e, "entry_date")) <= until)
      counted.insert(rowId(e), e);
  }
  QList<BookLine> out;
  for (const QJsonObject &l : hotelRows(b.store(), kLines, b.pid())) {
    if (str(l, "account_id") != accountId) continue;
    const auto e = counted.constFind(str(l, "entry_id"));
    if (e == counted.constEnd()) continue;
    // Reversed entries are included along with their reversals, as both are movements on the
    // account.
    out.append({rowId(l), dateOf(str(*e, "entry_date")), e->value(QLatin1String("entry_no")),
                str(*e, "description"), amountOf(l, "debit") - amountOf(l, "credit")});
  }
  std::stable_sort(out.begin(), out.end(),
                   [](const BookLine &x, const BookLine &y) { return x.date < y.date; });
  return out;
}

QSet<QString> pairedJournalLines(Books &b) {
  QSet<QString> out;
  // A journal line can belong to one statement line, so those found here are no longer offered for
  // pairing.
  for (const QJsonObject &s : hotelRows(b.store(), kBankLines, b.pid()))
    if (!str(s, "matched_line_id").isEmpty()) out.insert(str(s, "matched_line_id"));
  return out;
}

QJsonValue Call::recon() {
  Books &b = hotel();
  sweep();
  const QString account = p_.value(QLatin1String("p_account")).toString();
  bankCode(b, account);
  const QDate asOf = dateParam(p_, "p_as_of", QStringLiteral("تاريخ المطابقة"));
  const QSet<QString> paired = pairedJournalLines(b);
  // Three sums: all book lines up to the date, those of them without a statement line, and the
  // statement lines without a book line.
  Millis book = 0, bookOpen = 0, stmtOpen = 0;
  QJsonArray unmatchedBook, unmatchedStmt;
  for (const BookLine &l : bookLines(b, account, asOf)) {
    book += l.amount;
    if (paired.contains(l.id)) continue;
    bookOpen += l.amount;
    unmatchedBook.append(QJsonObject{{"id", l.id},
                                     {"date", dayText(l.date)},
                                     {"no", l.no},
                                     {"description", l.description},
                                     {"amount", units(l.amount)}});
  }
  QList<QJsonObject> statement = hotelRows(store_, kBankLines, b.pid());
  // Dates are compared as text, which works for the ISO form, and lines of the same day keep the
  // order in which they were stored.
  std::stable_sort(
      statement.begin(), statement.end(),
      [](const QJsonObject &x, const QJsonObject &y) { return str(x, "date") < str(y, "date"); });
  for (const QJsonObject &s : statement) {
    if (str(s, "account_id") != account || !str(s, "matched_line_id").isEmpty() ||
        dateOf(str(s, "date")) > asOf)
      continue;
    stmtOpen += amountOf(s, "amount");
    QJsonObject shown{{"id", rowId(s)},
                      {"date", str(s, "date")},
                      {"description", str(s, "description")},
                      {"amount", s.value("amount")}};
    if (!str(s, "ref").isEmpty()) shown.insert("ref", str(s, "ref"));
    unmatchedStmt.append(shown);
  }
  // The expected statement balance swaps what the books alone know for what the statement alone
  // knows. With 1000.000 in the books, 200.000 of it unpaired, and an unpaired bank fee of -5.000,
  // it is 795.000.
  return QJsonObject{{"book_balance", units(book)},
                     {"expected_stmt_balance", units(book - bookOpen + stmtOpen)},
                     {"unmatched_stmt", unmatchedStmt},
                     {"unmatched_book", unmatchedBook}};
}

QJsonValue Call::bankImport() {
  Books &b = hotel();
  const QString account = p_.value(QLatin1String("p_account")).toString();
  bankCode(b, account);
  if (!p_.value(QLatin1String("p_rows")).isArray())
    refuseInput(QStringLiteral("أسطر الكشف غير صالحة."));
  return change([&]() -> QJsonValue {
    QSet<QString> known;
    // The separator is a control character, so that two different splits of the same text between
    // description and reference do not give the same key.
    const auto keyOf = [](const QString &date, Millis amount, const QString &d, const QString &r) {
      return QStringList{date, QString::number(amount), d, r}.join(QChar(0x1f));
    };
    for (const QJsonObject &s : hotelRows(store_, kBankLines, b.pid()))
      if (str(s, "account_id") == account)
        known.insert(
            keyOf(str(s, "date"), amountOf(s, "amount"), str(s, "description"), str(s, "ref")));
    int imported = 0, n = 0;
    for (const QJsonValue &v : p_.value(QLatin1String("p_rows")).toArray()) {
      ++n;
      const QJsonObject r = v.toObject();
      const QDate d = dateOf(str(r, "date"));
      const auto amount = readMillis(r.value(QLatin1String("amount")));
      // Trimmed and shortened before the key is built, so that the key matches the text as it is
      // stored.
      const QString description = str(r, "description").trimmed().left(300);
      const QString ref = str(r, "ref").trimmed().left(100);
      // One bad line refuses the whole statement, and the transaction takes back the lines before
      // it. The number in the message counts from 1. An amount has to be a JSON number here, so
      // one sent as text is refused.
      if (!d.isValid() || str(r, "date").size() != 10 || !amount || *amount == 0 ||
          !r.value(QLatin1String("amount")).isDouble())
        refuseInput(QStringLiteral("السطر %1 من الكشف غير صالح.").arg(n));
      // A line imported before is not imported twice.
      const QString key = keyOf(dayText(d), *amount, description, ref);
      if (known.contains(key)) continue;
      known.insert(key);
      store_.insertRow(kBankLines, QJsonObject{{"id", newUuid()},
                                               {"provider_id", b.pid()},
                                               {"account_id", account},
                                               {"date", dayText(d)},
                                               {"description", description},
                                               {"ref", ref},
                                               {"amount", units(*amount)},
                                               {"matched_line_id", QJsonValue()},
                                               {"created_by", uid_},
                                               {"created_at", isoTime(now_)}});
      ++imported;
    }
    return imported;
  });
}

QJsonValue Call::autoMatch() {
  Books &b = hotel();
  const QString account = p_.value(QLatin1String("p_account")).toString();
  bankCode(b, account);
  const QJsonValue daysValue = p_.value(QLatin1String("p_days"));
  // Without p_days, a difference of up to three days is allowed between the two dates.
  const int days = daysValue.isDouble() ? daysValue.toInt() : 3;
  if (days < 0 || days > 31) refuseInput(QStringLiteral("p_days من 0 إلى 31"));
  return change([&]() -> QJsonValue {
    QSet<QString> paired = pairedJournalLines(b);
    // The far date takes in all counted lines. The list must stay alive while best points into it.
    const QList<BookLine> book = bookLines(b, account, QDate(9999, 12, 31));
    int matched = 0;
    for (QJsonObject s : hotelRows(store_, kBankLines, b.pid())) {
      if (str(s, "account_id") != account || !str(s, "matched_line_id").isEmpty()) continue;
      const QDate d = dateOf(str(s, "date"));
      const Millis amount = amountOf(s, "amount");
      const BookLine *best = nullptr;
      // Amount and sign must be equal, and the nearest date wins. For a statement line of the 10th
      // with book lines on the 8th and the 12th, the one of the 8th is kept: both are two days
      // away and just a closer one replaces it.
      for (const BookLine &l : book)
        if (!paired.contains(l.id) && l.amount == amount && std::abs(l.date.daysTo(d)) <= days &&
            (!best || std::abs(l.date.daysTo(d)) < std::abs(best->date.daysTo(d))))
          best = &l;
      if (!best) continue;
      // Added at once, so the next statement line in this run cannot take the same journal line.
      paired.insert(best->id);
      s.insert("matched_line_id", best->id);
      store_.updateRow(kBankLines, rowId(s), s);
      ++matched;
    }
    return matched;
  });
}

QJsonValue Call::bankMatch() {
  Books &b = hotelOfRow(kBankLines, "p_line", QStringLiteral("سطر الكشف غير موجود."));
  QJsonObject line = row_;
  const QString journalLine = p_.value(QLatin1String("p_journal_line")).toString();
  return change([&]() -> QJsonValue {
    if (!str(line, "matched_line_id").isEmpty()) refuseRule(QStringLiteral("سطر الكشف مطابَق من قبل."));
    if (pairedJournalLines(b).contains(journalLine))
      refuseRule(QStringLiteral("حركة الدفاتر مطابَقة مع سطر آخر."));
    const BookLine *found = nullptr;
    // Lines are looked up in the account of the statement line alone, so a journal line of another
    // account, or one of a draft, is answered as not found.
    const QList<BookLine> book = bookLines(b, str(line, "account_id"), QDate(9999, 12, 31));
    for (const BookLine &l : book)
      if (l.id == journalLine) found = &l;
    if (!found)
      notFound(QStringLiteral("حركة الدفاتر غير موجودة في هذا الحساب."));
    if (found->amount != amountOf(line, "amount"))
      refuseRule(QStringLiteral("مبلغ الحركة لا يساوي مبلغ سطر الكشف."));
    line.insert("matched_line_id", journalLine);
    store_.updateRow(kBankLines, rowId(line), line);
    return QJsonValue();
  });
}

QJsonValue Call::postLine() {
  Books &b = hotelOfRow(kBankLines, "p_line", QStringLiteral("سطر الكشف غير موجود."));
  QJsonObject line = row_;
  // The closed list of accounts a statement line may be booked against. Any other code is refused
  // before something is written.
  static const QStringList counters{"5095", "1040", "1030", "1050", "2040",
                                    "1010", "4020", "5099", "3010"};
  const QString counter = textParam(p_, "p_counter_code");
  if (!counters.contains(counter))
    refuseInput(QStringLiteral("الحساب المقابل غير مقبول: %1").arg(counter));
  if (!str(line, "matched_line_id").isEmpty()) refuseRule(QStringLiteral("سطر الكشف مطابَق من قبل."));
  const QDate d = dateOf(str(line, "date"));
  b.requireOpen(d);
  return change([&]() -> QJsonValue {
    const QString bank = bankCode(b, str(line, "account_id"));
    QString description = textParam(p_, "p_note").left(300);
    if (description.isEmpty()) description = str(line, "description");
    if (description.isEmpty()) description = QStringLiteral("حركة بنكية");
    const Millis amount = amountOf(line, "amount");
    // Money in debits the bank and credits the counter account. A fee of -5.000 turns the pair
    // round, which puts the bank on the second line, and so the code of the first line has to be
    // checked before choosing the id below.
    const QList<Line> lines = pair(bank, counter, amount);
    // Goes through postWithMoves, so the bank's treasury gets its movement as well and its balance
    // follows the books.
    b.postWithMoves(d, description, QStringLiteral("bank"), rowId(line), lines, uid_);
    // The bank's side of the entry is the line the statement line pairs with.
    line.insert("matched_line_id", b.lineIds().at(lines.first().code == bank ? 0 : 1));
    store_.updateRow(kBankLines, rowId(line), line);
    return QJsonValue();
  });
}

std::optional<QJsonValue> Call::run(const QString &name) {
  // Maps each procedure name to its method. A new procedure needs a line here, or run() answers
  // with nullopt, as it does for every unknown name.
  static const QHash<QString, QJsonValue (Call::*)()> procedures = {
      {"hotel_enable_accounting", &Call::enable},
      {"hotel_books_health", &Call::health},
      {"hotel_books_lock", &Call::lock},
      {"hotel_create_entry", &Call::createEntry},
      {"hotel_post_entry", &Call::postEntry},
      {"hotel_reverse_entry", &Call::reverseEntry},
      {"hotel_books_settings", &Call::settings},
      {"hotel_auto_close_set", &Call::autoCloseSet},
      {"hotel_year_close", &Call::yearClose},
      {"hotel_inv_get", &Call::inventory},
      {"hotel_stock_item_save", &Call::itemSave},
      {"hotel_stock_adjust", &Call::stockAdjust},
      {"hotel_stock_receive", &Call::stockReceive},
      {"hotel_supplier_pay", &Call::supplierPay},
      {"hotel_recipe_set", &Call::recipeSet},
      {"hotel_fa_list", &Call::assetList},
      {"hotel_fa_add", &Call::assetAdd},
      {"hotel_fa_dispose", &Call::assetDispose},
      {"hotel_fa_catchup", &Call::catchUp},
      {"hotel_bank_accounts", &Call::bankAccounts},
      {"hotel_bank_recon", &Call::recon},
      {"hotel_bank_import", &Call::bankImport},
      {"hotel_bank_auto_match", &Call::autoMatch},
      {"hotel_bank_match", &Call::bankMatch},
      {"hotel_bank_post_line", &Call::postLine},
  };
  const auto it = procedures.constFind(name);
  if (it == procedures.constEnd()) return std::nullopt;
  return (this->*it.value())();
}

// --- the rules of rows the program writes to the books' tables

QList<QJsonObject> bodyRows(const HttpRequest &req) {
  // A body may be one object or a list of them. Text that is not valid JSON gives an empty list.
  const QJsonDocument doc = QJsonDocument::fromJson(req.body);
  if (doc.isObject()) return {doc.object()};
  QList<QJsonObject> rows;
  for (const QJsonValue &v : doc.array())
    rows << v.toObject();
  return rows;
}

// The value of an "eq." filter on a column, or a null text.
QString eqFilter(const HttpRequest &req, const char *column) {
  // Other kinds of filter also give a null text, so the caller knows that no single value was
  // named.
  const QString v = req.queryValue(QLatin1String(column));
  return v.startsWith(QLatin1String("eq.")) ? v.mid(3) : QString();
}

// Checks a direct write before it is carried out and throws if a rule is broken; it changes no
// rows itself. POST is judged by the rows in the body, PATCH and DELETE by the stored row they
// name.
class RestGuard {
public:
  RestGuard(Store &store, const QString &table, const HttpRequest &req, QString uid, QDateTime now)
      : store_(store), table_(table), req_(req), uid_(std::move(uid)), now_(std::move(now)) {}

  void check() {
    const bool post = req_.method == "POST";
    // Handled apart because writing an expense does not need the right to the books; here it is
    // just held back by a locked period.
    if (table_ == QLatin1String("hotel_expenses")) {
      for (const QJsonObject &r : post ? bodyRows(req_) : targets())
        expense(r);
      return;
    }
    if (post) {
      for (const QJsonObject &r : bodyRows(req_))
        inserted(r);
      return;
    }
    // Without a filter on the id it is not known which row would change, and its status and date
    // could not be checked.
    if (eqFilter(req_, "id").isNull())
      deny(QStringLiteral("تعديل الدفاتر يكون لصف واحد باسمه."));
    for (const QJsonObject &r : targets())
      changed(r);
  }

private:
  QList<QJsonObject> targets() const {
    // If the named row does not exist there is nothing to check, and the request passes.
    const auto row = rowById(store_, table_, eqFilter(req_, "id"));
    return row ? QList<QJsonObject>{*row} : QList<QJsonObject>{};
  }
  Books &hotel(const QString &pid) {
    const HotelMember m = hotelCallerFor(store_, QJsonObject{{"provider_id", pid}}, uid_);
    if (!memberMay(store_, m, kBooksRight)) denied();
    books_.emplace(store_, pid, now_);
    return *books_;
  }
  QJsonObject entryOf(const QString &id) const {
    return rowById(store_, kEntries, id).value_or(QJsonObject());
  }

  // An expense is refused in a locked period, as a back-dated entry is.
  void expense(const QJsonObject &r) {
    const QString pid = str(r, "provider_id");
    // A hotel without books has no locked period, so its expenses are not held back.
    if (!booksEnabled(store_, pid)) return;
    Books b(store_, pid, now_);
    // Without a date of its own an expense is of the day it was written (today for a new one).
    const auto dayOf = [&](const QJsonObject &row) {
      QDate d = dateOf(str(row, "expense_date"));
      if (!d.isValid()) d = b.dayOf(str(row, "created_at"));
      return d.isValid() ? d : b.today();
    };
    b.requireOpen(dayOf(r)); // the expense as it is, or as it is written
    if (req_.method == "PATCH") {
      const QJsonObject values = bodyRows(req_).value(0);
      // A change of date is checked at both ends: the day the expense leaves, above, and the day
      // it moves to. Otherwise an expense could be slipped into a locked period.
      if (values.contains(QLatin1String("expense_date"))) b.requireOpen(dayOf(values));
    }
  }

  void inserted(const QJsonObject &r) {
    Books &b = hotel(str(r, "provider_id"));
    if (!b.start()) refuseRule(QStringLiteral("المحاسبة غير مفعّلة لهذا الفندق."));
    if (table_ == kEntries) {
      const QDate date = dateOf(str(r, "entry_date"));
      if (!date.isValid()) refuseInput(QStringLiteral("تاريخ القيد غير صالح."));
      if (str(r, "status") != QLatin1String("draft") && str(r, "status") != QLatin1String("posted"))
        refuseRule(QStringLiteral("يُسجَّل القيد مسودة أو مرحّلًا."));
      b.requireOpen(date);
    } else if (table_ == kLines) {
      const QJsonObject entry = entryOf(str(r, "entry_id"));
      // Once an entry is posted its lines are fixed, as a further line would upset its balance.
      if (!entry.isEmpty() && str(entry, "status") != QLatin1String("draft"))
        refuseRule(QStringLiteral("لا تُضاف أسطر إلى قيد مرحّل."));
      if (!b.accountById(str(r, "account_id")))
        refuse(QStringLiteral("حساب السطر غير موجود في دليل الحسابات"), QStringLiteral("23503"),
               409);
      const auto debit = readMillis(r.value(QLatin1String("debit")));
      const auto credit = readMillis(r.value(QLatin1String("credit")));
      if (!debit || !credit || *debit < 0 || *credit < 0)
        refuseInput(QStringLiteral("مبلغ غير صالح في أسطر القيد."));
    } else if (table_ == kAccounts) {
      const QString code = str(r, "code");
      static const QStringList types{"asset", "liab", "equity", "rev", "exp"};
      if (code.isEmpty() || str(r, "name").trimmed().isEmpty() || !types.contains(str(r, "type")))
        refuseInput(QStringLiteral("الحساب يحتاج رمزًا واسمًا ونوعًا صحيحًا."));
      if (r.value(QLatin1String("is_system")).toBool())
        deny(QStringLiteral("حسابات النظام تُنشأ مع تفعيل المحاسبة فقط."));
      if (b.chart().contains(code))
        refuse(QStringLiteral("الرمز %1 مستخدم في دليل الحسابات.").arg(code), "23505", 409);
      const QString parent = str(r, "parent_id");
      // The parent must be a group account of the same type, so an expense account cannot be
      // placed under the assets.
      if (!parent.isEmpty()) {
        const auto p = b.accountById(parent);
        if (!p || !p->value(QLatin1String("is_group")).toBool())
          refuseRule(QStringLiteral("الحساب الأب يجب أن يكون حسابًا رئيسيًا في الدليل."));
        if (str(*p, "type") != str(r, "type"))
          refuse(QStringLiteral("نوع الحساب يخالف نوع الحساب الأب."), QStringLiteral("23514"));
      }
    }
  }

  void changed(const QJsonObject &target) {
    Books &b = hotel(str(target, "provider_id"));
    const bool remove = req_.method == "DELETE";
    const QJsonObject values = remove ? QJsonObject() : bodyRows(req_).value(0);
    if (table_ == kAccounts) {
      if (remove) refuseRule(QStringLiteral("حسابات الدليل لا تُحذف؛ عطّلها بدل ذلك."));
      // These fields may be sent as long as their values are unchanged, which lets a client send
      // back the whole row. The type and the parent decide where an account's past lines are
      // reported, so they stay as they were made.
      for (const char *fixed :
           {"code", "type", "parent_id", "is_group", "is_contra", "is_system", "provider_id"})
        if (values.contains(QLatin1String(fixed)) &&
            values.value(QLatin1String(fixed)) != target.value(QLatin1String(fixed)))
          refuseRule(QStringLiteral("لا يُغيَّر رمز الحساب أو نوعه أو أبوه بعد إنشائه."));
      if (target.value(QLatin1String("is_system")).toBool())
        refuseRule(QStringLiteral("لا يمكن تعديل حسابات النظام."));
      return;
    }
    // A line is judged by the entry it belongs to, and an entry by itself.
    const QJsonObject entry = table_ == kEntries ? target : entryOf(str(target, "entry_id"));
    const QString status = str(entry, "status");
    if (table_ == kLines) {
      if (!entry.isEmpty() && status != QLatin1String("draft"))
        refuseRule(QStringLiteral("القيد المرحّل لا يُعدَّل ولا يُحذف؛ يُصحَّح بقيد عكسي."));
      return;
    }
    if (remove) {
      // The program deletes drafts only; a filter on the status leaves others alone.
      if (status != QLatin1String("draft") && eqFilter(req_, "status") != QLatin1String("draft"))
        refuseRule(QStringLiteral("القيد المرحّل لا يُعدَّل ولا يُحذف؛ يُصحَّح بقيد عكسي."));
      return;
    }
    // A PATCH that leaves the status out keeps the present one.
    const QString next = values.contains(QLatin1String("status")) ? str(values, "status") : status;
    if (status != QLatin1String("draft")) {
      // A posted entry only turns reversed, by the reversal the program wrote beside it.
      const bool reversing = status == QLatin1String("posted") && next == QLatin1String("reversed");
      // Every field sent must equal the stored one, apart from the status, which is tested next.
      // Even a new description is refused for an entry that is no longer a draft.
      for (auto it = values.begin(); it != values.end(); ++it)
        if (it.key() != QLatin1String("status") && it.value() != target.value(it.key()))
          refuseRule(QStringLiteral("القيد المرحّل لا يُعدَّل ولا يُحذف؛ يُصحَّح بقيد عكسي."));
      if (!reversing && next != status)
        refuseRule(QStringLiteral("القيد المرحّل لا يُعدَّل ولا يُحذف؛ يُصحَّح بقيد عكسي."));
      return;
    }
    // Uses the new date when one is sent and otherwise the stored one, so a draft cannot be saved
    // into a locked period.
    b.requireOpen(
        dateOf(str(values.contains(QLatin1String("entry_date")) ? values : target, "entry_date")));
    // Posting by a direct write has to meet the same terms as postEntry: at least two lines that
    // are not zero, and equal sums. The lines are read from the store, so they must be there
    // before the status changes.
    if (next == QLatin1String("posted")) {
      Millis debits = 0, credits = 0;
      int lines = 0;
      for (const QJsonObject &l : store_.rows(kLines))
        if (str(l, "entry_id") == rowId(target)) {
          debits += amountOf(l, "debit");
          credits += amountOf(l, "credit");
          lines += amountOf(l, "debit") != 0 || amountOf(l, "credit") != 0;
        }
      if (lines < 2 || debits != credits)
        refuse(QStringLiteral("القيد غير متوازن أو ناقص ولا يُرحَّل."), QStringLiteral("23514"));
    } else if (next != QLatin1String("draft")) {
      refuseRule(QStringLiteral("المسودة تُرحَّل أو تبقى مسودة."));
    }
  }

  Store &store_;
  // The table name and the request are held by reference, so the guard must not outlive them. It
  // is used as a temporary within one call.
  const QString &table_;
  const HttpRequest &req_;
  QString uid_;
  QDateTime now_;
  std::optional<Books> books_;
};

// The last state of the file a sweep saw, per connection: a sweep with
// nothing written since (in the same ten minutes) has nothing to do.
QHash<QString, QString> &sweptAt() {
  // Maps a connection's token to the state key it had after its last sweep, and lives as long as
  // the process.
  static QHash<QString, QString> seen;
  return seen;
}

QString connectionToken(Store &store) {
  // A temporary table belongs to a single connection and goes away with it, so the token stored in
  // it tells connections apart. The first call makes the token and later ones read it back.
  store.db().exec(QStringLiteral("CREATE TEMP TABLE IF NOT EXISTS books_sweep(token TEXT)"));
  auto read = store.db().prepare(QStringLiteral("SELECT token FROM temp.books_sweep"));
  if (read.step()) return read.text(0);
  const QString token = newUuid();
  auto write = store.db().prepare(QStringLiteral("INSERT INTO temp.books_sweep(token) VALUES(?)"));
  write.bind(1, token);
  write.run();
  return token;
}

QString stateKey(Store &store, const QDateTime &now) {
  // SQLite's total_changes counts the rows this connection has changed since it was opened, so a
  // write alters the key. The second part changes every ten minutes, which picks up work that
  // falls due by the clock alone, such as an automatic day close, and rows written through another
  // connection.
  auto st = store.db().prepare(QStringLiteral("SELECT total_changes()"));
  st.step();
  return QStringLiteral("%1/%2").arg(st.int64(0)).arg(now.toSecsSinceEpoch() / 600);
}

} // namespace

std::optional<QJsonValue> booksProcedure(Store &store, const QString &name,
                                         const QJsonObject &params, const QString &uid,
                                         const QDateTime &now) {
  return Call(store, params, uid, now).run(name);
}

void booksBeforeRest(Store &store, const QString &table, const HttpRequest &req, const QString &uid,
                     const QDateTime &now) {
  const bool books = table == kAccounts || table == kEntries || table == kLines;
  if (req.method == "GET" || req.method == "HEAD") {
    // Reads of other tables do not depend on the postings, so they go on without a sweep.
    if (!books) return;
    // A failing posting must not keep the program from reading what is there.
    try {
      postDueEntries(store, now);
    } catch (const PgError &e) {
      qWarning("books: postings not made: %s", qPrintable(e.message));
    } catch (const std::exception &e) {
      qWarning("books: postings not made: %s", e.what());
    }
    return;
  }
  if (books || table == QLatin1String("hotel_expenses"))
    RestGuard(store, table, req, uid, now).check();
}

void postDueEntries(Store &store, const QDateTime &now) {
  const QString token = connectionToken(store);
  // Nothing was written since the last sweep and the ten minutes are not over, so the reads of all
  // the source tables are saved.
  if (sweptAt().value(token) == stateKey(store, now)) return;
  ensureRegister(store);
  // All hotels share one transaction. If one of them fails, the postings of all are undone, and as
  // the state key is not stored then, the next call tries again.
  store.tx([&] {
    for (const QJsonObject &s : store.rows(kSettings))
      if (dateOf(str(s, "accounting_start")).isValid())
        Books(store, str(s, "provider_id"), now).sweep();
  });
  // The key is worked out again here because the sweep's own writes raise the count. Storing the
  // earlier one would make the next call sweep for nothing.
  sweptAt().insert(token, stateKey(store, now));
}

void enableBooks(Store &store, const QString &pid, const QDate &start, const QDateTime &now) {
  // The first start date stands; a later call with another date does nothing.
  if (booksEnabled(store, pid)) return;
  auto settings = settingsOf(store, pid);
  const bool fresh = !settings;
  if (fresh)
    settings = QJsonObject{{"id", newUuid()}, {"provider_id", pid}, {"created_at", isoTime(now)}};
  settings->insert("accounting_start", dayText(start));
  settings->insert("updated_at", isoTime(now));
  if (fresh)
    store.insertRow(kSettings, *settings);
  else
    store.updateRow(kSettings, rowId(*settings), *settings);
  // The accounts are made at once, so an entry can be written before the first sweep. The settings
  // row has to be saved first, together with this in the caller's transaction.
  Books(store, pid, now).ensureChart();
}

bool booksEnabled(const Store &store, const QString &pid) {
  return startOf(store, pid).has_value();
}

} // namespace standin
