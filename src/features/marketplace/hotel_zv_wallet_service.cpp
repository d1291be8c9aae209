/*
 * Gathers one wallet from several remote reads, sends the two payout requests, and checks typed
 * amounts and accounts before they go out. Table rows come straight from the backend, while held
 * funds and both requests go through the local client. It keeps no wallet state: load() fills a
 * fresh ZvWallet and hands it over, and a failure leaves as an exception, which errText() can turn
 * into a sentence. The input checks neither wait nor touch the network, so a form can run them on
 * each edit, before withdraw() or requestAccounts().
 */
#include "features/marketplace/hotel_zv_wallet_service.h"

#include "features/hotel_common/money.h"
#include "offline/failure_text.h"
#include "offline/offline_client.h"
#include "offline/reply.h"
#include "platform/backend/backend_client.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

#include <qcoro/qcoronetworkreply.h>

#include <cmath>
#include <memory>

namespace {

// A null instance becomes a BackendNetworkError, so callers meet it like any other failed request.
// Inside the guarded blocks of load() it is swallowed with the rest.
BackendClient &backend() {
  BackendClient *client = BackendClient::instance();
  if (!client) throw BackendNetworkError(QStringLiteral("لا يوجد اتصال بالخادم."));
  return *client;
}

// Takes the query by value, so the copy lives in this coroutine's frame until the reply has come.
QCoro::Task<QJsonValue> run(BackendQuery query) {
  co_return co_await query.execute();
}

BackendQuery table(const QString &name) {
  return backend().from(name);
}

// Tries the form with milliseconds, then the plain ISO form; text neither can read gives no time
// instead of an invalid one. The result is in the device's zone: "2024-05-01T10:00:00Z" becomes
// 12:00 where the clock is two hours ahead.
std::optional<QDateTime> stamp(const QJsonValue &v) {
  QDateTime t = QDateTime::fromString(reply::text(v), Qt::ISODateWithMs);
  if (!t.isValid()) t = QDateTime::fromString(reply::text(v), Qt::ISODate);
  if (!t.isValid()) return std::nullopt;
  return t.toLocalTime();
}

} // namespace

// The reads run one after another, and one that throws outside the two guarded blocks ends the
// load with no partial wallet.
QCoro::Task<ZvWallet> HotelZvWalletService::load(QString pid) {
  ZvWallet w;
  BackendQuery balanceQ = table(QStringLiteral("provider_balances"));
  balanceQ.select(QStringLiteral("balance")).eq(QStringLiteral("provider_id"), pid).maybeSingle();
  const QJsonValue balance = co_await run(balanceQ);
  // A provider with no balance row is no failure: the answer is then not an object and the balance
  // is 0.
  w.balance = balance.isObject() ? reply::n(balance.toObject().value("balance")) : 0;

  QJsonObject heldParams;
  heldParams.insert("p_provider_id", pid);
  const QString heldName = QStringLiteral("get_provider_held_funds");
  const RpcOptions reads = RpcOptions::reads();
  const QJsonValue held = co_await OfflineClient::instance().call(heldName, heldParams, reads);
  w.heldNet = reply::n(held.toObject().value("net"));
  w.heldCount = int(reply::i(held.toObject().value("count")));

  // A failed read, or a minimum of zero or less, leaves the 100 that ZvWallet starts with.
  try {
    BackendQuery minQ = table(QStringLiteral("platform_settings"));
    minQ.select(QStringLiteral("provider_min_withdrawal")).limit(1).maybeSingle();
    const QJsonValue row = co_await run(minQ);
    const double minimum = reply::n(row.toObject().value("provider_min_withdrawal"));
    if (minimum > 0) w.minimum = minimum;
  } catch (...) {
  }

  BackendQuery accQ = table(QStringLiteral("provider_bank_accounts"));
  accQ.select().eq(QStringLiteral("provider_id"), pid).order(QStringLiteral("is_primary"), false);
  const QJsonValue accRows = co_await run(accQ);
  for (const QJsonObject &a : reply::maps(accRows, QStringLiteral("provider_bank_accounts")))
    w.accounts << ZvAccount{reply::text(a.value("bank_name")),
                            reply::text(a.value("account_number")),
                            reply::isTrue(a.value("is_primary"))};

  // The list is assigned only once it is complete. A pending row with no accounts still sets
  // pendingChange, to an empty list, which differs from having no pending change at all.
  try {
    BackendQuery changeQ = table(QStringLiteral("provider_bank_change_requests"));
    changeQ.select(QStringLiteral("accounts"))
        .eq(QStringLiteral("provider_id"), pid)
        .eq(QStringLiteral("status"), QStringLiteral("pending"))
        .limit(1)
        .maybeSingle();
    const QJsonValue row = co_await run(changeQ);
    if (row.isObject()) {
      QList<ZvAccount> change;
      for (const QJsonObject &a : reply::entries(row.toObject().value("accounts")))
        change << ZvAccount{reply::text(a.value("bank_name")),
                            reply::text(a.value("account_number")), false};
      w.pendingChange = change;
    }
  } catch (...) {
  }

  BackendQuery wdQ = table(QStringLiteral("withdrawal_requests"));
  wdQ.select()
      .eq(QStringLiteral("provider_id"), pid)
      .order(QStringLiteral("requested_at"), false)
      .limit(100);
  const QJsonValue wdRows = co_await run(wdQ);
  for (const QJsonObject &r : reply::maps(wdRows, QStringLiteral("withdrawal_requests")))
    w.withdrawals << ZvWithdrawal{reply::i(r.value("sequence_number")),
                                  reply::n(r.value("amount")),
                                  reply::text(r.value("bank_name")),
                                  reply::text(r.value("account_number")),
                                  reply::text(r.value("status")),
                                  reply::optionalText(r.value("rejection_reason")),
                                  reply::optionalText(r.value("receipt_path")),
                                  stamp(r.value("requested_at"))};
  co_return w;
}

