#include "features/reports/hotel_reports_service.h"

#include "features/hotel_common/service_values.h"
#include "offline/offline_client.h"

namespace {
LocalQuery from(const QString &table) {
  return OfflineClient::instance().from(table);
}
} // namespace

QCoro::Task<Rows> HotelReportsService::fetchAllAdjustments(QString providerId) {
  co_return (co_await from("hotel_adjustments")
                 .select("stay_id, kind, amount")
                 .eq("provider_id", providerId)
                 .not_("stay_id", "is", QJsonValue::Null))
      .rows();
}

QCoro::Task<Rows> HotelReportsService::fetchAdjustmentsOfStays(QString providerId,
                                                               QJsonArray stayIds) {
  const LocalQuery q = from("hotel_adjustments")
                           .select("stay_id, kind, amount")
                           .inFilter("stay_id", stayIds)
                           .eq("provider_id", providerId)
                           .not_("stay_id", "is", QJsonValue::Null);
  const QueryResult rows = co_await q;
  co_return rows.rows();
}

QCoro::Task<Rows> HotelReportsService::fetchStayAdjustments(QString stayId) {
  co_return (co_await from("hotel_adjustments")
                 .select("kind, amount, reason, created_at")
                 .eq("stay_id", stayId)
                 .order("created_at"))
      .rows();
}

QCoro::Task<QList<HotelAgency>> HotelReportsService::fetchAgencies(QString providerId) {
  const LocalQuery q = from("hotel_agencies")
                           .select("id, name")
                           .eq("provider_id", providerId)
                           .eq("is_active", true)
                           .order("name");
  const QueryResult result = co_await q;
  QList<HotelAgency> out;
  for (const Row &r : result.rows())
    out.append({r.value("id").toString(), r.value("name").toString()});
  co_return out;
}

QCoro::Task<void> HotelReportsService::addAdjustment(QString providerId, QString stayId,
                                                     QString kind, QString reason, double amount) {
  sv::amount(amount);
  const Row row{{"provider_id", providerId},
                {"stay_id", stayId},
                {"kind", kind},
                {"amount", amount},
                {"reason", reason.trimmed()}};
  co_await from("hotel_adjustments").insert(row);
}
