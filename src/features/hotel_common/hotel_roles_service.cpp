/*
 * Reads what the signed-in user may do in a hotel, and reads and writes the hotel's work orders,
 * all through OfflineClient. An access read asks for the role, then puts one hotel_can question
 * per permission key, then asks for ownership, and gathers the replies in one HotelAccess. A
 * failed role, listed key or ownership question ends the read with an exception instead of a
 * partial answer. Work-order writes are first built as LocalQuery objects, which addOrder and
 * setOrderStatus only await, so a caller can also run them together with other writes.
 */
#include "features/hotel_common/hotel_roles_service.h"

#include "offline/offline_client.h"

#include <QJsonObject>
#include <QSet>

#include <vector>

// These texts are also the keys of kRoleLabels and of the presets in hotelDefaultPerm. A role
// added here alone would be labelled "موظف" and, having no preset, be denied every key.
const QStringList kHotelRoles = {
    QStringLiteral("manager"),      QStringLiteral("reception"),   QStringLiteral("accountant"),
    QStringLiteral("housekeeping"), QStringLiteral("maintenance"), QStringLiteral("outlet"),
};

const QMap<QString, QString> kRoleLabels = {
    {QStringLiteral("manager"), QStringLiteral("المدير")},
    {QStringLiteral("reception"), QStringLiteral("الاستقبال")},
    {QStringLiteral("accountant"), QStringLiteral("المحاسب")},
    {QStringLiteral("housekeeping"), QStringLiteral("موظفو النظافة")},
    {QStringLiteral("maintenance"), QStringLiteral("الصيانة")},
    {QStringLiteral("outlet"), QStringLiteral("موظف نقطة خدمة")},
};

QString hotelRoleLabel(const std::optional<QString> &role) {
  return role ? kRoleLabels.value(*role, QStringLiteral("موظف")) : QStringLiteral("موظف");
}

// A manager is granted whatever key is asked, even one that no list knows. Another role has just
// the keys its preset names, and an unknown role gets an empty set and so false. For example,
// reception has "pay" but not "disc", while the accountant has both.
bool hotelDefaultPerm(const QString &role, const QString &key) {
  static const QHash<QString, QSet<QString>> presets = {
      {QStringLiteral("reception"),
       {QStringLiteral("res"), QStringLiteral("ci"), QStringLiteral("folio"), QStringLiteral("pay"),
        QStringLiteral("rooms"), QStringLiteral("wo"), QStringLiteral("trer")}},
      {QStringLiteral("accountant"),
       {QStringLiteral("folio"), QStringLiteral("pay"), QStringLiteral("disc"),
        QStringLiteral("close"), QStringLiteral("rep"), QStringLiteral("agency"),
        QStringLiteral("acct"), QStringLiteral("tre"), QStringLiteral("trer"),
        QStringLiteral("outr"), QStringLiteral("shf")}},
      {QStringLiteral("housekeeping"), {QStringLiteral("rooms"), QStringLiteral("wo")}},
      {QStringLiteral("maintenance"), {QStringLiteral("wo")}},
      {QStringLiteral("outlet"), {kPermMyAttendance}},
  };
  if (role == QLatin1String("manager")) return true;
  return presets.value(role).contains(key);
}

// pid is held by reference across the awaits, so the caller's string must live until the task has
// finished.
QCoro::Task<HotelAccess> HotelRolesService::fetchMyAccess(const QString &pid) {
  const OfflineClient &client = OfflineClient::instance();
  const auto can = [&client, &pid](const QString &key) {
    QJsonObject params;
    params.insert(QStringLiteral("pid"), pid);
    params.insert(QStringLiteral("perm"), key);
    return client.call(QStringLiteral("hotel_can"), params, RpcOptions::reads());
  };
  HotelAccess access;
  QJsonObject rolePid;
  rolePid.insert(QStringLiteral("pid"), pid);
  const QJsonValue role =
      co_await client.call(QStringLiteral("hotel_role"), rolePid, RpcOptions::reads());
  // An empty or non-text reply leaves role unset, which hotelRoleLabel treats like an unknown
  // role.
  if (role.isString() && !role.toString().isEmpty()) access.role = role.toString();

  // Every listed key is asked at once; any failure fails the whole read.
  std::vector<QCoro::Task<QJsonValue>> asked;
  // The tasks are collected in the order of kHotelPerms, and the loop below relies on that order
  // to pair each reply with its key.
  for (const HotelPerm &p : kHotelPerms)
    asked.push_back(can(p.key));
  // Only a JSON true grants a key. A reply of 1, "true" or null is stored as false.
  for (size_t i = 0; i < asked.size(); ++i)
    access.perms.insert(kHotelPerms.at(qsizetype(i)).key,
                        (co_await std::move(asked[i])) == QJsonValue(true));

  // These two are asked one after the other, each with its own catch, so a failure is stored as
  // not granted and the rest of the access is still returned.
  for (const QString &extra : {kPermAudit, kPermMyAttendance}) {
    bool granted = false;
    try {
      granted = (co_await can(extra)) == QJsonValue(true);
    } catch (...) {
    }
    access.perms.insert(extra, granted);
  }
  // This question names the hotel target_provider_id, not pid as the others do. It has no catch,
  // so its failure loses the answers gathered so far.
  QJsonObject target;
  target.insert(QStringLiteral("target_provider_id"), pid);
  access.isOwner = (co_await client.call(QStringLiteral("owns_provider"), target,
                                         RpcOptions::reads())) == QJsonValue(true);
  co_return access;
}

