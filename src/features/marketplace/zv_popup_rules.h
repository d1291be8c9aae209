#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>

class HsController;
struct HsReservation;

// What the booking request popup shows of one reservation, read from the
// desk's controller.
namespace ZvPopupRules {

// A paid marketplace booking that waits for the hotel's confirmation: confirmed, paid, and not
// a stay yet.
bool paidToConfirm(const HsReservation &r);
// Whether the popup asks the hotel about the reservation: a request that waits for its answer
// (HsController::zvAwaitsHotel) or a paid booking to confirm. A request the hotel accepted waits
// for the guest's payment and is not asked again.
bool asks(const HsReservation &r);

// Rooms of the reservation's type free on every night of its stay: the type's
// rooms not in maintenance less the most rooms that confirmed or in-house
// reservations of the type hold on one of its nights (each by its rooms count).
int freeCount(const HsController &c, const HsReservation &r);
// The rooms of the type, not in maintenance, that no other confirmed or
// in-house reservation holds during the stay; in the controller's order.
QStringList freeRooms(const HsController &c, const HsReservation &r);

// "وصل قبل …" of the creation time.
QString arrivalAgo(const std::optional<QDateTime> &created, const QDateTime &now);
// The waiting note of a new request and whether it is urgent (red).
std::pair<QString, bool> waitingNote(const HsReservation &r, int windowMinutes,
                                     const QDateTime &now);
QString guestsText(int adults, int children);
// The payment method's label, none for a key without one.
std::optional<QString> payLabel(const QString &key);
// 10 -> "10", 7.5 -> "7.5".
QString rateText(double rate);
// "الاثنين 14 ديسمبر" of the business date plus the offset.
QString dayLabel(int offset);
// Two decimals, no symbol.
QString amount(double units);

inline const QStringList kRejectReasons = {
    QStringLiteral("لا تتوفر غرف لهذه الفترة"), QStringLiteral("الغرف في الصيانة"),
    QStringLiteral("الفندق مغلق في هذه التواريخ"), QStringLiteral("سبب آخر")};

} // namespace ZvPopupRules
