/*
 * Assembles the figures of a reporting period from the local tables and makes the small writes
 * that go with them. build awaits its reads one after another: the metrics, the commission rate,
 * then the day start hour, which turns the two dates into the instants that bound charges,
 * payments and adjustments. Day closes, stays and bookings are bounded by plain dates instead. The
 * ledger is worked out apart from the period, by setting settlements against credit in memory. The
 * replica functions run no query: they tell from the table catalogue how far back this device's
 * figures reach.
 */
#include "features/reports/hotel_reports_service.h"

#include "features/hotel_common/business_clock.h"
#include "features/hotel_common/hotel_settings_store.h"
#include "features/hotel_common/service_values.h"
#include "features/reports/hotel_metrics_service.h"
#include "features/reports/hotel_report.h"
#include "offline/offline_client.h"
#include "offline/table_catalogue.h"

#include <algorithm>

namespace {
LocalQuery from(const QString &table) {
  return OfflineClient::instance().from(table);
}

// A date inside an Arabic sentence: a left-to-right mark before it keeps its digits and
// hyphens one left-to-right run, in their order.
QString dateIn(const QDate &date) {
  return QChar(0x200E) + sv::d(date);
}
} // namespace

QCoro::Task<Rows> HotelReportsService::fetchAllAdjustments(QString providerId) {
  // The null filter leaves out adjustments tied to no stay. build reads the same table without it,
  // so its totals can hold amounts that this list lacks.
  co_return (co_await from("hotel_adjustments")
                 .select("stay_id, kind, amount")
                 .eq("provider_id", providerId)
                 .not_("stay_id", "is", QJsonValue::Null))
      .rows();
}

// Only builds the query; nothing is read until a caller awaits it, as fetchAdjustmentsOfStays
// does.
LocalQuery HotelReportsService::adjustmentsOfStaysQuery(const QString &providerId,
                                                        const QJsonArray &stayIds) {
  // Read by column: only these fields of each document are read.
  return from("hotel_adjustments")
      .select("id, stay_id, kind, amount")
      .inFilter("stay_id", stayIds)
      .eq("provider_id", providerId)
      .not_("stay_id", "is", QJsonValue::Null)
      .byColumn();
}

QCoro::Task<Rows> HotelReportsService::fetchAdjustmentsOfStays(QString providerId,
                                                               QJsonArray stayIds) {
  const LocalQuery q = adjustmentsOfStaysQuery(providerId, stayIds);
  const QueryResult rows = co_await q;
  co_return rows.rows();
}

// The one read of this class that asks for unsent rows. An entry listed here can therefore be
// absent from the adjustments that build collects.
QCoro::Task<Rows> HotelReportsService::fetchStayAdjustments(QString stayId) {
  co_return (co_await from("hotel_adjustments")
                 .select("id, kind, amount, reason, created_at")
                 .eq("stay_id", stayId)
                 .order("created_at")
                 .withUnsent())
      .rows();
}

LocalQuery HotelReportsService::adjustmentInsert(const QString &providerId, const QString &stayId,
                                                 const QString &kind, const QString &reason,
                                                 double amount) {
  // kind is stored as passed, so the caller must give "discount" or "refund"; the reports screen
  // shows whatever is not "discount" as a refund.
  const Row row{{"provider_id", providerId},
                {"stay_id", stayId},
                {"kind", kind},
                {"amount", sv::amount(amount)},
                {"reason", reason.trimmed()}};
  return from("hotel_adjustments").insert(row);
}

// Runs the query adjustmentInsert builds, so a lone adjustment and one stored along with other
// writes give the same row.
QCoro::Task<void> HotelReportsService::addAdjustment(QString providerId, QString stayId,
                                                     QString kind, QString reason, double amount) {
  co_await adjustmentInsert(providerId, stayId, kind, reason, amount);
}

QCoro::Task<QList<HotelAgency>> HotelReportsService::fetchAgencies(QString providerId) {
  // Inactive agencies are dropped here, and since fetchLedger walks this list, they get no ledger
  // row either, whatever credit they still have open.
  const LocalQuery q = from("hotel_agencies")
                           .select("id, name")
                           .eq("provider_id", providerId)
                           .eq("is_active", true)
                           .order("name");
  const Rows rows = (co_await q).rows();
  QList<HotelAgency> out;
  for (const Row &r : rows)
    out.append({sv::text(r.value("id")), sv::text(r.value("name"))});
  co_return out;
}

