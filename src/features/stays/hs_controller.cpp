/*
 * Loads one hotel's front desk from the local replica into memory and answers questions about it
 * without further reads. init runs once per hotel and calls loadLive and refreshMetrics; refresh
 * runs the same two again after a pull or after a charge made elsewhere, and changed() tells the
 * views. The questions read the lists that the last load left, so their day offsets and figures
 * are as old as that load. Coroutines here may outlive the controller, so each copies the shared
 * alive_ flag first and tests it after a suspension before touching a member.
 */
#include "features/stays/hs_controller.h"

#include "core/page_registry.h"
#include "features/hotel_common/business_clock.h"
#include "features/hotel_common/service_values.h"
#include "features/rates/hotel_pricing_service.h"
#include "features/reports/hotel_metrics_service.h"
#include "features/reports/hotel_reports_service.h"
#include "features/stays/desk_sections.h"
#include "features/stays/hotel_system_service.h"
#include "features/stays/hs_data.h"
#include "features/stays/hs_stay_list.h"
#include "offline/failure_text.h"
#include "offline/offline_client.h"
#include "offline/offline_sync.h"
#include "offline/outbox.h"
#include "offline/sync_center_service.h"
#include "platform/system/time_limit.h"

#include <QSet>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <stdexcept>

// Loading, state and the read-only questions of the front desk. The
// operations are in hs_controller_ops.cpp, the marketplace answers in
// hs_controller_zv.cpp, the nightly prices in hs_controller_prices.cpp.

namespace {

// False when there is no role at all, so a failed access read is not treated as an outlet's user.
bool isOutlet(const HotelAccess &access) {
  return access.role && *access.role == QLatin1String("outlet");
}

// The desks open now, which a charge made elsewhere reloads.
QList<HsController *> &openDesks() {
  // Plain pointers, not owned: the constructor adds a desk and the destructor removes it, so an
  // entry stays valid as long as it is listed.
  static QList<HsController *> desks;
  return desks;
}

// The replica's tables the desk's load reads, its hooks' included.
bool readByDesk(const QString &table) {
  // A table that the load starts to read must be added here as well, or a pull that changes just
  // that table leaves the open desk as it was.
  static const QSet<QString> tables = {QStringLiteral("bookings"),
                                       QStringLiteral("hotel_adjustments"),
                                       QStringLiteral("hotel_expenses"),
                                       QStringLiteral("hotel_folio_charges"),
                                       QStringLiteral("hotel_payments"),
                                       QStringLiteral("hotel_price_rules"),
                                       QStringLiteral("hotel_room_closures"),
                                       QStringLiteral("hotel_rooms"),
                                       QStringLiteral("hotel_stays"),
                                       QStringLiteral("hotel_system_settings"),
                                       QStringLiteral("providers"),
                                       QStringLiteral("room_types")};
  return tables.contains(table);
}

} // namespace

// The hooks are static and replaceable, and may be empty: the code below tests a hook before it
// calls it and skips the step when nothing is set.
std::function<QCoro::Task<void>()> HsController::refreshAccessHook = [] {
  return OfflineSync::instance().refreshAccess();
};
std::function<QCoro::Task<void>()> HsController::syncNowHook = [] {
  return OfflineSync::instance().syncNow();
};
// The bool decides whether reloadAfterCharge refreshes at once or waits for the full sync.
std::function<QCoro::Task<bool>(QString)> HsController::pullChargesHook = [](QString stayId) {
  return OfflineSync::instance().pullRowsOf(QStringLiteral("hotel_folio_charges"),
                                            QStringLiteral("stay_id"), stayId);
};
// These have no default here. Without marketLoadHook or outletArrivalHook the load goes on without
// that step.
std::function<QCoro::Task<void>(HsController &, QString)> HsController::marketLoadHook;
std::function<bool(const Row &)> HsController::zvNeedsActionHook;
std::function<QCoro::Task<void>()> HsController::outletArrivalHook;
std::function<QCoro::Task<void>()> HsController::outletLeaveHook;

