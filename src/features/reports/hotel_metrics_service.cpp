/*
 * Answers the hotel's occupancy and revenue questions from the backend, and from the local replica
 * when the call fails as offline. live and range share that path: call, parse the reply, and on an
 * offline failure read localInput and hand it to HotelMetricsEngine. localInput reads the settings
 * first, because the start hour gives the business date, which in turn limits the stays worth
 * reading. Replica rows become plain records with parsed dates and money in thousandths, so the
 * engine itself needs no database.
 */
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

// A parameter or variable called `from` hides this helper, which is why localInput takes its first
// date as `from_`.
LocalQuery from(const QString &table) {
  return OfflineClient::instance().from(table);
}

// A null or absent value gives 6, but a stored 0 is a real hour and is kept.
int startHourOf(const std::optional<Row> &row) {
  if (!row) return 6;
  const QJsonValue v = row->value("day_start_hour");
  if (v.isNull() || v.isUndefined()) return 6;
  return int(sv::i(v));
}

// For ids that the figures cannot do without: a value that is not a string stops the whole read
// with an error naming the column.
QString requiredText(const QJsonValue &v, const char *column) {
  if (!v.isString()) throw sv::FormatError(QStringLiteral("%1: missing").arg(column));
  return v.toString();
}

// The day a room was created, on the hotel clock (UTC+2).
std::optional<QDate> openedOn(const QJsonValue &createdAt) {
  // No readable creation time means no opening day, and the engine then takes the room as active
  // from the start of the range.
  if (!createdAt.isString()) return std::nullopt;
  const QDateTime t = QDateTime::fromString(createdAt.toString(), Qt::ISODateWithMs);
  if (!t.isValid()) return std::nullopt;
  return BusinessClock::hotelDateAt(t);
}

