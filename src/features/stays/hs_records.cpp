/*
 * Turns JSON rows into the front desk's rooms, reservations and expenses, and stored status words
 * into enums. Stay rows and marketplace booking rows both end as HsReservation, told apart by
 * stayId, which only stays carry. Dates become offsets from the day the caller passes, so records
 * that are compared must be built with the same day. The time left and the base total are worked
 * out later from the record, the latter falling back on the HsData prices.
 */
#include "features/stays/hs_records.h"

#include "features/hotel_common/service_values.h"
#include "features/stays/hs_data.h"

#include <QJsonArray>

namespace {

const QString kDash = QStringLiteral("—");

// The fallback replaces only null or missing values; an empty string does not trigger it.
QString textOr(const QJsonValue &v, const QString &fallback) {
  return v.isNull() || v.isUndefined() ? fallback : sv::text(v);
}

std::optional<QString> optText(const QJsonValue &v) {
  if (v.isNull() || v.isUndefined()) return std::nullopt;
  return sv::text(v);
}

// A type id that is not in the map gives the dash instead of an empty name.
QString typeName(const Row &row, const QHash<QString, QString> &typeNames) {
  return typeNames.value(sv::text(row.value("room_type_id")), kDash);
}

// The embedded customer profile, whether it arrives as one object or a list.
Row profileOf(const Row &row) {
  const QJsonValue p = row.value("profiles");
  if (p.isObject()) return p.toObject();
  // Only the first profile of a list counts; an empty list falls through to an empty row.
  if (p.isArray() && !p.toArray().isEmpty()) return p.toArray().first().toObject();
  return {};
}

} // namespace

// Unknown words read as available, so a new status needs a branch here and a case in
// hsRoomStatusText, or its rooms would show as free.
HsRoomStatus hsRoomStatusOf(const QString &stored) {
  if (stored == QLatin1String("occupied")) return HsRoomStatus::occupied;
  if (stored == QLatin1String("reserved")) return HsRoomStatus::reserved;
  if (stored == QLatin1String("cleaning")) return HsRoomStatus::cleaning;
  if (stored == QLatin1String("maintenance")) return HsRoomStatus::maintenance;
  return HsRoomStatus::available;
}

QString hsRoomStatusText(HsRoomStatus status) {
  switch (status) {
  case HsRoomStatus::occupied:
    return QStringLiteral("occupied");
  case HsRoomStatus::reserved:
    return QStringLiteral("reserved");
  case HsRoomStatus::cleaning:
    return QStringLiteral("cleaning");
  case HsRoomStatus::maintenance:
    return QStringLiteral("maintenance");
  case HsRoomStatus::available:
    break;
  }
  return QStringLiteral("available");
}

HsRoom HsRoom::from(const Row &row, const QHash<QString, QString> &typeNames) {
  HsRoom r;
  r.number = sv::text(row.value("room_number"));
  const QJsonValue floor = row.value("floor");
  r.floor = floor.isNull() || floor.isUndefined() ? 1 : int(sv::i(floor));
  r.type = typeName(row, typeNames);
  r.status = hsRoomStatusOf(sv::text(row.value("status")));
  r.id = sv::text(row.value("id"));
  return r;
}

// Never gives pending; any unknown word counts as confirmed and so stays in the list.
HsResStatus hsStayStatusOf(const QString &stored) {
  if (stored == QLatin1String("in_house")) return HsResStatus::inHouse;
  if (stored == QLatin1String("checked_out")) return HsResStatus::checkedOut;
  if (stored == QLatin1String("cancelled")) return HsResStatus::cancelled;
  return HsResStatus::confirmed;
}

int hsDayOffset(const QJsonValue &dateText, const QDate &today) {
  const auto date = sv::date(dateText);
  // With today on the 10th, the 13th gives 3 and the 8th gives -2. A missing date gives 0, which
  // looks the same as today.
  return date ? int(today.daysTo(*date)) : 0;
}

HsReservation HsReservation::fromStay(const Row &row, const QHash<QString, QString> &typeNames,
                                      const QHash<QString, QString> &roomNumbers,
                                      const QDate &today) {
  HsReservation r;
  r.id = sv::text(row.value("id"));
  r.guest = textOr(row.value("guest_name"), kDash);
  r.phone = textOr(row.value("guest_phone"), kDash);
  r.type = typeName(row, typeNames);
  r.inDay = hsDayOffset(row.value("check_in"), today);
  r.outDay = hsDayOffset(row.value("check_out"), today);
  r.platform = row.value("source").toString() == QLatin1String("platform");
  r.status = hsStayStatusOf(row.value("status").toString());
  const auto roomId = optText(row.value("room_id"));
  // A room id outside the loaded rooms leaves the room unset.
  if (roomId && roomNumbers.contains(*roomId)) r.room = roomNumbers.value(*roomId);
  // Only the stay row's own amount: StaySums::setOn adds payments and subtracts refunds on top, so
  // it must run once per freshly built record.
  r.paid = sv::n(row.value("paid"));
  r.bookingId = optText(row.value("booking_id"));
  r.stayId = r.id;
  r.total = sv::n(row.value("total"));
  return r;
}