namespace {
// Adds the amount under its key, keys kept in the order first met.
void addTo(AmountList &sums, const QString &key, double amount) {
  // The pairs are bound by reference so that a repeated key grows in place. Adding spa 10, laundry
  // 5 and spa 3 leaves spa 13, laundry 5.
  for (auto &[k, v] : sums)
    if (k == key) {
      v += amount;
      return;
    }
  sums.append({key, amount});
}
} // namespace

QCoro::Task<HotelReport> HotelReportsService::build(QString providerId, QDate from_, QDate to) {
  HotelReport r;
  r.from = from_;
  r.to = to;
  // Both ends count: from 1 to 31 March daysTo gives 30, so days is 31, and a single day gives 1.
  r.days = int(from_.daysTo(to)) + 1;
  r.metrics = co_await HotelMetricsService::range(providerId, from_, to);
  const LocalQuery providerQuery =
      from("providers").select("commission_rate").eq("id", providerId).maybeSingle();
  const std::optional<Row> provider = (co_await providerQuery).maybeRow();
  // Without a provider row the rate keeps its default of 0.
  if (provider) r.commissionRate = sv::n(provider->value("commission_rate"));

  const int startHour = co_await HotelMetricsService::dayStartHour(providerId);
  // A hotel day runs from its start hour to the same hour of the next date. With a start hour of
  // 6, the period 1 to 31 March ends at 06:00 on 1 April, so a charge made at 02:00 that night
  // still belongs to March.
  const QDateTime first = BusinessClock::midnightUtc(from_).addSecs(qint64(startHour) * 3600);
  const QDateTime last =
      BusinessClock::midnightUtc(to.addDays(1)).addSecs(qint64(startHour) * 3600);
  const QString start = sv::iso(first);
  const QString end = sv::iso(last);

  // The start is included and the end is not, so a charge made exactly at the boundary falls in
  // one of two adjoining periods, not in both.
  const LocalQuery charges = from("hotel_folio_charges")
                                 .select("category, amount")
                                 .eq("provider_id", providerId)
                                 .gte("created_at", start)
                                 .lt("created_at", end)
                                 .byColumn();
  // Used by position, in the order selected.
  const ColumnTable chargeCells = (co_await charges).table();
  for (qsizetype i = 0; i < chargeCells.size(); ++i)
    addTo(r.extras, sv::text(ColumnTable::json(chargeCells.at(i, 0))),
          sv::n(ColumnTable::json(chargeCells.at(i, 1))));
  // Agency credit comes in here as a method like the others, although no money was received for
  // it; the cash tab of the screen takes it out of its total.
  const LocalQuery payments = from("hotel_payments")
                                  .select("method, amount")
                                  .eq("provider_id", providerId)
                                  .gte("created_at", start)
                                  .lt("created_at", end)
                                  .byColumn();
  const ColumnTable paymentCells = (co_await payments).table();
  for (qsizetype i = 0; i < paymentCells.size(); ++i)
    addTo(r.receipts, sv::text(ColumnTable::json(paymentCells.at(i, 0))),
          sv::n(ColumnTable::json(paymentCells.at(i, 1))));
  const LocalQuery adjustments = from("hotel_adjustments")
                                     .select("kind, amount, reason, created_at")
                                     .eq("provider_id", providerId)
                                     .gte("created_at", start)
                                     .lt("created_at", end)
                                     .order("created_at")
                                     .byColumn();
  r.adjustments = (co_await adjustments).rows();
  // business_date is a date and not an instant, so the day start hour plays no part and both ends
  // are included.
  const LocalQuery closes = from("hotel_day_closes")
                                .select("business_date, room_revenue, extras_total, "
                                        "receipts_total, expected, actual, difference, closed_at")
                                .eq("provider_id", providerId)
                                .gte("business_date", sv::d(from_))
                                .lte("business_date", sv::d(to))
                                .order("business_date")
                                .byColumn();
  r.dayCloses = (co_await closes).rows();

  // A cancelled stay counts in the period of its planned check-in, not in that of its
  // cancellation: one cancelled in March for an April arrival counts in April.
  const LocalQuery cancelledStays = from("hotel_stays")
                                        .select("id")
                                        .eq("provider_id", providerId)
                                        .eq("status", "cancelled")
                                        .gte("check_in", sv::d(from_))
                                        .lte("check_in", sv::d(to))
                                        .byColumn();
  r.cancellations = int((co_await cancelledStays).table().size());
  // Only bookings with a room type count, whether cancelled or rejected by the provider. Their
  // number is added to that of the stays, again by check-in date.
  const LocalQuery cancelledBookings =
      from("bookings")
          .select("id")
          .eq("provider_id", providerId)
          .not_("room_type_id", "is", QJsonValue::Null)
          .inFilter("status", QJsonArray{"cancelled", "rejected_by_provider"})
          .gte("check_in", sv::d(from_))
          .lte("check_in", sv::d(to))
          .byColumn();
  r.cancellations += int((co_await cancelledBookings).table().size());

  const LocalQuery settingsQuery = from("hotel_system_settings")
                                       .select("gov_fee_percent, gov_fee_per_night, gov_fee_base")
                                       .eq("provider_id", providerId)
                                       .maybeSingle();
  const std::optional<Row> settings = (co_await settingsQuery).maybeRow();
  // A hotel without a settings row keeps fees of 0 and the base "rooms"; an empty base text in the
  // row keeps that default too.
  if (settings) {
    r.feePercent = sv::n(settings->value("gov_fee_percent"));
    r.feePerNight = sv::n(settings->value("gov_fee_per_night"));
    const QString base = settings->value("gov_fee_base").toString();
    if (!base.isEmpty()) r.feeBase = base;
  }
  // The period is not passed on: the ledger covers credit and settlements of every date and ages
  // them against the current time, so a report on last year still shows the debts of today.
  r.ledger = co_await fetchLedger(providerId);
  co_return r;
}

