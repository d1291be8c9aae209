/*
 * Prices a hotel night and keeps what the price depends on: rules as rows of one table, the
 * occupancy ladder as columns of the hotel's settings row, both reached through OfflineClient. The
 * fromRow functions turn stored rows into PriceRule and DynPolicy, filling in defaults for
 * optional fields. night() loads nothing itself: it takes rules and policy as arguments, applies
 * one rule to the base price, then lets the ladder raise and bound the result.
 */
#include "features/rates/hotel_pricing_service.h"

#include "features/hotel_common/service_values.h"
#include "offline/offline_client.h"

#include <QJsonArray>

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace {

QString textOr(const Row &row, const char *key, const QString &fallback) {
  const QJsonValue v = row.value(QLatin1String(key));
  if (v.isNull() || v.isUndefined()) return fallback;
  if (!v.isString()) throw std::invalid_argument(std::string(key) + ": text expected");
  return v.toString();
}

int wholeOr(const QJsonValue &v, const char *key, int fallback) {
  if (v.isNull() || v.isUndefined()) return fallback;
  if (!v.isDouble()) throw std::invalid_argument(std::string(key) + ": number expected");
  return int(std::trunc(v.toDouble()));
}

bool truthOr(const QJsonValue &v, const char *key, bool fallback) {
  if (v.isNull() || v.isUndefined()) return fallback;
  if (!v.isBool()) throw std::invalid_argument(std::string(key) + ": truth value expected");
  return v.toBool();
}

// A whole number without decimals, any other in its shortest decimal form.
QString shortNumber(double x) {
  // The bound keeps the cast within qint64; infinity equals its own truncation, so without the
  // bound it would reach the cast.
  if (x == std::trunc(x) && std::abs(x) < 1e15) return QString::number(qint64(x));
  return QString::number(x, 'g', 15);
}

} // namespace

PriceRule PriceRule::fromRow(const Row &row) {
  PriceRule r;
  r.id = sv::text(row.value("id"));
  r.name = sv::text(row.value("name"));
  r.from = sv::requireDate(row.value("from_date"), "from_date");
  r.to = sv::requireDate(row.value("to_date"), "to_date");
  // Unknown texts in days and kind are kept, not refused: matches() lets such a rule apply on
  // every weekday, and night() treats any kind but pct as a fixed price.
  r.days = textOr(row, "days", "all");
  r.kind = textOr(row, "kind", "pct");
  const QJsonValue type = row.value("room_type_id");
  if (type.isString())
    r.roomTypeId = type.toString();
  else if (!type.isNull() && !type.isUndefined())
    throw std::invalid_argument("room_type_id: text expected");
  r.value = sv::n(row.value("value"));
  r.priority = wholeOr(row.value("priority"), "priority", 1);
  r.active = truthOr(row.value("is_active"), "is_active", true);
  return r;
}

// The id and the provider are left out; saveRule() supplies them. A rule for all room types writes
// an explicit null, so that an update replaces a type stored earlier.
Row PriceRule::toRow() const {
  return Row{
      {"name", name.trimmed()},
      {"from_date", sv::d(from)},
      {"to_date", sv::d(to)},
      {"days", days},
      {"room_type_id", roomTypeId ? QJsonValue(*roomTypeId) : QJsonValue(QJsonValue::Null)},
      {"kind", kind},
      {"value", value},
      {"priority", priority},
      {"is_active", active},
  };
}

bool PriceRule::matches(const QDate &date, const QString &typeId) const {
  if (!active) return false;
  // The dates are compared as text, which needs sv::d to write them in a form that sorts by date.
  // Both end days belong to the rule.
  const QString day = sv::d(date);
  if (day < sv::d(from) || day > sv::d(to)) return false;
  if (roomTypeId && *roomTypeId != typeId) return false;
  const bool weekend = date.dayOfWeek() == Qt::Friday || date.dayOfWeek() == Qt::Saturday;
  if (days == QLatin1String("we")) return weekend;
  if (days == QLatin1String("wd")) return !weekend;
  return true;
}

// A percentage of 10 gives +10%, -5 gives -5% and 0 gives 0%. A fixed price is rounded for display
// only; night() uses the full value.
QString PriceRule::valueLabel() const {
  if (kind == QLatin1String("pct"))
    return (value > 0 ? QStringLiteral("+") : QString()) + shortNumber(value) + "%";
  return QString::number(qint64(std::llround(value))) + QStringLiteral(" ثابت");
}

DynPolicy DynPolicy::fromRow(const std::optional<Row> &row) {
  DynPolicy p;
  if (!row) return p;
  const QJsonValue steps = row->value("dyn_steps");
  if (steps.isArray()) {
    for (const QJsonValue &item : steps.toArray()) {
      if (!item.isObject()) continue;
      const QJsonObject o = item.toObject();
      p.steps.append({wholeOr(o.value("occ"), "occ", 0), wholeOr(o.value("up"), "up", 0)});
    }
    // upFor() needs the steps ascending. The stable sort keeps steps of equal occ in their stored
    // order, so the later of them wins there.
    std::stable_sort(p.steps.begin(), p.steps.end(),
                     [](const DynStep &a, const DynStep &b) { return a.occ < b.occ; });
  }
  p.on = truthOr(row->value("dyn_on"), "dyn_on", false);
  p.floor = wholeOr(row->value("dyn_floor"), "dyn_floor", 80);
  p.ceiling = wholeOr(row->value("dyn_ceil"), "dyn_ceil", 160);
  return p;
}

