#pragma once

#include "features/folio/folio_model.h"

#include <QByteArray>
#include <QMetaObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>

class QObject;

// What the guest folio reads and writes beyond the desk's own services: the
// folio of one stay in one go, and its identity scan kept inside the
// guest-documents cache.
class GuestFolioService {
public:
  GuestFolioService() = delete;

  // The stay, its charges, payments, adjustments, companions, change history
  // and the hotel's agencies. Throws when any of them cannot be read, except the
  // companions and the history, which are empty then.
  static QCoro::Task<std::shared_ptr<const FolioData>> load(QString providerId, QString stayId);

  // Calls `pulled` in receiver's thread, for as long as receiver lives, each time a pull of
  // the synchroniser wrote rows of a table the folio reads (stays, charges, payments,
  // adjustments, companions, change history, agencies).
  static QMetaObject::Connection followPulls(QObject *receiver, std::function<void()> pulled);

  // The scan at a stored path. The path comes from a synchronised column, so
  // anything but "<uuid>/<uuid>.jpg" is refused before the cache is touched.
  static QCoro::Task<QByteArray> scan(QString path);

  // Stores the JPEG as the stay's scan and sets only the stay's doc_image_path;
  // gives the path.
  static QCoro::Task<QString> saveScan(QString providerId, QString stayId, QByteArray jpeg);
};
