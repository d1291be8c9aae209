#pragma once

#include "features/shifts/shift_records.h"

#include <QDate>
#include <QString>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <exception>
#include <optional>

// The cash shifts of the sale points and of reception, kept on the backend
// only: every operation is one remote procedure, so each needs the network.
// Failures reach the caller unchanged (err() gives the sentence), except
// myName, which never fails.
class HotelShiftsService {
public:
  HotelShiftsService() = delete;

  static constexpr std::chrono::milliseconds kLimit{30000};
  // The outlet id under which the shifts screen asks for reception's shifts.
  static inline const QString kReceptionId = QStringLiteral("00000000-0000-0000-0000-000000000001");

  // The shifts opened between the two local dates; no outlet: every sale
  // point and reception.
  static QCoro::Task<HShiftList> list(QString pid, QDate from, QDate to,
                                      std::optional<QString> outletId = std::nullopt);
  // One shift with its money moves.
  static QCoro::Task<HShiftRow> view(QString shiftId);
  // What was received for each payment key, in thousandths.
  static QCoro::Task<HShiftRow> confirm(QString shiftId, ShiftAmounts received, QString note);
  static QCoro::Task<HShiftRow> forceClose(QString shiftId);
  // The signed-in user's name as the backend knows it; "" on any failure.
  static QCoro::Task<QString> myName(QString pid);

  // The signed-in user's own reception shift.
  static QCoro::Task<std::optional<HShiftRow>> receptionCurrent(QString pid);
  static QCoro::Task<HShiftRow> receptionOpen(QString pid);
  static QCoro::Task<HShiftRow> receptionClose(QString pid);

  // The sentence shown for a failure (the outlets' sentences).
  static QString err(std::exception_ptr error);
};
