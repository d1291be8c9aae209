#include "features/marketplace/zv_desk.h"

#include "features/marketplace/hotel_zv_service.h"
#include "features/marketplace/provider_booking_service.h"
#include "features/marketplace/zv_bookings.h"
#include "features/stays/hotel_system_service.h"
#include "offline/failure_text.h"
#include "offline/reply.h"
#include "platform/backend/backend_error.h"

#include <QJsonObject>

#include <chrono>
#include <cmath>

// The marketplace side of the front desk: accepting, rejecting, the hotel's
// own cancellation and the request window, run on the desk's controller.

namespace {

// The hotel's cancellation of a stay whose booking the backend cancelled. Its room takes the
// rule's status once the stay has left it (HotelSystemService::statusAfter, read while the stay
// still holds it); the stay and the room are stored together or not at all, and only while the
// stay is as it was read here (another desk's check-in meanwhile refuses it).
QCoro::Task<void> cancelStay(QString stayId) {
  const Row stay = co_await HotelSystemService::fetchStayDetail(stayId);
  const QString roomId = stay.value("room_id").toString();
  std::optional<QString> left;
  if (!roomId.isEmpty())
    left = co_await HotelSystemService::statusAfter(
        roomId, HotelSystemService::RoomChange::leaving(stayId));
  Row values;
  values.insert("status", "cancelled");
  QList<LocalQuery> writes{
      HotelSystemService::stayUpdate(stayId, values, HotelSystemService::stateOf(stay))};
  if (left) writes << HotelSystemService::roomStatusUpdate(roomId, *left);
  LocalQuery::runTogether(writes);
}

QString rejectReason(const std::optional<QString> &reason) {
  const QString trimmed = reason ? reason->trimmed() : QString();
  return trimmed.isEmpty() ? QStringLiteral("اعتذار الفندق عن عدم توفر غرفة") : trimmed;
}

// The "refunded" value of the backend's answer, read from its text; 0 otherwise.
double refundedOf(const QJsonValue &answer) {
  return answer.isObject() ? reply::n(answer.toObject().value(QStringLiteral("refunded"))) : 0;
}

} // namespace