HsController::HsController(QObject *parent) : QObject(parent) {
  openDesks().append(this);
}

HsController::~HsController() {
  // Suspended coroutines hold their own copy of the flag's pointer, so they can still read it
  // after the object is gone and stop there.
  openDesks().removeAll(this);
  *alive_ = false;
}

void HsController::chargedElsewhere(std::optional<QString> stayId) {
  // The tasks are not awaited: each desk reloads on its own, and the caller returns before the
  // figures have changed.
  for (HsController *desk : openDesks())
    desk->reloadAfterCharge(stayId);
}

QCoro::Task<void> HsController::reloadAfterCharge(std::optional<QString> stayId) {
  auto alive = alive_;
  // A desk that was never given a hotel has nothing to reload.
  if (!providerId) co_return;
  // The charge was written on the backend: the stay's charges are read from there at once, so
  // that the desk's figures follow it now, and the pull brings the rest.
  if (stayId && pullChargesHook) {
    // Stays false when the hook throws, so a failed read of the one stay falls through to the full
    // sync below.
    bool pulled = false;
    try {
      const QString stay = *stayId;
      QCoro::Task<bool> reading = pullChargesHook(stay);
      pulled = co_await std::move(reading);
    } catch (...) {
    }
    if (!*alive) co_return;
    // This first refresh shows the charge before the sync, which may take longer; the second one
    // below picks up the rest.
    if (pulled) co_await refresh();
    if (!*alive) co_return;
  }
  // A sync that fails is not reported. The refresh after it still shows what the replica holds.
  try {
    if (syncNowHook) co_await syncNowHook();
  } catch (...) {
  }
  if (!*alive) co_return;
  co_await refresh();
}

void HsController::pulled(const QStringList &tables) {
  if (!providerId || std::none_of(tables.cbegin(), tables.cend(), readByDesk)) return;
  // While a load or a pull reload is running, a further pull is just noted. Any number of pulls in
  // that time fold into one more pass.
  if (loading || pullReloading_) {
    pulledMeanwhile_ = true;
    return;
  }
  reloadAfterPull();
}

QCoro::Task<void> HsController::reloadAfterPull() {
  auto alive = alive_;
  pullReloading_ = true;
  do {
    // Cleared before the refresh, not after it: a pull that arrives while refresh is suspended
    // sets it again and causes another pass. Clearing it afterwards would lose that pull.
    pulledMeanwhile_ = false;
    co_await refresh();
    if (!*alive) co_return;
  } while (pulledMeanwhile_);
  pullReloading_ = false;
}

// --- Loading ---

QCoro::Task<void> HsController::init(QString pid) {
  auto alive = alive_;
  // What a sync brings in shows on the open desk without a new sign-in.
  connect(&OfflineSync::instance(), &OfflineSync::tablesChanged, this, &HsController::pulled,
          Qt::UniqueConnection);
  providerId = pid;
  // Set before the first suspension, so that a pull arriving during the load is noted by pulled()
  // instead of starting a second load beside this one.
  loading = true;
  emit changed();

  try {
    const auto settings = co_await HotelSystemService::fetchSettings(pid);
    if (!*alive) co_return;
    mode = settings.enabled;
    acceptPlatform = settings.acceptPlatform;
  } catch (...) {
    // The rest of the load goes on with the values it had.
    if (!*alive) co_return;
    toast(kLoadFailPrefix + errorText(std::current_exception()));
  }

  // Access is read before any hotel data, because loadLive depends on the role. On failure it
  // becomes a default HotelAccess, so rights read for an earlier hotel do not linger.
  try {
    if (refreshAccessHook) co_await refreshAccessHook();
    if (!*alive) co_return;
    access = co_await HotelRolesService::fetchMyAccess(pid);
  } catch (...) {
    if (!*alive) co_return;
    access = HotelAccess{};
  }
  if (!*alive) co_return;

  if (isOutlet(access) && outletArrivalHook) {
    try {
      co_await outletArrivalHook();
    } catch (...) {
    }
    if (!*alive) co_return;
  }

  // Emptied before the load, so that a desk with the system switched off, or whose load fails,
  // shows nothing of the hotel before. Resetting stayList_ also makes loadLive start with no
  // previous list.
  rooms.clear();
  reservations.clear();
  expenses.clear();
  stayList_.reset();

  if (mode) {
    try {
      co_await loadLive();
    } catch (...) {
      if (!*alive) co_return;
      toast(kLoadFailPrefix + errorText(std::current_exception()));
    }
    if (!*alive) co_return;
  }

  // Asked not to notify, since the signal below, sent once loading is false, covers lists and
  // metrics together.
  co_await refreshMetrics(false);
  if (!*alive) co_return;
  loading = false;
  emit changed();
  // The load may have read a table before a pull changed it.
  if (pulledMeanwhile_ && !pullReloading_) reloadAfterPull();
}

