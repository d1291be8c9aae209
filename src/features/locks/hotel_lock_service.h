#pragma once

#include "features/locks/lock_cfg.h"

#include <QDateTime>
#include <QList>
#include <QMap>
#include <QString>

#include <qcoro/qcorotask.h>

#include <stdexcept>

using LockMap = QMap<QString, QString>;

// A change of the lock settings that was refused (not the owner, a time
// limit past its bounds, or the device could not keep it sealed); what() is
// the sentence shown.
class LockRefusal : public std::runtime_error {
public:
  explicit LockRefusal(const QString &why) : std::runtime_error(why.toStdString()) {}
  QString text() const { return QString::fromStdString(what()); }
};

// Key cards of this device: its lock settings (kept sealed to the device in
// the preference "hotel_lock_cfg_v1"), issuing and cancelling through the
// adapter of the chosen type, the hotel's room-to-lock map and the log of
// every card operation on the backend.
class HotelLockService {
public:
  HotelLockService() = delete;

  static inline const QString kCfgKey = QStringLiteral("hotel_lock_cfg_v1");
  static inline const QString kMapKey = QStringLiteral("hotel_lock_map_");
  static inline const QString kPendingKey = QStringLiteral("hotel_lock_log_pending_");
  // What callers pass to cancel.
  static inline const QString kCheckOut = QStringLiteral("إلغاء (مغادرة)");
  static inline const QString kLostCard = QStringLiteral("إلغاء (كارت مفقود)");
  // The note of a log row for a cancel that nothing was configured to do.
  static inline const QString kSkipped = QStringLiteral("تخطّي");
  static inline const QString kManual = QStringLiteral("يدوي");

  // The device's settings: the cached ones, else the stored ones, else the defaults.
  static LockCfg load();
  // The owner only: seals and stores the settings, caches them and logs the
  // change for hotel pid. A time limit ("timeout" of the encoder program or the
  // lock server) is empty or whole seconds from LockAdapter::kMinSeconds to
  // kMaxSeconds. Throws LockRefusal.
  static QCoro::Task<void> save(LockCfg cfg, QString pid);
  // Cards expire on the check-out day at outHour, plus the grace hours.
  static QDateTime validTo(const LockCfg &cfg, const QDateTime &checkOutDay);

  static QCoro::Task<LockResult> issue(QString pid, QString room, QString guest, QDateTime from,
                                       QDateTime to, int keyNo = 1);
  static QCoro::Task<LockResult> cancel(QString pid, QString room, QString label);
  // A connection test of the settings as given (not saved first); no card.
  static QCoro::Task<LockResult> test(LockCfg cfg);

  // The backend's map, else the device copy, else empty.
  static QCoro::Task<LockMap> roomMap(QString pid);
  // Writes the device copy, then the backend's; rooms without an id are left
  // out (they are addressed by their number). A remote failure is raised.
  static QCoro::Task<void> saveMap(QString pid, LockMap map);
  // The newest 150 rows; failures are raised.
  static QCoro::Task<QList<LockEvent>> log(QString pid);
  // One log row; a row that cannot be sent now is kept on the device and
  // sent before the next one. Never raises.
  static QCoro::Task<void> addLog(QString pid, QString room, QString op, bool ok, QString note);

  // The sentence for a failed remote call of this area.
  static QString err(std::exception_ptr error);

  static void resetForTests();

private:
  static QCoro::Task<void> sendPending(QString pid);
  static QCoro::Task<QString> lockOf(QString pid, QString room);
};
