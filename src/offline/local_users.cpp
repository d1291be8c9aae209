// The register of local users, PIN checks and the two lock-out machines.
#include "offline/local_users.h"

#include "offline/auth_meta.h"
#include "offline/desktop_auth.h"
#include "offline/json_text.h"
#include "offline/reply.h"
#include "offline/session_vault.h"
#include "platform/system/host_info.h"

#include <QDateTime>
#include <QJsonArray>
#include <QRegularExpression>

namespace {
const QString kUsersKey = QStringLiteral("users");
const QString kPinLocked = QStringLiteral("بطاقتك مقفلة بعد 3 محاولات خاطئة. راجع المدير ليفتحها.");

// A missing key or a value that is not a string gives an empty string, so callers can't tell the
// two apart; textOrNull keeps that difference.
QString text(const Row &row, const char *key) {
  return row.value(QLatin1String(key)).toString();
}

// Keeps "not set" apart from "set but empty": null, absent or non-string values give nullopt,
// while "" comes back as a string.
std::optional<QString> textOrNull(const Row &row, const char *key) {
  const QJsonValue v = row.value(QLatin1String(key));
  if (!v.isString()) return std::nullopt;
  return v.toString();
}

using reply::orNull;

// A stored count or level; anything unreadable counts as 0.
int storedInt(const std::optional<QString> &v) {
  bool ok = false;
  const int n = v ? v->trimmed().toInt(&ok) : 0;
  return ok && n > 0 ? n : 0;
}
} // namespace

LocalUser LocalUser::from(const Row &row) {
  LocalUser u;
  u.uid = text(row, "uid");
  u.name = text(row, "name");
  u.login = text(row, "login");
  u.providerId = text(row, "providerId");
  u.hotelName = text(row, "hotelName");
  // Only the JSON boolean true makes an owner; the string "true" or the number 1 does not.
  u.isOwner = row.value(QLatin1String("isOwner")) == QJsonValue(true);
  // admin has three states: true, false, or left as it was when the row holds no boolean. toJson
  // writes the unset state as null, so it survives a save and reload.
  const QJsonValue admin = row.value(QLatin1String("admin"));
  if (admin.isBool()) u.admin = admin.toBool();
  u.role = textOrNull(row, "role");
  u.salt = textOrNull(row, "salt");
  u.pinHash = textOrNull(row, "pinHash");
  u.pwSalt = textOrNull(row, "pwSalt");
  u.pwHash = textOrNull(row, "pwHash");
  u.uname = textOrNull(row, "uname");
  return u;
}

Row LocalUser::toJson() const {
  return Row{
      {QStringLiteral("uid"), uid},
      {QStringLiteral("name"), name},
      {QStringLiteral("login"), login},
      {QStringLiteral("providerId"), providerId},
      {QStringLiteral("hotelName"), hotelName},
      {QStringLiteral("isOwner"), isOwner},
      {QStringLiteral("admin"), admin ? QJsonValue(*admin) : QJsonValue(QJsonValue::Null)},
      {QStringLiteral("role"), orNull(role)},
      {QStringLiteral("salt"), orNull(salt)},
      {QStringLiteral("pinHash"), orNull(pinHash)},
      {QStringLiteral("pwSalt"), orNull(pwSalt)},
      {QStringLiteral("pwHash"), orNull(pwHash)},
      {QStringLiteral("uname"), orNull(uname)},
  };
}

// --- register ---

LocalUsers DesktopAuth::users() {
  // The whole register is one JSON array under a single key, decoded afresh on each call. A
  // missing entry or one that is not an array gives an empty list. The callers that change the
  // register write this filtered list back, so an entry skipped here is gone after their next
  // save.
  LocalUsers out;
  const auto stored = AuthMeta::get(kUsersKey);
  if (!stored) return out;
  const QJsonValue list = JsonText::decode(stored->toUtf8());
  for (const QJsonValue &v : list.toArray()) {
    if (!v.isObject()) continue;
    LocalUser u = LocalUser::from(v.toObject());
    // An entry without ids can never be matched to anybody.
    if (!u.uid.isEmpty() && !u.providerId.isEmpty()) out.append(std::move(u));
  }
  return out;
}

