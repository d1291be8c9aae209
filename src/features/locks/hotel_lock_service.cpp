/*
 * Issues and cancels key cards through the adapter of the configured type, and keeps in the
 * preferences the sealed settings, a room map per hotel and a queue of unsent log rows per hotel.
 * A card call starts from load(), whose result is cached for the process, turns the room into a
 * lock id with lockOf, runs the adapter and writes the outcome with addLog. addLog drains the
 * queue from its oldest row before it tries a new one. The room map comes from the backend when it
 * answers, and each good answer replaces the device copy used otherwise.
 */
#include "features/locks/hotel_lock_service.h"

#include "features/hotel_common/business_clock.h"
#include "features/locks/adapters/lock_adapter.h"
#include "offline/desktop_auth.h"
#include "offline/failure_text.h"
#include "offline/offline_client.h"
#include "offline/reply.h"
#include "offline/secure_store.h"
#include "platform/system/preferences.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <chrono>
#include <optional>

using namespace std::chrono_literals;

namespace {

// Bounds each remote call separately, so draining several queued rows can take a multiple of it.
constexpr auto kLimit = 15s;

// An empty optional means "not read yet", which differs from a cached LockCfg that holds only
// defaults.
std::optional<LockCfg> &cache() {
  static std::optional<LockCfg> cfg;
  return cfg;
}

QJsonObject mapJson(const LockMap &map) {
  QJsonObject o;
  for (auto it = map.cbegin(); it != map.cend(); ++it) o.insert(it.key(), it.value());
  return o;
}

// Strings are taken as they are; other kinds go through reply::text, so a lock id sent as a number
// still gets an entry.
LockMap mapOf(const QJsonObject &o) {
  LockMap map;
  for (auto it = o.begin(); it != o.end(); ++it) {
    const QJsonValue v = it.value();
    map.insert(it.key(), v.isString() ? v.toString() : reply::text(v));
  }
  return map;
}

// A missing or malformed preference parses to a null document, which ends here as an empty map and
// not as an error.
LockMap storedMap(const QString &pid) {
  const auto doc = QJsonDocument::fromJson(
      Preferences::value(HotelLockService::kMapKey + pid).toString().toUtf8());
  return doc.isObject() ? mapOf(doc.object()) : LockMap{};
}

void storeMap(const QString &pid, const LockMap &map) {
  Preferences::setValue(HotelLockService::kMapKey + pid,
                        QString::fromUtf8(QJsonDocument(mapJson(map)).toJson(QJsonDocument::Compact)));
}

// array() on a document that holds no array gives an empty one, so an absent or unreadable queue
// counts as nothing pending.
QJsonArray pending(const QString &pid) {
  return QJsonDocument::fromJson(
             Preferences::value(HotelLockService::kPendingKey + pid).toString().toUtf8())
      .array();
}

// An emptied queue removes its key, so a drained hotel leaves no "[]" behind in the preferences.
void setPending(const QString &pid, const QJsonArray &rows) {
  if (rows.isEmpty())
    Preferences::remove(HotelLockService::kPendingKey + pid);
  else
    Preferences::setValue(HotelLockService::kPendingKey + pid,
                          QString::fromUtf8(QJsonDocument(rows).toJson(QJsonDocument::Compact)));
}

QString dateTimeText(const QDateTime &t) {
  return LockText::ymd(t) + QLatin1Char(' ') + LockText::hm(t);
}

// The wait of the types whose form asks for one: empty for the default,
// else whole seconds within the adapters' bounds.
std::optional<QString> badWait(const LockCfg &cfg) {
  // The parameter map is shared by all types, so a bad wait left over from "cmd" or "net" must not
  // block saving another type.
  if (cfg.type != QLatin1String("cmd") && cfg.type != QLatin1String("net")) return std::nullopt;
  const QString text = cfg.p.value(QStringLiteral("timeout")).trimmed();
  if (text.isEmpty()) return std::nullopt;
  const std::optional<qint64> seconds = LockTemplate::integer(text);
  // Text that is no integer leaves seconds empty and falls through to the message, just like a
  // number out of range; the two bounds themselves pass.
  if (seconds && *seconds >= LockAdapter::kMinSeconds && *seconds <= LockAdapter::kMaxSeconds)
    return std::nullopt;
  return QStringLiteral("مهلة الانتظار يجب أن تكون عددًا صحيحًا من الثواني بين ") +
         QString::number(LockAdapter::kMinSeconds) + QStringLiteral(" و") +
         QString::number(LockAdapter::kMaxSeconds) + QLatin1Char('.');
}

// Switched-off locks count as ok, so callers that look at ok do not take them for a failure;
// manual is set as well.
LockResult off() {
  return {true, true, QStringLiteral("الربط غير مفعّل")};
}

// What changed between two settings, by name only: parameter values may hold
// passwords or tokens and never reach the log.
QString changeNote(const LockCfg &before, const LockCfg &after) {
  // The type label is always the first part, even when the type stayed the same, so the note is
  // never empty.
  QStringList parts{QStringLiteral("النوع: ") + LockCfg::typeLabel(after.type)};
  QStringList keys;
  // Keys of both maps are walked so that removed parameters show up too. The contains check drops
  // the second sighting of a shared key, and a missing key reads as empty text, so adding a key
  // with an empty value is no change.
  for (const QString &k : before.p.keys() + after.p.keys())
    if (!keys.contains(k) && before.p.value(k) != after.p.value(k)) keys << k;
  if (!keys.isEmpty()) parts << QStringLiteral("تغيّرت: ") + keys.join(QStringLiteral("، "));
  if (before.count != after.count || before.outHour != after.outHour ||
      before.graceHours != after.graceHours || before.cancelOld != after.cancelOld ||
      before.autoCancel != after.autoCancel)
    parts << QStringLiteral("قواعد الإصدار");
  return parts.join(QStringLiteral(" · "));
}

} // namespace