HsReservation HsReservation::fromBooking(const Row &row, const QHash<QString, QString> &typeNames,
                                         const QDate &today) {
  HsReservation r;
  const QString bookingId = sv::text(row.value("id"));
  const Row profile = profileOf(row);
  // The prefix keeps a booking's id distinct from the bare id of a stay. stayId stays unset, which
  // makes StaySums skip this record.
  r.id = QStringLiteral("b_") + bookingId;
  // The name on the booking wins over the profile's; the generic word for a customer is used when
  // both are null or missing.
  if (auto name = optText(row.value("customer_name")))
    r.guest = *name;
  else if (auto full = optText(profile.value("full_name")))
    r.guest = *full;
  else
    r.guest = QStringLiteral("زبون");
  r.phone = textOr(profile.value("phone"), kDash);
  r.type = typeName(row, typeNames);
  r.inDay = hsDayOffset(row.value("check_in"), today);
  r.outDay = hsDayOffset(row.value("check_out"), today);
  r.platform = true;
  r.status = row.value("status").toString() == QLatin1String("pending") ? HsResStatus::pending
                                                                        : HsResStatus::confirmed;
  const double amount = sv::n(row.value("amount"));
  const QJsonValue paidAt = row.value("paid_at");
  // Payment is all or nothing: an amount of 400 counts as 400 paid once paid_at is set, and as 0
  // before.
  r.paid = paidAt.isNull() || paidAt.isUndefined() ? 0.0 : amount;
  r.bookingId = bookingId;
  r.total = amount;
  r.bookingCode = optText(row.value("booking_code"));
  r.adults = int(sv::i(row.value("adults_count")));
  r.children = int(sv::i(row.value("children_count")));
  const QJsonValue rooms = row.value("rooms_count");
  // A missing count means one room, while a stored 0 is kept; occupancyOn counts that as one.
  r.rooms = rooms.isNull() || rooms.isUndefined() ? 1 : int(sv::i(rooms));
  r.payMethod = optText(row.value("payment_method"));
  const QDateTime created =
      QDateTime::fromString(sv::text(row.value("created_at")), Qt::ISODateWithMs);
  // An unreadable time leaves createdAt unset, so zvLeft returns nothing instead of a false
  // deadline.
  if (created.isValid()) r.createdAt = created.toLocalTime();
  // The whole row is kept because waitsForHotel hands it to the hook that decides whether the
  // hotel must still act.
  r.booking = row;
  return r;
}

double HsReservation::baseTotal() const {
  if (total) return *total;
  // Without a total, days 2 to 5 at a base price of 180 give 3 * 180 = 540.
  return double(outDay - inDay) * HsData::prices.value(type, 0);
}

std::optional<std::chrono::milliseconds> HsReservation::zvLeft(int windowMinutes,
                                                               const QDateTime &now) const {
  if (!createdAt) return std::nullopt;
  // Widened before multiplying so that a long window cannot overflow int. Sent at 10:00 with a
  // 60-minute window, a request has 900000 ms left at 10:45.
  const QDateTime deadline = createdAt->addSecs(qint64(windowMinutes) * 60);
  return std::chrono::milliseconds(now.msecsTo(deadline));
}

QString zvLeftLabel(std::chrono::milliseconds left) {
  if (left.count() < 0) return QStringLiteral("انتهت المهلة");
  // Part minutes are dropped: 7500000 ms is 125 minutes, shown as 2:05, and anything from 0 to
  // 59999 ms shows 0 minutes, not overdue.
  const qint64 minutes = left.count() / 60000;
  const qint64 hours = minutes / 60;
  if (hours == 0) return QString::number(minutes) + QStringLiteral(" دقيقة");
  return QString::number(hours) + QLatin1Char(':') +
         QString::number(minutes % 60).rightJustified(2, QLatin1Char('0')) +
         QStringLiteral(" ساعة");
}

HsExpense HsExpense::from(const Row &row, const QDate &today) {
  HsExpense e;
  e.category = sv::text(row.value("category"));
  e.amount = sv::n(row.value("amount"));
  e.note = textOr(row.value("note"), kDash);
  // An expense without a readable date falls on the business date, offset 0.
  e.day = hsDayOffset(row.value("expense_date"), today);
  return e;
}
