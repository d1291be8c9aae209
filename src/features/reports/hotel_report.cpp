/*
 * Derives the money and percentage figures of a report from its stored metrics, extras,
 * adjustments and agency ledger. Room figures are held in thousandths and divided by 1000 here,
 * while the other amounts are used as they are. Nothing is cached: a call works from the fields as
 * they stand, and the larger figures build on the smaller ones.
 */
#include "features/reports/hotel_report.h"

#include "features/hotel_common/service_values.h"

namespace {
// Adds the amounts of one kind as signed in the rows; no match gives 0.
double adjustmentsOf(const Rows &rows, QLatin1String kind) {
  double sum = 0;
  for (const Row &r : rows)
    if (r.value(QLatin1String("kind")).toString() == kind) sum += sv::n(r.value("amount"));
  return sum;
}
} // namespace

double amountSum(const AmountList &amounts) {
  double sum = 0;
  for (const auto &[key, amount] : amounts)
    sum += amount;
  return sum;
}

double HotelReport::roomRevenue() const {
  return metrics.current.roomRevenue / 1000.0;
}
double HotelReport::roomRevenueGross() const {
  return metrics.roomRevenueGross / 1000.0;
}
double HotelReport::extrasTotal() const {
  return amountSum(extras);
}
double HotelReport::totalRevenue() const {
  return roomRevenue() + extrasTotal();
}
double HotelReport::adr() const {
  return metrics.current.adr / 1000.0;
}
double HotelReport::revPar() const {
  return metrics.current.revpar / 1000.0;
}
// Occupancy is held as a fraction: 0.75 becomes 75.
double HotelReport::occPercent() const {
  return metrics.current.occupancy * 100;
}

QList<TypeOccupancy> HotelReport::occupancy() const {
  QList<TypeOccupancy> out;
  for (const TypeMetrics &t : metrics.byType)
    out.append({t.name, t.totals.soldRoomNights, t.totals.availableRoomNights,
                t.totals.occupancy * 100});
  return out;
}

double HotelReport::discountsTotal() const {
  return adjustmentsOf(adjustments, QLatin1String("discount"));
}
double HotelReport::refundsTotal() const {
  return adjustmentsOf(adjustments, QLatin1String("refund"));
}

// Takes room revenue before the fee, as the fee is not charged on what is left after it. Any base
// other than rooms_services means rooms alone.
double HotelReport::feeTaxable() const {
  if (feeBase == QLatin1String("rooms_services")) return roomRevenueGross() + extrasTotal();
  return roomRevenueGross();
}

// With 1000 taxable, 5 percent, 20 sold nights and 2 per night this is 50 + 40 = 90. It works on
// the period's sums, without the engine's rounding and cap per night, so the two can differ
// slightly.
double HotelReport::feeDue() const {
  return feeTaxable() * feePercent / 100 + double(metrics.current.soldRoomNights) * feePerNight;
}

double HotelReport::ledgerTotal() const {
  double sum = 0;
  for (const AgencyLedgerRow &r : ledger)
    sum += r.total();
  return sum;
}

double HotelReport::ledgerOver30() const {
  double sum = 0;
  for (const AgencyLedgerRow &r : ledger)
    sum += r.from31To60 + r.over60;
  return sum;
}

double HotelReport::platformRevenue() const {
  return metrics.source(QStringLiteral("platform")).roomRevenueGross / 1000.0;
}

// A percentage of the gross platform revenue: 2000 at a rate of 15 gives 300.
double HotelReport::commission() const {
  return platformRevenue() * commissionRate / 100;
}
