/*
 * Turns rooms, closures and stays into occupancy and revenue figures for a range of days cut at
 * the business date. compute first flags the active and closed nights of the rooms, then walks the
 * stays to add sold nights and money, and last counts the out-of-service nights, which need the
 * sold flags left by the stay walk. A sold night goes to its room type, its day and its source at
 * once, so the totals and the three breakdowns agree. live is compute run over two ranges. Money
 * is held in whole thousandths, and nothing is kept between calls.
 */
#include "features/reports/hotel_metrics_engine.h"

#include <QHash>
#include <QMap>

#include <algorithm>
#include <cmath>
#include <tuple>
#include <vector>

namespace {

// Where a figure was first met in the day-by-day walk: day, then rooms before
// stays, then input order. Decides the names of the room-type sums and the
// order of the sources, whatever order the walk below actually takes.
using FirstUse = std::tuple<qint64, int, qint64>;

// Running counts of one room type. Revenue is net of the fee; `named` is the use that gave the
// current name, and an earlier one replaces both.
struct Agg {
  QString name;
  FirstUse named{};
  qint64 available = 0, sold = 0, outOfService = 0, revenue = 0;
};

struct DayCount {
  qint64 available = 0, sold = 0, outOfService = 0, revenue = 0;
};

// Counts of one booking source. `first` fixes its place in the result, `gross` is before the fee
// and `net` after it.
struct SourceCount {
  FirstUse first{};
  qint64 sold = 0, net = 0, gross = 0;
};

MetricsTotals totalsOf(qint64 available, qint64 sold, qint64 oos, qint64 revenue) {
  return MetricsTotals::fromCounts(available, sold, oos, revenue);
}

} // namespace

