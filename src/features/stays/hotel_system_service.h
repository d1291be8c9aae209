#pragma once

#include "features/hotel_common/business_clock.h"
#include "offline/local_query.h"
#include "offline/row.h"

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QJsonArray>
#include <QMap>
#include <QSet>
#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

// Optional columns of a new stay.
struct AddStayOptions {
  std::optional<QString> agencyId;
  std::optional<QString> bookingId;
  std::optional<QString> categoryId;
  QString discountNote;
  double discountPercent = 0;
  QString docNumber;
  std::optional<QString> docType;
  std::optional<QString> groupId;
  double paid = 0;
  std::optional<QString> roomId;
  // The new stay's id when the caller chose it (writes that refer to it go
  // in the same transaction); a new one otherwise.
  std::optional<QString> id;
  // The action the stay is written for, with its other writes (LocalQuery::partOf).
  ActionTie tie;
};

// The front desk's data access over the local replica: rooms, room types,
// stays, companions, document photos, marketplace bookings, folio money,
// expenses, the front-desk switches and the day close. No state; every write
// goes to the replica and its outbox, the synchroniser carries it on.
//
// Failures are the local client's BackendError (message and code). Input that
// cannot be right (a negative or non-finite amount, an unknown payment method,
// dates out of order) is refused with code "23514" and an Arabic sentence
// before anything is written.
class HotelSystemService {
public:
  HotelSystemService() = delete;

  static inline const QString kDocsBucket = QStringLiteral("hotel-guest-docs");

  // --- Reads ---
  static QCoro::Task<Rows> fetchRooms(QString providerId);
  static QCoro::Task<Rows> fetchRoomTypes(QString providerId);
  static QCoro::Task<QMap<QString, QString>> fetchRoomTypeNames(QString providerId);
  // Stays leaving from 60 days ago on, every status.
  // Only the stays of the ids when some are given.
  static QCoro::Task<Rows> fetchStays(QString providerId, QJsonArray onlyIds = {});
  static LocalQuery staysQuery(const QString &providerId, const QJsonArray &onlyIds = {});
  // Throws BackendError "PGRST116" when the stay is not in the replica.
  static QCoro::Task<Row> fetchStayDetail(QString stayId);
  // Never fails: empty on any error.
  static QCoro::Task<Rows> fetchStayGuests(QString stayId);
  static QCoro::Task<Rows> fetchPlatformBookings(QString providerId);
  static LocalQuery platformBookingsQuery(const QString &providerId);
  // Created in [from, to) (no end when absent), newest first, at most 500.
  static QCoro::Task<Rows> fetchZvBookings(QString providerId, QDateTime from,
                                           std::optional<QDateTime> to = std::nullopt);
  // Never fails: absent when there is no row or value, or it does not parse.
  static QCoro::Task<std::optional<double>> fetchCommissionRate(QString providerId);
  static QCoro::Task<QByteArray> downloadDocImage(QString path);

  // --- Stays, rooms and guests ---
  // Gives the new stay's id. "23P01" when its room is taken for one of its nights.
  static QCoro::Task<QString> addStay(QDate checkIn, QDate checkOut, QString guestName,
                                      std::optional<QString> guestPhone, QString providerId,
                                      QString roomTypeId, double total, QString source,
                                      QString status, AddStayOptions options = {});

  struct Companion {
    QString fullName;
    QString docNumber;
  };

