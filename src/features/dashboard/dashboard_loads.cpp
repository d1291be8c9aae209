#include "features/dashboard/dashboard_loads.h"

#include "features/dashboard/dashboard_figures.h"
#include "features/outlets/hotel_outlet_service.h"
#include "features/reports/hotel_metrics_service.h"
#include "features/shifts/hotel_shifts_service.h"
#include "features/treasury/hotel_treasury_service.h"

DashShift dashShiftOf(const HShiftRow &row) {
  return DashShift{row.status, row.shift.openedAt, row.diff};
}

namespace {

// The treasury summary, then the last rows of the first cash box's ledger.
QCoro::Task<void> loadTreasury(DashCycle cycle) {
  try {
    auto asking = HotelTreasuryService::summary(cycle.hotelId());
    const HTreSummary summary = co_await std::move(asking);
    cycle.storeTreasury(summary);
    const HTre *box = dashMovesBox(summary);
    if (!box) co_return;
    const QString boxId = box->id;
    const QDate to = cycle.today();
    const QDate from = to.addDays(-14);
    auto reading = HotelTreasuryService::ledger(boxId, from, to);
    const HTreLedger ledger = co_await std::move(reading);
    cycle.storeMoves(dashRecentMoves(ledger));
  } catch (...) {
  }
}

// A period figure of the current or the previous range: fetched by the
// service, stored by the cycle.
template <class T>
QCoro::Task<void> loadRange(DashCycle cycle, bool previous,
                            QCoro::Task<T> (*fetch)(QString, QDate, QDate),
                            void (DashCycle::*now)(const T &) const,
                            void (DashCycle::*before)(const T &) const) {
  try {
    const DashRange range = previous ? cycle.ranges().previous : cycle.ranges().current;
    auto asking = fetch(cycle.hotelId(), range.from, range.to);
    const T value = co_await std::move(asking);
    (cycle.*(previous ? before : now))(value);
  } catch (...) {
  }
}

QCoro::Task<HOReport> allOutlets(QString pid, QDate from, QDate to) {
  return HotelOutletService::report(std::move(pid), from, to);
}

QCoro::Task<void> loadShifts(DashCycle cycle) {
  try {
    const QDate to = cycle.today();
    const QDate from = to.addDays(-7);
    auto asking = HotelShiftsService::list(cycle.hotelId(), from, to);
    const HShiftList list = co_await std::move(asking);
    QList<DashShift> shifts;
    shifts.reserve(list.shifts.size());
    for (const HShiftRow &row : list.shifts)
      shifts << dashShiftOf(row);
    cycle.storeShifts(shifts);
  } catch (...) {
  }
}

} // namespace

void dashStartLoads(const DashCycle &cycle) {
  // Each task runs on by itself; none is awaited here.
  loadTreasury(cycle);
  for (const bool previous : {false, true}) {
    loadRange<MetricsRange>(cycle, previous, &HotelMetricsService::range, &DashCycle::storeCurrent,
                            &DashCycle::storePrevious);
    loadRange<HOReport>(cycle, previous, &allOutlets, &DashCycle::storeOutlets,
                        &DashCycle::storeOutletsPrevious);
  }
  loadShifts(cycle);
}

void dashRunCycles(DashboardState &state) {
  // Queued, so that what the cache holds is drawn before a load (the metrics
  // computed on this device when offline) takes its turn.
  QObject::connect(
      &state, &DashboardState::cycleDue, &state, [s = &state] { dashStartLoads(s->cycle()); },
      Qt::QueuedConnection);
}
