#pragma once

#include "offline/desktop_auth.h"
#include "support/builders.h"

#include <QJsonObject>

#include <initializer_list>
#include <utility>

// Reaches the private steps of DesktopAuth that the tests drive directly.
struct DesktopAuthTestAccess {
  static QString fail(const QString &uid) { return DesktopAuth::fail(uid); }
  static std::optional<QString> lockMsg(const QString &uid) { return DesktopAuth::lockMsg(uid); }
  static void forgetInMemoryLockouts() {
    DesktopAuth::fails.clear();
    DesktopAuth::lockedUntil.clear();
  }
  static void upsert(const LocalUser &u) { DesktopAuth::upsert(u); }
  static void setSecret(const QString &uid, const QString &s) { DesktopAuth::setSecret(uid, s); }
  static std::optional<QByteArray> key(const QString &uid) { return DesktopAuth::key(uid); }
  static void putRt(const QString &uid, const QString &t) { DesktopAuth::putRt(uid, t); }
  static std::optional<QString> getRt(const QString &uid) { return DesktopAuth::getRt(uid); }
  static void setClock(qint64 (*clock)()) { DesktopAuth::clock = clock; }
};

// A fresh database and a signed-out DesktopAuth for one test.
struct AuthFixtureState {
  AuthFixtureState() { DesktopAuth::resetForTests(); }
  ~AuthFixtureState() { DesktopAuth::resetForTests(); }
};

// A user for the register; staff unless admin is set.
inline LocalUser makeUser(const QString &uid, const QString &hotel = QStringLiteral("h1"),
                          std::optional<bool> admin = false) {
  LocalUser u = test::localUser(uid, hotel);
  u.name = QStringLiteral("مستخدم ") + uid;
  u.admin = admin;
  return u;
}

inline QJsonObject row(std::initializer_list<std::pair<QString, QJsonValue>> values) {
  QJsonObject o;
  for (const auto &[k, v] : values)
    o.insert(k, v);
  return o;
}

// The register's record of the user, if any.
inline std::optional<LocalUser> stored(const QString &uid) {
  for (const LocalUser &u : DesktopAuth::users())
    if (u.uid == uid) return u;
  return std::nullopt;
}
