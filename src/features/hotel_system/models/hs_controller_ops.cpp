/*
 * Carries out the front desk's writes: bookings, room assignment, arrivals, departures, room
 * states, rooms, expenses and the mode switch. An operation first copies what it needs out of the
 * controller and checks it, then passes exec() a coroutine that does the writes one after another.
 * The controller can go away during a wait, so code that resumes reads the shared alive flag
 * before it touches members. Where a stay and its room both change, the stay is written first, and
 * a failure on the room is reported as a partly stored result.
 */
#include "features/hotel_system/models/hs_controller.h"

#include "features/hotel_system/payment_methods.h"
#include "features/hotel_system/services/hotel_contracts_service.h"
#include "features/hotel_system/services/hotel_system_service.h"
#include "offline/offline_client.h"
#include "platform/system/time_limit.h"

#include <QSet>

#include <chrono>
#include <cmath>

// The front desk's write operations. Each runs its writes through exec(),
// which reloads the lists, reports a failure and notifies the screens.
//
// An operation of several writes checks what can be checked before the first
// one, so that a predictable refusal stores nothing; when a later write still
// fails, the message says what was stored.

namespace {

const QString kInHouse = QString("in_house");
const QString kConfirmed = QString("confirmed");

// {column: value}, built outside the coroutines (their compiler chokes on
// initializer lists inside them).
Row statusRow(const QString &value, const QString &column = "status") {
  Row r;
  r.insert(column, value);
  return r;
}

bool validAmount(double v) {
  return std::isfinite(v) && v >= 0;
}
bool validPercent(double v) {
  return std::isfinite(v) && v >= 0 && v <= 100;
}

void requireAmounts(double total, double discountPercent) {
  if (!validAmount(total)) throw HsOpError(QString("مبلغ الإقامة غير صالح."));
  if (!validPercent(discountPercent))
    throw HsOpError(QString("نسبة الخصم يجب أن تكون بين 0 و100."));
}

} // namespace

// The result tells whether the action went through, not whether the lists were read again: a
// failed reload still gives true. If the controller is gone when the action ends, the result is
// false even for a stored write. The action is a parameter, so it and the values it captured live
// in this coroutine's frame until the writes are finished.
QCoro::Task<bool> HsController::exec(std::function<QCoro::Task<void>()> action) {
  auto alive = alive_;
  // The exception is kept for later because C++ does not allow co_await inside a catch block, and
  // the failure path has to wait for a reload.
  std::exception_ptr failure;
  try {
    co_await action();
  } catch (...) {
    failure = std::current_exception();
  }
  if (!*alive) co_return false;

  if (!failure) {
    std::exception_ptr reloadFailure;
    try {
      co_await loadLive();
      // The write is stored, so the answer stays true although there is no controller left to
      // refresh.
      if (!*alive) co_return true;
      co_await refreshMetrics(false);
    } catch (...) {
      reloadFailure = std::current_exception();
    }
    if (!*alive) co_return true;
    if (reloadFailure) {
      // The write is stored; only the lists could not be read again.
      toast(kLoadFailPrefix + errorText(reloadFailure));
      // A second try at the lists, after the user was told; if it fails too, the old state stays
      // and changed() is still emitted.
      try {
        co_await loadLive();
      } catch (...) {
      }
      if (!*alive) co_return true;
    }
    emit changed();
    co_return true;
  }

  toast(messageFor(failure));
  // Reloaded after a failure as well, because an action of several writes may have stored some of
  // them before it threw.
  try {
    co_await loadLive();
  } catch (...) {
  }
  if (!*alive) co_return false;
  emit changed();
  co_return false;
}

