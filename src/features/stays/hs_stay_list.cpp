#include "features/stays/hs_stay_list.h"

#include "features/hotel_common/service_values.h"
#include "features/reports/hotel_reports_service.h"
#include "features/stays/hotel_system_service.h"
#include "offline/doc_key.h"
#include "offline/local_db.h"
#include "offline/read_apart.h"
#include "offline/value_rules.h"

#include <QSet>

#include <algorithm>

namespace {

const QString kStays = QStringLiteral("hotel_stays");
const QString kId = QStringLiteral("id");
const QString kBookingId = QStringLiteral("booking_id");
const QString kStayId = QStringLiteral("stay_id");

// Beyond this many touched stays one read of everything is as quick.
constexpr qsizetype kMostStaysAgain = 64;

bool isNullish(const QJsonValue &v) {
  return v.isNull() || v.isUndefined();
}

bool isMoneyTable(const QString &table) {
  return table == QLatin1String("hotel_folio_charges") ||
         table == QLatin1String("hotel_payments") || table == QLatin1String("hotel_adjustments");
}

// The stays whose reservations the writes may have changed; none when the
// writes touch what only a whole read follows.
std::optional<QJsonArray> staysTouched(const QList<LocalDb::DocChange> &changes) {
  QSet<QString> ids;
  for (const LocalDb::DocChange &c : changes) {
    const bool stays = c.table == kStays;
    if (c.table == QLatin1String("bookings")) return std::nullopt;
    if (!stays && !isMoneyTable(c.table)) continue;
    for (const std::optional<Row> *doc : {&c.before, &c.after}) {
      if (!*doc) continue;
      // A stay of a marketplace booking hides the booking in the list.
      if (stays && !isNullish((*doc)->value(kBookingId))) return std::nullopt;
      const QJsonValue id = (*doc)->value(stays ? kId : kStayId);
      if (id.isString())
        ids.insert(id.toString());
      else if (stays || !isNullish(id))
        return std::nullopt;
    }
    if (ids.size() > kMostStaysAgain) return std::nullopt;
  }
  QJsonArray out;
  for (const QString &id : std::as_const(ids))
    out.append(id);
  return out;
}

// What the listed stays take from their money rows, by stay id.
struct StaySums {
  QHash<QString, double> charges, payments, discounts, refunds;
  // Rows never recorded on the backend, left out of every sum.
  const QSet<QString> *unsent = nullptr;

  // Each reads its table's rows of the stays (ids), at once on this thread.
  void readCharges(const QString &pid, const QJsonArray &ids) {
    add(charges, HotelSystemService::chargesOfStaysQuery(pid, ids).readHere().table());
  }
  void readPayments(const QString &pid, const QJsonArray &ids) {
    add(payments, HotelSystemService::paymentsOfStaysQuery(pid, ids).readHere().table());
  }
  void readAdjustments(const QString &pid, const QJsonArray &ids) {
    const ColumnTable t = HotelReportsService::adjustmentsOfStaysQuery(pid, ids).readHere().table();
    const qsizetype idAt = t.columns.indexOf(kId);
    const qsizetype stayAt = t.columns.indexOf(kStayId);
    const qsizetype amountAt = t.columns.indexOf(QStringLiteral("amount"));
    const qsizetype kindAt = t.columns.indexOf(QStringLiteral("kind"));
    for (qsizetype i = 0; i < t.size(); ++i) {
      if (isUnsent(t, i, idAt)) continue;
      const QString stay = sv::text(ColumnTable::json(t.at(i, stayAt)));
      const double amount = sv::n(ColumnTable::json(t.at(i, amountAt)));
      if (ColumnTable::json(t.at(i, kindAt)).toString() == QLatin1String("discount"))
        discounts[stay] += amount;
      else
        refunds[stay] += amount;
    }
  }

  void readAll(const QString &pid, const QJsonArray &ids) {
    readCharges(pid, ids);
    readPayments(pid, ids);
    readAdjustments(pid, ids);
  }

