#pragma once

#include <QDate>
#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QString>

namespace standin {

// What the demo hotel is made from. The same seed and the same moment give
// the same hotel; every date is counted from the business date of `now`.
struct DemoHotelPlan {
  quint64 seed = 1;
  QString providerId;
  QString ownerId;
  QString name;
  QDateTime now; // UTC
  int dayStartHour = 6;

  // From the seed file's "demo_hotel" object; the owner defaults to the first account.
  static DemoHotelPlan fromJson(const QJsonObject &o, const QString &firstAccountId,
                                const QDateTime &now);
};

// A staff member with an account of their own (no password is ever shown),
// made as the staff wizard makes one: with an e-mail, by which a desk
// activates the employee's sign-in code.
struct DemoStaff {
  QString id;
  QString username;
  QString phone;
  QString fullName;
  QString role;
  QString email;
};

// A generated hotel: rooms, a year of stays with their money, the marketplace
// requests, staff, and the backend-only rows its procedures answer from.
struct DemoHotel {
  QDate businessDate;
  QList<DemoStaff> staff;
  QMap<QString, QList<QJsonObject>> tables;
  // Stored files: bucket, path, content type and bytes.
  struct File {
    QString bucket, path, contentType;
    QByteArray bytes;
  };
  QList<File> files;
};

DemoHotel generateDemoHotel(const DemoHotelPlan &plan);

// The hotel clock: UTC+2, a business day starting at the day-start hour.
QDate demoBusinessDate(const QDateTime &utc, int dayStartHour);

} // namespace standin