// Whatever goes wrong on the way (nothing stored, not sealed, not opened, not parsed) ends in the
// defaults, and these are cached too. Later calls do not look at the preference again until
// resetForTests; save replaces the cached copy itself.
LockCfg HotelLockService::load() {
  if (cache()) return *cache();
  LockCfg cfg;
  // Only the sealed form is taken: settings written in the clear, or for
  // another user or machine, are not this device's.
  const QString stored = Preferences::value(kCfgKey).toString();
  if (SecureStore::isSealed(stored))
    if (const auto text = SecureStore::open(stored)) {
      const auto doc = QJsonDocument::fromJson(text->toUtf8());
      if (doc.isObject())
        if (const auto read = LockCfg::fromJson(doc.object())) cfg = *read;
    }
  cache() = cfg;
  return cfg;
}

// The order matters: the owner and wait checks come before any write, and the cache is replaced
// only after the sealed text was stored. A refusal at any step therefore leaves the previous
// settings in force.
QCoro::Task<void> HotelLockService::save(LockCfg cfg, QString pid) {
  const auto user = DesktopAuth::currentUser();
  if (!user || !user->isOwner) throw LockRefusal(QStringLiteral("تغيير إعدادات الأقفال للمالك فقط."));
  if (const auto bad = badWait(cfg)) throw LockRefusal(*bad);
  // Must be read before the cache is replaced, or changeNote would compare the new settings with
  // themselves.
  const LockCfg before = load();
  const QString json = QString::fromUtf8(QJsonDocument(cfg.toJson()).toJson(QJsonDocument::Compact));
  const auto sealed = SecureStore::seal(json);
  if (!sealed)
    throw LockRefusal(QStringLiteral("تعذّر حفظ الإعدادات محميّة على هذا الجهاز، فلم تُحفظ."));
  if (!Preferences::setValue(kCfgKey, *sealed))
    throw LockRefusal(QStringLiteral("تعذّر حفظ الإعدادات على هذا الجهاز."));
  cache() = cfg;
  const QString note = changeNote(before, cfg);
  const QString room, op = QStringLiteral("تعديل إعدادات الأقفال");
  // The settings are already stored and cached here, so a log row that has to wait for a
  // connection does not undo the save.
  co_await addLog(pid, room, op, true, note);
}

