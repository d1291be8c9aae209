#include "features/shifts/outlet_attendance.h"

#include "features/stays/hs_controller.h"
#include "platform/system/time_limit.h"

#include <QJsonObject>

#include <chrono>

namespace OutletAttendance {

QCoro::Task<void> arrive() {
  co_await TimeLimit::within(hsRpc(QStringLiteral("hotel_auto_attendance"), {}),
                             std::chrono::seconds(6));
}

QCoro::Task<void> leave() {
  QJsonObject params;
  params.insert(QStringLiteral("p_type"), QStringLiteral("out"));
  co_await TimeLimit::within(hsRpc(QStringLiteral("hotel_self_attendance"), params),
                             std::chrono::seconds(5));
}

void install() {
  HsController::outletArrivalHook = arrive;
  HsController::outletLeaveHook = leave;
}

} // namespace OutletAttendance
