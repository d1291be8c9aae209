/*
 * Marks arrival and departure through two short backend calls, which install() hands to the desk's
 * controller as hooks; neither call sends a user id.
 */
#include "features/shifts/outlet_attendance.h"

#include "features/stays/hs_controller.h"
#include "offline/offline_client.h"

#include <QJsonObject>

#include <chrono>

namespace OutletAttendance {

QCoro::Task<void> arrive() {
  const QJsonObject params;
  co_await OfflineClient::instance().call(QStringLiteral("hotel_auto_attendance"), params,
                                          RpcOptions::changes().within(std::chrono::seconds(6)));
}

QCoro::Task<void> leave() {
  QJsonObject params;
  params.insert(QStringLiteral("p_type"), QStringLiteral("out"));
  co_await OfflineClient::instance().call(QStringLiteral("hotel_self_attendance"), params,
                                          RpcOptions::changes().within(std::chrono::seconds(5)));
}

// The hooks are static members, so one call serves all desks, and it must come before a desk opens
// for its arrival to be marked.
void install() {
  HsController::outletArrivalHook = arrive;
  HsController::outletLeaveHook = leave;
}

} // namespace OutletAttendance
