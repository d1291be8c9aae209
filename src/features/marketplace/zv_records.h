#pragma once

#include <QHash>
#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <QList>

#include <optional>

// The hotel's listing on the marketplace as the backend describes it. Each
// record is a plain value built fresh from one reply.

// One room type of the listing.
struct ZvType {
  QString id;
  QString name;
  QString description;
  QString approval = QStringLiteral("pending"); // "approved", "rejected" or pending
  QString checkin;
  QString checkout;
  std::optional<QString> reason;
  double price = 0; // one night, in currency units
  int capacity = 0;
  int children = 0;
  int rooms = 0;
  std::optional<int> total;
  bool active = true;
  bool accepting = true;
  QStringList photos;

  static ZvType from(const QJsonObject &row);
  // Shown to guests and bookable: active, and a count that is absent or above 0.
  bool ready() const { return active && (!total || *total > 0); }
};

// One listing, from the reply of hotel_zv_get.
struct ZvData {
  QString providerName;
  QString providerStatus; // "active", "rejected", anything else awaits approval
  QString city;
  QString description;
  QString address;
  QString approval = QStringLiteral("pending");
  std::optional<QString> providerReason;
  std::optional<QString> propertyReason;
  bool accepting = true;
  bool visible = false;
  bool propertyPresent = false;
  int stars = 3;
  int window = 180;
  std::optional<double> lat;
  std::optional<double> lng;
  QStringList photos;
  QStringList amenities;
  QList<ZvType> types;

  static ZvData from(const QJsonObject &reply);
};

// Per-type marketplace extras.
struct ZvTypeExtra {
  double discount = 0; // percent
  std::optional<QString> starts;
  std::optional<QString> ends;
  std::optional<int> bedrooms;
  std::optional<int> bathrooms;

  static ZvTypeExtra from(const QJsonObject &row);
};

// The cancellation policy and the per-type extras, from hotel_zv_extra.
struct ZvExtra {
  QString policy = QStringLiteral("no_refund");
  std::optional<int> days;
  QHash<QString, ZvTypeExtra> types; // by type id

  static ZvExtra from(const QJsonObject &reply);
};

// One row of the availability guests see.
struct ZvAvailType {
  QString name;
  int total = 0;
  bool accepting = true;
  QList<int> free; // one per night from the first day asked for

  static ZvAvailType from(const QJsonObject &row);
};