// The last step reached replaces the earlier ones; they do not add up. With occ 50 up 10 and occ
// 80 up 25, an occupancy of 40 gives 0, 60 gives 10 and 85 gives 25.
int DynPolicy::upFor(double occupancy) const {
  int up = 0;
  for (const DynStep &s : steps)
    if (s.occ <= occupancy) up = s.up;
  return up;
}

NightPrice HotelPricingService::night(const QDate &date, const DynPolicy &policy,
                                      const QList<PriceRule> &rules, const QString &roomTypeId,
                                      double base, double occupancy) {
  const PriceRule *chosen = nullptr;
  // Only a strictly higher priority displaces the rule already chosen, so between equals the first
  // in the list wins.
  for (const PriceRule &r : rules)
    if (r.matches(date, roomTypeId) && (!chosen || r.priority > chosen->priority)) chosen = &r;

  NightPrice out;
  out.price = base;
  if (chosen) {
    out.rule = chosen->name;
    // On a base of 200, a pct rule of 15 gives 230 and one of -10 gives 180. Any other kind
    // replaces the base.
    out.price =
        chosen->kind == QLatin1String("pct") ? (1 + chosen->value / 100) * base : chosen->value;
  }
  if (policy.on) {
    out.up = policy.upFor(occupancy);
    // The ladder works on the price after the rule, not on the base: 230 with an up of 20 becomes
    // 276.
    out.price *= 1 + out.up / 100.0;
    // The bounds are shares of the base: a room type without a base price has
    // none, and a fixed rule then keeps its own price. A floor above the
    // ceiling still gives a range.
    if (base > 0) {
      // With floor 80, ceiling 160 and a base of 200 the range is 160 to 320, so 276 stays and a
      // fixed rule of 400 comes down to 320.
      const double a = policy.floor * base / 100, b = base * policy.ceiling / 100;
      out.price = std::max(std::min(a, b), std::min(std::max(a, b), out.price));
    }
  }
  return out;
}

namespace {
LocalQuery from(const QString &table) {
  return OfflineClient::instance().from(table);
}
} // namespace

QCoro::Task<QList<PriceRule>> HotelPricingService::rules(QString providerId) {
  const Rows rows =
      (co_await from("hotel_price_rules").select().eq("provider_id", providerId).order("from_date"))
          .rows();
  QList<PriceRule> out;
  out.reserve(rows.size());
  for (const Row &r : rows)
    out.append(PriceRule::fromRow(r));
  co_return out;
}

QCoro::Task<DynPolicy> HotelPricingService::policy(QString providerId) {
  // The select must name each column that DynPolicy::fromRow reads: one left out would look
  // missing and silently take its default.
  co_return DynPolicy::fromRow((co_await from("hotel_system_settings")
                                    .select("dyn_on, dyn_steps, dyn_floor, dyn_ceil")
                                    .eq("provider_id", providerId)
                                    .maybeSingle())
                                   .maybeRow());
}

QCoro::Task<void> HotelPricingService::saveRule(QString providerId, PriceRule rule, bool isNew) {
  if (!rule.from.isValid() || !rule.to.isValid() || rule.to < rule.from)
    sv::refuse(QStringLiteral("تاريخ نهاية القاعدة لا يمكن أن يسبق تاريخ بدايتها."));
  // NaN and infinity have no form in JSON, so they are stopped before the row is built.
  if (!std::isfinite(rule.value)) sv::refuse(QStringLiteral("قيمة القاعدة غير صالحة."));
  Row row = rule.toRow();
  if (isNew) {
    row.insert("provider_id", providerId);
    co_await from("hotel_price_rules").insert(row);
  } else {
    co_await from("hotel_price_rules").update(row).eq("id", rule.id);
  }
}

QCoro::Task<void> HotelPricingService::deleteRule(QString ruleId) {
  co_await from("hotel_price_rules").delete_().eq("id", ruleId);
}

QCoro::Task<void> HotelPricingService::savePolicy(QString providerId, DynPolicy policy) {
  // The keys occ and up are the ones DynPolicy::fromRow looks for; it also sorts, so the stored
  // order need not be ascending.
  QJsonArray steps;
  for (const DynStep &s : policy.steps)
    steps.append(QJsonObject{{"occ", s.occ}, {"up", s.up}});
  // An upsert: a device that holds no settings row for the hotel gets one, so
  // the ladder is stored here and not only queued for the backend.
  const Row row{{"provider_id", providerId},
                {"dyn_on", policy.on},
                {"dyn_steps", steps},
                {"dyn_floor", policy.floor},
                {"dyn_ceil", policy.ceiling}};
  const UpsertOptions onProvider{QStringLiteral("provider_id")};
  const LocalQuery write = from("hotel_system_settings").upsert(row, onProvider);
  co_await write;
}