// Reads everything in sequence and lets most failures reach the caller; the steps with their own
// catch keep the earlier value instead. Room types and the HsData tables are replaced along the
// way, whereas rooms, stays and expenses are replaced together at the end.
QCoro::Task<void> HsController::loadLive() {
  auto alive = alive_;
  if (!providerId || isOutlet(access)) co_return;
  // A copy, so that every read of this load asks for the same hotel even if providerId changes
  // during a suspension.
  const QString pid = *providerId;

  // An absent rate leaves the one already held.
  if (const auto rate = co_await HotelSystemService::fetchCommissionRate(pid))
    commissionRate = rate;
  if (!*alive) co_return;

  if (marketLoadHook) {
    co_await marketLoadHook(*this, pid);
    if (!*alive) co_return;
  }

  try {
    // Must come before today() is asked below, which depends on this hour. If the read fails, the
    // clock keeps the hour it had.
    const int hour = co_await HotelMetricsService::dayStartHour(pid);
    BusinessClock::setDayStartHour(hour);
  } catch (...) {
  }
  if (!*alive) co_return;
  // Offsets of this load are counted from the business date as it is now,
  // by the hotel's own day-start hour.
  const QDate day0 = today();
  // The device's own date, which can differ from the business date in day0; the stay list is given
  // both.
  const QDate localDay = QDate::currentDate();

  const Rows typeRows = co_await HotelSystemService::fetchRoomTypes(pid);
  if (!*alive) co_return;
  // Cleared after the read has succeeded, so a failed read leaves the old maps in use.
  typeIds.clear();
  typeNames.clear();
  // Keyed by type name: of two types with the same name, the later row's price, capacity and id
  // stand. typeNames is keyed by id and keeps both.
  QMap<QString, int> prices, capacities;
  QStringList order;
  for (const Row &t : typeRows) {
    const QString name = sv::text(t.value(QString("name")));
    const QString id = sv::text(t.value(QString("id")));
    order << name;
    // Rounded to a whole number, halves away from zero: 149.5 becomes 150.
    prices[name] = int(std::llround(sv::n(t.value(QString("price_per_night")))));
    const QJsonValue cap = t.value(QString("capacity"));
    // A type without a capacity counts as 2. A stored one is then held within 1 to 12, so 0
    // becomes 1 and 20 becomes 12.
    const qint64 capacity = cap.isNull() || cap.isUndefined() ? 2 : sv::i(cap);
    capacities[name] = int(std::clamp<qint64>(capacity, 1, 12));
    typeIds[name] = id;
    typeNames[id] = name;
  }
  HsData::prices = prices;
  HsData::order = order;
  HsData::capacities = capacities;

  // If the rules cannot be read, both values stay as they were; if just the policy fails, the new
  // rules stand beside the old policy.
  try {
    HsData::priceRules = co_await HotelPricingService::rules(pid);
    if (!*alive) co_return;
    HsData::dyn = co_await HotelPricingService::policy(pid);
  } catch (...) {
  }
  if (!*alive) co_return;

  QHash<QString, QString> names;
  for (auto it = typeNames.cbegin(); it != typeNames.cend(); ++it)
    names.insert(it.key(), it.value());

  // Gathered in a local list, so that a later read that throws leaves the rooms on screen
  // untouched.
  QList<HsRoom> newRooms;
  QHash<QString, QString> roomNumbers;
  const Rows roomRows = co_await HotelSystemService::fetchRooms(pid);
  if (!*alive) co_return;
  for (const Row &r : roomRows) {
    newRooms.append(HsRoom::from(r, names));
    roomNumbers.insert(newRooms.last().id, newRooms.last().number);
  }

  auto fill = std::make_shared<HsStayList::Basis>();
  fill->providerId = pid;
  fill->day0 = day0;
  fill->localDay = localDay;
  fill->typeNames = std::move(names);
  fill->roomNumbers = std::move(roomNumbers);
  // Merges the unsent inserts of the three money tables into one set for the stay list.
  for (const char *money : {"hotel_folio_charges", "hotel_payments", "hotel_adjustments"})
    fill->unsent.unite(SyncCenterService::unsentInserts(QLatin1String(money)));
  const std::shared_ptr<const HsStayList::Basis> basis = fill;
  // Held by its own pointer, so the old list lives through the suspension even if stayList_ is
  // replaced meanwhile.
  const std::shared_ptr<const HsStayList> previous = stayList_;
  const std::shared_ptr<const HsStayList> list = co_await HsStayList::read(previous, basis);
  if (!*alive) co_return;

  QList<HsExpense> newExpenses;
  const Rows expenseRows = co_await HotelSystemService::fetchExpenses(pid);
  if (!*alive) co_return;
  for (const Row &e : expenseRows)
    newExpenses.append(HsExpense::from(e, day0));

  // There is no suspension from here to the end, so a view never sees rooms of one load with stays
  // of another. A further read belongs above this point.
  expenses = std::move(newExpenses);
  rooms = std::move(newRooms);
  stayList_ = list;
  // Taken from the list just installed; stayList_ and reservations must be replaced together.
  reservations = list->reservations;
}