LocalUsers DesktopAuth::staff() {
  LocalUsers out;
  for (const LocalUser &u : users())
    if (!u.isAdmin() && u.hasPin()) out.append(u);
  return out;
}

// Searches only staff(), so an admin or a user without a PIN is not found by username. Case and
// outer spaces are ignored, and the first match in register order wins.
std::optional<LocalUser> DesktopAuth::byUsername(const QString &typed) {
  const QString name = typed.trimmed().toLower();
  // A user without a username compares as an empty string below, so empty input has to stop here
  // or it would match that user.
  if (name.isEmpty()) return std::nullopt;
  for (const LocalUser &u : staff())
    if (u.uname.value_or(QString()).toLower() == name) return u;
  return std::nullopt;
}

// Replaces the whole stored register; pass the full list from users() with the change made, not
// just the changed user.
void DesktopAuth::save(const LocalUsers &list) {
  QJsonArray arr;
  for (const LocalUser &u : list)
    arr.append(u.toJson());
  AuthMeta::set(kUsersKey, QString::fromUtf8(JsonText::encode(QJsonValue(arr))));
}

// Matches by uid and appends when none is found. On a match the new record wins, except that the
// optional fields listed below keep the stored value when the new one is unset. So passing nullopt
// can't clear a hash, and admin, which is not listed, is overwritten even when unset.
void DesktopAuth::upsert(const LocalUser &user) {
  LocalUsers list = users();
  for (LocalUser &stored : list) {
    if (stored.uid != user.uid) continue;
    LocalUser merged = user;
    // A record from a fresh online sign-in carries no hashes: keep the device's.
    for (auto field : {&LocalUser::salt, &LocalUser::pinHash, &LocalUser::pwSalt,
                       &LocalUser::pwHash, &LocalUser::uname, &LocalUser::role})
      if (!(merged.*field)) merged.*field = stored.*field;
    stored = merged;
    save(list);
    return;
  }
  list.append(user);
  save(list);
}

void DesktopAuth::removeUser(const QString &uid) {
  LocalUsers list = users();
  list.removeIf([&](const LocalUser &u) { return u.uid == uid; });
  save(list);
  AuthMeta::remove(QStringLiteral("rt:") + uid);
  AuthMeta::remove(QStringLiteral("rtk:") + uid);
  vk.remove(uid);
  pend.remove(uid);
  prev.remove(uid);
}

void DesktopAuth::setUsernameLocal(const QString &uid, const QString &uname) {
  LocalUsers list = users();
  for (LocalUser &u : list) {
    if (u.uid != uid) continue;
    u.uname = uname;
    save(list);
    return;
  }
}

// Changes only the caller's record; nothing is stored until it is passed to upsert. Without a new
// salt the record stays as it was.
void DesktopAuth::setPassword(LocalUser &user, const QString &password) {
  const auto salt = Credentials::newSalt();
  if (!salt) return;
  user.pwSalt = *salt;
  user.pwHash = Credentials::passwordHash(password, *salt);
}

// Gives one spelling per login so that different ways of typing it compare equal. Anything with
// "@" is only trimmed; the rest is treated as a phone number: "091 234-567" loses its space and
// dash, then the leading 0, and becomes "+21891234567".
QString DesktopAuth::normalizeLogin(const QString &typed) {
  QString s = typed.trimmed();
  if (s.contains(QLatin1Char('@'))) return s;
  static const QRegularExpression noise(QStringLiteral("[\\s\\-()]"));
  s.remove(noise);
  if (s.startsWith(QLatin1Char('+'))) return s;
  // Must come before the single-zero rule: "00218912" gives "+218912" here, but would otherwise
  // lose one zero and become "+2180218912".
  if (s.startsWith(QLatin1String("00"))) return QLatin1Char('+') + s.mid(2);
  if (s.startsWith(QLatin1String("218"))) return QLatin1Char('+') + s;
  if (s.startsWith(QLatin1Char('0'))) s.remove(0, 1);
  return QStringLiteral("+218") + s;
}

