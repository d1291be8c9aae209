/*
 * Turns the backend's shift replies into records. A list reply is read entry by entry through
 * HShiftRow::from, which hands the same map to HOShift::from for the shift's own figures and then
 * reads the confirmation fields beside them. Amounts are held as whole thousandths, so sums stay
 * exact.
 */
#include "features/shifts/shift_records.h"

#include "features/hotel_common/money.h"
#include "offline/reply.h"

using namespace Qt::StringLiterals;

namespace {

// A map of amounts; anything but a map reads empty, and an entry that is not
// a number counts 0.
ShiftAmounts amounts(const QJsonValue &v) {
  ShiftAmounts out;
  if (!v.isObject()) return out;
  const QJsonObject o = v.toObject();
  for (auto it = o.constBegin(); it != o.constEnd(); ++it)
    out.append({it.key(), Money::fromReplyOrZero(it.value()).millis()});
  return out;
}

// Gives none for anything but a readable ISO text. A stamp with an offset is converted: 22:30Z
// becomes 01:30 of the next day on a machine at UTC+3.
std::optional<QDateTime> localTime(const QJsonValue &v) {
  if (!v.isString()) return std::nullopt;
  const QDateTime at = QDateTime::fromString(v.toString().trimmed(), Qt::ISODateWithMs);
  if (!at.isValid()) return std::nullopt;
  return at.toLocalTime();
}

} // namespace

qint64 amountOf(const ShiftAmounts &amounts, const QString &key) {
  for (const auto &[k, v] : amounts)
    if (k == key) return v;
  return 0;
}

qint64 HShiftRow::expectedTotal() const {
  qint64 sum = 0;
  for (const auto &entry : expected)
    sum += entry.second;
  return sum;
}

HShiftRow HShiftRow::from(const QJsonValue &reply) {
  const QJsonObject o = reply::map(reply, u"shift"_s);
  HShiftRow r;
  r.shift = HOShift::from(o);
  r.no = reply::i(o.value("no"_L1));
  // Without a status in the reply the row keeps its default, "open".
  if (const QJsonValue s = o.value("status"_L1); !reply::absent(s)) r.status = reply::text(s);
  r.expected = amounts(o.value("expected"_L1));
  r.recv = amounts(o.value("recv"_L1));
  // Left empty when absent, so that "not settled yet" stays distinct from a difference of 0.
  if (const QJsonValue d = o.value("diff"_L1); !reply::absent(d))
    r.diff = Money::fromReplyOrZero(d).millis();
  r.confirmedBy = reply::optionalText(o.value("confirmed_by"_L1));
  r.closedBy = reply::optionalText(o.value("closed_by"_L1));
  r.note = reply::optionalText(o.value("note"_L1));
  r.confirmedAt = localTime(o.value("confirmed_at"_L1));
  r.moves = reply::entries(o.value("moves"_L1));
  return r;
}

HShiftList HShiftList::from(const QJsonValue &reply) {
  const QJsonObject o = reply::map(reply, u"shift list"_s);
  HShiftList l;
  l.canAct = reply::isTrue(o.value("can_act"_L1));
  for (const QJsonValue &e : reply::list(o.value("shifts"_L1), u"shifts"_s))
    l.shifts << HShiftRow::from(e);
  return l;
}