  // The same writes as prepared queries, not yet run, for callers that store
  // several of them in one transaction (LocalQuery::runTogether). Input that
  // cannot be right is refused here, before anything runs.
  static LocalQuery stayInsert(const QDate &checkIn, const QDate &checkOut,
                               const QString &guestName, const std::optional<QString> &guestPhone,
                               const QString &providerId, const QString &roomTypeId, double total,
                               const QString &source, const QString &status,
                               const AddStayOptions &options = {});
  static LocalQuery stayGuestsInsert(const QString &providerId, const QString &stayId,
                                     const QList<Companion> &companions);
  static LocalQuery paymentInsert(const QString &providerId, const QString &stayId,
                                  const QString &method, const std::optional<QString> &agencyId,
                                  double amount);
  static QCoro::Task<void> addStayGuests(QString providerId, QString stayId,
                                         QList<Companion> companions);
  static QCoro::Task<void> saveGuestDetails(QString stayId, QString docNumber, QString docType,
                                            QString email, QString fullName, QString nationality,
                                            QString phone,
                                            std::optional<QString> docImagePath = std::nullopt);
  // tie: the action the write is one of, when it makes others (LocalQuery::partOf).
  static QCoro::Task<void> updateStay(QString stayId, Row values, ActionTie tie = {},
                                      Row readState = {});
  static QCoro::Task<void> setRoomStatus(QString roomId, QString status, ActionTie tie = {});
  // The one rule of a room's stored status, from what holds the room: "maintenance" while an
  // urgent work order is open on it or it was closed by hand; else "occupied" while a guest is
  // in house there; else "cleaning" while it waits to be cleaned after a departure or a repair;
  // else "reserved" while a confirmed stay is placed in it; else "available".
  struct RoomFacts {
    bool urgentOrder = false;
    bool closedByHand = false;
    bool guestInHouse = false;
    bool awaitsCleaning = false;
    bool stayPlaced = false;
  };
  static QString roomStatusOf(const RoomFacts &facts);
  // What one action changes of a room's facts; the rest is read from the replica.
  struct RoomChange {
    // The stay the action writes: its row in the replica is left out (by id, when it has one),
    // and counts with `stayStatus` as its status in this room once written (empty: it is not
    // in this room then). A guest in house who leaves the room leaves it to be cleaned.
    std::optional<QString> stayId;
    QString stayStatus;
    // A work order the action writes: its row is left out (by id, when it has one), and it counts
    // as an urgent open order on this room once written when `urgentOrder` is set.
    std::optional<QString> orderId;
    bool urgentOrder = false;
    // Set by the action (closing or reopening; a departure, a repair, cleaning done).
    std::optional<bool> closedByHand;
    std::optional<bool> awaitsCleaning;

    // The stay of that id leaves the room (moved, cancelled, checked out).
    static RoomChange leaving(const QString &stayId) {
      RoomChange c;
      c.stayId = stayId;
      return c;
    }
    // The stay is in the room with that status once written.
    static RoomChange placing(const std::optional<QString> &stayId, const QString &status) {
      RoomChange c;
      c.stayId = stayId;
      c.stayStatus = status;
      return c;
    }
  };
  // The rule's status of the room once the action is stored, its facts read afresh from the
  // replica and the change: an urgent work order not done on the room; a guest in house and a
  // confirmed stay placed in it; closed by hand while it is under maintenance with no urgent
  // order open (a hand closure that meets an urgent order ends with that order); waiting to be
  // cleaned while it is "cleaning". None when it keeps the status it has (or is not in the
  // replica); `always`: the status even when it is the stored one (where the backend's own rule
  // may move the room as it stores the action's other write).
  static QCoro::Task<std::optional<QString>> statusAfter(QString roomId, RoomChange change,
                                                         bool always = false);
  // A work order opened (for a room or the facilities) or its status set, with its room's status
  // written after it in the same action: the backend moves the room by its own rule as it stores
  // the order, and the rule's status written after it, tied to it, is what the room keeps there
  // too (and what the next pull brings). Starting an order changes no room.
  static QCoro::Task<void> addWorkOrder(QString providerId, QString place,
                                        std::optional<QString> roomId, QString title, bool urgent);
  static QCoro::Task<void> setWorkOrderStatus(QString orderId, QString status);
  // Why that guest cannot go in house in the room, read afresh: another guest (not the stay of
  // that id) is still in house there, the room is under maintenance or waits to be cleaned;
  // none when it can take them. The sentence names the guest and the room's number: a check-in
  // that was not made, or (moveRefusal) a move of a guest in house that was refused.
  static QCoro::Task<std::optional<QString>> checkInRefusal(QString roomId, QString stayId,
                                                            QString guest, QString roomNumber);
  static QCoro::Task<std::optional<QString>> moveRefusal(QString roomId, QString stayId,
                                                         QString guest, QString roomNumber);
  // The hotel's rooms (by id) that moveRefusal refuses the guest in house of that stay, all read
  // at once.
  static QCoro::Task<QSet<QString>> roomsRefusingMove(QString providerId, QString stayId);
  // updateStay and setRoomStatus as prepared queries, not yet run, for an action whose writes
  // are stored in one transaction (LocalQuery::runTogether).
  // `readState`: the stay's values as the desk read them when the change was made (its status, its
  // room...): the update applies only while the stay still holds them, here and on the backend
  // (LocalQuery::whenStill), so that a change made from a state another desk has since changed
  // is refused, not applied over it.
  static LocalQuery stayUpdate(const QString &stayId, Row values, const Row &readState = {});
  // The stay's state an update is made from: its status and its room, as read.
  static Row stateOf(const Row &stay);
  static LocalQuery roomStatusUpdate(const QString &roomId, const QString &status);
  // "23505" when the hotel already has that room number.
  static QCoro::Task<void> addRoom(QString providerId, QString roomTypeId, QString roomNumber,
                                   int floor);
  // Gives the storage path: provider id + "/" + stay id + ".jpg".
  static QCoro::Task<QString> uploadDocImage(QString providerId, QString stayId, QByteArray bytes);

