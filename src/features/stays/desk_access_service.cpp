/*
 * Sends the desk's three backend requests through one helper and checks the shape of the replies
 * it reads, throwing DeskReplyError on a mismatch. The two text helpers prepare failures for
 * display.
 */
#include "features/stays/desk_access_service.h"

#include "offline/failure_text.h"
#include "offline/offline_client.h"
#include "platform/backend/backend_error.h"

#include <QJsonArray>
#include <QJsonValue>
#include <QRegularExpression>

namespace {

QCoro::Task<QJsonValue> call(QString name, QString providerId) {
  QJsonObject params;
  params.insert(QStringLiteral("p_pid"), providerId);
  co_return co_await OfflineClient::instance().call(name, params, RpcOptions::changes());
}

} // namespace

QCoro::Task<QJsonObject> DeskAccessService::deskStatus(QString providerId) {
  const QJsonValue reply = co_await call(QStringLiteral("hotel_desk_status"), providerId);
  if (!reply.isObject()) throw DeskReplyError();
  co_return reply.toObject();
}

QCoro::Task<void> DeskAccessService::openReceptionShift(QString providerId) {
  co_await call(QStringLiteral("hotel_reception_shift_open"), providerId);
}

QCoro::Task<DeskOutletRights> DeskAccessService::outletRights(QString providerId) {
  const QJsonValue reply = co_await call(QStringLiteral("hotel_outlet_list"), providerId);
  const QJsonObject list = reply.toObject();
  const QJsonValue outlets = list.value(QStringLiteral("outlets"));
  // The reply itself must be tested, because toObject() turns a non-object into an empty map that
  // would look like a user without outlets. A missing or null list does mean no outlets.
  if (!reply.isObject() || !(outlets.isArray() || outlets.isUndefined() || outlets.isNull()))
    throw DeskReplyError();
  DeskOutletRights rights;
  const QJsonArray items = outlets.toArray();
  rights.any = !items.isEmpty();
  rights.manager = list.value(QStringLiteral("can_manage_all")).toBool();
  // The loop can only raise the flag, so one outlet at level "manage" is enough.
  for (const QJsonValue &o : items)
    if (o.toObject().value(QStringLiteral("level")).toString() == QLatin1String("manage"))
      rights.manager = true;
  co_return rights;
}

QString DeskAccessService::outletErr(std::exception_ptr error) {
  static const FailureText outlet = FailureText::common(kOfflineSentence);
  return outlet(error);
}

// Only a leading run of capitals and underscores goes: "NO_SHIFT: text" becomes "text", while
// "E42: text" stays whole.
QString DeskAccessService::clean(const QString &message) {
  static const QRegularExpression code(QStringLiteral("^[A-Z_]+:\\s*"));
  QString out = message;
  return out.remove(code);
}
