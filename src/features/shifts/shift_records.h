#pragma once

#include "features/outlets/outlet_records.h"

#include <QDateTime>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>

#include <optional>
#include <utility>

// Amounts by payment key ("cash", "svc:<method>" or whatever the backend
// sends), in thousandths, in the order the reply gave them.
using ShiftAmounts = QList<std::pair<QString, qint64>>;

// The amount of a key; 0 when the key is not there.
qint64 amountOf(const ShiftAmounts &amounts, const QString &key);

// One cash shift of a sale point or of reception, with its confirmation. The
// backend computes every figure; the record only reads them.
struct HShiftRow {
  HOShift shift;
  qint64 no = 0;
  QString status = QStringLiteral("open"); // "open", "pending", "confirmed" or as sent
  ShiftAmounts expected;
  ShiftAmounts recv;
  std::optional<qint64> diff; // received minus expected, once confirmed
  std::optional<QString> confirmedBy;
  std::optional<QString> closedBy;
  std::optional<QString> note;
  std::optional<QDateTime> confirmedAt; // local time
  QList<QJsonObject> moves;

  qint64 expectedTotal() const;

  // Fails with reply::FormatError when the value is not a map or the shift's
  // own figures are of the wrong kind.
  static HShiftRow from(const QJsonValue &reply);
};

// The shifts of a period, and whether the signed-in user may close them by
// force and confirm them (the backend decides).
struct HShiftList {
  bool canAct = false;
  QList<HShiftRow> shifts;

  static HShiftList from(const QJsonValue &reply);
};