// Failures are swallowed and changed() is still sent. When loadLive throws, the metrics are not
// read again either.
QCoro::Task<void> HsController::refresh() {
  auto alive = alive_;
  if (!providerId) co_return;
  try {
    co_await loadLive();
    if (!*alive) co_return;
    co_await refreshMetrics(false);
  } catch (...) {
  }
  if (!*alive) co_return;
  emit changed();
}

// On failure the previous metrics stay. Callers that send changed() themselves pass false.
QCoro::Task<void> HsController::refreshMetrics(bool notify) {
  auto alive = alive_;
  if (!providerId) co_return;
  try {
    auto live = co_await HotelMetricsService::live(*providerId);
    if (!*alive) co_return;
    metrics = live;
  } catch (...) {
  }
  if (!*alive) co_return;
  if (notify) emit changed();
}

// --- Questions ---

namespace {

// The controller's user as the page rules see them.
class DeskAccess final : public PageAccess {
public:
  // Keeps a reference, so it must not outlive the controller; canPage makes one for the length of
  // a call.
  explicit DeskAccess(const HsController &c) : c_(c) {}
  bool isOwner() const override { return c_.access.isOwner; }
  bool can(const QString &key) const override { return c_.access.can(key); }
  bool flag(const QString &name) const override {
    // Any other flag name answers false.
    return name == QLatin1String("outlet") && c_.outletAccess;
  }

private:
  const HsController &c_;
};

} // namespace