QCoro::Task<bool> HsController::addReservation(HsNewReservation r) {
  if (!providerId || !typeIds.contains(r.typeName)) co_return false;
  const QString pid = *providerId;
  const QString typeId = typeIds.value(r.typeName);
  // A method with nothing paid, or an amount without a method, records no payment; the method and
  // agency checks below then do not apply.
  const bool pays = r.payMethod && r.paidNow > 0;
  try {
    requireAmounts(r.total, r.discountPercent);
    // Checked even when no payment will be recorded, so a negative amount refuses the booking
    // instead of being dropped silently.
    if (!std::isfinite(r.paidNow) || r.paidNow < 0)
      throw HsOpError(QString("المبلغ المدفوع غير صالح."));
    if (pays && !kAllPayLabels().contains(*r.payMethod))
      throw HsOpError(QString("طريقة الدفع غير معروفة."));
    // A payment on credit needs someone to charge it to; without an agency the whole booking is
    // refused before it is stored.
    if (pays && *r.payMethod == QLatin1String("agency_credit") &&
        (!r.paymentAgencyId || r.paymentAgencyId->isEmpty()))
      throw HsOpError(QString("اختر الوكالة أو الشركة التي يُقيَّد عليها الحساب الآجل."));
  } catch (const HsOpError &e) {
    toast(e.message());
    co_return false;
  }

  const QDate checkIn = dateOf(r.checkInDay);
  // The stay ends on the day after its last night: check-in day 3 with 2 nights gives day 5.
  const QDate checkOut = dateOf(r.checkInDay + r.nights);
  co_return co_await exec([=]() -> QCoro::Task<void> {
    AddStayOptions o;
    o.docType = r.docType;
    o.docNumber = r.docNumber;
    o.agencyId = r.agencyId;
    o.categoryId = r.categoryId;
    o.discountPercent = r.discountPercent;
    o.discountNote = r.discountNote;
    // The new stay's id ties the companions and the payment to it, so this write has to come
    // first.
    const QString stayId = co_await HotelSystemService::addStay(
        checkIn, checkOut, r.guestName,
        r.phone.isEmpty() ? std::nullopt : std::optional<QString>(r.phone), pid, typeId, r.total,
        QString("internal"), kConfirmed, o);
    try {
      if (!r.companions.isEmpty()) {
        QList<HotelSystemService::Companion> list;
        for (const auto &c : r.companions)
          list.append({c.second, c.first});
        co_await HotelSystemService::addStayGuests(pid, stayId, list);
      }
    } catch (...) {
      // Throwing here also skips the payment below, so the message names the payment too when one
      // was due.
      throw HsOpError(pays ? QString("حُفظ الحجز، لكن تعذّر حفظ المرافقين والدفعة. "
                                     "أكملهما من ملف النزيل.")
                           : QString("حُفظ الحجز، لكن تعذّر حفظ المرافقين. "
                                     "أكملهم من ملف النزيل."));
    }
    if (pays) {
      try {
        co_await HotelSystemService::addPayment(pid, stayId, *r.payMethod, r.paymentAgencyId,
                                                r.paidNow);
      } catch (...) {
        throw HsOpError(QString("حُفظ الحجز، لكن تعذّر تسجيل الدفعة. سجّلها من ملف النزيل."));
      }
    }
  });
}

