#pragma once

#include "features/hotel_common/business_clock.h"

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <qcoro/qcorotask.h>

#include <exception>
#include <optional>
#include <utility>

// What the activity log asks of the backend: one period, the filters, a page.
struct ActivityFilter {
  QString period = QStringLiteral("اليوم");
  std::optional<QString> actor; // none: every person
  QString kind;                 // empty: every kind
  QString search;               // sent trimmed
};

// The staff activity log, read page by page from the backend client itself
// (it has no copy in the replica).
namespace HotelActivityService {

inline constexpr int kPageSize = 50;

// The period's bounds at the hotel's midnights (UTC+2), whatever the device's zone: from
// inclusive, to exclusive.
std::pair<QDateTime, QDateTime> range(const QString &period,
                                      const QDateTime &now = BusinessClock::utcNow());
// "اليوم 09:05", "أمس 23:10" or "2026-03-07 14:00" on the hotel's clock, whatever the
// device's zone; empty when unreadable.
QString when(const QJsonValue &createdAt, const QDateTime &now = BusinessClock::utcNow());
// The sentence for a failed load.
QString errorText(std::exception_ptr error);

QCoro::Task<QJsonObject> summary(QString pid, QString period);
// One page; before: the id of the last entry already shown.
QCoro::Task<QList<QJsonObject>> list(QString pid, ActivityFilter filter,
                                     std::optional<qint64> before);

} // namespace HotelActivityService
