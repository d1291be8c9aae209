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

// The treasury summary, then the last rows of the first cash box's ledger;
// without the summary the ledger is not read either.
QCoro::Task<void> loadTreasury(DashCycle cycle) {
  bool summaryRead = false;
  try {
    auto asking = HotelTreasuryService::summary(cycle.hotelId());
    const HTreSummary summary = co_await std::move(asking);
    cycle.storeTreasury(summary);
    summaryRead = true;
    const HTre *box = dashMovesBox(summary);
    if (!box) co_return;
    const QString boxId = box->id;
    const QDate to = cycle.today();
    const QDate from = to.addDays(-14);
    auto reading = HotelTreasuryService::ledger(boxId, from, to);
    const HTreLedger ledger = co_await std::move(reading);
    cycle.storeMoves(dashRecentMoves(ledger));
  } catch (...) {
    if (!summaryRead) cycle.storeMissed(DashLoad::treasury, std::current_exception());
    cycle.storeMissed(DashLoad::moves, std::current_exception());
  }
}

// A period figure of the current or the previous range: fetched by the
// service, stored by the cycle. A failure of the current range of a backend
// load is marked.
template <class T>
QCoro::Task<void>
loadRange(DashCycle cycle, bool previous, QCoro::Task<T> (*fetch)(QString, QDate, QDate),
          void (DashCycle::*now)(const T &) const, void (DashCycle::*before)(const T &) const,
          std::optional<DashLoad> backendLoad = std::nullopt) {
  try {
    const DashRange range = previous ? cycle.ranges().previous : cycle.ranges().current;
    auto asking = fetch(cycle.hotelId(), range.from, range.to);
    const T value = co_await std::move(asking);
    (cycle.*(previous ? before : now))(value);
  } catch (...) {
    if (backendLoad && !previous) cycle.storeMissed(*backendLoad, std::current_exception());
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
    cycle.storeMissed(DashLoad::shifts, std::current_exception());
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
                        &DashCycle::storeOutletsPrevious, DashLoad::outlets);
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
