#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>

// The lock settings of this device (the reception computer the encoder is
// attached to). `p` is one map for every type, so switching the type keeps
// what was typed for the others.
struct LockCfg {
  QString type = QStringLiteral("none");
  QMap<QString, QString> p;
  int count = 2;
  int outHour = 12;
  int graceHours = 0;
  bool cancelOld = true;
  bool autoCancel = true;
  bool allowFail = true;

  // Anything but "none"; the manual type counts as active.
  bool active() const { return type != QLatin1String("none"); }
  QJsonObject toJson() const;
  // Nullopt when a value is of the wrong kind (the whole object is unreadable).
  static std::optional<LockCfg> fromJson(const QJsonObject &o);

  // The type keys in the order shown, and their labels.
  static const QStringList &types();
  static QString typeLabel(const QString &type);

  bool operator==(const LockCfg &) const = default;
};

// One request to an adapter.
struct LockReq {
  QString room;
  QString lock;
  QString guest; // empty for a cancel from check-out or a lost card
  QString op;    // "issue" or "cancel"
  QDateTime from;
  QDateTime to;
  int count = 1;
  int keyNo = 1;
};

// The answer of an adapter or of the service.
struct LockResult {
  bool ok = false;
  // Reception must act in the vendor's own program, or locks are off.
  bool manual = false;
  QString message;
  // A cancel that is not configured: nothing was sent (ok, but not done).
  bool skipped = false;
  // Beside a successful issue: the room's old cards could not be cancelled.
  QString warning;
};

// One row of the key-card log.
struct LockEvent {
  std::optional<QDateTime> at;
  QString room;
  QString op;
  QString note;
  QString who;
  bool ok = true;
};

namespace LockText {
// yyyy-MM-dd, the year unpadded.
QString ymd(const QDateTime &t);
// HH:mm.
QString hm(const QDateTime &t);
} // namespace LockText
