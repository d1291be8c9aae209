#include "features/reports/hotel_metrics_service.h"

#include "features/hotel_common/business_clock.h"
#include "features/hotel_common/money.h"
#include "features/hotel_common/service_values.h"
#include "features/reports/hotel_metrics_engine.h"
#include "offline/failure_text.h"
#include "offline/offline_client.h"
#include "offline/reply.h"

#include <QHash>
#include <QJsonArray>
#include <QSet>
#include <QTimeZone>

namespace {

LocalQuery from(const QString &table) {
  return OfflineClient::instance().from(table);
}

int startHourOf(const std::optional<Row> &row) {
  if (!row) return 6;
  const QJsonValue v = row->value("day_start_hour");
  if (v.isNull() || v.isUndefined()) return 6;
  return int(sv::i(v));
}

QString requiredText(const Row &row, const char *column) {
  const QJsonValue v = row.value(QLatin1String(column));
  if (!v.isString()) throw sv::FormatError(QStringLiteral("%1: missing").arg(column));
  return v.toString();
}

// The day a room was created, on the hotel clock (UTC+2).
std::optional<QDate> openedOn(const QJsonValue &createdAt) {
  if (!createdAt.isString()) return std::nullopt;
  const QDateTime t = QDateTime::fromString(createdAt.toString(), Qt::ISODateWithMs);
  if (!t.isValid()) return std::nullopt;
  return BusinessClock::hotelDateAt(t);
}

const QJsonArray kCountedStatuses{QStringLiteral("in_house"), QStringLiteral("checked_out")};

Row object(const QJsonValue &v, const char *what) {
  return reply::map(v, QLatin1String(what));
}

} // namespace

QCoro::Task<int> HotelMetricsService::dayStartHour(QString providerId) {
  co_return startHourOf((co_await from("hotel_system_settings")
                             .select("day_start_hour")
                             .eq("provider_id", providerId)
                             .maybeSingle())
                            .maybeRow());
}

QCoro::Task<MetricsLive> HotelMetricsService::live(QString providerId) {
  std::exception_ptr failure;
  try {
    const QJsonObject params{{"p_pid", providerId}};
    const QJsonValue reply = co_await OfflineClient::instance().call(
        QStringLiteral("hotel_metrics_live"), params, RpcOptions::reads());
    const Row json = object(reply, "hotel_metrics_live");
    sv::requireDate(json.value("business_date"), "business_date");
    co_return MetricsLive{
        MetricsTotals::fromJson(object(json.value("tonight"), "tonight")),
        MetricsTotals::fromJson(object(json.value("month_to_date"), "month_to_date"))};
  } catch (...) {
    failure = std::current_exception();
  }
  if (!FailureText::isOffline(failure)) std::rethrow_exception(failure);
  co_return HotelMetricsEngine::live(co_await localInput(providerId, Nights::MonthToDate));
}

QCoro::Task<MetricsRange> HotelMetricsService::range(QString providerId, QDate from_, QDate to) {
  std::exception_ptr failure;
  try {
    const QJsonObject params{
        {"p_pid", providerId}, {"p_from", sv::d(from_)}, {"p_to", sv::d(to)}, {"p_gross", false}};
    const QJsonValue reply = co_await OfflineClient::instance().call(
        QStringLiteral("hotel_metrics_range"), params, RpcOptions::reads());
    co_return MetricsRange::fromJson(object(reply, "hotel_metrics_range"));
  } catch (...) {
    failure = std::current_exception();
  }
  if (!FailureText::isOffline(failure)) std::rethrow_exception(failure);
  co_return HotelMetricsEngine::compute(co_await localInput(providerId, Nights::Range, from_, to),
                                        from_, to);
}

