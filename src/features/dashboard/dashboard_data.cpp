/*
 * Keeps the dashboard's data in step with loads that may finish late, fail or outlive the
 * dashboard. The state announces that a cycle is due, a cycle made from it remembers hotel, period
 * and choice number, and each result goes first into the process-wide cache and then, if it still
 * fits, into the state, which emits changed(). On opening or a period choice the state refills
 * itself from the same cache, so known values show before new ones arrive.
 */
#include "features/dashboard/dashboard_data.h"

#include "features/hotel_common/business_clock.h"
#include "offline/failure_text.h"

DashCache &DashCache::instance() {
  static DashCache cache;
  return cache;
}

QString dashPeriodKey(const QString &hotelId, DashPeriod period) {
  return hotelId + QLatin1Char('|') + dashPeriodName(period);
}

namespace {

// Keeps a missing key apart from a stored empty value: an empty shift list was read, while nullopt
// means nothing was.
template <class T> std::optional<T> cached(const QHash<QString, T> &map, const QString &key) {
  const auto it = map.constFind(key);
  if (it == map.cend())
    return std::nullopt;
  return *it;
}

} // namespace

// The period key is built from the member hotelId_, because the parameter has already been moved
// from; this relies on hotelId_ being declared before periodKey_.
DashCycle::DashCycle(DashboardState *state, QString hotelId, DashPeriod period, QDate today,
                     int choice)
    : state_(state), hotelId_(std::move(hotelId)), period_(period),
      periodKey_(dashPeriodKey(hotelId_, period)), ranges_(dashRanges(period, today)),
      today_(today), choice_(choice) {}

// Applies an update to the live state. The pointer is null once the state is destroyed, and the
// choice number catches what the key cannot: month, week, then month again gives the same key but
// a choice two higher. Missed loads pass through here too, so a failed try also sets ready_.
template <class F> void DashCycle::put(bool periodValue, F &&update) const {
  DashboardState *state = state_.data();
  if (!state || state->hotelId_ != hotelId_)
    return;
  if (periodValue && (state->periodKey() != periodKey_ || state->choice_ != choice_))
    return;
  update(state->data_);
  state->ready_ = true;
  emit state->changed();
}

const QString &DashCycle::keyOf(DashLoad load) const {
  return load == DashLoad::outlets ? periodKey_ : hotelId_;
}

DashRead DashCycle::readNow(DashLoad load) const {
  const DashRead read{BusinessClock::utcNow(), DashRead::Miss::none};
  DashCache::instance().reads[std::size_t(load)].insert(keyOf(load), read);
  return read;
}

template <class F> void DashCycle::putRead(DashLoad load, F &&update) const {
  const DashRead read = readNow(load);
  // Value and read time change in one update, so listeners of changed() do not see a new value
  // with an old time.
  put(load == DashLoad::outlets, [&](DashData &d) {
    update(d);
    d.reads[std::size_t(load)] = read;
  });
}

void DashCycle::storeMissed(DashLoad load, std::exception_ptr error) const {
  QHash<QString, DashRead> &reads = DashCache::instance().reads[std::size_t(load)];
  // Starts from the earlier record, or a default one with an invalid time, and replaces just the
  // miss, so the time still tells how old the kept value is.
  DashRead read = reads.value(keyOf(load));
  read.miss = FailureText::isOffline(error) ? DashRead::Miss::offline : DashRead::Miss::failed;
  reads.insert(keyOf(load), read);
  put(load == DashLoad::outlets, [&](DashData &d) { d.reads[std::size_t(load)] = read; });
}

void DashCycle::storeTreasury(const HTreSummary &summary) const {
  DashCache::instance().tre.insert(hotelId_, summary);
  putRead(DashLoad::treasury, [&](DashData &d) { d.treasury = summary; });
}

void DashCycle::storeMoves(const QList<HTreRow> &moves) const {
  DashCache::instance().moves.insert(hotelId_, moves);
  putRead(DashLoad::moves, [&](DashData &d) { d.moves = moves; });
}

void DashCycle::storeShifts(const QList<DashShift> &shifts) const {
  DashCache::instance().shifts.insert(hotelId_, shifts);
  putRead(DashLoad::shifts, [&](DashData &d) { d.shifts = shifts; });
}

void DashCycle::storeCurrent(const MetricsRange &figures) const {
  DashCache::instance().cur.insert(periodKey_, figures);
  // The metrics have no read record, so this goes straight to put(), as does the earlier period's
  // outlet report.
  put(true, [&](DashData &d) { d.current = figures; });
}

void DashCycle::storePrevious(const MetricsRange &figures) const {
  DashCache::instance().prev.insert(periodKey_, figures);
  put(true, [&](DashData &d) { d.previous = figures; });
}

void DashCycle::storeOutlets(const HOReport &sales) const {
  DashCache::instance().out.insert(periodKey_, sales);
  putRead(DashLoad::outlets, [&](DashData &d) { d.outlets = sales; });
}

void DashCycle::storeOutletsPrevious(const HOReport &sales) const {
  DashCache::instance().outPrev.insert(periodKey_, sales);
  put(true, [&](DashData &d) { d.outletsPrevious = sales; });
}

DashboardState::DashboardState(QString hotelId, QObject *parent)
    : QObject(parent), hotelId_(std::move(hotelId)) {
  timer_.setInterval(kRefreshMs);
  connect(&timer_, &QTimer::timeout, this, &DashboardState::cycleDue);
}

void DashboardState::open() {
  fromCache();
  emit changed();
  emit cycleDue();
  timer_.start();
}

void DashboardState::setPeriod(DashPeriod period) {
  period_ = period;
  // Raised before cycleDue(), so a cycle started in answer carries the new number and those
  // already running no longer match.
  ++choice_;
  fromCache();
  emit changed();
  emit cycleDue();
}

DashCycle DashboardState::cycle(QDate today) {
  return DashCycle(this, hotelId_, period_, today, choice_);
}

// Overwrites every value, also with absent ones, so figures of the period shown before do not stay
// under the new one. Readiness rests on the treasury or the shifts, which do not depend on the
// period.
void DashboardState::fromCache() {
  const DashCache &cache = DashCache::instance();
  const QString key = periodKey();
  data_.treasury = cached(cache.tre, hotelId_);
  data_.moves = cache.moves.value(hotelId_);
  data_.shifts = cached(cache.shifts, hotelId_);
  data_.current = cached(cache.cur, key);
  data_.previous = cached(cache.prev, key);
  data_.outlets = cached(cache.out, key);
  data_.outletsPrevious = cached(cache.outPrev, key);
  for (std::size_t i = 0; i < kDashBackendLoads; ++i)
    data_.reads[i] = cache.reads[i].value(DashLoad(i) == DashLoad::outlets ? key : hotelId_);
  ready_ = data_.treasury.has_value() || data_.shifts.has_value();
}
