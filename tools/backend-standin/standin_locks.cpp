/*
 * Answers the four lock procedures over two tables: one map row per hotel, from room to lock id,
 * and a log of card operations. locksProcedure matches the name, resolves the caller through
 * hotelCaller and hands the handler a HotelMember, so the hotel id used for reading and writing
 * comes from that member. Storing the map and listing the log need the settings right; reading the
 * map and adding a log row ask for nothing beyond what hotelCaller demands. addDemoLocks puts rows
 * of the same shape straight into the demo tables, without a Store.
 */
#include "standin_locks.h"

#include "standin_caller.h"
#include "standin_store.h"

#include <QJsonArray>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace standin {

namespace {

const QString kMaps = u"hotel_lock_maps"_s;
const QString kLog = u"hotel_lock_log"_s;

// A hotel that has stored no map yet gets an empty object, the same answer as a map without
// entries.
QJsonValue mapGet(Store &store, const HotelMember &m) {
  const auto row = store.row(kMaps, m.pid);
  return row ? row->value("map").toObject() : QJsonObject{};
}

// Replaces the whole map: a room left out of p_map loses its lock id. For example {"101": " D-7 ",
// "102": ""} is stored as {"101": "D-7"}.
QJsonValue mapSet(Store &store, const HotelMember &m, const QJsonObject &params) {
  if (!memberMay(store, m, u"set"_s)) deny(u"ربط الغرف بالأقفال لمن يملك صلاحية الإعدادات."_s);
  const QJsonValue given = params.value("p_map");
  // A missing p_map is refused here instead of wiping the map; clearing it takes an explicit empty
  // object.
  if (!given.isObject()) refuseInput(u"ربط الغرف غير صالح."_s);
  QJsonObject map;
  const QJsonObject in = given.toObject();
  // toString() gives an empty string for a value that is not text, so a number is dropped just
  // like an empty id.
  for (auto it = in.begin(); it != in.end(); ++it) {
    // Empty ids are not kept: such a room is addressed by its own number.
    const QString lock = it.value().toString().trimmed();
    if (!lock.isEmpty()) map.insert(it.key(), lock);
  }
  // The hotel's id doubles as the row's id; the lookups by m.pid depend on that, and it keeps one
  // map per hotel.
  const QJsonObject row{{"id", m.pid}, {"provider_id", m.pid}, {"map", map}};
  store.tx([&] {
    if (store.row(kMaps, m.pid)) store.updateRow(kMaps, m.pid, row);
    else store.insertRow(kMaps, row);
  });
  return QJsonValue();
}

// The author comes from the resolved caller and not from params. A missing p_ok counts as success.
QJsonValue logAdd(Store &store, const HotelMember &m, const QJsonObject &params,
                  const QDateTime &now) {
  // A row kept on the device while it was offline carries the time it happened.
  QDateTime at = QDateTime::fromString(textParam(params, "p_at"), Qt::ISODateWithMs);
  // A missing or unreadable p_at also ends up here. A time ahead of `now`, as from a device clock
  // running fast, would otherwise stay at the top of the list.
  if (!at.isValid() || at > now) at = now;
  const QJsonObject row{{"id", newUuid()},
                        {"provider_id", m.pid},
                        {"at", isoTime(at)},
                        {"room", textParam(params, "p_room")},
                        {"op", textParam(params, "p_op")},
                        {"ok", params.value("p_ok").toBool(true)},
                        {"note", textParam(params, "p_note")},
                        {"by", m.uid}};
  store.tx([&] { store.insertRow(kLog, row); });
  return QJsonValue();
}

QJsonValue logList(Store &store, const HotelMember &m, const QJsonObject &params) {
  if (!memberMay(store, m, u"set"_s)) deny(u"سجل الكروت لمن يملك صلاحية الإعدادات."_s);
  // Without a numeric p_limit the answer holds up to 150 rows; 0 becomes 1 and 9999 becomes 500.
  int limit = params.value("p_limit").toInt(150);
  limit = std::clamp(limit, 1, 500);
  // Newest first: by time, and rows of the same time last written first.
  QList<QJsonObject> rows = hotelRows(store, kLog, m.pid);
  // The reversal has to come before the stable sort, which leaves rows of equal time in the order
  // it finds them.
  std::reverse(rows.begin(), rows.end());
  // Times are compared as text, so rows must keep the one format that isoTime writes, as logAdd
  // and addDemoLocks do.
  std::stable_sort(rows.begin(), rows.end(), [](const QJsonObject &a, const QJsonObject &b) {
    return a.value("at").toString() > b.value("at").toString();
  });
  QJsonArray out;
  // The cut comes after the sort, so it drops the oldest rows.
  for (const QJsonObject &r : rows.mid(0, limit))
    out.append(QJsonObject{{"at", r.value("at")},
                           {"room", r.value("room")},
                           {"op", r.value("op")},
                           {"ok", r.value("ok")},
                           {"note", r.value("note")},
                           {"who", personName(store, m.pid, r.value("by").toString())}});
  return out;
}

} // namespace

// The caller is resolved after a name has matched, so an unknown name yields nullopt without a
// permission check.
std::optional<QJsonValue> locksProcedure(Store &store, const QString &name,
                                         const QJsonObject &params, const QString &uid,
                                         const QDateTime &now) {
  if (!name.startsWith(u"hotel_lock_"_s)) return std::nullopt;
  if (name == u"hotel_lock_map_get"_s) return mapGet(store, hotelCaller(store, params, uid));
  if (name == u"hotel_lock_map_set"_s) return mapSet(store, hotelCaller(store, params, uid), params);
  if (name == u"hotel_lock_log_add"_s)
    return logAdd(store, hotelCaller(store, params, uid), params, now);
  if (name == u"hotel_lock_log_list"_s) return logList(store, hotelCaller(store, params, uid), params);
  return std::nullopt;
}

void addDemoLocks(QMap<QString, QList<QJsonObject>> &tables, const QString &pid,
                  const QString &ownerId, const QStringList &rooms, const QDateTime &now) {
  QJsonObject map;
  // Room "101" gets "D-101"; mid() copes with fewer than six rooms.
  for (const QString &room : rooms.mid(0, 6)) map.insert(room, u"D-"_s + room);
  tables[kMaps].append(QJsonObject{{"id", pid}, {"provider_id", pid}, {"map", map}});
  // The id is built from hoursAgo, so two demo rows must not share the same hour count.
  const auto row = [&](int hoursAgo, const QString &room, const QString &op, bool ok,
                       const QString &note) {
    tables[kLog].append(QJsonObject{{"id", u"lock-log-%1"_s.arg(hoursAgo)},
                                    {"provider_id", pid},
                                    {"at", isoTime(now.addSecs(-hoursAgo * 3600))},
                                    {"room", room},
                                    {"op", op},
                                    {"ok", ok},
                                    {"note", note},
                                    {"by", ownerId}});
  };
  // The fallback numbers serve a hotel with fewer than two rooms.
  const QString first = rooms.value(0, u"101"_s), second = rooms.value(1, u"102"_s);
  row(50, QString(), u"تعديل إعدادات الأقفال"_s, true, u"النوع: يدوي (الموظف يصدر من برنامج الأقفال)"_s);
  row(26, first, u"إصدار يدوي (كارت 1)"_s, true, u"يدوي"_s);
  row(3, second, u"إلغاء (مغادرة) (يدوي)"_s, true, u"يدوي"_s);
}

} // namespace standin
