#pragma once

#include <QDate>
#include <QDateTime>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QMap>
#include <QString>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <exception>
#include <optional>

// The hotel's cash boxes and bank accounts, kept on the backend: every
// balance, posting and difference is computed there; the device sends what
// was typed and shows what comes back. Money is whole thousandths.
//
// Replies are read strictly: a value of the wrong shape fails the whole
// operation (FormatError), and err() turns that into the generic sentence.

// One treasury as the signed-in user sees it.
struct HTre {
  QString id;
  QString name;
  QString kind; // "reception", "admin", "accountant", "bank", "custom"
  QString code;
  std::optional<QString> color; // #RRGGBB
  std::optional<QString> owner;
  bool receptionOk = false; // may be assigned to employees
  bool active = true;
  bool canWrite = false; // deposits, withdrawals, counts and hand-overs
  bool system = false;   // made by enabling; cannot be suspended
  qint64 sort = 0;
  qint64 balance = 0;
  std::optional<QString> bankName;
  std::optional<QString> branch;
  std::optional<QString> holder;
  std::optional<QString> accountNo;
  std::optional<QString> iban;
  std::optional<qint64> level; // 0 review, 1 deposits and withdrawals, 2 also transfers

  bool isBank() const { return kind == QLatin1String("bank"); }
  static HTre from(const QJsonValue &entry);
};

// A treasury a transfer may go to, or that may be assigned to an employee.
struct HTreDest {
  QString id;
  QString name;
  static HTreDest from(const QJsonValue &entry);
};

// A transfer waiting for its receiver.
struct HTrPending {
  QString id;
  QString from; // sender's name
  QString to;   // receiver's name
  std::optional<QString> note;
  std::optional<QString> ref; // receipt number of a bank transfer
  QString method = QStringLiteral("cash");
  qint64 amount = 0;
  qint64 fee = 0;
  std::optional<QDateTime> createdAt; // local time
  bool canRespond = false;            // receiver side: accept or refuse
  bool mine = false;                  // sender side: cancel

  static HTrPending fromJson(const QJsonValue &entry);
};

struct HTreSummary {
  bool accounting = false;
  bool enabled = false;
  bool isManager = false;
  bool canBank = false;
  QList<HTre> treasuries;
  QList<HTrPending> pending;
  qint64 transit = 0;
  QList<HTreDest> dests;

  qint64 total() const;
  // The treasury with that id, or null.
  const HTre *find(const QString &id) const;
  static HTreSummary from(const QJsonValue &reply);
};

// One line of a treasury's statement; money in when debit is above 0.
struct HTreRow {
  QString date;
  QString desc;
  qint64 debit = 0;
  qint64 credit = 0;
  bool isTransfer = false;
};

// A treasury's statement for a period; rows oldest first, as sent.
struct HTreLedger {
  qint64 opening = 0;
  qint64 closing = 0;
  QList<HTreRow> rows;
  static HTreLedger from(const QJsonValue &reply);
};

struct HTreRepRow {
  QString name;
  qint64 opening = 0;
  qint64 inExt = 0;
  qint64 outExt = 0;
  qint64 trIn = 0;
  qint64 trOut = 0;
  qint64 closing = 0;
};

// The period report of all treasuries; transfers and counts as sent.
struct HTreReport {
  QList<HTreRepRow> rows;
  QList<QJsonObject> transfers;
  QList<QJsonObject> counts;
  static HTreReport from(const QJsonValue &reply);
};

struct HTreAssign {
  QString treasuryId;
  qint64 level = 1;
};

struct HTreStaff {
  QList<HTreDest> assignable;
  QMap<QString, QList<HTreAssign>> byEmp; // employee id -> assignments in reply order
};

class HotelTreasuryService {
public:
  HotelTreasuryService() = delete;

  // No treasury call may hang a screen longer than this.
  static constexpr std::chrono::milliseconds kLimit{30000};

  static QCoro::Task<HTreSummary> summary(QString pid);
  static QCoro::Task<HTreLedger> ledger(QString tid, QDate from, QDate to);
  static QCoro::Task<HTreReport> report(QString pid, QDate from, QDate to);
  static QCoro::Task<void> create(QString pid, QString color, QString name, qint64 opening,
                                  std::optional<QString> owner, bool receptionOk);
  static QCoro::Task<void> update(QString id, bool active, QString color, QString name,
                                  std::optional<QString> owner, bool receptionOk);
  struct BankEdit {
    std::optional<QString> accountNo;
    bool active = true;
    QString bankName;
    std::optional<QString> branch;
    std::optional<QString> holder;
    std::optional<QString> iban;
    std::optional<QString> id; // none: a new account
    qint64 opening = 0;        // new accounts only
  };
  static QCoro::Task<void> bankSave(QString pid, BankEdit account);
  struct TransferAsk {
    QString from;
    QString to;
    qint64 amount = 0;
    std::optional<QString> note;
    std::optional<QString> bank; // the bank account used, for "bank"
    qint64 fee = 0;              // sent only for "bank"
    QString method = QStringLiteral("cash");
    std::optional<QString> ref;
  };
  // The reply's status: "pending" while it waits for the receiver.
  static QCoro::Task<QString> transfer(TransferAsk ask);
  static QCoro::Task<void> respond(QString transferId, bool accept);
  // The counted amount minus the book balance, as the backend computed it.
  static QCoro::Task<qint64> count(QString tid, qint64 counted, std::optional<QString> note);
  static QCoro::Task<qint64> handover(QString tid, qint64 counted, std::optional<QString> note);
  static QCoro::Task<void> deposit(QString tid, qint64 amount, QString source,
                                   std::optional<QString> note);
  static QCoro::Task<void> withdraw(QString tid, qint64 amount, QString category,
                                    std::optional<QString> note);
  static QCoro::Task<void> enable(QString pid);
  static QCoro::Task<HTreStaff> staffGet(QString pid);
  static QCoro::Task<void> staffSet(QString pid, QString employeeId, QList<HTreAssign> items);

  // The sentence a treasury screen shows for a failure.
  static QString err(std::exception_ptr error);
};