QString DesktopAuth::deviceLabel() {
  const QString host = HostInfo::hostName();
  return host.isEmpty() ? QStringLiteral("device") : host;
}

// --- PIN ---

QString DesktopAuth::pinDigits(QString typed) {
  for (QChar &c : typed)
    for (const char16_t zero : {u'\u0660', u'\u06F0'})
      if (c.unicode() >= zero && c.unicode() <= zero + 9) c = QChar(u'0' + (c.unicode() - zero));
  return typed;
}

void DesktopAuth::setPin(const LocalUser &user, const QString &typed) {
  const QString pin = pinDigits(typed);
  const auto salt = Credentials::newSalt();
  if (!salt) return;
  LocalUser u = user;
  u.salt = *salt;
  u.pinHash = Credentials::pinHash(pin, *salt);
  upsert(u);
  setSecret(u.uid, pin);
}

// Gives nullopt when the PIN is right, otherwise the message to show. A locked card is refused
// before any hash is computed, even with the right PIN.
std::optional<QString> DesktopAuth::verifyPin(const LocalUser &user, const QString &typedPin) {
  if (isLocked(user.uid)) return kPinLocked;
  const QString pin = pinDigits(typedPin);
  // The register holds the current hash; the caller's copy may be older.
  LocalUser u = user;
  for (const LocalUser &stored : users())
    if (stored.uid == user.uid) u = stored;
  if (!u.hasPin()) return QStringLiteral("لا يوجد رمز لهذا الحساب. اطلب من المدير تفعيل رمزك.");
  const QString salt = u.salt.value_or(QString());
  // Hashes without the "p2:" prefix are in the older form and are compared using the older
  // function.
  const bool legacy = !u.pinHash->startsWith(QLatin1String("p2:"));
  const QString hash =
      legacy ? Credentials::legacyPinHash(pin, salt) : Credentials::pinHash(pin, salt);
  if (!Credentials::constantTimeEquals(hash, *u.pinHash)) return pinFail(u.uid);
  // A right PIN also ends a password lock-out and resets its level, since both belong to the same
  // uid.
  clearLock(u.uid);
  AuthMeta::remove(QStringLiteral("pf:") + u.uid);
  setSecret(u.uid, pin);
  // The hash can be upgraded only here, while the typed PIN is at hand and known to be right. The
  // salt stays the same.
  if (legacy) {
    u.pinHash = Credentials::pinHash(pin, salt);
    upsert(u);
  }
  return std::nullopt;
}

QString DesktopAuth::pinFail(const QString &uid) {
  const QString key = QStringLiteral("pf:") + uid;
  // n counts the failures before this one: the first (n = 0) reports 2 attempts left, the second
  // 1, and the third locks the card.
  const int n = storedInt(AuthMeta::get(key));
  if (n + 1 < 3) {
    AuthMeta::set(key, QString::number(n + 1));
    return QStringLiteral("الرمز غير صحيح (%1 محاولة متبقية قبل قفل البطاقة).").arg(2 - n);
  }
  // The counter is dropped on locking, so an unlocked card starts again with three attempts.
  AuthMeta::remove(key);
  // isLocked looks only at whether this entry exists, not at the time in it, so the lock does not
  // expire by itself; unlockLocal removes it.
  AuthMeta::set(QStringLiteral("hl:") + uid,
                QDateTime::fromMSecsSinceEpoch(nowMs()).toString(Qt::ISODateWithMs));
  AuthMeta::set(QStringLiteral("hlr:") + uid, QStringLiteral("0"));
  return kPinLocked;
}

std::optional<QString> DesktopAuth::changePin(const LocalUser &user, const QString &oldPin,
                                              const QString &newPin) {
  // A wrong old PIN goes through pinFail, so it counts towards locking the card like any failed
  // sign-in.
  if (auto msg = verifyPin(user, oldPin)) return msg;
  if (!Credentials::isSixDigits(pinDigits(newPin))) return QStringLiteral("الرمز الجديد 6 أرقام.");
  setPin(user, newPin);
  // Re-key the stored token now: after a sign-out the old PIN is no longer known.
  key(user.uid);
  if (!user.isAdmin()) AuthMeta::set(QStringLiteral("pinsync:") + user.uid, QStringLiteral("1"));
  return std::nullopt;
}

