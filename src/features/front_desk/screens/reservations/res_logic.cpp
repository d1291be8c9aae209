/*
 * Computes what the reservation list, the room tape and the booking forms show, without touching a
 * widget. Days are whole offsets from the business date, 0 being that date itself, and a stay runs
 * from inDay up to but not including outDay. The list side returns positions into the caller's
 * list, so they hold only while that list is unchanged. The tape side clips the stays to its
 * window of days and lays them out as coloured rows, and the booking side checks typed text and
 * prices a stay.
 */
#include "features/front_desk/screens/reservations/res_logic.h"

#include "features/marketplace/zv_bookings.h"
#include "features/stays/hs_controller.h"
#include "features/stays/hs_data.h"

#include <QDate>
#include <QHash>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>

namespace resv {

// The list is built once on first use. Its order matters to callers of counts(), which match a
// number to its chip by position alone.
const QList<FilterDef> &filters() {
  static const QList<FilterDef> list = {
      {"all", "الكل"},         {"in", "نزلاء حاليون"}, {"today", "غادروا اليوم"},
      {"old", "غادروا سابقاً"}, {"cf", "قادمون"},
  };
  return list;
}

bool inFilter(const HsReservation &r, const QString &key) {
  using S = HsResStatus;
  if (key == QLatin1String("in")) return r.status == S::inHouse;
  // The day of leaving splits the departed: a checked-out stay with outDay 0 or later falls here,
  // one with outDay -1 under "old".
  if (key == QLatin1String("today")) return r.status == S::checkedOut && r.outDay >= 0;
  if (key == QLatin1String("old")) return r.status == S::checkedOut && r.outDay < 0;
  if (key == QLatin1String("cf")) return r.status == S::confirmed || r.status == S::pending;
  // Cancelled reservations pass no filter, so neither the list nor a count includes them.
  return r.status != S::cancelled;
}

bool matches(const HsReservation &r, const QString &search) {
  const QString q = search.trimmed();
  if (q.isEmpty()) return true;
  // The three fields as one line; a match may run across the spaces.
  const QString line =
      r.guest + QLatin1Char(' ') + r.phone + QLatin1Char(' ') + r.room.value_or(QString());
  // For guest "Omar", phone "555123" and room "7", the search "123 7" matches. A reservation
  // without a room just ends the line with a space.
  return line.contains(q, Qt::CaseSensitive);
}

QList<int> listed(const QList<HsReservation> &all, const QString &filter, const QString &search) {
  QList<int> out;
  const QString q = search.trimmed();
  for (int i = 0; i < all.size(); ++i)
    if (inFilter(all[i], filter) && matches(all[i], q)) out.append(i);
  if (filter == QLatin1String("today") || filter == QLatin1String("old"))
    std::reverse(out.begin(), out.end());
  return out;
}

QList<int> counts(const QList<HsReservation> &all) {
  QList<int> n(filters().size(), 0);
  for (const HsReservation &r : all)
    for (int k = 0; k < n.size(); ++k)
      if (inFilter(r, filters()[k].key)) ++n[k];
  return n;
}

QString statusLabel(HsResStatus status) {
  switch (status) {
  case HsResStatus::pending:
    return QStringLiteral("بانتظار ردك");
  case HsResStatus::confirmed:
    return QStringLiteral("مؤكد");
  case HsResStatus::inHouse:
    return QStringLiteral("نزيل حالي");
  case HsResStatus::checkedOut:
    return QStringLiteral("غادر");
  case HsResStatus::cancelled:
    // Leaves the switch for the return below it, which also gives the function a result after all
    // cases.
    break;
  }
  return QStringLiteral("ملغى");
}

QString statusLabel(const HsReservation &r) {
  // Only a pending reservation with a booking record asks the hub; the rest use the plain label of
  // their status.
  if (r.status == HsResStatus::pending && !r.booking.isEmpty())
    return ZvHub::place(ZvBooking{r.booking});
  return statusLabel(r.status);
}

QString dayText(int offset) {
  const QDate d = HsController::dateOf(offset);
  return QStringLiteral("%1/%2").arg(d.day()).arg(d.month());
}

QString subtitle(const HsReservation &r) {
  const QString room = r.room ? QStringLiteral("غرفة ") + *r.room : QStringLiteral("بلا غرفة بعد");
  return r.type + QStringLiteral(" · ") + room + QStringLiteral(" · ") + dayText(r.inDay) +
         QStringLiteral(" ← ") + dayText(r.outDay);
}

QColor emptyCell(int column) {
  return kTapeFirst + column == 0 ? kTodayEmpty : QColor(Qt::white);
}

QList<TapeRow> tape(const QList<HsRoom> &rooms, const QList<HsReservation> &reservations) {
  QList<TapeRow> out;
  out.reserve(rooms.size() + 8);
  // The stays that can colour a room's cell, by room number, in the controller's order.
  QHash<QString, QList<const HsReservation *>> byRoom;
  for (const HsReservation &r : reservations) {
    if (!r.room) {
      // Without a room only a confirmed reservation gets a row. It gets one even when its days lie
      // outside the window; the cells and stays then remain empty.
      if (r.status != HsResStatus::confirmed) continue;
      TapeRow row;
      row.label = QStringLiteral("غير معيّنة · ") + r.guest.section(QLatin1Char(' '), 0, 0);
      row.labelColor = kUnassignedLabel;
      for (int k = 0; k < kTapeDays; ++k) {
        const int d = kTapeFirst + k;
        if (r.inDay <= d && d < r.outDay) row.cells[k] = kUnassignedCell;
      }
      // Clips the stay to the window and turns days into columns. A stay from day -3 to day 2
      // gives first 0 and end 3, thus columns 0 to 2 for days -1, 0 and 1. A stay from 12 to 14
      // gives 13 and 11, and first < end drops it.
      const int first = std::max(r.inDay, kTapeFirst) - kTapeFirst;
      const int end = std::min(r.outDay, kTapeFirst + kTapeDays) - kTapeFirst;
      if (first < end) row.stays.append({first, end - first, r.guest});
      out.append(row);
      continue;
    }
    if (r.status == HsResStatus::checkedOut || r.status == HsResStatus::cancelled) continue;
    // The pointers lead into the caller's list, which outlives this call; nothing in the returned
    // rows refers to it, as names are copied.
    byRoom[*r.room].append(&r);
  }
  for (const HsRoom &room : rooms) {
    // Each stay in sight goes on the room's first lane where it shares no day with another,
    // earliest first: stays that overlap (a double booking) each get a row of their own under
    // the room, so that every one is drawn whole.
    struct Bar {
      const HsReservation *stay;
      int first, end; // columns
    };
    QList<Bar> bars;
    for (const HsReservation *r : byRoom.value(room.number)) {
      const int first = std::max(r->inDay, kTapeFirst) - kTapeFirst;
      const int end = std::min(r->outDay, kTapeFirst + kTapeDays) - kTapeFirst;
      if (first < end) bars.append({r, first, end});
    }
    // The lane search below relies on this order. Being stable, the sort leaves stays with the
    // same first column in the controller's order.
    std::stable_sort(bars.begin(), bars.end(),
                     [](const Bar &a, const Bar &b) { return a.first < b.first; });
    QList<QList<Bar>> lanes;
    for (const Bar &bar : std::as_const(bars)) {
      // Since bars come by first column, checking a lane's last bar is enough. Bars 0-3, 1-4 and
      // 3-5 (end excluded) go to lanes 0, 1 and 0: the third may start in the column where the
      // first ends. A new lane gets its bar at once, so last() never meets an empty one.
      auto lane = std::find_if(lanes.begin(), lanes.end(),
                               [&bar](const QList<Bar> &l) { return l.last().end <= bar.first; });
      if (lane == lanes.end()) lane = lanes.insert(lanes.end(), QList<Bar>());
      lane->append(bar);
    }
    // A room without stays in the window still gets one row.
    if (lanes.isEmpty()) lanes.append(QList<Bar>());
    for (const QList<Bar> &lane : std::as_const(lanes)) {
      TapeRow row;
      row.label = room.number + QLatin1Char(' ') + room.type;
      // Filled before the bars, so that a stay in a room under maintenance keeps its own colour on
      // its days.
      if (room.status == HsRoomStatus::maintenance) row.cells.fill(kMaintenanceCell);
      for (const Bar &bar : lane) {
        for (int k = bar.first; k < bar.end; ++k)
          row.cells[size_t(k)] = bar.stay->platform ? kZvCell : kOwnCell;
        row.stays.append({bar.first, bar.end - bar.first, bar.stay->guest});
      }
      out.append(row);
    }
  }
  return out;
}

int capOf(const QString &type) {
  // A type without an entry counts as 2; an entry of 0 becomes 1 and one of 20 becomes 12.
  return std::clamp(HsData::capacities.value(type, 2), 1, 12);
}

QStringList parts(const QString &text) {
  static const QRegularExpression blanks(QStringLiteral("\\s+"));
  return text.trimmed().split(blanks, Qt::SkipEmptyParts);
}

bool phoneOk(const QString &typed) {
  static const QRegularExpression separators(QStringLiteral("[\\s\\-()]"));
  static const QRegularExpression rule(QStringLiteral("^\\+?[0-9]{9,15}$"));
  QString p = typed;
  // Only this copy loses its separators. "+12 (345) 678-90" becomes "+1234567890" and passes with
  // ten digits; a plus elsewhere than in front, a letter or an Arabic-Indic digit fails.
  p.remove(separators);
  return rule.match(p).hasMatch();
}

QString whole(double amount) {
  return QString::number(qint64(std::llround(amount)));
}

QString companyLabel(const HotelCompany &c) {
  if (c.type == QLatin1String("none")) return c.name;
  if (c.type == QLatin1String("percent"))
    return c.name + QStringLiteral(" — خصم ") + whole(c.percent) + QLatin1Char('%');
  // Any type other than "none" and "percent" is labelled as a contract price.
  return c.name + QStringLiteral(" — سعر عقد");
}

QString categoryLabel(const GuestCategory &g) {
  if (g.percent > 0)
    return g.name + QStringLiteral(" — خصم ") + whole(g.percent) + QLatin1Char('%');
  return g.name;
}

QList<std::pair<QString, QString>> companyItems(const QList<HotelCompany> &companies) {
  QList<std::pair<QString, QString>> out;
  for (const HotelCompany &c : companies)
    out.append({companyLabel(c), c.id});
  return out;
}

QList<std::pair<QString, QString>> categoryItems(const QList<GuestCategory> &categories) {
  QList<std::pair<QString, QString>> out;
  for (const GuestCategory &g : categories)
    out.append({categoryLabel(g), g.id});
  return out;
}

StayPrice priceNow(const HsController &c, const QString &type, int arrival, int nights,
                   const std::optional<GuestCategory> &category,
                   const std::optional<HotelCompany> &company) {
  // The undiscounted total for all nights comes first; the service then gets it with the category
  // and company, either of which may be absent.
  const double list = c.listTotal(type, arrival, nights);
  // The first night's own date: offsets count from the business date.
  const QDateTime date(HsController::dateOf(arrival), QTime(12, 0));
  return HotelContractsService::price(category, company, date, nights, type, list);
}

} // namespace resv