QCoro::Task<bool> HsController::addGroupReservation(HsGroupBooking g) {
  int totalRooms = 0;
  // Negative counts are taken as 0: rooms of 2, -1 and 3 give 5. The planning loop skips the same
  // entries, so the planned counts add up to this total.
  for (int n : g.rooms)
    totalRooms += std::max(0, n);
  if (!providerId || totalRooms == 0) co_return false;
  const QString pid = *providerId;

  // Every room's type and price, checked before the group is stored.
  struct Planned {
    QString typeId;
    HsGroupPrice price;
    int count = 0;
  };
  QList<Planned> plan;
  try {
    // One missing type or price refuses the whole group, and entries with no rooms are not checked
    // at all.
    for (auto it = g.rooms.cbegin(); it != g.rooms.cend(); ++it) {
      if (it.value() <= 0) continue;
      if (!typeIds.contains(it.key()))
        throw HsOpError(QString("نوع الغرفة «%1» غير متاح.").arg(it.key()));
      if (!g.prices.contains(it.key()))
        throw HsOpError(QString("لا يوجد سعر لنوع الغرفة «%1».").arg(it.key()));
      const HsGroupPrice price = g.prices.value(it.key());
      requireAmounts(price.total, price.discountPercent);
      plan.append({typeIds.value(it.key()), price, it.value()});
    }
  } catch (const HsOpError &e) {
    toast(e.message());
    co_return false;
  }

  const QDate checkIn = dateOf(g.checkInDay);
  const QDate checkOut = dateOf(g.checkInDay + g.nights);
  co_return co_await exec([=]() -> QCoro::Task<void> {
    // Stored ahead of the stays, which carry its id. If a stay fails later, the group remains with
    // the stays made so far.
    const QString groupId = co_await HotelContractsService::addGroup(pid, g.agencyId, g.billMode,
                                                                     g.groupName, totalRooms);
    // Counts the stays already stored. It numbers the guests across room types, so with 2 rooms of
    // one type and 3 of the next the last guest ends in "(5)". If the third of those 5 fails, the
    // message reports 2 of 5.
    int n = 0;
    try {
      for (const Planned &p : plan) {
        for (int k = 0; k < p.count; ++k) {
          AddStayOptions o;
          o.docType = QString("id_card");
          o.docNumber = g.docNumber;
          o.agencyId = g.agencyId;
          o.categoryId = g.categoryId;
          o.groupId = groupId;
          o.discountPercent = p.price.discountPercent;
          o.discountNote = p.price.discountNote;
          const QString guest = g.contactName + QString(" — ") + g.groupName + QString(" (") +
                                QString::number(n + 1) + QString(")");
          co_await HotelSystemService::addStay(
              checkIn, checkOut, guest,
              g.phone.isEmpty() ? std::nullopt : std::optional<QString>(g.phone), pid, p.typeId,
              p.price.total, QString("internal"), kConfirmed, o);
          ++n;
        }
      }
    } catch (...) {
      throw HsOpError(
          QString("حُفظت المجموعة مع %1 من %2 غرف فقط، وتعذّر حفظ البقية.").arg(n).arg(totalRooms));
    }
  });
}

// Gives a reservation its room in one of two ways: one without a stay gets a new stay linked to
// its booking, while one that has a stay has only its room and status changed. The room's own
// status follows in both cases.
QCoro::Task<bool> HsController::assignRoom(QString reservationId, QString roomNumber) {
  if (!providerId) co_return false;
  const QString pid = *providerId;
  HsReservation res;
  HsRoom room;
  try {
    res = resById(reservationId);
    room = roomByNumber(roomNumber);
  } catch (const std::out_of_range &) {
    toast(kFailMsg);
    co_return false;
  }
  // The type is needed just for creating a stay; a reservation that already has one may carry an
  // unlisted type.
  if (!res.stayId && !typeIds.contains(res.type)) {
    toast(kFailMsg);
    co_return false;
  }
  const QString typeId = typeIds.value(res.type);
  // Decides both statuses together. Day 0 or earlier makes the stay "in_house" and the room
  // "occupied"; day 2 makes them "confirmed" and "reserved".
  const bool arrivesNow = res.inDay <= 0;
  const QDate checkIn = dateOf(res.inDay);
  const QDate checkOut = dateOf(res.outDay);
  auto alive = alive_;
  co_return co_await exec([=, this]() -> QCoro::Task<void> {
    const QString status = arrivesNow ? kInHouse : kConfirmed;
    if (!res.stayId) {
      AddStayOptions o;
      o.bookingId = res.bookingId;
      o.roomId = room.id;
      o.paid = res.paid;
      // A dash in the phone field stands for no number and is stored as none. The extras are added
      // to the base total, so the stay carries the full price.
      co_await HotelSystemService::addStay(
          checkIn, checkOut, res.guest,
          res.phone == QString("—") ? std::nullopt : std::optional<QString>(res.phone), pid, typeId,
          res.baseTotal() + res.extras, QString("platform"), status, o);
    } else {
      Row values;
      values.insert("room_id", room.id);
      values.insert("status", status);
      co_await HotelSystemService::updateStay(*res.stayId, values);
    }
    try {
      co_await HotelSystemService::setRoomStatus(room.id, arrivesNow ? QString("occupied")
                                                                     : QString("reserved"));
    } catch (...) {
      throw HsOpError(
          QString("حُفظ تسكين الحجز في الغرفة %1، لكن تعذّر تحديث حالة الغرفة.").arg(room.number));
    }
    // Reached after both writes succeeded. The callback is a member, hence the check of the flag;
    // exec() makes its own check only once this action has ended.
    if (arrivesNow && *alive && onCheckedIn)
      onCheckedIn(room.number, res.guest, QDateTime::currentDateTime(), checkOut);
  });
}

