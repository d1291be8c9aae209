/*
 * Turns the backend's JSON replies into the plain listing records the marketplace code works with.
 * Each `from` builds a new value field by field through the reply helpers and the small converters
 * below, and a missing field becomes a default or an empty optional instead of an error. ZvData
 * and ZvExtra come from separate replies and are joined later by type id.
 */
#include "features/marketplace/zv_records.h"

#include "offline/reply.h"

#include <QJsonArray>

#include <algorithm>
#include <limits>

namespace {

// Clamps before narrowing, so 3000000000 becomes 2147483647 instead of wrapping to a negative
// number.
int whole(const QJsonValue &v) {
  const qint64 x = reply::i(v);
  return int(std::clamp<qint64>(x, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

// Keeps "not given" apart from 0. For ZvType::total the difference matters: ready() accepts an
// absent count and refuses 0.
std::optional<int> wholeOrNull(const QJsonValue &v) {
  if (reply::absent(v)) return std::nullopt;
  return whole(v);
}

// An absent coordinate has to stay empty, since 0 is a real latitude and longitude.
std::optional<double> decimalOrNull(const QJsonValue &v) {
  if (reply::absent(v)) return std::nullopt;
  return reply::n(v);
}

// True unless the reply holds the boolean false.
bool unlessFalse(const QJsonValue &v) {
  // A missing value, null or the text "false" all count as true, so a flag is switched off by a
  // JSON false and nothing else.
  return !(v.isBool() && !v.toBool());
}

QString textOr(const QJsonValue &v, const QString &fallback) {
  return reply::absent(v) ? fallback : reply::text(v);
}

// A value that is not an array gives an empty list.
QStringList texts(const QJsonValue &v) {
  QStringList out;
  for (const QJsonValue &item : v.toArray())
    out << reply::text(item);
  return out;
}

} // namespace

ZvType ZvType::from(const QJsonObject &r) {
  ZvType t;
  t.id = reply::text(r.value("id"));
  t.name = reply::text(r.value("name"));
  t.description = reply::text(r.value("description"));
  // A missing approval falls back to pending, so a type is not taken for approved without the
  // backend saying so.
  t.approval = textOr(r.value("approval"), QStringLiteral("pending"));
  t.checkin = reply::text(r.value("checkin"));
  t.checkout = reply::text(r.value("checkout"));
  t.reason = reply::optionalText(r.value("reason"));
  t.price = reply::n(r.value("price"));
  t.capacity = whole(r.value("capacity"));
  t.children = whole(r.value("children"));
  t.rooms = whole(r.value("rooms"));
  t.total = wholeOrNull(r.value("total"));
  t.active = unlessFalse(r.value("active"));
  t.accepting = unlessFalse(r.value("accepting"));
  t.photos = texts(r.value("photos"));
  return t;
}

// The parameter has the same name as the reply namespace. Name lookup before `::` ignores
// variables, so reply::text is the helper while reply.value reads the object.
ZvData ZvData::from(const QJsonObject &reply) {
  ZvData d;
  const QJsonObject provider = reply.value("provider").toObject();
  const QJsonValue propValue = reply.value("property");
  const QJsonObject prop = propValue.toObject();
  // Without a property object `prop` is empty: the texts below come out empty, approval is
  // pending, and the city is taken from the provider.
  d.propertyPresent = propValue.isObject();
  d.providerName = reply::text(provider.value("name"));
  d.providerStatus = reply::text(provider.value("status"));
  d.city = !reply::absent(prop.value("city")) ? reply::text(prop.value("city"))
                                              : reply::text(provider.value("city"));
  d.description = reply::text(prop.value("description"));
  d.address = reply::text(prop.value("address"));
  d.approval = textOr(prop.value("approval"), QStringLiteral("pending"));
  d.providerReason = reply::optionalText(provider.value("reason"));
  d.propertyReason = reply::optionalText(prop.value("reason"));
  d.accepting = unlessFalse(provider.value("accepting"));
  d.visible = reply::isTrue(reply.value("visible"));
  // A present property is forced into 1 to 5, so 0 becomes 1 and 7 becomes 5; without one the
  // value is 3.
  d.stars = d.propertyPresent ? std::clamp(whole(prop.value("stars")), 1, 5) : 3;
  const int window = whole(reply.value("window"));
  // 0 stands for "not set" and becomes 180 minutes, the same default as the field's.
  d.window = window == 0 ? 180 : window;
  if (d.propertyPresent) {
    d.lat = decimalOrNull(prop.value("lat"));
    d.lng = decimalOrNull(prop.value("lng"));
  }
  d.photos = texts(reply.value("photos"));
  d.amenities = texts(prop.value("amenities"));
  for (const QJsonValue &t : reply.value("types").toArray())
    d.types << ZvType::from(t.toObject());
  return d;
}

ZvTypeExtra ZvTypeExtra::from(const QJsonObject &r) {
  ZvTypeExtra e;
  // The discount arrives as text or number; anything unreadable is none.
  e.discount = reply::n(r.value("discount"));
  e.starts = reply::optionalText(r.value("starts"));
  e.ends = reply::optionalText(r.value("ends"));
  e.bedrooms = wholeOrNull(r.value("bedrooms"));
  e.bathrooms = wholeOrNull(r.value("bathrooms"));
  return e;
}

// Rows are keyed by type id, the key offerPeriod looks up; if an id comes twice, the later row
// replaces the earlier.
ZvExtra ZvExtra::from(const QJsonObject &reply) {
  ZvExtra x;
  x.policy = textOr(reply.value("policy"), QStringLiteral("no_refund"));
  x.days = wholeOrNull(reply.value("days"));
  for (const QJsonValue &t : reply.value("types").toArray()) {
    const QJsonObject row = t.toObject();
    x.types.insert(reply::text(row.value("id")), ZvTypeExtra::from(row));
  }
  return x;
}

ZvAvailType ZvAvailType::from(const QJsonObject &r) {
  ZvAvailType a;
  a.name = reply::text(r.value("name"));
  a.total = whole(r.value("total"));
  a.accepting = unlessFalse(r.value("accepting"));
  // Each entry gives one number, so the position in the list still tells the night.
  for (const QJsonValue &n : r.value("free").toArray())
    a.free << whole(n);
  return a;
}
