#pragma once

#include "offline/row.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>
#include <utility>

// One marketplace booking of the hub, as read from the local bookings table,
// with everything the hub shows derived from the row on each use.
enum class ZvSt { fresh, topay, paid, confirmed, inhouse, done, rejected, expired, cancelled,
                  cancelledHotel };

// The state's label and tone (0 amber, 1 blue, 2 green, 3 grey, 4 red).
QString zvStLabel(ZvSt st);
int zvStTone(ZvSt st);

struct ZvBooking {
  Row row;
  QString typeName;
  double rate = 0; // commission percent at load time

  QString id() const;
  double amount() const;
  double fee() const { return amount() * rate / 100; }
  QString name() const;
  QString phone() const;
  QString code() const;
  int adults() const;
  int children() const;
  int rooms() const;
  std::optional<QDate> inD() const;
  std::optional<QDate> outD() const;
  int nights() const;
  std::optional<QDateTime> createdAt() const;
  std::optional<QDateTime> acceptedAt() const;
  std::optional<QDateTime> paidAt() const;
  std::optional<QDateTime> deadline() const;
  QString reason() const;
  QString payMethod() const;
  ZvSt st() const;
  // Counts in the period's figures: not rejected, expired or cancelled.
  bool counts() const;
  // New, or paid and waiting for the hotel.
  bool needsAction() const;
  // Paid through the app (not at the property) with an amount: refunded on cancelling.
  bool refundable() const;
  // For a booking waiting for the guest's payment with a deadline: the time
  // the guest has left and its tone (0 green, 1 amber, 2 red).
  std::optional<std::pair<QString, int>> left(const QDateTime &now) const;
};

namespace ZvHub {

// The filter groups of the bookings list, in their order: key and label.
QList<std::pair<QString, QString>> groups();
bool inGroup(const ZvBooking &b, const QString &group);
// The label of the group the booking is listed under (the first after "all"): what the hub
// calls its place, which other lists of the hotel's requests show too.
QString place(const ZvBooking &b);
// name + " " + code + " " + phone contains the trimmed search; empty matches all.
bool matches(const ZvBooking &b, const QString &search);

// The periods, in their order: key and label.
QList<std::pair<QString, QString>> periods();
// The period's bounds on the clock `now` is read on (the screen passes the hotel's); "month"
// (and any unknown key) from the first of this month, open-ended.
std::pair<QDateTime, std::optional<QDateTime>> bounds(const QString &period, const QDateTime &now);

// Texts: money with two decimals and " د.ل", a day, a day and time (on the hotel's clock), an age.
QString m(double amount);
QString day(const std::optional<QDate> &d);
QString dt(const std::optional<QDateTime> &t);
QString ago(const std::optional<QDateTime> &t, const QDateTime &now);

} // namespace ZvHub