// --- Work orders ---

std::optional<HotelWorkOrder> HotelWorkOrder::from(const QJsonObject &row) {
  // Each of the six must be a JSON string, so a null or a number in one of them rejects the row.
  // The words in priority and status are not checked.
  const char *keys[] = {"id", "place", "title", "priority", "status", "created_at"};
  for (const char *k : keys)
    if (!row.value(QLatin1String(k)).isString()) return std::nullopt;
  // A text that does not parse gives an invalid time, which rejects the row as a missing field
  // does.
  QDateTime at =
      QDateTime::fromString(row.value(QLatin1String("created_at")).toString(), Qt::ISODateWithMs);
  if (!at.isValid()) return std::nullopt;
  // A time with "Z" or an offset is moved to the device's zone: 22:30Z becomes 00:30 of the next
  // day at UTC+2. A text without a zone is already parsed as local time and stays as it is.
  if (at.timeSpec() != Qt::LocalTime) at = at.toLocalTime();
  return HotelWorkOrder{row.value(QLatin1String("id")).toString(),
                        row.value(QLatin1String("place")).toString(),
                        row.value(QLatin1String("title")).toString(),
                        row.value(QLatin1String("priority")).toString(),
                        row.value(QLatin1String("status")).toString(),
                        at};
}

// The limit counts rows before they are checked: with 130 orders stored the 30 oldest are not
// read, and two malformed rows among the other 100 leave 98 in the list.
QCoro::Task<QList<HotelWorkOrder>> HotelRolesService::fetchOrders(QString pid) {
  const QueryResult result =
      co_await OfflineClient::instance()
          .from(QStringLiteral("hotel_work_orders"))
          .select(QStringLiteral("id, place, title, priority, status, room_id, created_at"))
          .eq(QStringLiteral("provider_id"), pid)
          .order(QStringLiteral("created_at"), false)
          .limit(kOrdersShown);
  QList<HotelWorkOrder> orders;
  int skipped = 0;
  for (const QJsonObject &row : result.rows()) {
    if (auto order = HotelWorkOrder::from(row))
      orders.append(std::move(*order));
    else
      ++skipped;
  }
  // One bad row must not hide every other order.
  if (skipped > 0) qWarning("work orders: %d malformed row(s) left out", skipped);
  co_return orders;
}

// Only builds the query. It sets no id, status or created_at; the table's entry in hotelTables
// declares a generated id, the default status "open" and a created_at stamp.
LocalQuery HotelRolesService::orderInsert(const QString &pid, const QString &place,
                                          const std::optional<QString> &roomId,
                                          const QString &title, bool urgent) {
  QJsonObject row;
  row.insert(QStringLiteral("provider_id"), pid);
  // An order without a room stores an explicit null, on which workOrderMovesRoom leaves the rooms
  // alone.
  row.insert(QStringLiteral("room_id"), roomId ? QJsonValue(*roomId) : QJsonValue());
  row.insert(QStringLiteral("place"), place);
  row.insert(QStringLiteral("title"), title.trimmed());
  row.insert(QStringLiteral("priority"),
             urgent ? QStringLiteral("urgent") : QStringLiteral("normal"));
  return OfflineClient::instance().from(QStringLiteral("hotel_work_orders")).insert(row);
}

// The row is found by its id alone. Writing "done" can also move the order's room from maintenance
// to cleaning, through workOrderMovesRoom.
LocalQuery HotelRolesService::orderStatusUpdate(const QString &orderId, const QString &status) {
  QJsonObject values;
  values.insert(QStringLiteral("status"), status);
  return OfflineClient::instance()
      .from(QStringLiteral("hotel_work_orders"))
      .update(values)
      .eq(QStringLiteral("id"), orderId);
}

// The texts are taken by value so that the coroutine owns them while the write is suspended.
QCoro::Task<void> HotelRolesService::addOrder(QString pid, QString place,
                                              std::optional<QString> roomId, QString title,
                                              bool urgent) {
  co_await orderInsert(pid, place, roomId, title, urgent);
}

QCoro::Task<void> HotelRolesService::setOrderStatus(QString orderId, QString status) {
  co_await orderStatusUpdate(orderId, status);
}