QCoro::Task<bool> HsController::checkInReserved(QString roomNumber) {
  const auto res = guestOfRoom(roomNumber);
  // A room with no guest, or a guest whose reservation has no stay yet, is turned down without a
  // message; the latter needs assignRoom first.
  if (!res || !res->stayId) co_return false;
  HsRoom room;
  try {
    room = roomByNumber(roomNumber);
  } catch (const std::out_of_range &) {
    co_return false;
  }
  const HsReservation r = *res;
  const QDate checkOut = dateOf(r.outDay);
  auto alive = alive_;
  co_return co_await exec([=, this]() -> QCoro::Task<void> {
    co_await HotelSystemService::updateStay(*r.stayId, statusRow(kInHouse));
    // From here on the arrival is stored, so a failure is reworded to say that just the room's
    // status is behind.
    try {
      co_await HotelSystemService::setRoomStatus(room.id, QString("occupied"));
    } catch (...) {
      throw HsOpError(QString("سُجّل وصول النزيل، لكن تعذّر تحديث حالة الغرفة %1.").arg(room.number));
    }
    if (*alive && onCheckedIn)
      onCheckedIn(room.number, r.guest, QDateTime::currentDateTime(), checkOut);
  });
}

// Shared by both ways of leaving; cancelCards decides whether onCheckedOut is told. A room without
// a guest or stay is still sent to cleaning, so a room left occupied by mistake can be cleared.
QCoro::Task<bool> HsController::doCheckOut(QString roomNumber, bool cancelCards) {
  const auto res = guestOfRoom(roomNumber);
  HsRoom room;
  try {
    room = roomByNumber(roomNumber);
  } catch (const std::out_of_range &) {
    toast(kFailMsg);
    co_return false;
  }
  const std::optional<QString> stayId = res ? res->stayId : std::nullopt;
  auto alive = alive_;
  co_return co_await exec([=, this]() -> QCoro::Task<void> {
    if (stayId) co_await HotelSystemService::updateStay(*stayId, statusRow("checked_out"));
    try {
      co_await HotelSystemService::setRoomStatus(room.id, QString("cleaning"));
    } catch (...) {
      // With no stay nothing was stored before this point, so the original error goes on
      // unchanged.
      if (!stayId) throw;
      throw HsOpError(
          QString("سُجّلت مغادرة النزيل، لكن تعذّر تحديث حالة الغرفة %1.").arg(room.number));
    }
    if (cancelCards && *alive && onCheckedOut) onCheckedOut(room.number);
  });
}

QCoro::Task<bool> HsController::checkOut(QString roomNumber) {
  co_return co_await doCheckOut(roomNumber, true);
}

QCoro::Task<bool> HsController::checkOutKeepPaid(QString roomNumber) {
  co_return co_await doCheckOut(roomNumber, false);
}

