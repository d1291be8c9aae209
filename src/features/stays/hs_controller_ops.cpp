#include "features/stays/hs_controller.h"

#include "features/hotel_common/payment_methods.h"
#include "features/rates/hotel_contracts_service.h"
#include "features/stays/hotel_system_service.h"
#include "offline/offline_client.h"
#include "platform/system/time_limit.h"

#include <QHash>
#include <QSet>
#include <QUuid>

#include <chrono>
#include <cmath>
#include <memory>

// The front desk's write operations. Each runs its writes through exec(),
// which reloads the lists, reports a failure and notifies the screens.
//
// The writes of one operation (a booking with its companions and first
// payment, a group and its stays, a check-in's or check-out's stay and room,
// an assignment's stay and rooms) are stored with their outbox entries in one
// transaction, whole or not at all, and the synchroniser keeps or refuses
// them together. What can be checked is checked before, so that a predictable
// refusal says why and stores nothing.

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

// A phone to store: none when empty or shown as "—".
std::optional<QString> phoneOrNone(const QString &phone) {
  if (phone.isEmpty() || phone == QStringLiteral("—")) return std::nullopt;
  return phone;
}

std::optional<QString> stayOf(const std::optional<HsReservation> &res) {
  if (!res) return std::nullopt;
  return res->stayId;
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

QString newId() {
  return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

// Several prepared writes stored in one transaction: all or nothing.
QCoro::Task<void> storeTogether(QList<LocalQuery> writes) {
  LocalQuery::runTogether(writes);
  co_return;
}

// The stay, its companions and its first payment. The stay's id is chosen
// here so that the rows that refer to it go in the same transaction.
QList<LocalQuery> reservationWrites(const HsNewReservation &r, const QString &pid,
                                    const QString &typeId, const QDate &checkIn,
                                    const QDate &checkOut, bool pays) {
  const QString stayId = newId();
  AddStayOptions o;
  o.id = stayId;
  o.docType = r.docType;
  o.docNumber = r.docNumber;
  o.agencyId = r.agencyId;
  o.categoryId = r.categoryId;
  o.discountPercent = r.discountPercent;
  o.discountNote = r.discountNote;
  QList<LocalQuery> writes;
  writes << HotelSystemService::stayInsert(checkIn, checkOut, r.guestName, phoneOrNone(r.phone),
                                           pid, typeId, r.total, QString("internal"), kConfirmed,
                                           o);
  if (!r.companions.isEmpty()) {
    QList<HotelSystemService::Companion> list;
    for (const auto &c : r.companions)
      list.append({c.second, c.first});
    writes << HotelSystemService::stayGuestsInsert(pid, stayId, list);
  }
  if (pays)
    writes << HotelSystemService::paymentInsert(pid, stayId, *r.payMethod, r.paymentAgencyId,
                                                r.paidNow);
  return writes;
}

// The rooms of a group by type, checked before anything is stored.
struct GroupPlan {
  struct Part {
    QString typeId;
    HsGroupPrice price;
    int count = 0;
  };
  QList<Part> parts;
  int totalRooms = 0;
};

// The group and one stay per room, numbered over the whole group.
QList<LocalQuery> groupWrites(const HsGroupBooking &g, const GroupPlan &plan, const QString &pid,
                              const QDate &checkIn, const QDate &checkOut) {
  const QString groupId = newId();
  QList<LocalQuery> writes;
  writes << HotelContractsService::groupInsert(groupId, pid, g.agencyId, g.billMode, g.groupName,
                                               plan.totalRooms);
  int n = 0;
  for (const GroupPlan::Part &p : plan.parts) {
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
                            QString::number(++n) + QString(")");
      writes << HotelSystemService::stayInsert(checkIn, checkOut, guest, phoneOrNone(g.phone), pid,
                                               p.typeId, p.price.total, QString("internal"),
                                               kConfirmed, o);
    }
  }
  return writes;
}

using RoomChange = HotelSystemService::RoomChange;

// A guest goes in house only into a room that can take them: never one another guest has not
// left, one under maintenance or one that waits to be cleaned (nothing is written).
QCoro::Task<void> requireRoomTakesGuest(QString roomId, QString stayId, QString guest,
                                        QString roomNumber) {
  const std::optional<QString> refusal =
      co_await HotelSystemService::checkInRefusal(roomId, stayId, guest, roomNumber);
  if (refusal) throw HsOpError(*refusal);
}

QCoro::Task<void> writeAssignment(std::shared_ptr<const HsReservation> res, QString pid,
                                  QString typeId, QString roomId, QString roomNumber,
                                  bool arrivesNow, QDate checkIn, QDate checkOut,
                                  std::optional<QString> leftRoomId) {
  QString status = kConfirmed;
  if (arrivesNow) status = kInHouse;
  if (arrivesNow)
    co_await requireRoomTakesGuest(roomId, res->stayId.value_or(QString()), res->guest, roomNumber);
  // Both rooms are read before the stay moves: what each becomes by the rule once it has.
  const std::optional<QString> roomStatus =
      co_await HotelSystemService::statusAfter(roomId, RoomChange::placing(res->stayId, status));
  if (res->stayId) {
    // The stay as this desk holds it: the move applies only while it still does.
    const Row stay = co_await HotelSystemService::fetchStayDetail(*res->stayId);
    std::optional<QString> left;
    if (leftRoomId)
      left =
          co_await HotelSystemService::statusAfter(*leftRoomId, RoomChange::leaving(*res->stayId));
    // The stay, its new room and the room it leaves change together or not at all.
    Row values;
    values.insert("room_id", roomId);
    values.insert("status", status);
    QList<LocalQuery> writes{
        HotelSystemService::stayUpdate(*res->stayId, values, HotelSystemService::stateOf(stay))};
    if (roomStatus) writes << HotelSystemService::roomStatusUpdate(roomId, *roomStatus);
    if (left) writes << HotelSystemService::roomStatusUpdate(*leftRoomId, *left);
    LocalQuery::runTogether(writes);
    co_return;
  }
  // A marketplace booking becomes a stay on the room: the stay and the room together.
  AddStayOptions o;
  o.bookingId = res->bookingId;
  o.roomId = roomId;
  o.paid = res->paid;
  QList<LocalQuery> writes{HotelSystemService::stayInsert(
      checkIn, checkOut, res->guest, phoneOrNone(res->phone), pid, typeId,
      res->baseTotal() + res->extras, QString("platform"), status, o)};
  if (roomStatus) writes << HotelSystemService::roomStatusUpdate(roomId, *roomStatus);
  LocalQuery::runTogether(writes);
}

// A stay's status (when there is a stay) and its room's status by the rule once the change is
// stored, together or not at all. The stay's status changes only from the state this desk
// holds (its status and room, read afresh): one another desk changed meanwhile is refused.
QCoro::Task<void> writeStayAndRoom(std::optional<QString> stayId, QString stayStatus,
                                   QString roomId, RoomChange change) {
  Row readState;
  if (stayId)
    readState = HotelSystemService::stateOf(co_await HotelSystemService::fetchStayDetail(*stayId));
  const std::optional<QString> roomStatus =
      co_await HotelSystemService::statusAfter(roomId, change);
  QList<LocalQuery> writes;
  if (stayId) writes << HotelSystemService::stayUpdate(*stayId, statusRow(stayStatus), readState);
  if (roomStatus) writes << HotelSystemService::roomStatusUpdate(roomId, *roomStatus);
  if (!writes.isEmpty()) LocalQuery::runTogether(writes);
}

// A departure: the room waits to be cleaned, as far as nothing above it holds the room.
RoomChange departure(const std::optional<QString> &stayId) {
  RoomChange change;
  change.stayId = stayId;
  change.awaitsCleaning = true;
  return change;
}

// The stay of that id leaves, read afresh: never another stay on the same room.
QCoro::Task<void> writeStayCheckOut(QString stayId) {
  const Row stay = co_await HotelSystemService::fetchStayDetail(stayId);
  if (stay.value("status").toString() != kInHouse)
    throw HsOpError(QString("لا يمكن تسجيل المغادرة: النزيل غير مقيم في الفندق الآن."));
  const QString roomId = stay.value("room_id").toString();
  if (roomId.isEmpty()) {
    co_await HotelSystemService::updateStay(stayId, statusRow("checked_out"), {},
                                            HotelSystemService::stateOf(stay));
    co_return;
  }
  co_await writeStayAndRoom(stayId, QString("checked_out"), roomId, departure(stayId));
}

// The arrival's own stay checks in, read afresh: never another stay on the same room, not
// before its arrival's business day, not while a guest who has not checked out still holds
// the room, and not into a room that cannot take a guest. Gives the room's number through
// roomNumber.
QCoro::Task<void> writeCheckIn(QString stayId, QHash<QString, QString> roomNumbers,
                               std::shared_ptr<QString> roomNumber) {
  const Row stay = co_await HotelSystemService::fetchStayDetail(stayId);
  const QString roomId = stay.value("room_id").toString();
  if (stay.value("status").toString() != kConfirmed || roomId.isEmpty())
    throw HsOpError(QString("لا يمكن تسجيل الدخول: الحجز ليس بانتظار الوصول في غرفة معيّنة."));
  *roomNumber = roomNumbers.value(roomId);
  const QString guest = stay.value("guest_name").toString();
  // An early arrival is made by moving the stay's arrival first: its nights stay billed.
  const QDate arrival = QDate::fromString(stay.value("check_in").toString().left(10), Qt::ISODate);
  if (arrival.isValid() && arrival > HsController::today())
    throw HsOpError(QString("لم يُسجَّل دخول %1: وصوله في %2، لا قبل ذلك. لتسجيل دخوله الآن "
                            "عدّل تاريخ وصول الإقامة أولًا.")
                        .arg(guest, arrival.toString(QStringLiteral("d/M/yyyy"))));
  co_await requireRoomTakesGuest(roomId, stayId, guest, *roomNumber);
  co_await writeStayAndRoom(stayId, kInHouse, roomId, RoomChange::placing(stayId, kInHouse));
}

// The room's status by the rule once the change is stored; nothing when it is already that.
QCoro::Task<void> writeRoom(QString roomId, RoomChange change) {
  const std::optional<QString> status = co_await HotelSystemService::statusAfter(roomId, change);
  if (status) co_await HotelSystemService::setRoomStatus(roomId, *status);
}

QCoro::Task<void> writeRooms(QString pid, QString typeId, int floor, int firstNumber, int count) {
  // A number the hotel already has refuses the whole batch before any insert.
  QSet<QString> taken;
  for (const Row &r : co_await HotelSystemService::fetchRooms(pid))
    taken.insert(r.value("room_number").toVariant().toString());
  for (int i = 0; i < count; ++i) {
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
      if (added == 0) throw;
      throw HsOpError(QString("أُضيفت %1 من %2 غرف، وتعذّر إضافة الغرفة %3 وما بعدها.")
                          .arg(added)
                          .arg(count)
                          .arg(number));
    }
    ++added;
  }
}

} // namespace