QCoro::Task<QList<AgencyLedgerRow>> HotelReportsService::fetchLedger(QString providerId,
                                                                     QDateTime now) {
  if (!now.isValid()) now = BusinessClock::utcNow();
  const QList<HotelAgency> agencies = co_await fetchAgencies(providerId);
  // The ascending order carries the rule that settlements pay the oldest credit first: the loop
  // below uses them up in the order the payments come.
  const LocalQuery credits = from("hotel_payments")
                                 .select("agency_id, amount, created_at")
                                 .eq("provider_id", providerId)
                                 .eq("method", "agency_credit")
                                 .order("created_at")
                                 .byColumn();
  const Rows payments = (co_await credits).rows();
  const LocalQuery settled = from("hotel_agency_settlements")
                                 .select("agency_id, amount")
                                 .eq("provider_id", providerId)
                                 .byColumn();
  const Rows settlements = (co_await settled).rows();

  QList<AgencyLedgerRow> out;
  for (const HotelAgency &agency : agencies) {
    // Settlements are pooled per agency, not tied to a payment. With credits of 100 (70 days old)
    // and 50 (40 days old) and 120 paid back, the first is covered in full, the second keeps 30
    // open, and the row shows 30 under 31 to 60 days.
    double paidBack = 0;
    for (const Row &s : settlements)
      if (s.value("agency_id").toString() == agency.id) paidBack += sv::n(s.value("amount"));
    AgencyLedgerRow row{agency};
    for (const Row &p : payments) {
      if (p.value("agency_id").toString() != agency.id) continue;
      double open = sv::n(p.value("amount"));
      if (paidBack > 0) {
        const double taken = std::min(open, paidBack);
        open -= taken;
        paidBack -= taken;
      }
      // What is left of a ten-thousandth (give or take the binary remainder) is paid.
      if (open <= 0.0001 + 1e-9) continue;
      // Whole days of 24 hours, not calendar dates crossed: a credit of yesterday evening is
      // 0 days old this morning.
      const QDateTime at = QDateTime::fromString(p.value("created_at").toString(), Qt::ISODate);
      // The division drops part days, so 30 days and 23 hours count as 30 and stay in the first
      // bucket. An unreadable timestamp gives age 0, which keeps the amount in the total as recent
      // debt.
      const qint64 age = at.isValid() ? at.secsTo(now) / 86400 : 0;
      if (age <= 30)
        row.upTo30 += open;
      else if (age <= 60)
        row.from31To60 += open;
      else
        row.over60 += open;
    }
    // Added even when nothing is open, so the screen can list the agency with zeros. Settlements
    // beyond the credit do not make the row negative.
    out.append(row);
  }
  co_return out;
}

