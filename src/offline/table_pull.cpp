#include "offline/table_pull.h"

#include "offline/doc_key.h"
#include "offline/local_db.h"

#include <QJsonValue>
#include <QTimeZone>

#include <algorithm>

namespace TablePull {

namespace {
Spec make(const char *table, const char *columns, Scope scope, const char *windowColumn = "",
          int windowDays = 0, const char *order = "", const char *cursor = "",
          const char *notNull = "") {
  return Spec{QString::fromLatin1(table),
              QString::fromLatin1(columns),
              scope,
              QString::fromLatin1(windowColumn),
              windowDays,
              QString::fromLatin1(order),
              QString::fromLatin1(cursor),
              QString::fromLatin1(notNull)};
}

// A table read whole, scoped to the hotel, newest ids first, merged from updated_at.
Spec tracked(const char *table, const char *windowColumn = "", int days = 0,
             const char *cursor = "updated_at") {
  return make(table, "*", Scope::Pid, windowColumn, days, "id", cursor);
}
} // namespace

const QList<Spec> &specs() {
  static const QList<Spec> s = {
      make("providers",
           "id, name, commission_rate, status, accepting_bookings, cancellation_policy, "
           "cancellation_free_days, property_type",
           Scope::Id),
      make("room_types", "id, provider_id, name, price_per_night, total_rooms, capacity, is_active",
           Scope::Pid, "", 0, "id"),
      make("provider_employees", "id, provider_id, full_name, is_active", Scope::Pid, "", 0, "id"),
      make("hotel_system_settings", "*", Scope::Pid),
      tracked("hotel_rooms"),
      tracked("hotel_stays", "check_out", 150),
      tracked("hotel_folio_charges", "created_at", 400),
      tracked("hotel_stay_guests", "created_at", 400),
      tracked("hotel_payments", "created_at", 400),
      tracked("hotel_adjustments", "created_at", 400),
      tracked("hotel_agencies"),
      tracked("hotel_agency_settlements"),
      tracked("hotel_guest_categories"),
      tracked("hotel_price_rules"),
      tracked("hotel_stay_changes", "created_at", 400),
      tracked("hotel_booking_groups", "created_at", 400),
      tracked("hotel_day_closes", "business_date", 400, ""),
      tracked("hotel_expenses", "expense_date", 400),
      make("hotel_staff_profiles", "*", Scope::Pid),
      make("hotel_shift_types", "*", Scope::Pid),
      tracked("hotel_shift_assignments", "work_date", 120, ""),
      tracked("hotel_attendance", "work_date", 120),
      make("hotel_staff_roles", "*", Scope::Pid),
      make("hotel_role_perms", "*", Scope::Pid),
      tracked("hotel_room_closures"),
      tracked("hotel_accounts"),
      tracked("hotel_journal_entries"),
      tracked("hotel_journal_lines", "", 0, "created_at"),
      tracked("hotel_work_orders", "created_at", 400),
      // Every column the local readers of marketplace bookings select.
      make("bookings",
           "id, provider_id, room_type_id, check_in, check_out, amount, status, paid_at, "
           "customer_name, created_at, cancelled_by, cancellation_reason, booking_code, "
           "adults_count, children_count, rooms_count, payment_method, accepted_at, "
           "payment_deadline, rejection_reason, profiles(full_name, phone)",
           Scope::Pid, "check_out", 150, "id", "", "room_type_id"),
  };
  return s;
}

const Spec &bookingsSpec() {
  return specs().last();
}

QString date(const QDateTime &t) {
  return t.date().toString(QStringLiteral("yyyy-MM-dd"));
}

QString isoUtc(const QDateTime &t) {
  return t.toUTC().toString(Qt::ISODateWithMs);
}

QDateTime parseInstant(const QString &text) {
  if (text.size() < 10) return {};
  QDateTime t = QDateTime::fromString(text, Qt::ISODateWithMs);
  if (!t.isValid()) t = QDateTime::fromString(text, Qt::ISODate);
  return t;
}

QString windowBound(const Spec &spec, const QDateTime &now) {
  if (spec.windowColumn.isEmpty()) return {};
  const QDateTime bound = now.toLocalTime().addSecs(-qint64(spec.windowDays) * 24 * 3600);
  if (spec.windowColumn == QLatin1String("created_at")) return isoUtc(bound);
  return date(bound);
}

std::optional<QString> newCursor(const Spec &spec, const Rows &rows, bool fromCursor,
                                 const QDateTime &now) {
  if (!spec.hasCursor()) return std::nullopt;
  if (rows.isEmpty()) {
    if (fromCursor) return std::nullopt;
    return isoUtc(now.addSecs(-kEmptyCursorLagSecs));
  }
  QDateTime latest;
  for (const Row &r : rows) {
    const QJsonValue v = r.value(spec.cursorColumn);
    if (!v.isString()) continue;
    const QDateTime t = parseInstant(v.toString());
    if (t.isValid() && (!latest.isValid() || t > latest)) latest = t;
  }
  if (!latest.isValid()) return std::nullopt;
  return isoUtc(latest.addSecs(-kCursorLagSecs));
}

QString cursorKey(const QString &hotelId, const QString &table) {
  return QStringLiteral("cur:") + hotelId + QLatin1Char(':') + table;
}

bool fullPullDue(bool forceFull, const std::optional<QDateTime> &lastFullPullAt,
                 const QDateTime &now) {
  return forceFull || !lastFullPullAt || lastFullPullAt->secsTo(now) >= kFullPullEverySecs;
}

bool pullDue(const std::optional<QDateTime> &lastPullAt, bool dirty, const QDateTime &now) {
  return !lastPullAt || lastPullAt->secsTo(now) >= kPullDueSecs || dirty;
}

QString localStamp(const QDateTime &t) {
  return t.toLocalTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
}

namespace {
// A full pull rewrites tens of megabytes of documents; with SQLite's small
// default page cache most of that time goes to re-reading and re-writing the
// same pages. The cache is raised for the apply and put back afterwards.
class LargePageCache {
public:
  LargePageCache() {
    try {
      auto st = LocalDb::db().prepare(QStringLiteral("PRAGMA cache_size"));
      if (st.step()) previous_ = st.int64(0);
      LocalDb::db().exec(QStringLiteral("PRAGMA cache_size = -65536"));
    } catch (...) {
      previous_.reset();
    }
  }
  ~LargePageCache() {
    if (!previous_) return;
    try {
      LocalDb::db().exec(QStringLiteral("PRAGMA cache_size = %1").arg(*previous_));
    } catch (...) {
    }
  }

private:
  std::optional<qint64> previous_;
};
} // namespace

void apply(const PullResult &result, const QDateTime &now) {
  LargePageCache cache;
  LocalDb::tx([&] {
    for (const Fetched &f : result.tables) {
      if (f.merge) {
        for (const Row &row : f.rows)
          LocalDb::put(f.table, keyOf(f.table, row), row);
      } else {
        QList<std::pair<QString, Row>> docs;
        docs.reserve(f.rows.size());
        for (const Row &row : f.rows)
          docs.append({keyOf(f.table, row), row});
        LocalDb::replaceTable(f.table, docs);
      }
    }
    for (const Fetched &f : result.tables)
      if (f.cursor) LocalDb::setMeta(cursorKey(result.hotelId, f.table), *f.cursor);
    for (const auto &[key, value] : result.access)
      LocalDb::setMeta(key, value);
    LocalDb::setMeta(QStringLiteral("lastSync"), localStamp(now));
    LocalDb::setMeta(QStringLiteral("hasData:") + result.hotelId, QStringLiteral("1"));
  });
}

QString bookingsSignature(const Rows &rows) {
  if (rows.isEmpty()) return QStringLiteral("-");
  const auto isSet = [](const QJsonValue &v) {
    return v.isUndefined() || v.isNull() ? QStringLiteral("false") : QStringLiteral("true");
  };
  const auto text = [](const QJsonValue &v) {
    if (v.isString()) return v.toString();
    if (v.isDouble()) return QString::number(v.toDouble(), 'g', 17);
    if (v.isBool()) return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    return QStringLiteral("null");
  };
  QStringList parts;
  parts.reserve(rows.size());
  for (const Row &r : rows)
    parts << text(r.value("id")) + QLatin1Char(':') + text(r.value("status")) + QLatin1Char(':') +
                 isSet(r.value("paid_at")) + QLatin1Char(':') + isSet(r.value("accepted_at"));
  std::sort(parts.begin(), parts.end()); // code-unit order
  return parts.join(QLatin1Char('|'));
}

} // namespace TablePull