// The single write behind block, unblock and markCleaned. It does not look at the room's present
// status, so a caller must know that the change makes sense.
QCoro::Task<bool> HsController::setRoom(QString roomNumber, QString status) {
  HsRoom room;
  try {
    room = roomByNumber(roomNumber);
  } catch (const std::out_of_range &) {
    toast(kFailMsg);
    co_return false;
  }
  co_return co_await exec(
      [=]() -> QCoro::Task<void> { co_await HotelSystemService::setRoomStatus(room.id, status); });
}

QCoro::Task<bool> HsController::block(QString roomNumber) {
  co_return co_await setRoom(roomNumber, QString("maintenance"));
}

QCoro::Task<bool> HsController::unblock(QString roomNumber) {
  co_return co_await setRoom(roomNumber, QString("available"));
}

QCoro::Task<bool> HsController::markCleaned(QString roomNumber) {
  co_return co_await setRoom(roomNumber, QString("available"));
}

QCoro::Task<bool> HsController::addRooms(QString typeName, int floor, int firstNumber, int count) {
  if (!providerId || !typeIds.contains(typeName) || count <= 0) co_return false;
  const QString pid = *providerId;
  const QString typeId = typeIds.value(typeName);
  co_return co_await exec([=]() -> QCoro::Task<void> {
    // A number the hotel already has refuses the whole batch before any insert.
    QSet<QString> taken;
    // Read afresh from the service instead of the loaded lists, which may be behind. Going through
    // a variant gives the same text whether the number arrives as a number or as a string.
    for (const Row &r : co_await HotelSystemService::fetchRooms(pid))
      taken.insert(r.value(QString("room_number")).toVariant().toString());
    for (int i = 0; i < count; ++i) {
      // Widened before adding, so a first number near the top of int does not overflow. From 101
      // with a count of 3 the numbers are 101, 102 and 103.
      const QString number = QString::number(qint64(firstNumber) + i);
      if (taken.contains(number))
        throw HsOpError(QString("رقم الغرفة %1 موجود مسبقًا، لم تُضف أي غرفة.").arg(number));
    }
    int added = 0;
    for (int i = 0; i < count; ++i) {
      const QString number = QString::number(qint64(firstNumber) + i);
      try {
        co_await HotelSystemService::addRoom(pid, typeId, number, floor);
      } catch (...) {
        // If the first insert fails nothing was stored and its own error is shown. If the third of
        // 5 from 101 fails, the message reports 2 of 5 added and names 103.
        if (added == 0) throw;
        throw HsOpError(QString("أُضيفت %1 من %2 غرف، وتعذّر إضافة الغرفة %3 وما بعدها.")
                            .arg(added)
                            .arg(count)
                            .arg(number));
      }
      ++added;
    }
  });
}

QCoro::Task<bool> HsController::addExpense(QString category, QString note, double amount) {
  if (!providerId) co_return false;
  const QString pid = *providerId;
  co_return co_await exec([=]() -> QCoro::Task<void> {
    co_await HotelSystemService::addExpense(pid, category, note, amount);
  });
}

QCoro::Task<bool> HsController::setMode(bool on) {
  if (!providerId) co_return false;
  const QString pid = *providerId;
  // The settings are saved as a pair, so the present platform choice is sent along unchanged.
  const bool accept = acceptPlatform;
  auto alive = alive_;
  co_return co_await exec([=, this]() -> QCoro::Task<void> {
    co_await HotelSystemService::saveSettings(pid, accept, on);
    // Set after the save has succeeded, so a refused change leaves the old mode in place.
    if (*alive) mode = on;
  });
}

QCoro::Task<void> HsController::autoCheckOut() {
  // Does nothing for other roles or when no role is set.
  if (!access.role || *access.role != QLatin1String("outlet")) co_return;
  // Runs outside exec(), with no message and no reload: a failure is swallowed and the wait is
  // limited to five seconds, so leaving is not held up by the network.
  try {
    co_await TimeLimit::within(hsRpc("hotel_self_attendance", statusRow("out", "p_type")),
                               std::chrono::seconds(5));
  } catch (...) {
  }
}