// Only the date of checkOutDay counts. The hour is held within 0 to 23, since QTime is invalid
// beyond that, and the grace hours may run past midnight: 10 May with outHour 12 and graceHours 14
// gives 11 May 02:00.
QDateTime HotelLockService::validTo(const LockCfg &cfg, const QDateTime &checkOutDay) {
  const QDateTime at(checkOutDay.date(), QTime(qBound(0, cfg.outHour, 23), 0));
  return at.addSecs(qint64(cfg.graceHours) * 3600);
}

// A room with no entry, or a blank one, is addressed by its own number. roomMap falls back to the
// device copy, so a lost connection does not stop a card.
QCoro::Task<QString> HotelLockService::lockOf(QString pid, QString room) {
  const LockMap map = co_await roomMap(pid);
  const QString lock = map.value(room).trimmed();
  co_return lock.isEmpty() ? room : lock;
}

// One call handles one card: keyNo is the card's place in the set and cfg.count the size of the
// set, so a set of 2 takes two calls with keyNo 1 and 2.
QCoro::Task<LockResult> HotelLockService::issue(QString pid, QString room, QString guest,
                                                QDateTime from, QDateTime to, int keyNo) {
  const LockCfg cfg = load();
  if (!cfg.active()) co_return off();
  if (cfg.type == QLatin1String("man")) {
    const QString op = QStringLiteral("إصدار يدوي (كارت ") + QString::number(keyNo) + QLatin1Char(')');
    // Logged as done with the note kManual, because the work happens in another program and its
    // outcome is not seen here.
    co_await addLog(pid, room, op, true, kManual);
    co_return LockResult{true, true,
                         QStringLiteral("اصدر الكارت من برنامج الأقفال: الغرفة ") + room +
                             QStringLiteral(" · من ") + dateTimeText(from) +
                             QStringLiteral(" · إلى ") + dateTimeText(to) + QStringLiteral(" · ") +
                             QString::number(cfg.count) + QStringLiteral(" كارت")};
  }
  const QString lock = co_await lockOf(pid, room);
  const auto adapter = LockAdapter::of(cfg.type, cfg.p);
  if (!adapter) co_return off();
  QString warning;
  // Only the first card of a set cancels the old ones; doing it again for card 2 would hit card 1,
  // issued a moment before.
  if (keyNo == 1 && cfg.cancelOld) {
    const LockReq old{room, lock, guest, QStringLiteral("cancel"), from, to, 1, 1};
    const LockResult cancelled = co_await adapter->run(old);
    const QString op = QStringLiteral("إلغاء القديم قبل الإصدار");
    // A failed cancel is logged and kept as a warning, but the new card is still issued. A cancel
    // that really ran gets no row of its own.
    if (!cancelled.ok) {
      warning = QStringLiteral("تعذّر إلغاء الكروت القديمة: ") + cancelled.message;
      co_await addLog(pid, room, op, false, cancelled.message);
    } else if (cancelled.skipped) {
      co_await addLog(pid, room, op, true, kSkipped);
    }
  }
  const LockReq req{room, lock, guest, QStringLiteral("issue"), from, to, cfg.count, keyNo};
  LockResult result = co_await adapter->run(req);
  const QString op = QStringLiteral("إصدار كارت ") + QString::number(keyNo) + QStringLiteral(" من ") +
                     QString::number(cfg.count);
  const QString note = result.ok ? QStringLiteral("نجح") : result.message;
  co_await addLog(pid, room, op, result.ok, note);
  // Set last because the adapter's answer replaced the whole result; it stays empty when no cancel
  // failed.
  result.warning = warning;
  co_return result;
}