MetricsRange HotelMetricsEngine::compute(const MetricsInput &input, const QDate &from,
                                         const QDate &to) {
  // Nights after the business date are not counted. Asked for the 1st to the 31st with the
  // business date on the 10th, n is 10; a range that starts after it gives n = 0, and the walks
  // below do nothing.
  const QDate end = to < input.businessDate ? to : input.businessDate;
  const qint64 n = from > end ? 0 : from.daysTo(end) + 1;

  QHash<QString, Agg> aggs;
  // Finds or creates the counts of a type. The reference points into the hash, and a later
  // insertion may move the entries, so use it before the next call and do not keep it.
  const auto agg = [&aggs](const QString &typeId, const QString &name, FirstUse at) -> Agg & {
    auto it = aggs.find(typeId);
    if (it == aggs.end())
      it = aggs.insert(typeId, Agg{name, at});
    else if (at < it->named) {
      it->name = name;
      it->named = at;
    }
    return *it;
  };
  std::vector<DayCount> days(size_t(std::max<qint64>(n, 0)));
  QHash<QString, SourceCount> sources;
  qint64 gross = 0;

  const qint64 roomCount = input.rooms.size();
  QHash<QString, qint64> roomIndex;
  for (qint64 r = 0; r < roomCount; ++r)
    roomIndex.insert(input.rooms[r].id, r);

  // Per room and day of the range: active, closed, sold.
  std::vector<quint8> active(size_t(roomCount * n)), closed(size_t(roomCount * n)),
      sold(size_t(roomCount * n));
  // One row of n days per room: with n = 10, room 2 on day 3 is at 23.
  const auto at = [n](qint64 room, qint64 day) { return size_t(room * n + day); };

  if (n > 0) {
    for (const MClosure &c : input.closures) {
      const auto it = roomIndex.constFind(c.roomId);
      if (it == roomIndex.constEnd()) continue;
      // Day numbers count from the start of the range, and both ends of a closure are closed
      // nights. One that lies wholly outside ends up with first > last and marks nothing;
      // overlapping closures just set the same flag again.
      const qint64 first = std::max<qint64>(0, from.daysTo(c.from));
      const qint64 last = c.to ? std::min(n - 1, from.daysTo(*c.to)) : n - 1;
      for (qint64 k = first; k <= last; ++k)
        closed[at(*it, k)] = 1;
    }
    for (qint64 r = 0; r < roomCount; ++r) {
      const MRoom &room = input.rooms[r];
      // A room without an opening day counts as there from the start of the range.
      const qint64 first =
          room.openedOn ? std::max<qint64>(0, from.daysTo(*room.openedOn)) : qint64(0);
      if (first >= n) continue;
      // Called even when the room is closed throughout, so its type still appears in byType, with
      // nothing available.
      Agg &a = agg(room.roomTypeId, room.typeName, {first, 0, r});
      for (qint64 k = first; k < n; ++k) {
        active[at(r, k)] = 1;
        if (!closed[at(r, k)]) {
          ++a.available;
          ++days[size_t(k)].available;
        }
      }
    }
  }

  for (qint64 s = 0; s < input.stays.size() && n > 0; ++s) {
    const MStay &stay = input.stays[s];
    if (stay.status != QLatin1String("in_house") && stay.status != QLatin1String("checked_out"))
      continue;
    const qint64 first = std::max<qint64>(0, from.daysTo(stay.checkIn));
    // The day of departure is not a night: in on the 3rd and out on the 5th sells the 3rd and the
    // 4th.
    const qint64 last = std::min(n - 1, from.daysTo(stay.checkOut) - 1);
    if (first > last) continue;

    // The whole length of the stay, not just the part in range, so a night costs the same
    // whichever range is asked for.
    const qint64 nights = std::max<qint64>(1, stay.checkIn.daysTo(stay.checkOut));
    const qint64 price = std::llround(double(stay.total) / double(nights));
    // Worked out per night and capped at the price, so the fee cannot push net below zero. With
    // 100000 a night, 10 percent and 5000 per night, the fee is 15000 and net is 85000.
    const qint64 fee =
        std::llround(double(price) * input.feePercent / 100.0 + double(input.feePerNight));
    const qint64 net = price - std::min(price, fee);

    // The room's present type wins over the one on the stay, which is used when the stay has no
    // room or names one not in the input.
    qint64 room = -1;
    if (stay.roomId) room = roomIndex.value(*stay.roomId, -1);
    const QString &typeId = room >= 0 ? input.rooms[room].roomTypeId : stay.roomTypeId;
    const QString &typeName = room >= 0 ? input.rooms[room].typeName : stay.typeName;
    Agg &a = agg(typeId, typeName, {first, 1, s});

    auto src = sources.find(stay.source);
    if (src == sources.end())
      src = sources.insert(stay.source, SourceCount{{first, 1, s}});
    else if (FirstUse{first, 1, s} < src->first)
      src->first = {first, 1, s};

    for (qint64 k = first; k <= last; ++k) {
      DayCount &day = days[size_t(k)];
      ++a.sold;
      a.revenue += net;
      ++day.sold;
      day.revenue += net;
      ++src->sold;
      src->net += net;
      src->gross += price;
      if (room >= 0) sold[at(room, k)] = 1;
      // An open room was counted as available in the room walk. A night sold in a closed, not yet
      // active or unknown room was not, so it is added here to keep sold nights matched by
      // available ones.
      const bool open = room >= 0 && active[at(room, k)] && !closed[at(room, k)];
      if (!open) {
        ++a.available;
        ++day.available;
      }
      gross += price;
    }
  }

  // Has to follow the stay walk: a closed room that was sold anyway counts as sold and available,
  // not as out of service.
  for (qint64 r = 0; r < roomCount; ++r) {
    for (qint64 k = 0; k < n; ++k) {
      if (!active[at(r, k)] || !closed[at(r, k)] || sold[at(r, k)]) continue;
      // Created already: an active room met its type in the first walk.
      Agg &a = aggs[input.rooms[r].roomTypeId];
      ++a.outOfService;
      ++days[size_t(k)].outOfService;
    }
  }

  MetricsRange out;
  qint64 available = 0, soldNights = 0, oos = 0, revenue = 0;
  QList<Agg> ordered;
  ordered.reserve(aggs.size());
  // The totals are summed from the types, and every sold or available night was given to one.
  for (const Agg &a : std::as_const(aggs)) {
    available += a.available;
    soldNights += a.sold;
    oos += a.outOfService;
    revenue += a.revenue;
    ordered.append(a);
  }
  out.current = totalsOf(available, soldNights, oos, revenue);
  out.roomRevenueGross = gross;
  std::stable_sort(ordered.begin(), ordered.end(),
                   [](const Agg &x, const Agg &y) { return x.name < y.name; });
  for (const Agg &a : ordered)
    out.byType.append({a.name, totalsOf(a.available, a.sold, a.outOfService, a.revenue)});

  QList<std::pair<QString, SourceCount>> srcs;
  for (auto it = sources.cbegin(); it != sources.cend(); ++it)
    srcs.append({it.key(), *it});
  // No ties are possible, as a stay belongs to one source and its index is part of the key.
  std::sort(srcs.begin(), srcs.end(),
            [](const auto &x, const auto &y) { return x.second.first < y.second.first; });
  for (const auto &[name, c] : srcs)
    out.bySource.append({name, c.sold, c.net, c.gross});

  // The bucket size follows the dates asked for, not the cut end, so a period still under way is
  // grouped like the finished one.
  const MetricsBucket kind = metricsBucketOf(from, to);
  QMap<QDate, DayCount> buckets;
  for (qint64 k = 0; k < n; ++k) {
    const QDate d = from.addDays(k);
    // QMap keeps the buckets in date order. Counts are added up first and passed to totalsOf
    // afterwards, so ratios are not averaged over days.
    DayCount &b = buckets[metricsBucketStart(kind, d)];
    const DayCount &day = days[size_t(k)];
    b.available += day.available;
    b.sold += day.sold;
    b.outOfService += day.outOfService;
    b.revenue += day.revenue;
  }
  for (auto it = buckets.cbegin(); it != buckets.cend(); ++it)
    out.series.append({it.key(), totalsOf(it->available, it->sold, it->outOfService, it->revenue)});
  return out;
}

// Tonight is a range of one day; the second runs from the first of the month up to and including
// the business date. On the 1st the two are equal.
MetricsLive HotelMetricsEngine::live(const MetricsInput &input) {
  const QDate bd = input.businessDate;
  return {compute(input, bd, bd).current,
          compute(input, QDate(bd.year(), bd.month(), 1), bd).current};
}
