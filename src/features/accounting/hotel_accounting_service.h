#pragma once

#include "features/hotel_common/hs_format.h"
#include "offline/row.h"

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QMetaObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class QObject;

// The hotel's books: chart of accounts and double-entry journal, read from the
// local replica; money in whole thousandths.

// One account of the chart.
struct HAccount {
  QString id;
  QString code;
  QString name;
  QString type; // "asset", "liab", "equity", "rev", "exp"
  std::optional<QString> parentId;
  bool isGroup = false;
  bool isContra = false;
  bool isActive = true;
  bool isSystem = false;

  // Its balance is debits minus credits (else credits minus debits).
  bool debitNature() const;
  // Throws sv::FormatError when id, code, name or type is missing.
  static HAccount fromRow(const Row &row);

  bool operator==(const HAccount &) const = default;
};

// One line of an entry: a debit line or a credit line.
struct HLine {
  QString accountId;
  qint64 debit = 0;
  qint64 credit = 0;
  std::optional<QString> note;
};

struct HEntry {
  QString id;
  std::optional<qint64> entryNo; // none until the backend numbers it
  QDate date;
  QString description;
  QString refType = QStringLiteral("manual");
  QString status = QStringLiteral("draft"); // "draft", "posted", "reversed"
  std::optional<QString> reversesEntryId;
  QList<HLine> lines;

  // The sum of the debits.
  qint64 total() const;
};

// The loaded books: accounts in code order, entries in journal order (date,
// then number, unnumbered last), drafts included.
struct AcctBundle {
  QList<HAccount> accounts;
  QList<HEntry> entries;
  std::optional<QDate> start; // none while accounting is not enabled

  // The first account with that id or code; null when there is none.
  const HAccount *byId(const QString &id) const;
  const HAccount *byCode(const QString &code) const;
};

struct BooksOverstay {
  QDateTime checkOut;
  QString guest;
  QString room;
};

// The backend's view of what keeps the books incomplete.
struct BooksHealth {
  QList<QDate> unclosed;
  QList<BooksOverstay> overstays;
  std::optional<QDate> lockedUntil;

  bool ok() const { return unclosed.isEmpty() && overstays.isEmpty(); }
};

// --- Statements ---

struct TbRow {
  HAccount account;
  qint64 debit = 0;
  qint64 credit = 0;
};

// A row of an account's ledger; it points into the books it was made from.
struct LedgerRow {
  const HEntry *entry = nullptr; // null for the opening row
  qint64 debit = 0;
  qint64 credit = 0;
  qint64 balance = 0;
};

struct StatementRow {
  QString code;
  QString name;
  qint64 amount = 0;
};

struct IncomeStatement {
  QList<StatementRow> exp;
  qint64 expTotal = 0;
  qint64 net = 0;
  QList<StatementRow> rev;
  qint64 revTotal = 0;
};

struct BalanceSheet {
  qint64 aTotal = 0;
  QList<StatementRow> assets;
  qint64 eTotal = 0;
  QList<StatementRow> equity;
  qint64 lTotal = 0;
  QList<StatementRow> liab;
  qint64 profit = 0;
};

struct PlLine {
  QString code;
  QString name;
  qint64 cur = 0;
  qint64 prev = 0;
};

// Profit and loss of a period (prev false) against a comparison period (prev true).
struct DetailedPl {
  QList<PlLine> rev;
  QList<PlLine> deduct;
  QList<PlLine> cogs;
  QList<PlLine> opex;
  QList<PlLine> fees;

  qint64 grossRev(bool prev) const;
  qint64 deductTotal(bool prev) const;
  qint64 netRev(bool prev) const;
  qint64 cogsTotal(bool prev) const;
  qint64 grossProfit(bool prev) const;
  qint64 opexTotal(bool prev) const;
  qint64 operatingProfit(bool prev) const;
  qint64 feesTotal(bool prev) const;
  qint64 netProfit(bool prev) const;
};

// Calendar dates, both ends included.
struct DateRange {
  QDate start;
  QDate end;
};

class HotelAccountingService {
public:
  HotelAccountingService() = delete;

  // --- Loading ---
  // The books from the local replica; fails as a whole (sv::FormatError) on a
  // malformed row.
  static QCoro::Task<AcctBundle> fetch(QString pid);
  // The chart alone, as fetch gives it.
  static QCoro::Task<QList<HAccount>> fetchAccounts(QString pid);
  // Calls `changed` in receiver's thread, for as long as receiver lives, each time a sync wrote
  // rows of a table fetch reads (the chart, the journal's entries and lines, the hotel's
  // settings), or the backend refused a write of one (what it had changed here is put back,
  // and a refused entry leaves the books).
  static QMetaObject::Connection followPulls(QObject *receiver, std::function<void()> changed);
  // None when the backend cannot say.
  static QCoro::Task<std::optional<BooksHealth>> health(QString pid);
  // Each write below that a procedure makes on the backend is read back into the replica
  // before it ends (the entry and lines it wrote, the chart of a new enabling), so that the
  // books fetched next show it; when that cannot be done now, the next sync brings it.
  static QCoro::Task<void> enable(QString pid, QDate start);

  // --- Entries and accounts ---
  // A message for lines that cannot make an entry, or none. A line must name
  // an active account of the chart that is not a group.
  static std::optional<QString> validate(const QList<HLine> &lines, const QList<HAccount> &chart);
  static QCoro::Task<void> createEntry(QString pid, QDate date, QString description,
                                       QList<HLine> lines, bool post);
  static QCoro::Task<void> postEntry(QString entryId);
  static QCoro::Task<void> reverse(QString pid, HEntry entry, QString reason);
  static QCoro::Task<void> deleteDraft(QString entryId);
  struct AccountEdit {
    QString code;
    std::optional<QString> id; // none: a new account
    bool isContra = false;
    bool isGroup = false;
    QString name;
    std::optional<QString> parentId;
    QString type;
  };
  static QCoro::Task<void> saveAccount(QString pid, AccountEdit account);
  static QCoro::Task<void> setActive(QString accountId, bool active);
  static QCoro::Task<void> lockBooks(QString pid, std::optional<QDate> until);

  // The date up to which this device last knew the hotel's books locked.
  static std::optional<QDate> knownLock(const QString &pid);

  // --- Statements (pure, on a loaded bundle) ---
  static QList<TbRow> trialBalance(const AcctBundle &books);
  static QList<LedgerRow> ledger(const AcctBundle &books, const HAccount &account,
                                 std::optional<QDate> start);
  static IncomeStatement incomeStatement(const AcctBundle &books, QDate start, QDate end);
  static BalanceSheet balanceSheet(const AcctBundle &books, QDate end);
  static DetailedPl detailedProfit(const AcctBundle &books, QDate start, QDate end, QDate prevStart,
                                   QDate prevEnd);
  // The same number of days, ending the day before the period starts.
  static DateRange previousRange(QDate start, QDate end);

  static void resetForTests();
};
