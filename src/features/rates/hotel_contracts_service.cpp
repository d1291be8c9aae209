#include "features/rates/hotel_contracts_service.h"

#include "features/hotel_common/service_values.h"
#include "offline/offline_client.h"

QCoro::Task<QString> HotelContractsService::addGroup(QString providerId,
                                                     std::optional<QString> agencyId,
                                                     QString billMode, QString name,
                                                     int roomsCount) {
  if (roomsCount < 0) sv::refuse(QStringLiteral("عدد الغرف غير صالح."));
  Row row{{"provider_id", providerId},
          {"name", name.trimmed()},
          {"bill_mode", billMode},
          {"rooms_count", roomsCount}};
  if (agencyId) row.insert("agency_id", *agencyId);
  const Row stored = (co_await OfflineClient::instance()
                          .from("hotel_booking_groups")
                          .insert(row)
                          .select("id")
                          .single())
                         .row();
  co_return sv::text(stored.value("id"));
}
