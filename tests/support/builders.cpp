/*
 * Fills plain records for tests: the arguments set what tests vary, and the other fields get a
 * fixed value or keep their defaults.
 */
#include "support/builders.h"

namespace test {

PriceRule priceRule(const QString &name, const QString &kind, double value, int priority,
                    const QDate &from, const QDate &to, const QString &days,
                    const std::optional<QString> &roomTypeId, bool active) {
  PriceRule r;
  // Two rules of the same name also share an id, so tests that tell rules apart by id need
  // different names.
  r.id = name;
  r.name = name;
  r.kind = kind;
  r.value = value;
  r.priority = priority;
  r.from = from;
  r.to = to;
  r.days = days;
  r.roomTypeId = roomTypeId;
  r.active = active;
  return r;
}

Row bookingRow(const QString &id, const QString &hotel, const QString &checkIn,
               const QString &checkOut, const QString &status, const QString &customer) {
  // Each booking has room type t-double and amount 300, so tests can count on both.
  return Row{{"id", id},
             {"provider_id", hotel},
             {"room_type_id", "t-double"},
             {"check_in", checkIn},
             {"check_out", checkOut},
             {"amount", 300.0},
             {"status", status},
             {"customer_name", customer}};
}

LocalUser localUser(const QString &uid, const QString &hotel) {
  LocalUser u;
  u.uid = uid;
  u.providerId = hotel;
  return u;
}

} // namespace test
