#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>

#include <qcoro/qcorotask.h>

#include <exception>
#include <optional>

// The hotel's payout side of the marketplace: balance, held funds, payout
// accounts and withdrawal requests. The tables are read straight from the
// backend (the replica does not hold them); the two requests are remote
// procedures through the local client. Nothing is kept on the device.
struct ZvAccount {
  QString bank;
  QString number;
  bool primary = false;
};

struct ZvWithdrawal {
  qint64 seq = 0;
  double amount = 0;
  QString bank;
  QString number;
  QString status; // "approved", "rejected", anything else under review
  std::optional<QString> reason;
  std::optional<QString> receipt;
  std::optional<QDateTime> at;
};

struct ZvWallet {
  double balance = 0;
  double heldNet = 0;
  double minimum = 100;
  int heldCount = 0;
  QList<ZvAccount> accounts;
  QList<ZvWithdrawal> withdrawals; // newest first, at most 100
  std::optional<QList<ZvAccount>> pendingChange;
};

class HotelZvWalletService {
public:
  HotelZvWalletService() = delete;

  // Throws when the balance, held funds, accounts or withdrawals cannot be
  // read; the minimum and the pending change fall back quietly.
  static QCoro::Task<ZvWallet> load(QString pid);
  static QCoro::Task<void> withdraw(QString pid, double amount, ZvAccount to);
  // One or two accounts, the main one first.
  static QCoro::Task<void> requestAccounts(QString pid, QList<ZvAccount> accounts);
  // A link to a transfer receipt, valid for an hour.
  static QCoro::Task<QString> receiptLink(QString path);
  // The bytes behind a link (a receipt to show); throws when they cannot be had.
  static QCoro::Task<QByteArray> fetchLink(QString link);

  // The typed amount read ("," as the point); none when it is not a number.
  static std::optional<double> readAmount(const QString &typed);
  // Why the amount cannot be asked for; none when it can.
  static std::optional<QString> amountError(const QString &typed, double balance, double minimum);
  // Why the accounts change cannot be sent; none when it can.
  static std::optional<QString> accountsError(const QString &bank, const QString &number,
                                              const QString &altBank, const QString &altNumber);

  static QString errText(std::exception_ptr error);
  static inline const QString kLoadFailed = QStringLiteral(
      "تعذّر تحميل المحفظة. تحقق من الاتصال بالإنترنت وأن الحساب هو حساب المالك.");
};