bool DesktopAuth::weakPin(const QString &typed) {
  const QString pin = pinDigits(typed);
  if (pin.size() != 6) return true;
  const QChar first = pin.at(0);
  if (first >= u'0' && first <= u'9' && pin.count(first) == 6) return true;
  // The digit runs are doubled so that sequences wrapping past 9 or 0 are caught too, such as
  // "890123" and "210987".
  return QStringLiteral("01234567890123456789").contains(pin) ||
         QStringLiteral("98765432109876543210").contains(pin);
}

bool DesktopAuth::isLocked(const QString &uid) {
  return AuthMeta::get(QStringLiteral("hl:") + uid).has_value();
}

void DesktopAuth::unlockLocal(const QString &uid) {
  for (const char *prefix : {"pf:", "hl:", "hlr:"})
    AuthMeta::remove(QLatin1String(prefix) + uid);
  clearLock(uid);
}

// --- password lock-out ---

QString DesktopAuth::fail(const QString &uid) {
  const int n = fails.value(uid, 0);
  fails[uid] = n + 1;
  if (n + 1 < 5) return QStringLiteral("كلمة المرور غير صحيح (%1 محاولات متبقية).").arg(4 - n);
  fails[uid] = 0;
  const QString key = QStringLiteral("lock:") + uid;
  const int level =
      storedInt(AuthMeta::get(key).value_or(QString()).section(QLatin1Char('|'), 0, 0));
  static constexpr int kSeconds[] = {30, 120, 600, 1800};
  // Each pause in a row is longer: 30 s, 2 min, 10 min, then 30 min from the fourth on, as qMin
  // keeps the index inside the table.
  const int secs = kSeconds[qMin(level, 3)];
  const qint64 until = nowMs() + qint64(secs) * 1000;
  lockedUntil[uid] = until;
  // Stored as "level|until", for example "1|" and the end time in milliseconds after the first
  // pause. fail reads the first part and untilOf the last, so the order must stay.
  AuthMeta::set(key, QStringLiteral("%1|%2").arg(level + 1).arg(until));
  const QString span =
      secs < 60 ? QStringLiteral("%1 ثانية").arg(secs) : QStringLiteral("%1 دقيقة").arg(secs / 60);
  return QStringLiteral("كلمة المرور خاطئ. تم إيقاف المحاولات %1.").arg(span);
}

// The value in memory wins; the stored one is used when this object has none yet, so a pause
// outlasts a restart. An unreadable time counts as no pause.
std::optional<qint64> DesktopAuth::untilOf(const QString &uid) {
  const auto it = lockedUntil.constFind(uid);
  if (it != lockedUntil.constEnd()) return *it;
  const auto stored = AuthMeta::get(QStringLiteral("lock:") + uid);
  if (!stored) return std::nullopt;
  bool ok = false;
  const qint64 until = stored->section(QLatin1Char('|'), -1).trimmed().toLongLong(&ok);
  if (!ok) return std::nullopt;
  return until;
}

// An expired pause gives no message but its entry stays, so the next lock-out is a level higher
// until clearLock runs.
std::optional<QString> DesktopAuth::lockMsg(const QString &uid) {
  const auto until = untilOf(uid);
  const qint64 now = nowMs();
  if (!until || *until <= now) return std::nullopt;
  return QStringLiteral("محاولات كثيرة خاطئة، انتظر %1 ثانية.").arg((*until - now) / 1000);
}

// Removing the stored entry also forgets the level, so the next lock-out starts at 30 seconds
// again.
void DesktopAuth::clearLock(const QString &uid) {
  fails[uid] = 0;
  lockedUntil.remove(uid);
  AuthMeta::remove(QStringLiteral("lock:") + uid);
}

// The lock-out times here are all taken from this, so setting clock moves them together.
qint64 DesktopAuth::nowMs() {
  return clock ? clock() : QDateTime::currentMSecsSinceEpoch();
}