QCoro::Task<bool> HsController::exec(const std::function<QCoro::Task<void>()> &action) {
  auto alive = alive_;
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
      if (!*alive) co_return true;
      co_await refreshMetrics(false);
    } catch (...) {
      reloadFailure = std::current_exception();
    }
    if (!*alive) co_return true;
    if (reloadFailure) {
      // The write is stored; only the lists could not be read again.
      toast(kLoadFailPrefix + errorText(reloadFailure));
      co_await loadQuietly();
      if (!*alive) co_return true;
    }
    emit changed();
    co_return true;
  }

  toast(messageFor(failure));
  co_await loadQuietly();
  if (!*alive) co_return false;
  emit changed();
  co_return false;
}

QCoro::Task<void> HsController::loadQuietly() {
  try {
    co_await loadLive();
  } catch (...) {
  }
}

QCoro::Task<bool> HsController::addReservation(const HsNewReservation &r) {
  return addReservationAsync(std::make_shared<const HsNewReservation>(r));
}

QCoro::Task<bool> HsController::addReservationAsync(std::shared_ptr<const HsNewReservation> rp) {
  const HsNewReservation &r = *rp;
  if (!providerId) co_return false;
  if (!typeIds.contains(r.typeName)) {
    toast(QString("نوع الغرفة «%1» غير متاح، لم يُحفظ الحجز.").arg(r.typeName));
    co_return false;
  }
  const QString pid = *providerId;
  const QString typeId = typeIds.value(r.typeName);
  const bool pays = r.payMethod && r.paidNow > 0;
  try {
    requireAmounts(r.total, r.discountPercent);
    if (!std::isfinite(r.paidNow) || r.paidNow < 0)
      throw HsOpError(QString("المبلغ المدفوع غير صالح."));
    if (pays && !kAllPayLabels().contains(*r.payMethod))
      throw HsOpError(QString("طريقة الدفع غير معروفة."));
    if (pays && *r.payMethod == QLatin1String("agency_credit") &&
        (!r.paymentAgencyId || r.paymentAgencyId->isEmpty()))
      throw HsOpError(QString("اختر الوكالة أو الشركة التي يُقيَّد عليها الحساب الآجل."));
  } catch (const HsOpError &e) {
    toast(e.message());
    co_return false;
  }
  const QDate checkIn = dateOf(r.checkInDay);
  const QDate checkOut = dateOf(r.checkInDay + r.nights);
  const std::function<QCoro::Task<void>()> action = [=] {
    return storeTogether(reservationWrites(*rp, pid, typeId, checkIn, checkOut, pays));
  };
  co_return co_await exec(action);
}

