/*
 * Carries the marketplace actions of the front desk controller and the figures drawn from its
 * reservation list. Accepting and rejecting look the reservation up, then write through exec().
 * Cancelling asks the backend first and touches the local stay and room after it has agreed, then
 * syncs and reloads. Since the controller can be destroyed during a wait, accept() and cancelZv()
 * copy the shared alive_ flag and test it before using members again.
 */
#include "features/front_desk/models/hs_controller.h"

#include "features/marketplace/provider_booking_service.h"
#include "features/front_desk/services/hotel_system_service.h"
#include "platform/backend/backend_error.h"

#include <QJsonObject>

#include <cmath>

// The marketplace side of the front desk: open requests, accepting, rejecting,
// the hotel's own cancellation and the marketplace figures.

namespace {

// The hotel's cancellation of a stay whose booking the backend cancelled.
QCoro::Task<void> cancelStay(QString stayId, std::optional<QString> freeRoomId,
                             QString roomNumber) {
  // The stay goes first: if this write fails, the room is left untouched. If the room fails
  // afterwards, the error below says that the cancellation itself stands and the room must be
  // changed by hand.
  Row values;
  values.insert("status", "cancelled");
  co_await HotelSystemService::updateStay(stayId, values);
  if (!freeRoomId) co_return;
  try {
    co_await HotelSystemService::setRoomStatus(*freeRoomId, QString("available"));
  } catch (...) {
    throw HsOpError(
        QString("أُلغي الحجز، لكن تعذّر تحرير الغرفة %1. غيّر حالتها من لوحة الغرف.").arg(roomNumber));
  }
}

// An absent or blank reason is replaced by a standard apology that no room is available, so the
// text sent is not empty.
QString rejectReason(const std::optional<QString> &reason) {
  const QString trimmed = reason ? reason->trimmed() : QString();
  return trimmed.isEmpty() ? QStringLiteral("اعتذار الفندق عن عدم توفر غرفة") : trimmed;
}

// The "refunded" value of the backend's answer, read from its text; 0 otherwise.
double refundedOf(const QJsonValue &answer) {
  if (!answer.isObject()) return 0;
  const QJsonValue v = answer.toObject().value(QStringLiteral("refunded"));
  // The amount may arrive as a number or as a string, and both take the same path: 120.5 and "
  // 120.5 " give 120.5. Seventeen significant digits keep a double unchanged through the text.
  const QString text = v.isDouble() ? QString::number(v.toDouble(), 'g', 17) : v.toString();
  bool ok = false;
  const double x = text.trimmed().toDouble(&ok);
  return ok && std::isfinite(x) ? x : 0;
}

} // namespace

// Why a request whose backend status is `status` can no longer be accepted;
// absent when it still can.
std::optional<QString> hsZvStaleSentence(const QString &status) {
  if (status == QLatin1String("pending") || status == QLatin1String("not_confirmed_by_provider"))
    return std::nullopt;
  if (status == QLatin1String("cancelled") || status == QLatin1String("canceled"))
    return QString("ألغى الزبون هذا الطلب قبل قبوله.");
  if (status == QLatin1String("rejected")) return QString("رُفض هذا الطلب مسبقًا.");
  if (status == QLatin1String("confirmed") || status == QLatin1String("in_progress") ||
      status == QLatin1String("completed"))
    return QString("قُبل هذا الطلب مسبقًا.");
  // A status not listed above counts as no longer open, so an unfamiliar one blocks acceptance.
  return QString("لم يعد هذا الطلب بانتظار ردك.");
}

QList<HsReservation> HsController::pending() const {
  QList<HsReservation> out;
  for (const HsReservation &r : reservations)
    if (r.status == HsResStatus::pending) out.append(r);
  return out;
}

// Narrower than pending(): a pending reservation without a marketplace booking is not counted.
int HsController::zvPendingCount() const {
  int n = 0;
  for (const HsReservation &r : reservations)
    if (r.status == HsResStatus::pending && r.bookingId) ++n;
  return n;
}

// Returns the sentence to show when the request was not accepted, and none otherwise. The backend
// is asked for the present status first, so that a request cancelled meanwhile is not accepted
// from an old list.
QCoro::Task<std::optional<QString>> HsController::accept(QString reservationId) {
  std::optional<QString> bookingId;
  try {
    bookingId = resById(reservationId).bookingId;
  } catch (const std::out_of_range &) {
    // Gone from the lists since it was shown: nothing is written.
    co_return kFailMsg;
  }
  // Without a marketplace booking there is nothing to accept: no write and no sentence.
  if (!bookingId) co_return std::nullopt;
  // A copy of the shared flag stays readable after the controller is gone, which a member would
  // not.
  auto alive = alive_;

  // Offline or unanswered, the hotel accepts from its local data.
  std::optional<QString> stale;
  try {
    if (const auto status = co_await ProviderBookingService::backendStatus(*bookingId))
      stale = hsZvStaleSentence(*status);
  } catch (...) {
  }
  if (!*alive) co_return std::nullopt;
  if (stale) {
    // Started without waiting for it, so the sentence reaches the user at once.
    if (syncNowHook) syncNowHook();
    co_return stale;
  }

  const QString id = *bookingId;
  const std::function<QCoro::Task<void>()> action = [id] {
    return ProviderBookingService::acceptBooking(id);
  };
  // A failed write was already shown; the caller learns it was not accepted.
  if (!co_await exec(action)) co_return kFailMsg;
  co_return std::nullopt;
}

