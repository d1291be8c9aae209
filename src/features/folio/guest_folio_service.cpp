#include "features/folio/guest_folio_service.h"

#include "features/stays/hotel_system_service.h"
#include "features/stays/stay_edit_service.h"
#include "features/reports/hotel_reports_service.h"

#include <stdexcept>

QCoro::Task<std::shared_ptr<const FolioData>> GuestFolioService::load(QString providerId,
                                                                      QString stayId) {
  auto data = std::make_shared<FolioData>();
  data->stay = co_await HotelSystemService::fetchStayDetail(stayId);
  data->charges = co_await HotelSystemService::fetchCharges(stayId);
  data->payments = co_await HotelSystemService::fetchPayments(stayId);
  data->adjustments = co_await HotelReportsService::fetchStayAdjustments(stayId);
  data->companions = co_await HotelSystemService::fetchStayGuests(stayId);
  data->changes = co_await StayEditService::changes(stayId);
  data->agencies = co_await HotelReportsService::fetchAgencies(providerId);
  co_return data;
}

QCoro::Task<QByteArray> GuestFolioService::scan(QString path) {
  if (!Folio::isDocImagePath(path)) throw std::invalid_argument("refused scan path");
  co_return co_await HotelSystemService::downloadDocImage(path);
}

QCoro::Task<QString> GuestFolioService::saveScan(QString providerId, QString stayId,
                                                 QByteArray jpeg) {
  // The same rule as for reading: ids that are not UUIDs never name a file.
  const QString expected = providerId + QLatin1Char('/') + stayId + QStringLiteral(".jpg");
  if (!Folio::isDocImagePath(expected)) throw std::invalid_argument("refused scan path");
  const QString path = co_await HotelSystemService::uploadDocImage(providerId, stayId, jpeg);
  Row values;
  values.insert(QStringLiteral("doc_image_path"), path);
  co_await HotelSystemService::updateStay(stayId, values);
  co_return path;
}
