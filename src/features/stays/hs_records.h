#pragma once

#include "offline/row.h"

#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QString>

#include <chrono>
#include <optional>

// The front desk's records. Dates are whole-day offsets from the hotel's
// business date at the moment of loading (0 = the business date). Amounts are
// decimals in the currency unit.

// In the order the room board's legend shows them.
enum class HsRoomStatus { available, occupied, reserved, cleaning, maintenance };

HsRoomStatus hsRoomStatusOf(const QString &stored);
QString hsRoomStatusText(HsRoomStatus status);

struct HsRoom {
  QString number;
  int floor = 1;
  QString type;
  HsRoomStatus status = HsRoomStatus::available;
  QString id;

  bool operator==(const HsRoom &) const = default;

  // typeNames: active room-type id to name.
  static HsRoom from(const Row &row, const QHash<QString, QString> &typeNames);
};

// pending exists only for marketplace requests.
enum class HsResStatus { pending, confirmed, inHouse, checkedOut, cancelled };

HsResStatus hsStayStatusOf(const QString &stored);

// Whole days from `today` to the date in the first ten characters of the text;
// 0 when the text holds no date.
int hsDayOffset(const QJsonValue &dateText, const QDate &today);

struct HsReservation {
  QString id;
  QString guest;
  QString phone;
  QString type;
  int inDay = 0;
  int outDay = 0;
  bool platform = false;
  HsResStatus status = HsResStatus::confirmed;
  std::optional<QString> room;
  double paid = 0;
  std::optional<QString> bookingId;
  std::optional<QString> stayId;
  std::optional<double> total;
  double extras = 0;
  std::optional<QString> bookingCode;
  int adults = 0;
  int children = 0;
  int rooms = 1;
  std::optional<QString> payMethod;
  std::optional<QDateTime> createdAt;
  Row booking; // the marketplace booking row a request was read from; empty for a stay

  bool operator==(const HsReservation &) const = default;

  // A stay row. roomNumbers: room id to number of the loaded rooms.
  static HsReservation fromStay(const Row &row, const QHash<QString, QString> &typeNames,
                                const QHash<QString, QString> &roomNumbers, const QDate &today);
  // A marketplace booking row that has no stay.
  static HsReservation fromBooking(const Row &row, const QHash<QString, QString> &typeNames,
                                   const QDate &today);

  // In house or checked out: the stays that count as revenue.
  bool stayed() const {
    return status == HsResStatus::inHouse || status == HsResStatus::checkedOut;
  }

  // The total, or the nights at the type's base price when there is none.
  double baseTotal() const;

  // Time left to answer a request within a window of `windowMinutes`;
  // negative when overdue, absent without a sending moment.
  std::optional<std::chrono::milliseconds>
  zvLeft(int windowMinutes, const QDateTime &now = QDateTime::currentDateTime()) const;
};

// "انتهت المهلة", "59 دقيقة", "2:05 ساعة".
QString zvLeftLabel(std::chrono::milliseconds left);

struct HsExpense {
  QString category;
  double amount = 0;
  QString note;
  int day = 0;

  bool operator==(const HsExpense &) const = default;

  static HsExpense from(const Row &row, const QDate &today);
};

// The home page's counters.
struct HsStats {
  int available = 0;
  int arrivals = 0;
  int departures = 0;
};
