#pragma once

#include "features/stays/hs_controller.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <exception>
#include <optional>

struct HsZvCancelResult {
  std::optional<QString> error;
  double refunded = 0;
};

// What the front desk answers the marketplace, run on the desk's controller:
// each operation writes through it, so the lists and the board follow.
namespace ZvDesk {

// Absent when accepted (or without a booking), else why it cannot be.
QCoro::Task<std::optional<QString>> accept(HsController &desk, QString reservationId);
// A paid booking confirmed without a room yet: the booking is marked
// confirmed (queued for the backend); false when that could not be written
// (the reason was shown through the desk).
QCoro::Task<bool> confirmPaid(HsController &desk, QString reservationId);
// The request leaves the desk's lists at once; true once the backend
// rejected it, else it is listed again and the reason shown.
QCoro::Task<bool> reject(HsController &desk, QString reservationId,
                         std::optional<QString> reason = std::nullopt);
// The hotel's own cancellation of a marketplace booking, with the refund the
// backend made; the stay is cancelled and its room takes the rule's status
// once the stay has left it (HotelSystemService::statusAfter), in one local write.
QCoro::Task<HsZvCancelResult> cancel(HsController &desk, QString bookingId, QString reason);
// The sentence a failed cancellation shows: the backend's refusal in its own
// words; anything else is a connection failure.
QString cancelFailure(std::exception_ptr error);

// Why a request whose status on the backend is `status` can no longer be
// accepted; absent while it still can.
std::optional<QString> staleSentence(const QString &status);

// Gives the desk's loads the marketplace's part (the request window), and the desk the hub's
// rule of the requests that wait for the hotel.
void install();

} // namespace ZvDesk