// The label becomes the operation text of the log row, with a suffix for the manual type. An
// adapter failure comes back as a result with ok false and is logged with its message.
QCoro::Task<LockResult> HotelLockService::cancel(QString pid, QString room, QString label) {
  const LockCfg cfg = load();
  if (!cfg.active()) co_return off();
  if (cfg.type == QLatin1String("man")) {
    const QString op = label + QStringLiteral(" (يدوي)");
    co_await addLog(pid, room, op, true, kManual);
    co_return LockResult{true, true,
                         QStringLiteral("ألغِ كروت الغرفة ") + room + QStringLiteral(" من برنامج الأقفال")};
  }
  const QString lock = co_await lockOf(pid, room);
  const auto adapter = LockAdapter::of(cfg.type, cfg.p);
  if (!adapter) co_return off();
  // The lock reads the hotel's wall time, as the issue's validity is given.
  const QDateTime now = BusinessClock::hotelNow();
  const LockReq req{room, lock, QString(), QStringLiteral("cancel"), now, now, 1, 1};
  const LockResult result = co_await adapter->run(req);
  // skipped is tested before ok: a skipped cancel is also ok and would otherwise be logged as a
  // success.
  const QString note = result.skipped ? kSkipped : result.ok ? QStringLiteral("نجح") : result.message;
  co_await addLog(pid, room, label, result.ok, note);
  co_return result;
}

// Works on the settings passed in and touches neither the cache nor the log, so unsaved form
// values can be tried. A type without an adapter answers ok at once.
QCoro::Task<LockResult> HotelLockService::test(LockCfg cfg) {
  const auto adapter = LockAdapter::of(cfg.type, cfg.p);
  if (!adapter) co_return LockResult{true, false, QStringLiteral("لا يتطلب اختبارًا")};
  co_return co_await adapter->test();
}

// Any failure, whether of the connection, the backend or the answer's shape, is swallowed and
// leads to the device copy. A good answer overwrites that copy, including entries that saveMap
// stored only locally.
QCoro::Task<LockMap> HotelLockService::roomMap(QString pid) {
  try {
    const QJsonObject params{{QStringLiteral("p_pid"), pid}};
    const RpcOptions options = RpcOptions::reads().within(kLimit);
    const QString name = QStringLiteral("hotel_lock_map_get");
    const QJsonValue answer = co_await OfflineClient::instance().call(name, params, options);
    if (!answer.isObject()) throw reply::FormatError(name);
    const LockMap map = mapOf(answer.toObject());
    storeMap(pid, map);
    co_return map;
  } catch (...) {
  }
  co_return storedMap(pid);
}

QCoro::Task<void> HotelLockService::saveMap(QString pid, LockMap map) {
  // Blank ids are removed first and the rest trimmed: " A7 " is kept as "A7", while a room with
  // only spaces vanishes and lockOf then uses its number.
  map.removeIf([](const auto &entry) { return entry.value().trimmed().isEmpty(); });
  for (auto it = map.begin(); it != map.end(); ++it) it.value() = it.value().trimmed();
  storeMap(pid, map);
  const QJsonObject params{{QStringLiteral("p_pid"), pid}, {QStringLiteral("p_map"), mapJson(map)}};
  const RpcOptions options = RpcOptions::changes().within(kLimit);
  const QString name = QStringLiteral("hotel_lock_map_set");
  // A throw here leaves the function before the log row, so the log records only maps the backend
  // accepted.
  co_await OfflineClient::instance().call(name, params, options);
  const QString room, op = QStringLiteral("تعديل ربط الغرف");
  const QString note = QString::number(map.size()) + QStringLiteral(" غرفة");
  co_await addLog(pid, room, op, true, note);
}

