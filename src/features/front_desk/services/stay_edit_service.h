#pragma once

#include "offline/row.h"

#include <QDate>
#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

// Optional values of a stay change log row.
struct StayLogOptions {
  std::optional<Row> after; // check_in and check_out after the edit
  double fee = 0;
  std::optional<QString> newRoom;
  std::optional<QString> oldRoom;
  QString reason;
  double refund = 0;
};

// The data behind stay editing: the hotel's cancellation policy, rooms free
// for a stay's nights, the next stay blocking an extension, the change log and
// the early check-out fee. The stay rows passed in are those of
// HotelSystemService::fetchStayDetail.
class StayEditService {
public:
  StayEditService() = delete;

  struct CancelPolicy {
    int freeDays = 0;
    QString policy = QStringLiteral("no_refund"); // "free_anytime", "free_before_days", "no_refund"
  };

  // Newest first; empty on any failure.
  static QCoro::Task<Rows> changes(QString stayId);
  // (0, "no_refund") on any failure or without a row.
  static QCoro::Task<CancelPolicy> policy(QString providerId);
  // Check-in of the next confirmed or in-house stay of the same room from
  // this stay's check-out on; absent when none or the stay has no room.
  static QCoro::Task<std::optional<QDate>> nextConflict(Row stay);
  // Rooms the stay may move to, by room number.
  static QCoro::Task<Rows> freeRooms(QString providerId, Row stay);

  static QCoro::Task<void> log(QString providerId, QString stayId, QString kind, QString detail,
                               Row before, double newTotal, double oldTotal,
                               StayLogOptions options = {});

  // 0 on any failure or without a row.
  static QCoro::Task<int> earlyCheckoutNights(QString providerId);
  // Creates the hotel's settings row when there is none, so the value is kept.
  static QCoro::Task<void> setEarlyCheckoutNights(QString providerId, int nights);
};
