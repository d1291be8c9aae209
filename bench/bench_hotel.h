#pragma once

#include <QString>
#include <QStringList>
#include <QTemporaryDir>

// The benchmark hotel: 150 rooms with a year of stays, payments, charges,
// adjustments, marketplace bookings and expenses in a fresh local replica
// (opened by the first call; built once per run).
namespace bench {

inline const QString kHotel = QStringLiteral("5a1f0c3e-8b2d-4e6f-9a7c-1d3b5e7f9a20");
// The tables the front desk's load reads.
extern const QStringList kLoadTables;

struct Hotel {
  QTemporaryDir dir;
  int stays = 0;
  int docs = 0;
  QString reservedRoom; // a room whose confirmed guest arrives today
  QString reservedStay;
};

Hotel &hotel();

} // namespace bench
