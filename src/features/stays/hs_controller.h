#pragma once

#include "features/hotel_common/business_clock.h"
#include "features/hotel_common/hotel_roles_service.h"
#include "features/rates/hotel_pricing_service.h"
#include "features/reports/metrics_records.h"
#include "features/stays/hotel_system_service.h"
#include "features/stays/hs_records.h"

#include <QDate>
#include <QDateTime>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <exception>
#include <functional>
#include <memory>
#include <optional>

class HsStayList;

// A new reservation as the reservation dialog fills it.
struct HsNewReservation {
  std::optional<QString> paymentAgencyId; // the agency charged by the first payment
  std::optional<QString> categoryId;
  QList<QPair<QString, QString>> companions; // document number, full name
  std::optional<QString> agencyId;           // the stay's agency or company
  QString discountNote;
  double discountPercent = 0;
  double total = 0; // after the discount
  double paidNow = 0;
  QString docNumber;
  QString docType; // "passport" or "id_card"
  QString guestName;
  int checkInDay = 0;
  int nights = 1;
  std::optional<QString> payMethod; // absent when nothing is paid now
  QString phone;                    // empty when none
  QString typeName;
};

// One room type's price in a group booking.
struct HsGroupPrice {
  double total = 0; // one room's stay total, net
  QString discountNote;
  double discountPercent = 0;
};

struct HsGroupBooking {
  QString billMode;
  std::optional<QString> categoryId;
  std::optional<QString> agencyId;
  QString contactName;
  QString docNumber;
  QString groupName;
  int checkInDay = 0;
  int nights = 1;
  QString phone;
  QMap<QString, HsGroupPrice> prices; // by room-type name
  // Room-type name and how many rooms of it, in the dialog's order (the
  // stays are written and numbered in this order).
  QList<std::pair<QString, int>> rooms;
};

// The front desk of one hotel: rooms, reservations and recent expenses read
// from the local replica, the user's access, the front-desk settings, the
// marketplace state and every front-desk operation. Screens read the public
// fields and rebuild on changed().
class HsController : public QObject {
  Q_OBJECT
public:
  explicit HsController(QObject *parent = nullptr);
  ~HsController() override;

  // --- State (read by the screens; changed only by the controller) ---
  std::optional<QString> providerId;
  bool mode = true;
  bool acceptPlatform = true;
  bool loading = false;
  // A reload after a pull runs (or waits to run again).
  bool reloadingAfterPull() const { return pullReloading_; }
  HotelAccess access;
  QList<HsRoom> rooms;
  QList<HsReservation> reservations;
  QList<HsExpense> expenses;
  QMap<QString, QString> typeIds;   // active room-type name to id
  QMap<QString, QString> typeNames; // active room-type id to name
  std::optional<double> commissionRate;
  int windowMinutes = 180;
  bool windowLoaded = false;
  std::optional<MetricsLive> metrics;
  bool outletAccess = false;
  bool outletManager = false;

  std::function<void(const QString &)> onToast;
  // The last message given to onToast: why the last operation that failed
  // did, for a dialog that shows it beside what was typed.
  const QString &lastMessage() const { return lastMessage_; }
  std::function<void(const QString &room, const QString &guest, const QDateTime &checkIn,
                     const QDate &checkOut)>
      onCheckedIn;
  std::function<void(const QString &room)> onCheckedOut;

  // --- Business date ---
  // The business date by the hotel's day-start hour, which every load reads
  // again into BusinessClock (whose clock tests set).
  static QDate today() { return BusinessClock::today(); }
  static QDate dateOf(int offset) { return today().addDays(offset); }

  // --- The synchroniser's part (OfflineSync by default; tests replace them) ---
  // Refreshes the signed-in user's access from the backend; ignores its failures.
  static std::function<QCoro::Task<void>()> refreshAccessHook;
  // Runs one synchronisation cycle.
  static std::function<QCoro::Task<void>()> syncNowHook;
  // Reads a stay's charges from the backend into the replica without a cycle; true when they
  // were applied.
  static std::function<QCoro::Task<bool>(QString stayId)> pullChargesHook;

