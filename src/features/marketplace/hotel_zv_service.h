#pragma once

#include "features/marketplace/zv_records.h"

#include <QByteArray>
#include <QDateTime>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <exception>
#include <optional>

// The hotel's listing on the marketplace: every read and save is a remote
// procedure through the local client (so each needs the connection and is
// refused at once offline); photos go straight to the backend's storage.
class HotelZvService {
public:
  HotelZvService() = delete;

  // Minutes the hotel has to answer a booking request: the stored value when
  // it is 15 or more, else 180. Absent on any failure, no connection and no
  // answer within the limit (0: none) included.
  static QCoro::Task<std::optional<int>> windowMinutes(QString providerId,
                                                       std::chrono::milliseconds limit = {});

  static QCoro::Task<ZvData> load(QString pid);
  static QCoro::Task<ZvExtra> extra(QString pid);
  // Free rooms per type for the 14 nights from `from`'s date.
  static QCoro::Task<QList<ZvAvailType>> availability(QString pid, QDate from);
  static QCoro::Task<void> setCancellation(QString pid, QString policy, std::optional<int> days);
  struct Discount {
    QString id;
    double percent = 0;
  };
  static QCoro::Task<void> setDiscounts(QString pid, QList<Discount> items,
                                        std::optional<QString> starts,
                                        std::optional<QString> ends);
  static QCoro::Task<void> deleteType(QString pid, QString id);
  // One flag per call; the one not given is sent as null and left as it is.
  static QCoro::Task<void> typeFlags(QString pid, QString id, std::optional<bool> active,
                                     std::optional<bool> accepting);
  struct TypeForm {
    std::optional<QString> id; // none creates a type
    QString name;
    QString desc;
    double price = 0;
    int cap = 0;
    int children = 0;
    QString in;
    QString out;
    QStringList photos;
  };
  static QCoro::Task<void> saveType(QString pid, TypeForm form);
  struct PropertyForm {
    QString desc;
    QString address;
    QString city;
    int stars = 3;
    std::optional<double> lat;
    std::optional<double> lng;
    QStringList amenities;
    QStringList photos;
  };
  static QCoro::Task<void> saveProperty(QString pid, PropertyForm form);
  static QCoro::Task<void> setAccepting(QString pid, bool on);
  // The desk's own copy of the accepting switch (hotel_system_settings),
  // written to the replica and queued; throws what the write throws.
  static QCoro::Task<void> keepAccepting(QString pid, bool on);

  // The account's status and accepting flag read straight from the backend
  // (when the listing cannot be read); throws what the read throws.
  struct ProviderState {
    QString status;
    bool accepting = true;
  };
  static QCoro::Task<ProviderState> providerState(QString pid);

  static inline const QString kRoomPhotos = QStringLiteral("room-photos");
  static inline const QString kPropertyPhotos = QStringLiteral("property-photos");
  static constexpr qsizetype kMaxPhotoBytes = 8 * 1024 * 1024;

  // A full web link as it is; a storage path as the bucket's public link.
  static QString photoUrl(const QString &bucket, const QString &path);
  // The photo's type from its bytes: "png", "jpg", or none for anything else.
  static std::optional<QString> photoType(const QByteArray &bytes);
  // Stores a JPEG or PNG photo (by its bytes, at most kMaxPhotoBytes) as
  // <pid>/<ms>_<index>.<ext> and gives its public link. Other files are
  // refused with a sentence of their own.
  static QCoro::Task<QString> uploadPhoto(QString bucket, QString pid, QByteArray bytes, int index);

  // The marketplace screens' sentence for a failure of these calls.
  static QString zvErr(std::exception_ptr error);
};