// Sends the amount and account as given; the minimum and balance are compared in amountError(),
// which is not called from here.
QCoro::Task<void> HotelZvWalletService::withdraw(QString pid, double amount, ZvAccount to) {
  QJsonObject p;
  p.insert("p_provider_id", pid);
  p.insert("p_amount", amount);
  p.insert("p_bank_name", to.bank);
  p.insert("p_account_number", to.number);
  const QString name = QStringLiteral("request_provider_withdrawal");
  const RpcOptions options = RpcOptions::changes();
  co_await OfflineClient::instance().call(name, p, options);
}

// Only bank and number are sent, not the primary flag, so the order of the list is what marks the
// main account.
QCoro::Task<void> HotelZvWalletService::requestAccounts(QString pid, QList<ZvAccount> accounts) {
  QJsonArray list;
  for (const ZvAccount &a : accounts)
    list.append(QJsonObject{{"bank_name", a.bank}, {"account_number", a.number}});
  QJsonObject p;
  p.insert("p_provider_id", pid);
  p.insert("p_accounts", list);
  const QString name = QStringLiteral("request_bank_accounts_change");
  const RpcOptions options = RpcOptions::changes();
  co_await OfflineClient::instance().call(name, p, options);
}

QCoro::Task<QString> HotelZvWalletService::receiptLink(QString path) {
  BackendClient &client = backend();
  const QString bucket = QStringLiteral("withdrawal-receipts");
  co_return co_await client.signedUrl(bucket, path, 3600);
}

// The manager is declared before the reply and so destroyed after it. The other way round, the
// manager would delete its child reply first and the unique_ptr would delete it again.
QCoro::Task<QByteArray> HotelZvWalletService::fetchLink(QString link) {
  QNetworkAccessManager nam;
  QNetworkRequest request{QUrl(link)};
  // Milliseconds without any data moving, not a cap on the whole download. A stalled transfer is
  // aborted and ends in the throw below.
  request.setTransferTimeout(20000);
  std::unique_ptr<QNetworkReply> reply(nam.get(request));
  co_await reply.get();
  if (reply->error() != QNetworkReply::NoError)
    throw BackendNetworkError(reply->errorString());
  co_return reply->readAll();
}

std::optional<double> HotelZvWalletService::readAmount(const QString &typed) {
  QString t = typed.trimmed();
  t.replace(QLatin1Char(','), QLatin1Char('.'));
  bool ok = false;
  const double v = t.toDouble(&ok);
  if (!ok || !std::isfinite(v)) return std::nullopt;
  return v;
}

// The first failing rule gives the sentence: with a minimum of 100 and a balance of 20, a typed 50
// is told about the minimum.
std::optional<QString> HotelZvWalletService::amountError(const QString &typed, double balance,
                                                         double minimum) {
  const auto v = readAmount(typed);
  if (!v || *v <= 0) return QStringLiteral("اكتب مبلغًا صحيحًا");
  if (*v < minimum)
    return QStringLiteral("الحد الأدنى للسحب ") + Money::fromUnits(minimum).plainSymbol();
  // The margin absorbs rounding in doubles: against a balance of 250, 250.003 passes and 250.01
  // does not.
  if (*v > balance + 0.004) return QStringLiteral("المبلغ أكبر من رصيدك القابل للسحب");
  return std::nullopt;
}

std::optional<QString> HotelZvWalletService::accountsError(const QString &bank,
                                                           const QString &number,
                                                           const QString &altBank,
                                                           const QString &altNumber) {
  if (bank.trimmed().isEmpty() || number.trimmed().isEmpty())
    return QStringLiteral("اسم المصرف ورقم الحساب مطلوبان");
  // The two differ only when one alternative field is filled and the other blank; both blank or
  // both filled passes.
  if (altBank.trimmed().isEmpty() != altNumber.trimmed().isEmpty())
    return QStringLiteral("أكمل بيانات الحساب البديل أو اتركها فارغة");
  return std::nullopt;
}

// The table is built on the first call and reused. Only the offline case has its own sentence; the
// other four share one.
QString HotelZvWalletService::errText(std::exception_ptr error) {
  static const FailureText table = [] {
    const QString later = QStringLiteral("تعذّر تنفيذ العملية، حاول لاحقًا");
    FailureText f;
    f.offline = QStringLiteral("هذه العملية تحتاج اتصالًا بالإنترنت.");
    f.network = later;
    f.blank = later;
    f.other = later;
    f.unknown = later;
    return f;
  }();
  return table(error);
}
