/*
 * Wraps each custody procedure of the backend in a coroutine that packs its arguments into named
 * parameters and awaits the reply. All of them go through one helper, so they share the same call
 * options. Reads hand the reply on as a map or a list, while writes drop it and finish once the
 * call has succeeded. Amounts are held in thousandths here and converted only when the parameters
 * are built.
 */
#include "features/treasury/custody/custody_service.h"

#include "features/hotel_common/hs_format.h"
#include "features/hotel_common/money.h"
#include "features/treasury/custody/custody_records.h"
#include "offline/offline_client.h"
#include "offline/reply.h"
#include "platform/backend/backend_client.h"

#include <QJsonArray>

using namespace Qt::StringLiterals;

namespace {

// Parameters are taken by value, as in the other coroutines here: the coroutine keeps its own
// copies, which stay valid while it is suspended even if the caller's are gone.
QCoro::Task<QJsonValue> call(QString name, QJsonObject params) {
  auto calling = OfflineClient::instance().call(name, params, RpcOptions::changes());
  const QJsonValue reply = co_await std::move(calling);
  co_return reply;
}

QCoro::Task<QJsonObject> loadMap(QString name, QString pid) {
  QJsonObject params;
  params.insert(u"p_pid"_s, pid);
  auto calling = call(name, std::move(params));
  const QJsonValue answer = co_await std::move(calling);
  // The procedure name goes along with the answer to the map check.
  co_return reply::map(answer, name);
}

// Amounts go out as JSON numbers in currency units.

} // namespace

QCoro::Task<QJsonObject> CustodyService::advances(QString pid) {
  auto loading = loadMap(u"hotel_custody_list"_s, std::move(pid));
  co_return co_await std::move(loading);
}

QCoro::Task<QJsonObject> CustodyService::assets(QString pid) {
  auto loading = loadMap(u"hotel_asset_list"_s, std::move(pid));
  co_return co_await std::move(loading);
}

QCoro::Task<QList<QJsonObject>> CustodyService::treasuries(QString pid) {
  QJsonObject params;
  params.insert(u"p_pid"_s, pid);
  auto calling = call(u"hotel_custody_treasuries"_s, std::move(params));
  const QJsonValue reply = co_await std::move(calling);
  // Unlike the map replies, one of the wrong shape gives an empty list here and does not fail.
  co_return custody::list(reply);
}

QCoro::Task<void> CustodyService::issue(QString pid, QString employeeId, QString treasuryId,
                                        qint64 amount, QString purpose) {
  QJsonObject params;
  params.insert(u"p_pid"_s, pid);
  params.insert(u"p_emp"_s, employeeId);
  params.insert(u"p_tid"_s, treasuryId);
  // Thousandths become currency units, so 12500 is sent as 12.5.
  params.insert(u"p_amount"_s, Money(amount).units());
  params.insert(u"p_purpose"_s, purpose.trimmed());
  auto calling = call(u"hotel_custody_issue"_s, std::move(params));
  co_await std::move(calling);
}

QCoro::Task<void> CustodyService::settle(QJsonValue id, Settlement s) {
  QJsonObject params;
  params.insert(u"p_id"_s, id);
  params.insert(u"p_spent"_s, Money(s.spent).units());
  params.insert(u"p_actual"_s, Money(s.actual).units());
  params.insert(u"p_category"_s, s.category);
  // Carrying the advance over wins: the treasury is sent as null even if the caller filled one in.
  // Without carry, a treasury left unset is sent as null too.
  params.insert(u"p_return_tid"_s, reply::orNull(s.carry ? std::nullopt : s.returnTreasury));
  params.insert(u"p_carry"_s, s.carry);
  params.insert(u"p_note"_s, s.note.trimmed());
  auto calling = call(u"hotel_custody_settle"_s, std::move(params));
  co_await std::move(calling);
}

// Ids in both lists yield nothing, so only differences cost a call. With before [a, b] and after
// [b, c] the result is c on, then a off.
QList<CustodyService::GrantorChange> CustodyService::grantorChanges(const QStringList &before,
                                                                    const QStringList &after) {
  QList<GrantorChange> out;
  for (const QString &id : after)
    if (!before.contains(id)) out.append({id, true});
  for (const QString &id : before)
    if (!after.contains(id)) out.append({id, false});
  return out;
}

QCoro::Task<void> CustodyService::setGrantors(QString pid, QList<GrantorChange> changes) {
  // Each change is a separate call and nothing here undoes earlier ones, so after a failure the
  // changes before it stay in place. Read the current grantors again before computing a new
  // difference.
  for (const GrantorChange &change : changes) {
    QJsonObject params;
    params.insert(u"p_pid"_s, pid);
    params.insert(u"p_emp"_s, change.employeeId);
    params.insert(u"p_on"_s, change.on);
    auto calling = call(u"hotel_custody_grantor_set"_s, std::move(params));
    co_await std::move(calling);
  }
}

QCoro::Task<void> CustodyService::saveAsset(QString pid, QJsonValue id, AssetFields fields) {
  QJsonObject params;
  params.insert(u"p_pid"_s, pid);
  // An explicit null marks a new item. Inserting an undefined value into a QJsonObject removes the
  // key, so a missing id has to be turned into null for the parameter to be sent at all.
  params.insert(u"p_id"_s, custody::present(id) ? id : QJsonValue(QJsonValue::Null));
  params.insert(u"p_name"_s, fields.name.trimmed());
  params.insert(u"p_category"_s, fields.category.trimmed());
  params.insert(u"p_serial"_s, fields.serial.trimmed());
  params.insert(u"p_barcode"_s, fields.barcode.trimmed());
  params.insert(u"p_cond"_s, fields.cond);
  params.insert(u"p_note"_s, fields.note.trimmed());
  auto calling = call(u"hotel_asset_save"_s, std::move(params));
  co_await std::move(calling);
}

// Takes the item's own id, whereas acknowledge and takeBack take the id of the assignment.
QCoro::Task<void> CustodyService::assign(QJsonValue assetId, QString employeeId, QString purpose) {
  QJsonObject params;
  params.insert(u"p_asset"_s, assetId);
  params.insert(u"p_emp"_s, employeeId);
  params.insert(u"p_purpose"_s, purpose.trimmed());
  auto calling = call(u"hotel_asset_assign"_s, std::move(params));
  co_await std::move(calling);
}

QCoro::Task<void> CustodyService::acknowledge(QJsonValue assignId) {
  QJsonObject params;
  params.insert(u"p_assign"_s, assignId);
  auto calling = call(u"hotel_asset_ack"_s, std::move(params));
  co_await std::move(calling);
}

QCoro::Task<void> CustodyService::takeBack(QJsonValue assignId, QString cond, QString note,
                                           std::optional<QString> toEmployee) {
  QJsonObject params;
  params.insert(u"p_assign"_s, assignId);
  params.insert(u"p_cond"_s, cond);
  params.insert(u"p_note"_s, note.trimmed());
  // An employee given here is sent with the return, so one call covers taking the item back and
  // passing it on.
  params.insert(u"p_to_emp"_s, reply::orNull(toEmployee));
  auto calling = call(u"hotel_asset_return"_s, std::move(params));
  co_await std::move(calling);
}

QString CustodyService::sessionUserId() {
  BackendClient *client = BackendClient::instance();
  // Without a backend client the result is the same empty text as without a session.
  return client ? client->currentUserId() : QString();
}