  // --- Business clock: fixed UTC+2, no daylight saving, device zone ignored ---
  // (forwards to BusinessClock, kept for their callers)
  static QDate tripoliToday() { return BusinessClock::hotelDate(); }
  static QDate tripoliTodayAt(const QDateTime &now) { return BusinessClock::hotelDateAt(now); }
  static QDateTime tripoliStartUtc(const QDate &date) { return BusinessClock::midnightUtc(date); }

  // --- Money, expenses, settings, day close ---
  // "23514" when the method is "agency_credit" without an agency.
  static QCoro::Task<void> addPayment(QString providerId, QString stayId, QString method,
                                      std::optional<QString> agencyId, double amount);
  static QCoro::Task<void> addCharge(QString providerId, QString stayId, QString category,
                                     QString note, double amount);
  // A stay's payments and charges, with those the backend refused or holds (the folio lists
  // them as not recorded; every figure leaves them out: FolioFigures, recordedRows).
  static QCoro::Task<Rows> fetchPayments(QString stayId);
  static QCoro::Task<Rows> fetchCharges(QString stayId);
  static QCoro::Task<Rows> fetchAllPayments(QString providerId);
  static QCoro::Task<Rows> fetchAllCharges(QString providerId);
  // The same, for the given stays only (looked up through the stay_id index).
  static QCoro::Task<Rows> fetchPaymentsOfStays(QString providerId, QJsonArray stayIds);
  static QCoro::Task<Rows> fetchChargesOfStays(QString providerId, QJsonArray stayIds);
  // The queries behind them, read by column (stay_id, amount).
  static LocalQuery paymentsOfStaysQuery(const QString &providerId, const QJsonArray &stayIds);
  static LocalQuery chargesOfStaysQuery(const QString &providerId, const QJsonArray &stayIds);
  // Day-close key to the sum received on that business day, which runs for
  // 24 h from its day-start hour on the hotel clock; agency credit left out.
  static QCoro::Task<QMap<QString, double>> fetchReceiptsByMethod(QString providerId, QDate date,
                                                                  int dayStartHour = 0);
  // The folio charges of the same window.
  static QCoro::Task<double> fetchExtrasForDay(QString providerId, QDate date,
                                               int dayStartHour = 0);
  static QCoro::Task<Rows> fetchExpenses(QString providerId);
  static QCoro::Task<void> addExpense(QString providerId, QString category, QString note,
                                      double amount);

  struct Settings {
    bool acceptPlatform = true;
    bool enabled = false;
  };
  static QCoro::Task<Settings> fetchSettings(QString providerId);
  static QCoro::Task<void> saveSettings(QString providerId, bool acceptPlatform, bool enabled);

  static QCoro::Task<std::optional<Row>> fetchDayClose(QString providerId, QDate date);
  // "23505" when the hotel already closed that date.
  static QCoro::Task<void> closeDay(QMap<QString, double> actual, QDate date,
                                    QMap<QString, double> expected, QString providerId,
                                    double extrasTotal, double receiptsTotal, double roomRevenue);
  // Counted minus expected: a surplus is positive, a shortage negative.
  static double dayCloseDifference(const QMap<QString, double> &actual,
                                   const QMap<QString, double> &expected);
};