  // --- What other areas add to the desk's loads (unset: nothing) ---
  // The marketplace's part of a load (its request window).
  static std::function<QCoro::Task<void>(HsController &, QString providerId)> marketLoadHook;
  // Whether a marketplace booking, by its row, waits for the hotel: the rule of the
  // marketplace's bookings hub.
  static std::function<bool(const Row &booking)> zvNeedsActionHook;
  // An outlet user's attendance as the desk opens and as it is left.
  static std::function<QCoro::Task<void>()> outletArrivalHook;
  static std::function<QCoro::Task<void>()> outletLeaveHook;

  // A stay's charges changed on the backend through another area (a sale point's charge to a
  // room, or its void): every open desk pulls the change into the replica, reloads and notifies.
  // With the stay known, its charges are read at once and the desk reloads before the pull.
  static void chargedElsewhere(std::optional<QString> stayId = std::nullopt);

  // --- Loading ---
  QCoro::Task<void> init(QString providerId);
  QCoro::Task<void> refresh();
  QCoro::Task<void> refreshMetrics(bool notify = true);

  // --- Questions ---
  bool canPage(const QString &section) const;
  // Throws std::out_of_range when no room or reservation matches.
  const HsRoom &roomByNumber(const QString &number) const;
  const HsReservation &resById(const QString &id) const;
  // The stay the room's panel shows and acts on: the guest in house in it, whatever the room's
  // stored status; else, while the room is reserved, its earliest arrival.
  std::optional<HsReservation> guestOfRoom(const QString &number) const;
  // The first confirmed or in-house stay on that room, other than the
  // reservation itself, that holds one of its nights; none when the room is
  // free for the whole stay.
  std::optional<HsReservation> clashOn(const QString &roomNumber, const HsReservation &r) const;
  void setOutletManager(bool value);
  void setOutletAccess();

  HsStats stats() const;
  QList<HsReservation> arrivalsToday() const;
  QList<HsReservation> readyToCheckIn() const;
  QList<HsReservation> departuresToday() const;
  double expensesTotal() const;
  double revenuePaid() const;
  double systemFee() const;
  double net() const;
  double todayRoomRevenue() const;

  // --- Operations. Each gives whether it was stored; callers may drop the task. ---
  QCoro::Task<bool> addReservation(const HsNewReservation &r);
  // False when nothing was asked for or a write failed.
  QCoro::Task<bool> addGroupReservation(const HsGroupBooking &g);
  QCoro::Task<bool> assignRoom(QString reservationId, QString roomNumber);
  // The arrival's own stay, by its id: only while it waits in its room, no other guest still
  // holds that room in house and the room is neither under maintenance nor waiting to be
  // cleaned; its room becomes occupied.
  QCoro::Task<bool> checkInStay(QString stayId);
  QCoro::Task<bool> checkOut(QString roomNumber);
  // The folio's check-out: no key-card cancellation.
  QCoro::Task<bool> checkOutKeepPaid(QString roomNumber);
  // The folio's check-out by its own stay: only while that stay is in house;
  // its own room (when it has one) waits to be cleaned and takes the rule's
  // status (HotelSystemService::roomStatusOf). No key-card cancellation.
  QCoro::Task<bool> checkOutStay(QString stayId);
  QCoro::Task<void> autoCheckOut();
  // Closing and reopening a room by hand, and cleaning done: the room takes the rule's status
  // of what then holds it.
  QCoro::Task<bool> block(QString roomNumber);
  QCoro::Task<bool> unblock(QString roomNumber);
  QCoro::Task<bool> markCleaned(QString roomNumber);
  QCoro::Task<bool> addRooms(QString typeName, int floor, int firstNumber, int count);
  QCoro::Task<bool> addExpense(QString category, QString note, double amount);
  QCoro::Task<bool> setMode(bool on);

