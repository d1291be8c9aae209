#include "features/accounting/hotel_accounting_service.h"

#include "features/hotel_common/business_clock.h"
#include "features/hotel_common/hs_format.h"
#include "features/hotel_common/money.h"
#include "features/hotel_common/service_values.h"
#include "offline/failure_text.h"
#include "offline/local_db.h"
#include "offline/offline_client.h"
#include "offline/offline_sync.h"
#include "offline/read_apart.h"
#include "offline/reply.h"
#include "offline/sync_center_service.h"
#include "offline/value_rules.h"
#include "platform/backend/backend_error.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QObject>
#include <QUuid>

#include <algorithm>
#include <cmath>
#include <exception>
#include <functional>

namespace {

const QString kAccounts = QStringLiteral("hotel_accounts");
const QString kEntries = QStringLiteral("hotel_journal_entries");
const QString kLines = QStringLiteral("hotel_journal_lines");
const QString kSettings = QStringLiteral("hotel_system_settings");
const QString kPid = QStringLiteral("provider_id");
const QString kId = QStringLiteral("id");
const QString kStatus = QStringLiteral("status");
const QString kEntryId = QStringLiteral("entry_id");

// An unnumbered entry follows every numbered one of its day.
constexpr qint64 kNoNumber = qint64(1) << 40;

// The last lock date each hotel's books were known to have on this device.
QHash<QString, std::optional<QDate>> g_locks;

LocalQuery from(const QString &table) {
  return OfflineClient::instance().from(table);
}

[[noreturn]] void malformed(const QString &table, const char *column) {
  throw sv::FormatError(
      QStringLiteral("%1: %2 is missing or malformed").arg(table, QLatin1String(column)));
}

QString requiredText(const QJsonValue &v, const QString &table, const char *column) {
  if (v.isNull() || v.isUndefined()) malformed(table, column);
  const QString t = sv::text(v);
  if (t.isEmpty() && !v.isString()) malformed(table, column);
  return t;
}

QString requiredText(const Row &r, const QString &table, const char *column) {
  return requiredText(r.value(QLatin1String(column)), table, column);
}

using reply::optionalText;

// Decimal text read exactly: digits with an optional sign and point, rounded
// to thousandths half away from zero.
std::optional<qint64> decimalText(const QString &text) {
  const QString s = text.trimmed();
  qsizetype i = 0;
  bool negative = false;
  if (i < s.size() && (s[i] == u'-' || s[i] == u'+')) negative = s[i++] == u'-';
  qint64 whole = 0;
  int digits = 0;
  for (; i < s.size() && s[i].isDigit() && s[i].unicode() < 128; ++i, ++digits) {
    if (whole > 9'000'000'000'000LL) return std::nullopt;
    whole = whole * 10 + (s[i].unicode() - u'0');
  }
  qint64 fraction = 0;
  int places = 0;
  bool roundUp = false;
  if (i < s.size() && s[i] == u'.') {
    for (++i; i < s.size() && s[i].isDigit() && s[i].unicode() < 128; ++i, ++places) {
      const int d = s[i].unicode() - u'0';
      if (places < 3)
        fraction = fraction * 10 + d;
      else if (places == 3)
        roundUp = d >= 5;
    }
  }
  if (i != s.size() || digits + places == 0) return std::nullopt;
  for (int p = places; p < 3; ++p)
    fraction *= 10;
  const qint64 m = whole * 1000 + fraction + (roundUp ? 1 : 0);
  return negative ? -m : m;
}

// A line amount: a number or decimal text in currency units; null is 0.
qint64 amountOf(const QJsonValue &v, const char *column);
qint64 amountOf(const QVariant &cell, const char *column) {
  if (cell.typeId() == QMetaType::Double || cell.typeId() == QMetaType::LongLong) {
    const double x = cell.toDouble();
    if (!std::isfinite(x)) malformed(kLines, column);
    return Money::fromUnits(x).millis();
  }
  return amountOf(ColumnTable::json(cell), column);
}
qint64 amountOf(const QJsonValue &v, const char *column) {
  if (v.isNull() || v.isUndefined()) return 0;
  if (v.isDouble()) {
    const double x = v.toDouble();
    if (!std::isfinite(x)) malformed(kLines, column);
    return Money::fromUnits(x).millis();
  }
  if (v.isString())
    if (const auto m = decimalText(v.toString())) return *m;
  malformed(kLines, column);
}

QDate dateOf(const QJsonValue &v, const QString &table, const char *column) {
  const auto d = sv::date(v);
  if (!d) malformed(table, column);
  return *d;
}

// The columns fetch reads of entries and of lines, in their order.
const QString kEntryColumns =
    QStringLiteral("id,entry_no,entry_date,description,ref_type,status,reverses_entry_id");
const QString kLineColumns = QStringLiteral("entry_id,account_id,debit,credit,note");

// A cell's text as the rows' rules read it: texts directly, anything else
// through its JSON value.
QString cellText(const QVariant &cell, const QString &table, const char *column) {
  if (cell.typeId() == QMetaType::QString) return *static_cast<const QString *>(cell.constData());
  return requiredText(ColumnTable::json(cell), table, column);
}
std::optional<QString> optionalText(const QVariant &cell) {
  if (cell.typeId() == QMetaType::QString) return *static_cast<const QString *>(cell.constData());
  return optionalText(ColumnTable::json(cell));
}

// Row r of a read of kEntryColumns.
HEntry entryOf(const ColumnTable &t, qsizetype r) {
  HEntry e;
  e.id = cellText(t.at(r, 0), kEntries, "id");
  const QJsonValue no = ColumnTable::json(t.at(r, 1));
  if (no.isDouble())
    e.entryNo = qint64(std::trunc(no.toDouble()));
  else if (no.isString())
    e.entryNo = sv::i(no);
  e.date = dateOf(ColumnTable::json(t.at(r, 2)), kEntries, "entry_date");
  e.description = optionalText(t.at(r, 3)).value_or(QString());
  if (auto text = optionalText(t.at(r, 4))) e.refType = *text;
  if (auto text = optionalText(t.at(r, 5))) e.status = *text;
  e.reversesEntryId = optionalText(t.at(r, 6));
  return e;
}

// Arguments are taken by reference and awaited at once by every caller: no
// class temporary may sit in a co_await expression (GCC 12).
QCoro::Task<QJsonValue> rpc(const char *name, const QJsonObject &params) {
  const QString procedure = QString::fromLatin1(name);
  co_return co_await OfflineClient::instance().call(procedure, params, RpcOptions::changes());
}

// What a procedure has just written on the backend, read back into the replica at once as the
// next pull would bring it, so that the books read right after show it. A read that cannot be
// applied now (this user's own writes still wait to be sent) leaves it to the next sync, which an
// open books screen follows (followPulls).
QCoro::Task<void> readBack(const QString &table, const QString &column, const QString &value) {
  if (value.isEmpty()) co_return;
  QCoro::Task<bool> reading = OfflineSync::instance().pullRowsOf(table, column, value);
  co_await std::move(reading);
}

// The id of the entry a procedure answers with; empty when it names none.
QString entryIdOf(const QJsonValue &reply) {
  return reply.isObject() ? reply::str(reply.toObject().value(kId)) : QString();
}

// The tables fetch reads.
bool readByBooks(const QString &table) {
  return table == kEntries || table == kLines || table == kAccounts || table == kSettings;
}

// --- What the device checks before writing the books itself ---

QCoro::Task<void> requireBooksRight(const QString &pid) {
  QJsonObject params;
  params.insert(QStringLiteral("pid"), pid);
  params.insert(QStringLiteral("perm"), QStringLiteral("acct"));
  const QJsonValue granted = co_await rpc("hotel_can", params);
  if (granted != QJsonValue(true))
    throw BackendError(QStringLiteral("ليست لديك صلاحية على الحسابات."), QStringLiteral("42501"));
}

void requireOpenDate(const QString &pid, const QDate &date) {
  const std::optional<QDate> lock = g_locks.value(pid);
  if (lock && date <= *lock)
    sv::refuse(
        QStringLiteral("الدفاتر مقفلة حتى %1: لا تُقبل قيود أو مصروفات بتاريخ قبله أو يساويه.")
            .arg(sv::d(*lock)));
}

QJsonValue noteValue(const HLine &l) {
  return l.note ? QJsonValue(*l.note) : QJsonValue();
}

QList<HLine> nonZero(const QList<HLine> &lines) {
  QList<HLine> kept;
  for (const HLine &l : lines)
    if (l.debit > 0 || l.credit > 0) kept << l;
  return kept;
}

QString newId() {
  return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

// The entry, its lines and (posted) its status change, in that order in the
// outbox so the backend has the whole draft before it is posted; all of it is
// stored with `after` in one transaction, or none of it.
QList<LocalQuery> offlineCreate(const QString &pid, const QDate &date, const QString &description,
                                const QList<HLine> &lines, bool post, const QString &refType,
                                const std::optional<QString> &reverses) {
  const QString id = newId();
  Row entry;
  entry.insert(kId, id);
  entry.insert(kPid, pid);
  entry.insert(QStringLiteral("entry_date"), sv::d(date));
  entry.insert(QStringLiteral("description"), description);
  entry.insert(QStringLiteral("ref_type"), refType);
  entry.insert(kStatus, QStringLiteral("draft"));
  entry.insert(QStringLiteral("reverses_entry_id"),
               reverses ? QJsonValue(*reverses) : QJsonValue());
  QList<LocalQuery> writes{from(kEntries).insert(entry)};
  for (const HLine &l : lines) {
    Row line;
    line.insert(kId, newId());
    line.insert(QStringLiteral("entry_id"), id);
    line.insert(kPid, pid);
    line.insert(QStringLiteral("account_id"), l.accountId);
    line.insert(QStringLiteral("debit"), Money(l.debit).backend());
    line.insert(QStringLiteral("credit"), Money(l.credit).backend());
    line.insert(QStringLiteral("note"), noteValue(l));
    writes << from(kLines).insert(line);
  }
  if (post) {
    Row posted;
    posted.insert(kStatus, QStringLiteral("posted"));
    writes << from(kEntries).update(posted).eq(kId, id);
  }
  return writes;
}

QCoro::Task<std::optional<Row>> rowById(const QString &table, const QString &id) {
  const LocalQuery q = from(table).eq(kId, id).maybeSingle();
  const QueryResult found = co_await q;
  co_return found.maybeRow();
}

QString pidOf(const std::optional<Row> &row) {
  return row ? sv::text(row->value(kPid)) : QString();
}

std::optional<QDateTime> readDateTime(const QJsonValue &v) {
  if (v.isNull() || v.isUndefined()) return std::nullopt;
  const QString t = sv::text(v);
  QDateTime at = QDateTime::fromString(t, Qt::ISODateWithMs);
  if (!at.isValid()) at = QDateTime::fromString(t, Qt::ISODate);
  if (at.isValid()) return at.timeSpec() == Qt::LocalTime ? at : at.toLocalTime();
  if (const auto d = sv::date(QJsonValue(t))) return QDateTime(*d, QTime(0, 0));
  return std::nullopt;
}

QString textOr(const QJsonValue &v, const QString &fallback) {
  if (v.isNull() || v.isUndefined()) return fallback;
  return sv::text(v);
}

} // namespace

// --- Records ---

bool HAccount::debitNature() const {
  const bool debitType = type == QLatin1String("asset") || type == QLatin1String("exp");
  return debitType != isContra;
}

HAccount HAccount::fromRow(const Row &row) {
  HAccount a;
  a.id = requiredText(row, kAccounts, "id");
  a.code = requiredText(row, kAccounts, "code");
  a.name = requiredText(row, kAccounts, "name");
  a.type = requiredText(row, kAccounts, "type");
  a.parentId = optionalText(row.value(QLatin1String("parent_id")));
  a.isGroup = reply::truth(row.value(QLatin1String("is_group")), false);
  a.isContra = reply::truth(row.value(QLatin1String("is_contra")), false);
  a.isActive = reply::truth(row.value(QLatin1String("is_active")), true);
  a.isSystem = reply::truth(row.value(QLatin1String("is_system")), false);
  return a;
}

qint64 HEntry::total() const {
  qint64 sum = 0;
  for (const HLine &l : lines)
    sum += l.debit;
  return sum;
}

const HAccount *AcctBundle::byId(const QString &id) const {
  for (const HAccount &a : accounts)
    if (a.id == id) return &a;
  return nullptr;
}

const HAccount *AcctBundle::byCode(const QString &code) const {
  for (const HAccount &a : accounts)
    if (a.code == code) return &a;
  return nullptr;
}

// --- Loading ---

namespace {
// The books are read apart from the window (readApart), where the local query
// client does not run: the reads go to the store, and the hotel is checked
// here on what comes back.
bool ofHotel(const QJsonValue &v, const QString &pid) {
  return ValueRules::equals(v, QJsonValue(pid));
}
bool ofHotel(const QVariant &cell, const QString &pid) {
  if (cell.typeId() == QMetaType::QString)
    return *static_cast<const QString *>(cell.constData()) == pid;
  return ofHotel(ColumnTable::json(cell), pid);
}

BackendFilter hotelFilter(const QString &pid) {
  return {BackendFilter::Op::Eq, kPid, QJsonValue(pid), false};
}

// The hotel's documents of the table, in the store's order.
Rows hotelRows(const QString &table, const QString &pid) {
  Rows out;
  for (Row &r : LocalDb::candidates(table, {hotelFilter(pid)}))
    if (ofHotel(r.value(kPid), pid)) out.append(std::move(r));
  return out;
}

// The named columns of the hotel's documents of the table.
ColumnTable hotelColumns(const QString &table, const QString &columns, const QString &pid) {
  QStringList names = columns.split(QLatin1Char(','));
  const qsizetype shown = names.size();
  names << kPid; // read last, checked, then left out
  ColumnTable read = LocalDb::columns(table, {hotelFilter(pid)}, names);
  const qsizetype width = names.size(), rows = read.size();
  QVariant *cells = read.cells.data();
  qsizetype to = 0;
  for (qsizetype r = 0; r < rows; ++r) {
    if (!ofHotel(cells[r * width + shown], pid)) continue;
    for (qsizetype c = 0; c < shown; ++c)
      cells[to++] = std::move(cells[r * width + c]);
  }
  read.cells.resize(to);
  names.removeLast();
  read.columns = names;
  return read;
}

// The hotel's accounts in code order.
Rows accountRows(const QString &pid) {
  Rows accounts = hotelRows(kAccounts, pid);
  const QString code = QStringLiteral("code");
  std::stable_sort(accounts.begin(), accounts.end(), [&code](const Row &a, const Row &b) {
    return ValueRules::compare(a.value(code), b.value(code)) < 0;
  });
  return accounts;
}

// The books as fetch gives them, read at once on the calling thread (the
// thread apart of readApart).
// `unsent`: the entries this device wrote that the backend refused or holds, left out.
AcctBundle readBooks(const QString &pid, const QSet<QString> &unsent) {
  AcctBundle books;

  const Rows settings = hotelRows(kSettings, pid);
  if (!settings.isEmpty()) {
    const QJsonValue start = settings.first().value(QLatin1String("accounting_start"));
    if (!start.isNull() && !start.isUndefined())
      books.start = dateOf(start, kSettings, "accounting_start");
  }

  const Rows accounts = accountRows(pid);
  // Years of entries and lines: only the columns the books use are read.
  const ColumnTable entries = hotelColumns(kEntries, kEntryColumns, pid);
  const ColumnTable lines = hotelColumns(kLines, kLineColumns, pid);

  // Lines share their account's id text: the statements find accounts by it.
  QHash<QString, QString> accountIds;
  accountIds.reserve(accounts.size());
  for (const Row &r : accounts) {
    const QString id = sv::text(r.value(kId));
    accountIds.insert(id, id);
  }
  QHash<QString, qsizetype> at;
  at.reserve(entries.size());
  books.entries.reserve(entries.size());
  // Every entry of a status or source shares one text, which the statements
  // then read from the cache instead of one place in memory per entry.
  QHash<QString, QString> words;
  const auto shared = [&words](QString &text) {
    const auto it = words.constFind(text);
    if (it != words.constEnd())
      text = *it;
    else
      words.insert(text, text);
  };
  for (qsizetype r = 0; r < entries.size(); ++r) {
    HEntry e = entryOf(entries, r);
    // Never on the backend: neither it nor its lines count (its lines find no entry).
    if (!unsent.isEmpty() && unsent.contains(e.id)) continue;
    shared(e.status);
    shared(e.refType);
    at.insert(e.id, books.entries.size());
    books.entries.append(std::move(e));
  }
  QString lastOwner;
  qsizetype lastAt = -1;
  HEntry *entryLines = books.entries.data();
  const auto linesOf = [](HEntry *e) -> QList<HLine> & { return e->lines; };
  for (qsizetype r = 0; r < lines.size(); ++r) {
    const QVariant &owner = lines.at(r, 0);
    if (owner.isNull()) malformed(kLines, "entry_id");
    HLine l;
    l.accountId = cellText(lines.at(r, 1), kLines, "account_id");
    if (const auto id = accountIds.constFind(l.accountId); id != accountIds.constEnd())
      l.accountId = *id;
    l.debit = amountOf(lines.at(r, 2), "debit");
    l.credit = amountOf(lines.at(r, 3), "credit");
    l.note = optionalText(lines.at(r, 4));
    // An entry's lines are stored one after another: its place is looked up
    // once for them all.
    const QString ownerId = owner.typeId() == QMetaType::QString
                                ? *static_cast<const QString *>(owner.constData())
                                : sv::text(ColumnTable::json(owner));
    if (ownerId.constData() != lastOwner.constData() && ownerId != lastOwner) {
      lastOwner = ownerId;
      const auto it = at.constFind(ownerId);
      lastAt = it == at.constEnd() ? -1 : *it;
    }
    if (lastAt >= 0) linesOf(entryLines + lastAt).append(std::move(l));
  }
  std::stable_sort(books.entries.begin(), books.entries.end(),
                   [](const HEntry &a, const HEntry &b) {
                     if (a.date != b.date) return a.date < b.date;
                     return a.entryNo.value_or(kNoNumber) < b.entryNo.value_or(kNoNumber);
                   });
  books.accounts.reserve(accounts.size());
  for (const Row &r : accounts)
    books.accounts.append(HAccount::fromRow(r));
  for (HAccount &a : books.accounts)
    a.id = accountIds.value(a.id, a.id);
  return books;
}
} // namespace

QCoro::Task<AcctBundle> HotelAccountingService::fetch(QString pid) {
  // Years of books take long to read and sort: the window keeps turning.
  AcctBundle books;
  // An entry the backend refused (a second reversal of one entry, a locked day) or holds beside
  // a refused write is in no book: read here, since the conflicts are not read apart.
  const QSet<QString> unsent = SyncCenterService::unsentInserts(kEntries);
  const std::function<void()> read = [&books, &pid, &unsent] { books = readBooks(pid, unsent); };
  co_await readApart(read);
  co_return books;
}

QCoro::Task<QList<HAccount>> HotelAccountingService::fetchAccounts(QString pid) {
  QList<HAccount> accounts;
  const std::function<void()> read = [&accounts, &pid] {
    for (const Row &r : accountRows(pid))
      accounts.append(HAccount::fromRow(r));
  };
  co_await readApart(read);
  co_return accounts;
}

QMetaObject::Connection HotelAccountingService::followPulls(QObject *receiver,
                                                            std::function<void()> changed) {
  return QObject::connect(&OfflineSync::instance(), &OfflineSync::tablesChanged, receiver,
                          [changed = std::move(changed)](const QStringList &tables) {
                            if (std::any_of(tables.cbegin(), tables.cend(), readByBooks)) changed();
                          });
}

QCoro::Task<std::optional<BooksHealth>> HotelAccountingService::health(QString pid) {
  try {
    QJsonObject params;
    params.insert(QStringLiteral("p_pid"), pid);
    const QJsonValue reply = co_await rpc("hotel_books_health", params);
    if (!reply.isObject()) co_return std::nullopt;
    const QJsonObject o = reply.toObject();
    const auto listOf = [&o](const char *key) -> std::optional<QJsonArray> {
      const QJsonValue v = o.value(QLatin1String(key));
      if (v.isNull() || v.isUndefined()) return QJsonArray();
      if (!v.isArray()) return std::nullopt;
      return v.toArray();
    };
    const auto unclosed = listOf("unclosed");
    const auto overstays = listOf("overstays");
    if (!unclosed || !overstays) co_return std::nullopt;
    BooksHealth h;
    for (const QJsonValue &v : *unclosed)
      if (const auto at = readDateTime(v)) h.unclosed << at->date();
    for (const QJsonValue &v : *overstays) {
      if (!v.isObject()) co_return std::nullopt;
      const QJsonObject s = v.toObject();
      const QString dash = QStringLiteral("—");
      h.overstays << BooksOverstay{
          readDateTime(s.value(QLatin1String("check_out"))).value_or(QDateTime::currentDateTime()),
          textOr(s.value(QLatin1String("guest")), dash),
          textOr(s.value(QLatin1String("room")), dash)};
    }
    if (const auto at = readDateTime(o.value(QLatin1String("locked_until"))))
      h.lockedUntil = at->date();
    g_locks.insert(pid, h.lockedUntil);
    co_return h;
  } catch (...) {
    co_return std::nullopt;
  }
}

QCoro::Task<void> HotelAccountingService::enable(QString pid, QDate start) {
  QJsonObject params;
  params.insert(QStringLiteral("p_pid"), pid);
  params.insert(QStringLiteral("p_start"), sv::d(start));
  co_await rpc("hotel_enable_accounting", params);
  // The start date, the default chart and what the backend posted since the start: a hotel's
  // books are empty until they are enabled, so all of them is little to read.
  const QString *const tables[] = {&kSettings, &kAccounts, &kEntries, &kLines};
  for (const QString *table : tables)
    co_await readBack(*table, kPid, pid);
}

// --- Entries and accounts ---

std::optional<QString> HotelAccountingService::validate(const QList<HLine> &lines,
                                                        const QList<HAccount> &chart) {
  const QList<HLine> kept = nonZero(lines);
  if (kept.size() < 2) return QStringLiteral("القيد يحتاج سطرين على الأقل");
  qint64 debits = 0, credits = 0;
  for (const HLine &l : kept) {
    if (l.debit > 0 && l.credit > 0) return QStringLiteral("السطر الواحد إما مدين أو دائن");
    debits += l.debit;
    credits += l.credit;
  }
  for (const HLine &l : kept) {
    const auto a = std::find_if(chart.begin(), chart.end(),
                                [&l](const HAccount &x) { return x.id == l.accountId; });
    if (a == chart.end()) return QStringLiteral("حساب السطر غير موجود في دليل الحسابات");
    if (!a->isActive) return QStringLiteral("الحساب غير نشط: ") + a->name;
    if (a->isGroup) return QStringLiteral("الحساب رئيسي ولا تُسجَّل عليه قيود: ") + a->name;
  }
  if (debits != credits)
    return QStringLiteral("القيد غير متوازن: المدين ") + Money(debits).screen() +
           QStringLiteral(" ≠ الدائن ") + Money(credits).screen();
  return std::nullopt;
}

QCoro::Task<void> HotelAccountingService::createEntry(QString pid, QDate date, QString description,
                                                      QList<HLine> lines, bool post) {
  QList<HAccount> chart;
  const LocalQuery chartQuery = from(kAccounts).eq(kPid, pid);
  const Rows chartRows = co_await chartQuery;
  for (const Row &r : chartRows)
    chart << HAccount::fromRow(r);
  if (const auto problem = validate(lines, chart)) sv::refuse(*problem);
  const QList<HLine> kept = nonZero(lines);
  std::exception_ptr failure;
  try {
    QJsonArray sent;
    for (const HLine &l : kept) {
      QJsonObject line;
      line.insert(QStringLiteral("account_id"), l.accountId);
      line.insert(QStringLiteral("debit"), Money(l.debit).backend());
      line.insert(QStringLiteral("credit"), Money(l.credit).backend());
      line.insert(QStringLiteral("note"), noteValue(l));
      sent.append(line);
    }
    QJsonObject params;
    params.insert(QStringLiteral("p_pid"), pid);
    params.insert(QStringLiteral("p_date"), sv::d(date));
    params.insert(QStringLiteral("p_desc"), description);
    params.insert(QStringLiteral("p_post"), post);
    params.insert(QStringLiteral("p_ref_type"), QStringLiteral("manual"));
    params.insert(QStringLiteral("p_lines"), sent);
    const QJsonValue reply = co_await rpc("hotel_create_entry", params);
    const QString id = entryIdOf(reply);
    co_await readBack(kEntries, kId, id);
    co_await readBack(kLines, kEntryId, id);
    co_return;
  } catch (...) {
    failure = std::current_exception();
  }
  if (!FailureText::isOffline(failure)) std::rethrow_exception(failure);
  co_await requireBooksRight(pid);
  requireOpenDate(pid, date);
  LocalQuery::runTogether(
      offlineCreate(pid, date, description, kept, post, QStringLiteral("manual"), std::nullopt));
}

QCoro::Task<void> HotelAccountingService::postEntry(QString entryId) {
  std::exception_ptr failure;
  try {
    QJsonObject params;
    params.insert(QStringLiteral("p_entry"), entryId);
    co_await rpc("hotel_post_entry", params);
    co_await readBack(kEntries, kId, entryId);
    co_return;
  } catch (...) {
    failure = std::current_exception();
  }
  if (!FailureText::isOffline(failure)) {
    // Refused (posted or deleted on another desk, a locked day): the entry as the backend holds it.
    if (!FailureText::isConnectionFailure(failure)) co_await readBack(kEntries, kId, entryId);
    std::rethrow_exception(failure);
  }
  const std::optional<Row> row = co_await rowById(kEntries, entryId);
  const QString pid = pidOf(row);
  co_await requireBooksRight(pid);
  if (row)
    requireOpenDate(pid, dateOf(row->value(QLatin1String("entry_date")), kEntries, "entry_date"));
  Row posted;
  posted.insert(kStatus, QStringLiteral("posted"));
  // Only a draft is posted: one another desk posted or deleted meanwhile is refused.
  const LocalQuery write =
      from(kEntries).update(posted).eq(kId, entryId).whenStill(kStatus, QStringLiteral("draft"));
  co_await write;
}

QCoro::Task<void> HotelAccountingService::reverse(QString pid, HEntry entry, QString reason) {
  std::exception_ptr failure;
  try {
    QJsonObject params;
    params.insert(QStringLiteral("p_entry"), entry.id);
    params.insert(QStringLiteral("p_reason"), reason);
    const QJsonValue reply = co_await rpc("hotel_reverse_entry", params);
    // The original marked reversed, its mirror and the mirror's lines.
    const QString mirror = entryIdOf(reply);
    co_await readBack(kEntries, kId, entry.id);
    co_await readBack(kEntries, kId, mirror);
    co_await readBack(kLines, kEntryId, mirror);
    co_return;
  } catch (...) {
    failure = std::current_exception();
  }
  if (!FailureText::isOffline(failure)) {
    // Refused (reversed on another desk first, a locked day): the entry as the backend holds it.
    if (!FailureText::isConnectionFailure(failure)) co_await readBack(kEntries, kId, entry.id);
    std::rethrow_exception(failure);
  }
  QList<HLine> mirror;
  for (const HLine &l : entry.lines)
    mirror << HLine{l.accountId, l.credit, l.debit, l.note};
  QString description = QStringLiteral("عكس القيد #");
  if (entry.entryNo) description += QString::number(*entry.entryNo);
  if (!reason.isEmpty()) description += QStringLiteral(" — ") + reason;
  // Dated as the backend dates one: the hotel's business day.
  const QDate today = BusinessClock::today();
  co_await requireBooksRight(pid);
  requireOpenDate(pid, today);
  // The original is marked first, and only while it is still posted as this desk read it; its
  // mirror and lines go after it, so that a mark the backend refuses (another desk reversed the
  // entry meanwhile) holds them back and no second mirror is posted.
  Row reversed;
  reversed.insert(kStatus, QStringLiteral("reversed"));
  QList<LocalQuery> writes{from(kEntries)
                               .update(reversed)
                               .eq(kId, entry.id)
                               .whenStill(kStatus, QStringLiteral("posted"))};
  writes << offlineCreate(pid, today, description, mirror, true, QStringLiteral("reversal"),
                          entry.id);
  LocalQuery::runTogether(writes);
}

QCoro::Task<void> HotelAccountingService::deleteDraft(QString entryId) {
  const std::optional<Row> row = co_await rowById(kEntries, entryId);
  const QString pid = pidOf(row);
  co_await requireBooksRight(pid);
  const QString draft = QStringLiteral("draft");
  const LocalQuery write = from(kEntries).delete_().eq(kId, entryId).eq(kStatus, draft);
  co_await write;
}

QCoro::Task<void> HotelAccountingService::saveAccount(QString pid, AccountEdit account) {
  co_await requireBooksRight(pid);
  if (!account.id) {
    Row row;
    row.insert(kId, newId());
    row.insert(kPid, pid);
    row.insert(QStringLiteral("code"), account.code);
    row.insert(QStringLiteral("name"), account.name);
    row.insert(QStringLiteral("type"), account.type);
    row.insert(QStringLiteral("parent_id"),
               account.parentId ? QJsonValue(*account.parentId) : QJsonValue());
    row.insert(QStringLiteral("is_group"), account.isGroup);
    row.insert(QStringLiteral("is_contra"), account.isContra);
    const LocalQuery write = from(kAccounts).insert(row);
    co_await write;
    co_return;
  }
  const std::optional<Row> row = co_await rowById(kAccounts, *account.id);
  if (row && reply::truth(row->value(QLatin1String("is_system")), false))
    sv::refuse(QStringLiteral("لا يمكن تعديل حسابات النظام."));
  Row renamed;
  renamed.insert(QStringLiteral("name"), account.name);
  const LocalQuery write = from(kAccounts).update(renamed).eq(kId, *account.id);
  co_await write;
}

QCoro::Task<void> HotelAccountingService::setActive(QString accountId, bool active) {
  const std::optional<Row> row = co_await rowById(kAccounts, accountId);
  const QString pid = pidOf(row);
  co_await requireBooksRight(pid);
  if (!active && row && reply::truth(row->value(QLatin1String("is_system")), false))
    sv::refuse(QStringLiteral("لا يمكن تعطيل حسابات النظام."));
  Row values;
  values.insert(QStringLiteral("is_active"), active);
  const LocalQuery write = from(kAccounts).update(values).eq(kId, accountId);
  co_await write;
}

QCoro::Task<void> HotelAccountingService::lockBooks(QString pid, std::optional<QDate> until) {
  QJsonObject params;
  params.insert(QStringLiteral("p_pid"), pid);
  params.insert(QStringLiteral("p_until"), until ? QJsonValue(sv::d(*until)) : QJsonValue());
  co_await rpc("hotel_books_lock", params);
  g_locks.insert(pid, until);
}

std::optional<QDate> HotelAccountingService::knownLock(const QString &pid) {
  return g_locks.value(pid);
}

void HotelAccountingService::resetForTests() {
  g_locks.clear();
}
