/*
 * Gathers one stay's folio from the desk, report and stay-edit services into a single FolioData,
 * then marks which of its rows the sync centre still holds as unsent. A page loads once and uses
 * followPulls to learn when a pull touched a table behind that data, which is its cue to load
 * again. The identity scan travels separately: reading and storing both check the path's form
 * first, and storing uploads the image before the stay is pointed at it.
 */
#include "features/folio/guest_folio_service.h"

#include "features/reports/hotel_reports_service.h"
#include "features/stays/hotel_system_service.h"
#include "features/stays/stay_edit_service.h"
#include "offline/offline_sync.h"
#include "offline/sync_center_service.h"

#include <QObject>
#include <QSet>

#include <algorithm>
#include <stdexcept>

namespace {

// The replica's tables that load() reads.
bool readByFolio(const QString &table) {
  // Keep this set in step with the reads in load(): a pull that wrote only a table missing here
  // would not call back, and the open folio would go on showing old rows.
  static const QSet<QString> tables = {
      QStringLiteral("hotel_stays"),       QStringLiteral("hotel_folio_charges"),
      QStringLiteral("hotel_payments"),    QStringLiteral("hotel_adjustments"),
      QStringLiteral("hotel_stay_guests"), QStringLiteral("hotel_stay_changes"),
      QStringLiteral("hotel_agencies")};
  return tables.contains(table);
}

} // namespace

QCoro::Task<std::shared_ptr<const FolioData>> GuestFolioService::load(QString providerId,
                                                                      QString stayId) {
  auto data = std::make_shared<FolioData>();
  // The reads run one after another, and one that throws ends the load, so the caller gets a full
  // folio or an exception.
  data->stay = co_await HotelSystemService::fetchStayDetail(stayId);
  data->charges = co_await HotelSystemService::fetchCharges(stayId);
  data->payments = co_await HotelSystemService::fetchPayments(stayId);
  data->adjustments = co_await HotelReportsService::fetchStayAdjustments(stayId);
  data->companions = co_await HotelSystemService::fetchStayGuests(stayId);
  data->changes = co_await StayEditService::changes(stayId);
  // What the sync centre holds of the stay's tables, read once for them all.
  const Rows conflicts = SyncCenterService::conflicts();
  data->unsentChanges =
      SyncCenterService::unsentIds(QStringLiteral("hotel_stay_changes"), conflicts);
  data->unsentPayments = SyncCenterService::unsentIds(QStringLiteral("hotel_payments"), conflicts);
  data->unsentAdjustments =
      SyncCenterService::unsentIds(QStringLiteral("hotel_adjustments"), conflicts);
  data->unsentCharges =
      SyncCenterService::unsentIds(QStringLiteral("hotel_folio_charges"), conflicts);
  // Ids from four tables go into one collection, so an id found there does not tell which table it
  // came from.
  for (const char *table :
       {"hotel_stay_changes", "hotel_payments", "hotel_adjustments", "hotel_folio_charges"})
    data->neverSent.insert(SyncCenterService::neverSentIds(QLatin1String(table), conflicts));
  data->agencies = co_await HotelReportsService::fetchAgencies(providerId);
  co_return data;
}

QMetaObject::Connection GuestFolioService::followPulls(QObject *receiver,
                                                       std::function<void()> pulled) {
  return QObject::connect(&OfflineSync::instance(), &OfflineSync::tablesChanged, receiver,
                          [pulled = std::move(pulled)](const QStringList &tables) {
                            // One signal gives at most one call: a pull that wrote both
                            // hotel_stays and hotel_payments calls back once.
                            if (std::any_of(tables.cbegin(), tables.cend(), readByFolio)) pulled();
                          });
}

QCoro::Task<QByteArray> GuestFolioService::scan(QString path) {
  if (!Folio::isDocImagePath(path)) throw std::invalid_argument("refused scan path");
  co_return co_await HotelSystemService::downloadDocImage(path);
}

QCoro::Task<QString> GuestFolioService::saveScan(QString providerId, QString stayId,
                                                 QByteArray jpeg) {
  // The same rule as for reading: ids that are not UUIDs never name a file.
  const QString expected = providerId + QLatin1Char('/') + stayId + QStringLiteral(".jpg");
  // Checked ahead of the upload, so refused ids leave neither an image stored nor the stay
  // changed.
  if (!Folio::isDocImagePath(expected)) throw std::invalid_argument("refused scan path");
  const QString path = co_await HotelSystemService::uploadDocImage(providerId, stayId, jpeg);
  Row values;
  values.insert(QStringLiteral("doc_image_path"), path);
  // Comes after the upload: if that throws, the stay keeps the path it had.
  co_await HotelSystemService::updateStay(stayId, values);
  co_return path;
}