namespace ZvDesk {

// Why a request whose backend status is `status` can no longer be accepted;
// absent when it still can.
std::optional<QString> staleSentence(const QString &status) {
  if (status == QLatin1String("pending") || status == QLatin1String("not_confirmed_by_provider"))
    return std::nullopt;
  if (status == QLatin1String("cancelled") || status == QLatin1String("canceled"))
    return QString("ألغى الزبون هذا الطلب قبل قبوله.");
  if (status == QLatin1String("rejected")) return QString("رُفض هذا الطلب مسبقًا.");
  if (status == QLatin1String("confirmed") || status == QLatin1String("in_progress") ||
      status == QLatin1String("completed"))
    return QString("قُبل هذا الطلب مسبقًا.");
  return QString("لم يعد هذا الطلب بانتظار ردك.");
}

QCoro::Task<std::optional<QString>> accept(HsController &desk, QString reservationId) {
  std::optional<QString> bookingId;
  try {
    bookingId = desk.resById(reservationId).bookingId;
  } catch (const std::out_of_range &) {
    // Gone from the lists since it was shown: nothing is written.
    co_return HsController::kFailMsg;
  }
  if (!bookingId) co_return std::nullopt;
  auto alive = desk.aliveToken();

  // Offline or unanswered, the hotel accepts from its local data.
  std::optional<QString> stale;
  try {
    if (const auto status = co_await ProviderBookingService::backendStatus(*bookingId))
      stale = staleSentence(*status);
  } catch (...) {
  }
  if (!*alive) co_return std::nullopt;
  if (stale) {
    if (HsController::syncNowHook) HsController::syncNowHook();
    co_return stale;
  }

  const QString id = *bookingId;
  const std::function<QCoro::Task<void>()> action = [id] {
    return ProviderBookingService::acceptBooking(id);
  };
  // A failed write was already shown; the caller learns it was not accepted.
  if (!co_await desk.exec(action)) co_return HsController::kFailMsg;
  co_return std::nullopt;
}

QCoro::Task<bool> confirmPaid(HsController &desk, QString reservationId) {
  std::optional<QString> bookingId;
  try {
    bookingId = desk.resById(reservationId).bookingId;
  } catch (const std::out_of_range &) {
    co_return false;
  }
  if (!bookingId) co_return false;
  const QString id = *bookingId;
  const std::function<QCoro::Task<void>()> action = [id] {
    return ProviderBookingService::acceptBooking(id);
  };
  co_return co_await desk.exec(action);
}

QCoro::Task<bool> reject(HsController &desk, QString reservationId, std::optional<QString> reason) {
  std::optional<QString> bookingId;
  try {
    bookingId = desk.resById(reservationId).bookingId;
  } catch (const std::out_of_range &) {
    co_return false;
  }
  if (!bookingId) co_return false;
  // The request leaves the lists and the alerts at once; when the rejection
  // fails, the reload after it brings the request back and the reason shows.
  desk.reservations.removeIf(
      [&reservationId](const HsReservation &r) { return r.id == reservationId; });
  emit desk.changed();
  const QString sent = rejectReason(reason);
  const QString id = *bookingId;
  const std::function<QCoro::Task<void>()> action = [id, sent] {
    return ProviderBookingService::rejectBooking(id, sent);
  };
  co_return co_await desk.exec(action);
}

QString cancelFailure(std::exception_ptr error) {
  static const FailureText cancelling = [] {
    const QString noLine =
        QString("تعذّر الاتصال بالخادم. إلغاء الحجز واسترجاع المبلغ يحتاجان إنترنت.");
    FailureText f;
    f.unavailable = QString("إلغاء الحجز غير متاح على الخادم حاليًا.");
    f.network = f.other = noLine;
    f.unknown = noLine;
    return f;
  }();
  return cancelling(error);
}

QCoro::Task<HsZvCancelResult> cancel(HsController &desk, QString bookingId, QString reason) {
  std::optional<HsReservation> res;
  for (const HsReservation &r : desk.reservations)
    if (r.bookingId == bookingId) {
      res = r;
      break;
    }
  if (res && res->stayed())
    co_return HsZvCancelResult{QString("لا يمكن إلغاء حجز نزيل وصل إلى الفندق."), 0};
  auto alive = desk.aliveToken();

  double refunded = 0;
  try {
    const QJsonValue answer = co_await ProviderBookingService::cancelByProvider(bookingId, reason);
    refunded = refundedOf(answer);
  } catch (...) {
    co_return HsZvCancelResult{cancelFailure(std::current_exception()), 0};
  }
  if (!*alive) co_return HsZvCancelResult{std::nullopt, refunded};

  if (res && res->stayId) {
    const QString stayId = *res->stayId;
    const std::function<QCoro::Task<void>()> action = [stayId] { return cancelStay(stayId); };
    co_await desk.exec(action);
    if (!*alive) co_return HsZvCancelResult{std::nullopt, refunded};
  }

  try {
    if (HsController::syncNowHook) co_await HsController::syncNowHook();
  } catch (...) {
  }
  if (!*alive) co_return HsZvCancelResult{std::nullopt, refunded};
  co_await desk.loadQuietly();
  if (!*alive) co_return HsZvCancelResult{std::nullopt, refunded};
  emit desk.changed();
  co_return HsZvCancelResult{std::nullopt, refunded};
}

// The request window is read once per controller, within 3 s; a failure keeps
// the default until a later load reads it.
QCoro::Task<void> loadWindow(HsController &desk, QString providerId) {
  if (desk.windowLoaded) co_return;
  auto alive = desk.aliveToken();
  try {
    const auto minutes =
        co_await HotelZvService::windowMinutes(providerId, std::chrono::seconds(3));
    if (!*alive) co_return;
    if (minutes) {
      desk.windowMinutes = *minutes;
      desk.windowLoaded = true;
    }
  } catch (...) {
  }
}

void install() {
  HsController::marketLoadHook = [](HsController &desk, QString providerId) {
    return loadWindow(desk, providerId);
  };
  HsController::zvNeedsActionHook = [](const Row &booking) {
    return ZvBooking{booking}.needsAction();
  };
}

} // namespace ZvDesk