  // The sums set on the stays of the list with an id in ids.
  void setOn(QList<HsReservation> &list, const QSet<QString> *ids = nullptr) const {
    for (HsReservation &r : list) {
      if (!r.stayId || (ids && !ids->contains(*r.stayId))) continue;
      const QString &id = *r.stayId;
      r.extras = charges.value(id) - discounts.value(id);
      r.paid = r.paid + payments.value(id) - refunds.value(id);
    }
  }

private:
  bool isUnsent(const ColumnTable &t, qsizetype row, qsizetype idAt) const {
    if (!unsent || unsent->isEmpty() || idAt < 0) return false;
    const QJsonValue id = ColumnTable::json(t.at(row, idAt));
    return id.isString() && unsent->contains(id.toString());
  }
  // Every stay id to the sum of the rows' amounts.
  void add(QHash<QString, double> &sums, const ColumnTable &t) const {
    const qsizetype idAt = t.columns.indexOf(kId);
    const qsizetype stayAt = t.columns.indexOf(kStayId);
    const qsizetype amountAt = t.columns.indexOf(QStringLiteral("amount"));
    for (qsizetype i = 0; i < t.size(); ++i) {
      if (isUnsent(t, i, idAt)) continue;
      const QJsonValue stay = ColumnTable::json(t.at(i, stayAt));
      if (!stay.isString()) continue;
      sums[stay.toString()] += sv::n(ColumnTable::json(t.at(i, amountAt)));
    }
  }
};

} // namespace

std::optional<HsStayList::Place> HsStayList::placeOf(const Row &stay) {
  Place p;
  p.key = keyOf(kStays, stay).toUtf8();
  const QJsonValue checkIn = stay.value(QString("check_in"));
  if (isNullish(checkIn)) return p;
  // Texts that are no instants order as texts, whatever they are compared with.
  if (!checkIn.isString() || ValueRules::SortKey::of(checkIn).instant) return std::nullopt;
  p.dated = true;
  p.checkIn = checkIn.toString();
  return p;
}

QCoro::Task<std::shared_ptr<const HsStayList>>
HsStayList::read(std::shared_ptr<const HsStayList> previous, std::shared_ptr<const Basis> basis) {
  const quint64 mark = LocalDb::changeMark();
  std::optional<QJsonArray> touched;
  if (previous && previous->followable_ && previous->basis_ == *basis)
    if (const auto changes = LocalDb::changesSince(previous->mark_))
      touched = staysTouched(*changes);
  std::shared_ptr<const HsStayList> list;
  const std::function<void()> read = [&list, &previous, &basis, &touched, mark] {
    if (touched) list = readAgain(*previous, *basis, mark, *touched);
    if (!list) list = readAll(*basis, mark);
  };
  co_await readApart(read);
  co_return list;
}

std::shared_ptr<const HsStayList> HsStayList::readAll(const Basis &b, quint64 mark) {
  const QString &pid = b.providerId;
  // The sums need only the ids of the stays, which the store finds without
  // decoding a stay (the keys of those that may be listed, a few more at
  // most): the money tables are summed, each on a connection of its own,
  // while the stays are read whole.
  const LocalQuery staysRead = HotelSystemService::staysQuery(pid);
  QJsonArray ids;
  for (const QString &key : LocalDb::candidateKeys(kStays, staysRead.filters()))
    ids.append(key);
  Rows stays;
  Rows bookings;
  StaySums sums;
  sums.unsent = &b.unsent;
  const std::vector<std::function<void()>> reads = {
      [&] {
        stays = staysRead.readHere().rows();
        bookings = HotelSystemService::platformBookingsQuery(pid).readHere().rows();
      },
      [&] { sums.readCharges(pid, ids); },
      [&] { sums.readPayments(pid, ids); },
      [&] { sums.readAdjustments(pid, ids); },
  };
  if (ids.isEmpty())
    reads[0]();
  else
    readAlongside(reads);

  auto list = std::make_shared<HsStayList>();
  list->basis_ = b;
  list->mark_ = mark;
  list->followable_ = true;
  QList<HsReservation> &res = list->reservations;
  res.reserve(stays.size() + bookings.size());
  QSet<QString> booked;
  for (const Row &s : stays) {
    const QJsonValue bookingId = s.value(kBookingId);
    if (!isNullish(bookingId)) booked.insert(sv::text(bookingId));
    if (hsStayStatusOf(s.value(QString("status")).toString()) == HsResStatus::cancelled) continue;
    res.append(HsReservation::fromStay(s, b.typeNames, b.roomNumbers, b.day0));
    if (const auto place = placeOf(s))
      list->places_.append(*place);
    else
      list->followable_ = false;
  }
  for (const Row &bk : bookings) {
    if (booked.contains(sv::text(bk.value(kId)))) continue;
    res.append(HsReservation::fromBooking(bk, b.typeNames, b.day0));
  }
  QSet<QString> summed;
  for (const QJsonValue &id : std::as_const(ids))
    summed.insert(id.toString());
  sums.setOn(res, &summed);
  // A stay written after the ids were found is summed on a read of its own.
  QJsonArray lateIds;
  QSet<QString> late;
  for (const HsReservation &r : std::as_const(res))
    if (r.stayId && !summed.contains(*r.stayId)) {
      lateIds.append(*r.stayId);
      late.insert(*r.stayId);
    }
  if (!lateIds.isEmpty()) {
    StaySums more;
    more.unsent = &b.unsent;
    more.readAll(pid, lateIds);
    more.setOn(res, &late);
  }
  return list;
}