QCoro::Task<QList<LockEvent>> HotelLockService::log(QString pid) {
  // Queued rows go out first, so that the list fetched next can already contain them.
  co_await sendPending(pid);
  const QJsonObject params{{QStringLiteral("p_pid"), pid}, {QStringLiteral("p_limit"), 150}};
  const RpcOptions options = RpcOptions::reads().within(kLimit);
  const QString name = QStringLiteral("hotel_lock_log_list");
  const QJsonValue answer = co_await OfflineClient::instance().call(name, params, options);
  QList<LockEvent> events;
  for (const QJsonObject &row : reply::maps(answer, name)) {
    LockEvent e;
    const QDateTime at = QDateTime::fromString(reply::text(row.value(QStringLiteral("at"))), Qt::ISODateWithMs);
    // An unreadable time leaves the field empty and keeps the row; a valid one is shown in the
    // device's time zone.
    if (at.isValid()) e.at = at.toLocalTime();
    e.room = reply::text(row.value(QStringLiteral("room")));
    e.op = reply::text(row.value(QStringLiteral("op")));
    e.ok = reply::truth(row.value(QStringLiteral("ok")), true);
    e.note = reply::text(row.value(QStringLiteral("note")));
    e.who = reply::text(row.value(QStringLiteral("who")));
    events << e;
  }
  co_return events;
}

// Stops at the first connection failure and leaves that row and those behind it queued. With three
// rows, a refusal of the second sends 1 and 3 and drops 2; a lost connection at the second keeps 2
// and 3.
QCoro::Task<void> HotelLockService::sendPending(QString pid) {
  QJsonArray rows = pending(pid);
  while (!rows.isEmpty()) {
    const QJsonObject params = rows.first().toObject();
    try {
      const RpcOptions options = RpcOptions::changes().within(kLimit);
      const QString name = QStringLiteral("hotel_lock_log_add");
      co_await OfflineClient::instance().call(name, params, options);
    } catch (...) {
      // Still no connection: the rest waits; a row the backend refuses is dropped.
      if (FailureText::isConnectionFailure(std::current_exception())) break;
    }
    rows.removeFirst();
    // Written back after each row and not once at the end, so an interrupted run does not send the
    // finished rows again.
    setPending(pid, rows);
  }
}

QCoro::Task<void> HotelLockService::addLog(QString pid, QString room, QString op, bool ok,
                                           QString note) {
  QJsonObject params{{QStringLiteral("p_pid"), pid},  {QStringLiteral("p_room"), room},
                     {QStringLiteral("p_op"), op},    {QStringLiteral("p_ok"), ok},
                     {QStringLiteral("p_note"), note}};
  co_await sendPending(pid);
  // Read after the drain, because sendPending rewrites the stored queue.
  QJsonArray rows = pending(pid);
  // Rows still queued mean the connection just failed, so the new row joins the end without an
  // attempt of its own, which keeps the order and saves another wait.
  bool keep = !rows.isEmpty();
  if (!keep) {
    try {
      const RpcOptions options = RpcOptions::changes().within(kLimit);
      const QString name = QStringLiteral("hotel_lock_log_add");
      co_await OfflineClient::instance().call(name, params, options);
    } catch (...) {
      // Only a connection failure queues the row; one the backend refused is dropped, so it cannot
      // hold up later rows.
      keep = FailureText::isConnectionFailure(std::current_exception());
    }
  }
  if (!keep) co_return;
  // Sent later with the time it happened.
  params.insert(QStringLiteral("p_at"), QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs));
  rows.append(params);
  setPending(pid, rows);
}

QString HotelLockService::err(std::exception_ptr error) {
  static const FailureText table = [] {
    FailureText t = FailureText::common(QStringLiteral("هذه العملية تحتاج اتصالًا بالإنترنت."));
    // An exception_ptr can only be examined by rethrowing it. LockRefusal yields its own sentence,
    // and nullopt says that this hook has no text for the error.
    t.own = [](std::exception_ptr e) -> std::optional<QString> {
      try {
        std::rethrow_exception(e);
      } catch (const LockRefusal &r) {
        return r.text();
      } catch (...) {
      }
      return std::nullopt;
    };
    return t;
  }();
  return table.text(error);
}

// Clears the cached settings only; the preferences stay, so the next load() reads them again.
void HotelLockService::resetForTests() {
  cache().reset();
}
