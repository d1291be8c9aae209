#pragma once

#include "features/hotel_common/money.h"
#include "offline/reply.h"

#include <QJsonObject>
#include <QString>

// A strict reader's money entry, in thousandths: null and absent give 0; a
// value that is not a number fails the reading with FormatError naming the entry.
inline qint64 moneyOf(const QJsonObject &o, const QString &key) {
  try {
    return Money::fromReply(o.value(key)).millis();
  } catch (const reply::FormatError &) {
    reply::bad(key, "not money");
  }
}
