#pragma once

#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

// Company and agency contracts, guest categories and booking groups.
// For now: creating a booking group.
class HotelContractsService {
public:
  HotelContractsService() = delete;

  // Inserts one booking group and gives its id. billMode is "single" or "per_room".
  static QCoro::Task<QString> addGroup(QString providerId, std::optional<QString> agencyId,
                                       QString billMode, QString name, int roomsCount);
};