// The order of the tests is the rule: the two page parts first, then unknown ids refused, then the
// owner, then an outlet's staff, and last the registry's own rules. Moving the owner test up would
// open unknown ids to the owner.
bool HsController::canPage(const QString &section) const {
  registerDeskSections(); // the rules answer at start-up or not
  const DeskAccess who(*this);
  // Parts of pages, not pages of their own; an outlet's staff may hold them.
  if (section == QLatin1String("activity")) return who.isOwner() || who.can("audit");
  if (section == QLatin1String("contract")) return who.isOwner() || who.can("set");
  // An id no rule names opens for nobody, the owner included.
  if (section != QLatin1String("zvsec") && !PageRegistry::global().contains(section)) return false;
  if (who.isOwner()) return true;
  // An outlet's staff see their outlet and, when they run it, the attendance.
  if (isOutlet(access))
    return section == QLatin1String("out") || (section == QLatin1String("att") && outletManager);
  // This id is let past the registry test above, so its permission has to be settled here.
  if (section == QLatin1String("zvsec")) return who.can("set");
  return PageRegistry::global().allows(section, who);
}

// The reference points into rooms, which the next load replaces: copy the room before a co_await
// instead of holding on to it. An unknown number throws, as there is no entry to refer to.
const HsRoom &HsController::roomByNumber(const QString &number) const {
  for (const HsRoom &r : rooms)
    if (r.number == number) return r;
  throw std::out_of_range("no room with that number");
}

// The same holds for this reference into reservations.
const HsReservation &HsController::resById(const QString &id) const {
  for (const HsReservation &r : reservations)
    if (r.id == id) return r;
  throw std::out_of_range("no reservation with that id");
}

std::optional<HsReservation> HsController::guestOfRoom(const QString &number) const {
  // Stays empty when the number is not among the rooms; then just a guest in house can be found.
  std::optional<HsRoomStatus> roomStatus;
  for (const HsRoom &r : rooms)
    if (r.number == number) {
      roomStatus = r.status;
      break;
    }
  // A guest in house is the room's guest whatever its stored status says (another desk's
  // check-in whose room write has not arrived leaves it "reserved"); else, in a reserved room,
  // the first arrival that waits for it.
  std::optional<HsReservation> arriving;
  for (const HsReservation &r : reservations) {
    if (r.room != number) continue;
    if (r.status == HsResStatus::inHouse) return r;
    // The smallest arrival day wins: of confirmed stays arriving on days 3 and 1, the second is
    // kept. On a tie the first in the list stays.
    if (r.status == HsResStatus::confirmed && roomStatus == HsRoomStatus::reserved &&
        (!arriving || r.inDay < arriving->inDay))
      arriving = r;
  }
  return arriving;
}

std::optional<HsReservation> HsController::clashOn(const QString &roomNumber,
                                                   const HsReservation &r) const {
  for (const HsReservation &other : reservations) {
    // The stay itself is skipped, so a change to its dates or room does not clash with its own
    // stored entry.
    if (other.id == r.id || other.room != roomNumber) continue;
    if (other.status != HsResStatus::confirmed && other.status != HsResStatus::inHouse) continue;
    // The departure day is free for the next guest. Days 0 to 2 and 2 to 4 do not clash, since 2 <
    // 2 fails; days 0 to 3 and 2 to 4 do, since 2 < 3 and 0 < 4.
    if (other.inDay < r.outDay && r.inDay < other.outDay) return other;
  }
  return std::nullopt;
}

void HsController::setOutletManager(bool value) {
  if (outletManager == value) return;
  outletManager = value;
  emit changed();
}

// Goes one way: once granted, nothing in this function takes it back, and repeated calls send no
// signal.
void HsController::setOutletAccess() {
  if (outletAccess) return;
  outletAccess = true;
  emit changed();
}

HsStats HsController::stats() const {
  HsStats s;
  s.available = int(std::count_if(rooms.cbegin(), rooms.cend(), [](const HsRoom &r) {
    return r.status == HsRoomStatus::available;
  }));
  s.arrivals = int(arrivalsToday().size());
  s.departures = int(departuresToday().size());
  return s;
}

namespace {
template <typename Pred> QList<HsReservation> filtered(const QList<HsReservation> &all, Pred p) {
  QList<HsReservation> out;
  for (const HsReservation &r : all)
    if (p(r)) out.append(r);
  return out;
}
} // namespace