QCoro::Task<MetricsInput> HotelMetricsService::localInput(QString providerId, Nights nights,
                                                          QDate from_, QDate to) {
  const auto settings = (co_await from("hotel_system_settings")
                             .select("gov_fee_percent, gov_fee_per_night, day_start_hour")
                             .eq("provider_id", providerId)
                             .maybeSingle())
                            .maybeRow();
  MetricsInput in;
  in.businessDate = BusinessClock::businessDate(startHourOf(settings));
  if (settings) {
    in.feePercent = sv::n(settings->value("gov_fee_percent"));
    in.feePerNight = Money::fromReplyOrZero(settings->value("gov_fee_per_night")).millis();
  }

  QHash<QString, QString> typeNames;
  for (const Row &t :
       (co_await from("room_types").select("id, name").eq("provider_id", providerId)).rows())
    typeNames.insert(sv::text(t.value("id")), sv::text(t.value("name")));
  const auto nameOf = [&typeNames](const QString &typeId) {
    return typeNames.value(typeId, QStringLiteral("—"));
  };

  const Rows rooms = (co_await from("hotel_rooms")
                          .select("id, room_type_id, status, created_at")
                          .eq("provider_id", providerId)
                          .byColumn())
                         .rows();
  const Rows closures = (co_await from("hotel_room_closures")
                             .select("room_id, from_date, to_date")
                             .eq("provider_id", providerId)
                             .byColumn())
                            .rows();
  QSet<QString> openEnded;
  for (const Row &c : closures) {
    MClosure closure{requiredText(c, "room_id"), sv::requireDate(c.value("from_date"), "from_date"),
                     std::nullopt};
    if (!c.value("to_date").isNull() && !c.value("to_date").isUndefined())
      closure.to = sv::requireDate(c.value("to_date"), "to_date");
    else
      openEnded.insert(closure.roomId);
    in.closures.append(closure);
  }
  for (const Row &r : rooms) {
    MRoom room;
    room.id = requiredText(r, "id");
    room.roomTypeId = requiredText(r, "room_type_id");
    room.typeName = nameOf(room.roomTypeId);
    room.openedOn = openedOn(r.value("created_at"));
    in.rooms.append(room);
  }
  // A room under maintenance is out of service from today on, closure row or not.
  for (const Row &r : rooms)
    if (r.value("status").toString() == QLatin1String("maintenance") &&
        !openEnded.contains(sv::text(r.value("id"))))
      in.closures.append({sv::text(r.value("id")), in.businessDate, std::nullopt});

  LocalQuery stayQuery =
      from("hotel_stays")
          .select("room_id, room_type_id, source, check_in, check_out, status, total")
          .eq("provider_id", providerId)
          .byColumn();
  if (nights != Nights::All) {
    const QDate bd = in.businessDate;
    const QDate first = nights == Nights::MonthToDate ? QDate(bd.year(), bd.month(), 1) : from_;
    const QDate last = nights == Nights::MonthToDate || to > bd ? bd : to;
    // A superset on purpose: the engine still selects night by night.
    stayQuery.inFilter("status", kCountedStatuses)
        .gte("check_out", sv::d(first))
        .lt("check_in", sv::d(last.addDays(1)));
  }
  const Rows stays = (co_await stayQuery).rows();
  in.stays.reserve(stays.size());
  for (const Row &s : stays) {
    MStay stay;
    const QJsonValue room = s.value("room_id");
    if (room.isString()) stay.roomId = room.toString();
    stay.roomTypeId = sv::text(s.value("room_type_id"));
    stay.typeName = nameOf(stay.roomTypeId);
    const QJsonValue source = s.value("source");
    stay.source = source.isString() ? source.toString() : QStringLiteral("internal");
    stay.checkIn = sv::requireDate(s.value("check_in"), "check_in");
    stay.checkOut = sv::requireDate(s.value("check_out"), "check_out");
    stay.status = sv::text(s.value("status"));
    stay.total = Money::fromReplyOrZero(s.value("total")).millis();
    in.stays.append(stay);
  }
  co_return in;
}