// True when the rejection was written; false when the reservation is gone, has no marketplace
// booking or the write failed.
QCoro::Task<bool> HsController::reject(QString reservationId, std::optional<QString> reason) {
  std::optional<QString> bookingId;
  try {
    bookingId = resById(reservationId).bookingId;
  } catch (const std::out_of_range &) {
    co_return false;
  }
  if (!bookingId) co_return false;
  const QString sent = rejectReason(reason);
  const QString id = *bookingId;
  const std::function<QCoro::Task<void>()> action = [id, sent] {
    return ProviderBookingService::rejectBooking(id, sent);
  };
  co_return co_await exec(action);
}

// The result carries an error sentence, or none together with the refunded amount. A booking
// missing from the local list is still cancelled at the backend; there is then no stay to update.
QCoro::Task<HsZvCancelResult> HsController::cancelZv(QString bookingId, QString reason) {
  std::optional<HsReservation> res;
  for (const HsReservation &r : reservations)
    if (r.bookingId == bookingId) {
      // Copied, not referenced, because the list can be replaced during the waits below.
      res = r;
      break;
    }
  if (res && res->stayed())
    co_return HsZvCancelResult{QString("لا يمكن إلغاء حجز نزيل وصل إلى الفندق."), 0};
  auto alive = alive_;

  double refunded = 0;
  try {
    const QJsonValue answer = co_await ProviderBookingService::cancelByProvider(bookingId, reason);
    refunded = refundedOf(answer);
  } catch (const BackendError &e) {
    // The backend refused, so its own message is shown and nothing local has changed.
    co_return HsZvCancelResult{e.message, 0};
  } catch (...) {
    co_return HsZvCancelResult{
        QString("تعذّر الاتصال بالخادم. إلغاء الحجز واسترجاع المبلغ يحتاجان إنترنت."), 0};
  }
  // From here on the booking is cancelled, so each return reports success and the refund, even if
  // the controller is gone.
  if (!*alive) co_return HsZvCancelResult{std::nullopt, refunded};

  if (res && res->stayId) {
    const QString stayId = *res->stayId;
    std::optional<QString> freeRoomId;
    if (res->room)
      for (const HsRoom &room : rooms)
        if (room.number == *res->room) {
          // A room is freed just when it is held as reserved. In any other status it keeps that
          // status, since the cancelled stay is not what put it there.
          if (room.status == HsRoomStatus::reserved) freeRoomId = room.id;
          break;
        }
    const QString roomNumber = res->room.value_or(QString());
    const std::function<QCoro::Task<void>()> action = [stayId, freeRoomId, roomNumber] {
      return cancelStay(stayId, freeRoomId, roomNumber);
    };
    // The outcome is not passed on: a failed local write does not undo the backend's cancellation.
    co_await exec(action);
    if (!*alive) co_return HsZvCancelResult{std::nullopt, refunded};
  }

  try {
    // A failed sync is ignored so that the reload below still runs.
    if (syncNowHook) co_await syncNowHook();
  } catch (...) {
  }
  if (!*alive) co_return HsZvCancelResult{std::nullopt, refunded};
  co_await loadQuietly();
  if (!*alive) co_return HsZvCancelResult{std::nullopt, refunded};
  emit changed();
  co_return HsZvCancelResult{std::nullopt, refunded};
}

// Sums what was paid on platform reservations whose guest has stayed; a prepaid booking before
// arrival does not count.
double HsController::revenueZv() const {
  double sum = 0;
  for (const HsReservation &r : reservations)
    if (r.platform && r.stayed()) sum += r.paid;
  return sum;
}

double HsController::commissionZv() const {
  // Counted in thousandths first, so that a sum such as 5094.999999999999
  // is the 5095 it stands for; then a tenth, half away from zero.
  const qint64 millis = std::llround(revenueZv() * 1000);
  // Integer division cuts toward zero, so half a unit is added first. Revenue 5095 gives 5095000
  // thousandths, plus 5000 is 5100000, divided by 10000 is 510, from 509.5. Revenue 5094 gives
  // 509. Negative sums are mirrored to round the same way.
  const qint64 units = millis >= 0 ? (millis + 5000) / 10000 : -((-millis + 5000) / 10000);
  return double(units);
}

int HsController::internalCount() const {
  int n = 0;
  for (const HsReservation &r : reservations)
    if (!r.platform && r.stayed()) ++n;
  return n;
}