QCoro::Task<bool> HsController::addGroupReservation(const HsGroupBooking &g) {
  return addGroupAsync(std::make_shared<const HsGroupBooking>(g));
}

QCoro::Task<bool> HsController::addGroupAsync(std::shared_ptr<const HsGroupBooking> gp) {
  const HsGroupBooking &g = *gp;
  auto plan = std::make_shared<GroupPlan>();
  for (const auto &[type, n] : g.rooms)
    plan->totalRooms += std::max(0, n);
  if (!providerId || plan->totalRooms == 0) co_return false;
  const QString pid = *providerId;
  try {
    for (const auto &[type, n] : g.rooms) {
      if (n <= 0) continue;
      if (!typeIds.contains(type)) throw HsOpError(QString("نوع الغرفة «%1» غير متاح.").arg(type));
      if (!g.prices.contains(type))
        throw HsOpError(QString("لا يوجد سعر لنوع الغرفة «%1».").arg(type));
      const HsGroupPrice price = g.prices.value(type);
      requireAmounts(price.total, price.discountPercent);
      plan->parts.append({typeIds.value(type), price, n});
    }
  } catch (const HsOpError &e) {
    toast(e.message());
    co_return false;
  }
  const QDate checkIn = dateOf(g.checkInDay);
  const QDate checkOut = dateOf(g.checkInDay + g.nights);
  std::shared_ptr<const GroupPlan> fixed = plan;
  const std::function<QCoro::Task<void>()> action = [=] {
    return storeTogether(groupWrites(*gp, *fixed, pid, checkIn, checkOut));
  };
  co_return co_await exec(action);
}