// The previous list with the touched stays read again; none when what was
// read cannot be followed.
std::shared_ptr<const HsStayList> HsStayList::readAgain(const HsStayList &previous, const Basis &b,
                                                        quint64 mark, const QJsonArray &stayIds) {
  const QString &pid = b.providerId;
  Rows stays;
  if (!stayIds.isEmpty()) stays = HotelSystemService::staysQuery(pid, stayIds).readHere().rows();

  QList<HsReservation> fresh;
  QList<std::pair<Place, qsizetype>> freshPlaces; // place, position in fresh
  for (const Row &s : stays) {
    if (!isNullish(s.value(kBookingId))) return {};
    if (hsStayStatusOf(s.value(QString("status")).toString()) == HsResStatus::cancelled) continue;
    const auto place = placeOf(s);
    if (!place) return {};
    freshPlaces.append({*place, fresh.size()});
    fresh.append(HsReservation::fromStay(s, b.typeNames, b.roomNumbers, b.day0));
  }
  addSums(pid, fresh, b.unsent);
  std::sort(freshPlaces.begin(), freshPlaces.end(),
            [](const auto &x, const auto &y) { return x.first < y.first; });

  QSet<QString> gone;
  for (const QJsonValue &id : stayIds)
    gone.insert(id.toString());

  auto list = std::make_shared<HsStayList>();
  list->basis_ = b;
  list->mark_ = mark;
  list->followable_ = true;
  list->fromPrevious_ = true;
  const QList<HsReservation> &old = previous.reservations;
  const qsizetype oldStays = previous.places_.size();
  list->reservations.reserve(old.size() + fresh.size());
  list->places_.reserve(oldStays + fresh.size());
  // Both runs are in check-in order: merge them.
  qsizetype i = 0;
  qsizetype j = 0;
  while (i < oldStays || j < freshPlaces.size()) {
    if (i < oldStays && old[i].stayId && gone.contains(*old[i].stayId)) {
      ++i;
      continue;
    }
    const bool takeOld =
        j == freshPlaces.size() || (i < oldStays && previous.places_[i] < freshPlaces[j].first);
    if (takeOld) {
      list->reservations.append(old[i]);
      list->places_.append(previous.places_[i]);
      ++i;
    } else {
      list->reservations.append(fresh.at(freshPlaces[j].second));
      list->places_.append(freshPlaces[j].first);
      ++j;
    }
  }
  for (qsizetype k = oldStays; k < old.size(); ++k)
    list->reservations.append(old[k]);
  return list;
}

void HsStayList::addSums(const QString &pid, QList<HsReservation> &list,
                         const QSet<QString> &unsent) {
  // Only the listed stays take sums: read just their rows.
  QJsonArray stayIds;
  for (const HsReservation &r : std::as_const(list))
    if (r.stayId) stayIds.append(*r.stayId);
  if (stayIds.isEmpty()) return;
  StaySums sums;
  sums.unsent = &unsent;
  sums.readAll(pid, stayIds);
  sums.setOn(list);
}