QCoro::Task<void> HotelReportsService::saveFees(QString providerId, QString base, double perNight,
                                                double percent) {
  // A base other than "rooms_services" is stored as "rooms". The fee figures are written as given;
  // their ranges are checked by the screen before it calls this.
  Row row{
      {"provider_id", providerId},
      {"gov_fee_percent", percent},
      {"gov_fee_per_night", perNight},
      {"gov_fee_base", base == QLatin1String("rooms_services") ? base : QStringLiteral("rooms")},
      {"updated_at", sv::iso(BusinessClock::utcNow())}};
  co_await HotelSettingsStore::upsertSettings(row);
}

QCoro::Task<void> HotelReportsService::addSettlement(QString providerId, QString agencyId,
                                                     QString method, double amount) {
  // The balance is not looked at here; the screen's dialog compares the two beforehand. A surplus
  // would count against credit recorded later, because fetchLedger sets the sum of settlements
  // against the payments each time.
  amount = sv::amount(amount);
  const Row row{
      {"provider_id", providerId}, {"agency_id", agencyId}, {"amount", amount}, {"method", method}};
  co_await from("hotel_agency_settlements").insert(row);
}

QCoro::Task<void> HotelReportsService::addAgency(QString providerId, QString name, QString phone) {
  const QString tel = phone.trimmed();
  const Row row{{"provider_id", providerId},
                {"name", name.trimmed()},
                {"phone", tel.isEmpty() ? QJsonValue() : QJsonValue(tel)}};
  co_await from("hotel_agencies").insert(row);
}

namespace {
// The days the replica keeps of a table, or the fallback when it keeps a window of none.
int windowOf(const QString &table, int fallback) {
  // Three cases lead to the fallback: a table the catalogue does not know, one without a pull, and
  // one whose window is zero or negative.
  const TableEntry *entry = TableCatalogue::find(table);
  if (!entry || !entry->pull || entry->pull->windowDays <= 0) return fallback;
  return entry->pull->windowDays;
}
} // namespace

// With the fallback windows and today 2025-06-30, charges reach back to 2024-05-26 and stays to
// 2025-01-31.
HotelReportsService::ReplicaReach HotelReportsService::replicaReach(QDate today) {
  return {today.addDays(-windowOf(QStringLiteral("hotel_folio_charges"), 400)),
          today.addDays(-windowOf(QStringLiteral("hotel_stays"), 150))};
}

QDate HotelReportsService::replicaWholeFrom(QDate from_, QDate today) {
  const ReplicaReach reach = replicaReach(today);
  // The latest first day the period reaches before: everything from it on is whole.
  QDate first;
  // Only limits later than the wanted first day count, and the later of them wins. With stays held
  // from 2025-01-31 and charges from 2024-05-26, a period from 2025-01-01 gives 2025-01-31, while
  // one from 2025-03-01 meets neither limit and leaves the date invalid.
  for (const QDate &held : {reach.charges, reach.stays})
    if (from_ < held && (!first.isValid() || held > first)) first = held;
  return first;
}

QString HotelReportsService::replicaNote(QDate from_, QDate today) {
  const QDate first = replicaWholeFrom(from_, today);
  if (!first.isValid()) return {};
  const ReplicaReach reach = replicaReach(today);
  // The arguments follow the placeholders by number: stays, charges, then the first whole day.
  // Changing the sentence must keep that order.
  return QStringLiteral("يحتفظ هذا الجهاز بالإقامات منذ %1 وبمصروفات النزلاء وخصوماتهم وإقفالات "
                        "الأيام منذ %2؛ أرقام ما قبل %3 ليست على هذا الجهاز، فأرقام الفترة ناقصة.")
      .arg(dateIn(reach.stays), dateIn(reach.charges), dateIn(first));
}