QCoro::Task<bool> HsController::assignRoom(QString reservationId, QString roomNumber) {
  if (!providerId) co_return false;
  const QString pid = *providerId;
  std::shared_ptr<const HsReservation> res;
  QString roomId;
  try {
    res = std::make_shared<const HsReservation>(resById(reservationId));
    roomId = roomByNumber(roomNumber).id;
  } catch (const std::out_of_range &) {
    toast(kFailMsg);
    co_return false;
  }
  if (!res->stayId && !typeIds.contains(res->type)) {
    toast(kFailMsg);
    co_return false;
  }
  const QString typeId = typeIds.value(res->type);
  std::optional<QString> leftRoomId;
  if (res->stayId && res->room && *res->room != roomNumber) {
    for (const HsRoom &r : rooms)
      if (r.number == *res->room) {
        leftRoomId = r.id;
        break;
      }
  }
  const bool arrivesNow = res->inDay <= 0;
  const QDate checkIn = dateOf(res->inDay);
  const QDate checkOut = dateOf(res->outDay);
  const std::function<QCoro::Task<void>()> action = [=] {
    return writeAssignment(res, pid, typeId, roomId, roomNumber, arrivesNow, checkIn, checkOut,
                           leftRoomId);
  };
  auto alive = alive_;
  const bool ok = co_await exec(action);
  if (ok && arrivesNow && *alive && onCheckedIn)
    onCheckedIn(roomNumber, res->guest, BusinessClock::hotelNow(), checkOut);
  co_return ok;
}

QCoro::Task<bool> HsController::checkInStay(QString stayId) {
  QString guest;
  QDate checkOut;
  for (const HsReservation &r : reservations)
    if (r.stayId == stayId) {
      guest = r.guest;
      checkOut = dateOf(r.outDay);
      break;
    }
  QHash<QString, QString> roomNumbers;
  for (const HsRoom &r : rooms)
    roomNumbers.insert(r.id, r.number);
  auto roomNumber = std::make_shared<QString>();
  const std::function<QCoro::Task<void>()> action = [=] {
    return writeCheckIn(stayId, roomNumbers, roomNumber);
  };
  auto alive = alive_;
  const bool ok = co_await exec(action);
  if (ok && *alive && onCheckedIn)
    onCheckedIn(*roomNumber, guest, BusinessClock::hotelNow(), checkOut);
  co_return ok;
}