QList<HsReservation> HsController::arrivalsToday() const {
  return filtered(reservations, [](const HsReservation &r) {
    return r.status == HsResStatus::confirmed && r.inDay == 0;
  });
}

QList<HsReservation> HsController::readyToCheckIn() const {
  return filtered(reservations, [](const HsReservation &r) {
    // Includes guests who are late: a confirmed stay due yesterday has inDay -1 and is listed
    // here, though not in arrivalsToday.
    return r.status == HsResStatus::confirmed && r.inDay <= 0;
  });
}

QList<HsReservation> HsController::departuresToday() const {
  return filtered(reservations, [](const HsReservation &r) {
    // Matches the day exactly, so a guest still in house after the departure day (outDay -1) is
    // not counted.
    return r.status == HsResStatus::inHouse && r.outDay == 0;
  });
}

double HsController::expensesTotal() const {
  double sum = 0;
  for (const HsExpense &e : expenses)
    sum += e.amount;
  return sum;
}

double HsController::revenuePaid() const {
  double sum = 0;
  for (const HsReservation &r : reservations)
    if (r.stayed()) sum += r.paid;
  return sum;
}

double HsController::systemFee() const {
  // One unit of money for each stay that internalCount counts.
  return double(internalCount());
}

double HsController::net() const {
  return revenuePaid() - expensesTotal() - commissionZv() - systemFee();
}

double HsController::todayRoomRevenue() const {
  double sum = 0;
  for (const HsReservation &r : reservations) {
    // Keeps stays that cover tonight: arrived today or earlier and leaving tomorrow or later. A
    // guest leaving today (outDay 0) adds nothing.
    if (!r.stayed() || r.inDay > 0 || r.outDay < 1) continue;
    const int nights = r.outDay - r.inDay;
    if (nights < 1) continue;
    // An even share per night: inDay -1, outDay 2 and a base total of 300 make 3 nights, so 100
    // for today.
    sum += r.baseTotal() / nights;
  }
  return sum;
}

// --- Shared by the operations ---

void HsController::toast(const QString &text) const {
  // Stored even when no onToast is set, so the last message can still be read.
  lastMessage_ = text;
  if (onToast) onToast(text);
}

namespace {
// Rethrowing is how the type behind an exception_ptr is found. Anything but an HsOpError gives
// none, which leaves the wording to the other entries of FailureText.
std::optional<QString> opSentence(std::exception_ptr error) {
  try {
    std::rethrow_exception(error);
  } catch (const HsOpError &e) {
    return e.message();
  } catch (...) {
  }
  return std::nullopt;
}
} // namespace

// What went wrong, in the failure's own words.
QString HsController::errorText(std::exception_ptr error) {
  // Built once, on first use. Unlike messageFor, it sets no marks or codes and no fixed sentence
  // for refusals or network failures.
  static const FailureText words = [] {
    FailureText f;
    f.own = opSentence;
    f.unknown = QString("خطأ غير معروف");
    f.unavailable = kDeskUnavailable;
    return f;
  }();
  return words(error);
}

QString HsController::messageFor(std::exception_ptr error) const {
  static const FailureText ops = [] {
    FailureText f;
    f.own = opSentence;
    // Both the constraint's name and the code 23P01 mean that the room is taken for one of the
    // nights, so either one gives the overlap sentence.
    f.marks = {{QStringLiteral("hotel_stays_no_room_overlap"), kOverlapMsg},
               {QStringLiteral("23P01"), kOverlapMsg}};
    // The stay changed here since the desk read it (a pull brought another desk's change).
    f.codes = {{Outbox::kStaleCode,
                QStringLiteral("تغيّرت هذه الإقامة في أثناء ذلك، فلم يُحفظ التغيير. راجعها "
                               "على الشاشة وأعد المحاولة.")}};
    // Refusals, network failures and the rest share one general sentence; the cases the user can
    // act on are picked out above.
    f.refusal = f.network = f.other = kFailMsg;
    f.unknown = kFailMsg;
    f.unavailable = kDeskUnavailable;
    return f;
  }();
  return ops(error);
}