  // --- Marketplace figures (answering the marketplace is ZvDesk's) ---
  // The pending requests that wait for the hotel's answer, in list order: what the requests
  // list offers to accept or reject. One the hotel accepted, which waits for the guest's
  // payment, is not among them.
  QList<HsReservation> pending() const;
  // A marketplace request the hotel has to answer: pending, and waiting for the hotel by
  // zvNeedsActionHook (a booking the hotel accepted that waits for the guest's payment does
  // not); without the hook, every pending request.
  static bool zvAwaitsHotel(const HsReservation &r);
  // The requests that await the hotel, counted as the marketplace's hub counts them.
  int zvPendingCount() const;
  double revenueZv() const;
  // revenueZv at the hotel's commission rate, in whole units.
  double commissionZv() const;
  int internalCount() const;

  // --- Nightly prices and occupancy ---
  NightPrice nightPrice(const QString &typeName, int offset) const;
  double listTotal(const QString &typeName, int firstOffset, int nights) const;
  double occupancyOn(int offset) const;
  int totalOfType(const QString &typeName) const;

  // The messages operations show.
  static inline const QString kOverlapMsg =
      QStringLiteral("هذه الغرفة محجوزة لنزيل آخر في هذه الفترة، اختر غرفة أخرى.");
  static inline const QString kFailMsg =
      QStringLiteral("تعذّر تنفيذ العملية، تحقق من الاتصال وحاول مرة أخرى.");
  static inline const QString kDeskUnavailable =
      QStringLiteral("عمليات مكتب الاستقبال غير متاحة على الخادم حاليًا.");
  static inline const QString kLoadFailPrefix = QStringLiteral("تعذّر تحميل بعض بيانات الفندق: ");

  // --- For the areas that run their own operations on the desk ---
  // Runs the action, reloads, shows the failure message; true when the action
  // succeeded (also when only the reload after it failed, which is said too).
  // The action is held by the caller, which waits for the end.
  QCoro::Task<bool> exec(const std::function<QCoro::Task<void>()> &action);
  // The load of the lists from the replica, its failure ignored.
  QCoro::Task<void> loadQuietly();
  // True while the controller lives; checked after every wait.
  std::shared_ptr<bool> aliveToken() const { return alive_; }

signals:
  void changed();

private:
  // The load of the lists from the replica; throws on failure.
  QCoro::Task<void> loadLive();
  // The room's status by the rule once that change of its facts is stored.
  QCoro::Task<bool> setRoom(QString roomNumber, HotelSystemService::RoomChange change);
  // The coroutines behind addReservation and addGroupReservation; the
  // records travel by shared pointer (a copy of an aggregate into a coroutine
  // frame is not reliable with every compiler).
  QCoro::Task<bool> addReservationAsync(std::shared_ptr<const HsNewReservation> r);
  QCoro::Task<bool> addGroupAsync(std::shared_ptr<const HsGroupBooking> g);
  QCoro::Task<void> saveMode(QString pid, bool accept, bool on, std::shared_ptr<bool> alive);
  QCoro::Task<bool> doCheckOut(QString roomNumber, bool cancelCards);
  QCoro::Task<void> reloadAfterCharge(std::optional<QString> stayId);
  // A pull changed these tables of the replica: the desk reloads when it reads one of them.
  void pulled(const QStringList &tables);
  // Reloads until no pull landed during the last reload: however many land while one runs,
  // one more follows it.
  QCoro::Task<void> reloadAfterPull();
  void toast(const QString &text) const;
  QString messageFor(std::exception_ptr error) const;
  static QString errorText(std::exception_ptr error);

  // The reservations as last read, with what the next read needs to read
  // again only the stays written since.
  std::shared_ptr<const HsStayList> stayList_;
  mutable QString lastMessage_;
  bool pullReloading_ = false;
  // A pull changed what the desk reads while it loaded or reloaded.
  bool pulledMeanwhile_ = false;
  // Set while the object lives; loads and operations check it after each wait.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// A refusal or a partial write whose sentence is shown as it is.
class HsOpError : public std::runtime_error {
public:
  explicit HsOpError(const QString &message)
      : std::runtime_error(message.toStdString()), message_(message) {}
  QString message() const { return message_; }

private:
  QString message_;
};