QCoro::Task<bool> HsController::doCheckOut(QString roomNumber, bool cancelCards) {
  const auto res = guestOfRoom(roomNumber);
  QString roomId;
  try {
    roomId = roomByNumber(roomNumber).id;
  } catch (const std::out_of_range &) {
    toast(kFailMsg);
    co_return false;
  }
  const std::optional<QString> stayId = stayOf(res);
  // A stay leaves only from in house, as this desk reads it now.
  const std::function<QCoro::Task<void>()> action = [=] {
    if (stayId) return writeStayCheckOut(*stayId);
    return writeStayAndRoom(stayId, QString("checked_out"), roomId, departure(stayId));
  };
  auto alive = alive_;
  const bool ok = co_await exec(action);
  if (ok && cancelCards && *alive && onCheckedOut) onCheckedOut(roomNumber);
  co_return ok;
}

QCoro::Task<bool> HsController::checkOut(QString roomNumber) {
  co_return co_await doCheckOut(roomNumber, true);
}

QCoro::Task<bool> HsController::checkOutKeepPaid(QString roomNumber) {
  co_return co_await doCheckOut(roomNumber, false);
}

QCoro::Task<bool> HsController::checkOutStay(QString stayId) {
  const std::function<QCoro::Task<void>()> action = [=] { return writeStayCheckOut(stayId); };
  co_return co_await exec(action);
}

QCoro::Task<bool> HsController::setRoom(QString roomNumber, RoomChange change) {
  QString roomId;
  try {
    roomId = roomByNumber(roomNumber).id;
  } catch (const std::out_of_range &) {
    toast(kFailMsg);
    co_return false;
  }
  const std::function<QCoro::Task<void>()> action = [=] { return writeRoom(roomId, change); };
  co_return co_await exec(action);
}

QCoro::Task<bool> HsController::block(QString roomNumber) {
  RoomChange change;
  change.closedByHand = true;
  co_return co_await setRoom(roomNumber, change);
}

// Reopened by hand, the room is back in service as it stands: no closure and no cleaning
// pending, and whatever else holds it still does.
QCoro::Task<bool> HsController::unblock(QString roomNumber) {
  RoomChange change;
  change.closedByHand = false;
  change.awaitsCleaning = false;
  co_return co_await setRoom(roomNumber, change);
}

QCoro::Task<bool> HsController::markCleaned(QString roomNumber) {
  RoomChange change;
  change.awaitsCleaning = false;
  co_return co_await setRoom(roomNumber, change);
}

QCoro::Task<bool> HsController::addRooms(QString typeName, int floor, int firstNumber, int count) {
  if (!providerId || !typeIds.contains(typeName) || count <= 0) co_return false;
  const QString pid = *providerId;
  const QString typeId = typeIds.value(typeName);
  const std::function<QCoro::Task<void>()> action = [=] {
    return writeRooms(pid, typeId, floor, firstNumber, count);
  };
  co_return co_await exec(action);
}

QCoro::Task<bool> HsController::addExpense(QString category, QString note, double amount) {
  if (!providerId) co_return false;
  const QString pid = *providerId;
  const std::function<QCoro::Task<void>()> action = [=] {
    return HotelSystemService::addExpense(pid, category, note, amount);
  };
  co_return co_await exec(action);
}

QCoro::Task<bool> HsController::setMode(bool on) {
  if (!providerId) co_return false;
  const QString pid = *providerId;
  const bool accept = acceptPlatform;
  // The switch changes once the settings row is stored, before the reload.
  auto alive = alive_;
  const std::function<QCoro::Task<void>()> action = [=, this] {
    return saveMode(pid, accept, on, alive);
  };
  co_return co_await exec(action);
}

QCoro::Task<void> HsController::saveMode(QString pid, bool accept, bool on,
                                         std::shared_ptr<bool> alive) {
  co_await HotelSystemService::saveSettings(pid, accept, on);
  if (*alive) mode = on;
}

QCoro::Task<void> HsController::autoCheckOut() {
  if (!access.role || *access.role != QLatin1String("outlet") || !outletLeaveHook) co_return;
  try {
    co_await outletLeaveHook();
  } catch (...) {
  }
}