// The same two statuses that HotelMetricsEngine::compute accepts. Change both together: one added
// only there would be filtered out here before the engine sees it.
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
  // co_await is not allowed inside a catch block, so the exception is kept here and the local
  // figures are worked out after it.
  std::exception_ptr failure;
  try {
    const QJsonObject params{{"p_pid", providerId}};
    const QJsonValue reply = co_await OfflineClient::instance().call(
        QStringLiteral("hotel_metrics_live"), params, RpcOptions::reads());
    const Row json = object(reply, "hotel_metrics_live");
    // The date is not kept; the call is made for its check of the reply.
    sv::requireDate(json.value("business_date"), "business_date");
    co_return MetricsLive{
        MetricsTotals::fromJson(object(json.value("tonight"), "tonight")),
        MetricsTotals::fromJson(object(json.value("month_to_date"), "month_to_date"))};
  } catch (...) {
    failure = std::current_exception();
  }
  // Other failures go on to the caller, so a refused or broken request is not hidden behind local
  // figures.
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
  // The engine gets the same dates as the read, since the input holds just the stays that can
  // matter for them.
  MetricsRange local = HotelMetricsEngine::compute(
      co_await localInput(providerId, Nights::Range, from_, to), from_, to);
  // Lets the caller tell these figures from the backend's.
  local.onDevice = true;
  co_return local;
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
  // Without a settings row the fees keep the defaults of MetricsInput.
  if (settings) {
    in.feePercent = sv::n(settings->value("gov_fee_percent"));
    // In thousandths, the unit of the stay totals, as the engine adds the two together.
    in.feePerNight = Money::fromReplyOrZero(settings->value("gov_fee_per_night")).millis();
  }

  QHash<QString, QString> typeNames;
  for (const Row &t :
       (co_await from("room_types").select("id, name").eq("provider_id", providerId)).rows())
    typeNames.insert(sv::text(t.value("id")), sv::text(t.value("name")));
  // A type that is not in room_types shows as a dash; its rooms and stays still count.
  const auto nameOf = [&typeNames](const QString &typeId) {
    return typeNames.value(typeId, QStringLiteral("—"));
  };

  // Read by column and used by position, in the order selected.
  const LocalQuery roomQuery = from("hotel_rooms")
                                   .select("id, room_type_id, status, created_at")
                                   .eq("provider_id", providerId)
                                   .byColumn();
  const ColumnTable rooms = (co_await roomQuery).table();
  const LocalQuery closureQuery = from("hotel_room_closures")
                                      .select("room_id, from_date, to_date")
                                      .eq("provider_id", providerId)
                                      .byColumn();
  const ColumnTable closures = (co_await closureQuery).table();
  // The column number is the place in that query's select list, so reordering a list means
  // changing the numbers used with it.
  const auto cell = [](const ColumnTable &t, qsizetype r, qsizetype c) {
    return ColumnTable::json(t.at(r, c));
  };
  // Rooms that already have a closure without an end; the maintenance step below adds none for
  // them. For the others it adds one from the business date, where the engine's range stops, so it
  // can affect no night but that last one.
  QSet<QString> openEnded;
  for (qsizetype r = 0; r < closures.size(); ++r) {
    MClosure closure{requiredText(cell(closures, r, 0), "room_id"),
                     sv::requireDate(cell(closures, r, 1), "from_date"), std::nullopt};
    const QJsonValue to_ = cell(closures, r, 2);
    if (!to_.isNull() && !to_.isUndefined())
      closure.to = sv::requireDate(to_, "to_date");
    else
      openEnded.insert(closure.roomId);
    in.closures.append(closure);
  }
  in.rooms.reserve(rooms.size());
  for (qsizetype r = 0; r < rooms.size(); ++r) {
    MRoom room;
    room.id = requiredText(cell(rooms, r, 0), "id");
    room.roomTypeId = requiredText(cell(rooms, r, 1), "room_type_id");
    room.typeName = nameOf(room.roomTypeId);
    room.openedOn = openedOn(cell(rooms, r, 3));
    in.rooms.append(room);
  }
  // A room under maintenance is out of service from today on, closure row or not.
  for (qsizetype r = 0; r < rooms.size(); ++r)
    if (cell(rooms, r, 2).toString() == QLatin1String("maintenance") &&
        !openEnded.contains(sv::text(cell(rooms, r, 0))))
      in.closures.append({sv::text(cell(rooms, r, 0)), in.businessDate, std::nullopt});

  LocalQuery stayQuery =
      from("hotel_stays")
          .select("room_id, room_type_id, source, check_in, check_out, status, total")
          .eq("provider_id", providerId)
          .byColumn();
  // Cuts the read down to stays that may touch the nights asked for. For the 10th to the 12th, one
  // leaving on the 10th is still read although its last night was the 9th; the engine then finds
  // no night of it in range and skips it.
  if (nights != Nights::All) {
    const QDate bd = in.businessDate;
    const QDate first = nights == Nights::MonthToDate ? QDate(bd.year(), bd.month(), 1) : from_;
    // The same cut at the business date as in the engine, so arrivals after it are not read.
    const QDate last = nights == Nights::MonthToDate || to > bd ? bd : to;
    // A superset on purpose: the engine still selects night by night.
    stayQuery.inFilter("status", kCountedStatuses)
        .gte("check_out", sv::d(first))
        .lt("check_in", sv::d(last.addDays(1)));
  }
  const ColumnTable stays = (co_await stayQuery).table();
  in.stays.reserve(stays.size());
  for (qsizetype r = 0; r < stays.size(); ++r) {
    MStay stay;
    const QJsonValue room = cell(stays, r, 0);
    // Left unset for a stay without a room; the engine then files it under the stay's own room
    // type.
    if (room.isString()) stay.roomId = room.toString();
    stay.roomTypeId = sv::text(cell(stays, r, 1));
    stay.typeName = nameOf(stay.roomTypeId);
    const QJsonValue source = cell(stays, r, 2);
    // Stays without a source are grouped with those marked internal.
    stay.source = source.isString() ? source.toString() : QStringLiteral("internal");
    stay.checkIn = sv::requireDate(cell(stays, r, 3), "check_in");
    stay.checkOut = sv::requireDate(cell(stays, r, 4), "check_out");
    stay.status = sv::text(cell(stays, r, 5));
    // A whole-stay amount, which the engine divides by the nights.
    stay.total = Money::fromReplyOrZero(cell(stays, r, 6)).millis();
    in.stays.append(stay);
  }
  co_return in;
}
