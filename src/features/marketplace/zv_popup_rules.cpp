/*
 * Decides which reservations the booking request popup asks about and builds the texts and room
 * figures it shows. The functions keep no state of their own: they read the controller's
 * reservations and rooms, and the current time is passed in where it matters. The two availability
 * functions share one rule for which reservations occupy rooms, and both treat a stay as the
 * nights from inDay up to, but not including, outDay.
 */
#include "features/marketplace/zv_popup_rules.h"

#include "features/hotel_common/money.h"
#include "features/stays/hs_controller.h"

#include <QHash>

#include <algorithm>
#include <chrono>

namespace ZvPopupRules {

namespace {

// The shared occupancy test of freeCount and freeRooms; requests still waiting for an answer take
// no room.
bool holds(const HsReservation &o) {
  return o.status == HsResStatus::confirmed || o.status == HsResStatus::inHouse;
}

} // namespace

// Such a booking is confirmed and so passes holds() too, which is why the availability functions
// leave out the reservation they are asked about.
bool paidToConfirm(const HsReservation &r) {
  return r.status == HsResStatus::confirmed && r.platform && r.bookingId && !r.stayId && r.paid > 0;
}

bool asks(const HsReservation &r) {
  return HsController::zvAwaitsHotel(r) || paidToConfirm(r);
}

// Takes the busiest night, not the sum over the stay. With 10 rooms, 3 held on the first night and
// 4 on the second, 6 are free; two bookings of 2 rooms on different nights cost 2, not 4. The
// result is negative when more rooms are held than exist, and the full total when the stay has no
// nights.
int freeCount(const HsController &c, const HsReservation &r) {
  const int total = c.totalOfType(r.type);
  int most = 0;
  for (int n = r.inDay; n < r.outDay; ++n) {
    int held = 0;
    for (const HsReservation &o : c.reservations)
      if (o.id != r.id && o.type == r.type && holds(o) && o.inDay <= n && n < o.outDay)
        held += std::max(1, o.rooms);
    most = std::max(most, held);
  }
  return total - most;
}

// Two stays collide when each begins before the other ends, so a guest leaving on day 8 does not
// block one arriving on day 8. A reservation matching no room number blocks nothing here but still
// counts in freeCount, so this list can be longer than that count.
QStringList freeRooms(const HsController &c, const HsReservation &r) {
  QStringList out;
  for (const HsRoom &room : c.rooms) {
    if (room.type != r.type || room.status == HsRoomStatus::maintenance) continue;
    const bool taken = std::any_of(
        c.reservations.begin(), c.reservations.end(), [&](const HsReservation &o) {
          return o.id != r.id && o.room == room.number && holds(o) && o.inDay < r.outDay &&
                 r.inDay < o.outDay;
        });
    if (!taken) out << room.number;
  }
  return out;
}

// A creation time ahead of `now`, as when clocks differ, gives negative minutes and reads as just
// arrived. Units are cut, not rounded: 119 minutes shows 1 hour and 1500 minutes shows 1 day.
QString arrivalAgo(const std::optional<QDateTime> &created, const QDateTime &now) {
  const qint64 mins = created ? created->secsTo(now) / 60 : 0;
  if (!created || mins < 1) return QStringLiteral("وصل قبل لحظات");
  if (mins < 60) return QStringLiteral("وصل قبل %1 دقيقة").arg(mins);
  if (mins < 1440) return QStringLiteral("وصل قبل %1 ساعة").arg(mins / 60);
  return QStringLiteral("وصل قبل %1 يوم").arg(mins / 1440);
}

// Without a remaining time from zvLeft the note has no deadline part and is not urgent. Past the
// deadline it is urgent; before it, 29 minutes left is urgent and 30 is not.
std::pair<QString, bool> waitingNote(const HsReservation &r, int windowMinutes,
                                     const QDateTime &now) {
  QString text = QStringLiteral("🕒 ") + arrivalAgo(r.createdAt, now) + QStringLiteral(" · بانتظار ردك");
  const auto left = r.zvLeft(windowMinutes, now);
  if (!left) return {text, false};
  if (left->count() < 0)
    text += QStringLiteral(" · انتهت المهلة وسيُرفض تلقائيًا");
  else
    text += QStringLiteral(" · يتبقى ") + zvLeftLabel(*left) + QStringLiteral(" وإلا يُرفض تلقائيًا");
  const auto mins = std::chrono::duration_cast<std::chrono::minutes>(*left).count();
  return {text, left->count() < 0 || mins < 30};
}

// Below one guest in total gives a dash. The singular noun is used for exactly 1, so 2 children
// with no adults still print a count of 0 adults first.
QString guestsText(int adults, int children) {
  if (adults + children < 1) return QStringLiteral("—");
  QString t = adults == 1 ? QStringLiteral("%1 بالغ").arg(adults)
                          : QStringLiteral("%1 بالغين").arg(adults);
  if (children >= 1)
    t += children == 1 ? QStringLiteral(" · %1 طفل").arg(children)
                       : QStringLiteral(" · %1 أطفال").arg(children);
  return t;
}

// Two wallet keys share one label. The match is exact and case-sensitive, and an unknown key gives
// none so that the caller chooses what to show.
std::optional<QString> payLabel(const QString &key) {
  static const QHash<QString, QString> labels = {
      {"wallet_balance", QStringLiteral("رصيد المحفظة")}, {"wallet", QStringLiteral("رصيد المحفظة")},
      {"cash", QStringLiteral("نقداً عند الوصول")},        {"gpay", QStringLiteral("جي باي")},
      {"edfali", QStringLiteral("ادفعلي")},                {"sadad", QStringLiteral("سداد")},
      {"moamalat", QStringLiteral("معاملات")},             {"mobicash", QStringLiteral("موبي كاش")},
      {"lypay", QStringLiteral("لي باي")},                 {"onepay", QStringLiteral("وان باي")},
      {"card", QStringLiteral("بطاقة")},
      // Paid at the desk on arrival; shown in the property's own word.
      {"hotel", QStringLiteral("الدفع في الفندق")}};
  const auto it = labels.find(key);
  if (it == labels.end()) return std::nullopt;
  return *it;
}

// The whole-number test comes before rounding, so 10 prints "10" while 9.96 prints "10.0".
QString rateText(double rate) {
  if (rate == std::trunc(rate)) return QString::number(qint64(rate));
  return QString::number(rate, 'f', 1);
}

QString dayLabel(int offset) {
  static const QStringList days = {
      QStringLiteral("الاثنين"), QStringLiteral("الثلاثاء"), QStringLiteral("الأربعاء"),
      QStringLiteral("الخميس"),  QStringLiteral("الجمعة"),   QStringLiteral("السبت"),
      QStringLiteral("الأحد")};
  static const QStringList months = {
      QStringLiteral("يناير"), QStringLiteral("فبراير"), QStringLiteral("مارس"),
      QStringLiteral("أبريل"), QStringLiteral("مايو"),   QStringLiteral("يونيو"),
      QStringLiteral("يوليو"), QStringLiteral("أغسطس"),  QStringLiteral("سبتمبر"),
      QStringLiteral("أكتوبر"), QStringLiteral("نوفمبر"), QStringLiteral("ديسمبر")};
  const QDate d = HsController::dateOf(offset);
  // Qt counts weekdays and months from 1, hence the minus ones. at() has no fallback, so dateOf
  // has to give a valid date.
  return days.at(d.dayOfWeek() - 1) + QLatin1Char(' ') + QString::number(d.day()) +
         QLatin1Char(' ') + months.at(d.month() - 1);
}

QString amount(double units) {
  return Money::fromUnits(units).plain();
}

} // namespace ZvPopupRules
