/*
 * Turns loaded dashboard data into what the screen shows: change badges, notes on stale data,
 * items needing a decision, outlet shares, square sizes and the revenue curve. The functions keep
 * no state between calls and work from their arguments, with the business clock supplying the
 * hotel's time and day start. Absent data gives an empty or absent result, or zero points in the
 * curve. The layout helpers are combined by dashGeometry, and the bucket helpers serve the revenue
 * series and its labels.
 */
#include "features/dashboard/dashboard_figures.h"

#include "features/hotel_common/business_clock.h"
#include "features/hotel_common/money.h"
#include "features/reports/hotel_reports_service.h"

#include <QJsonObject>
#include <QLocale>

#include <algorithm>
#include <cmath>

// The change in percent: 150 after 120 gives 25. Without an earlier figure above 0 there is no
// base to divide by, so there is no change to show.
std::optional<double> dashChange(qint64 current, std::optional<qint64> previous) {
  if (!previous || *previous <= 0)
    return std::nullopt;
  return double(current - *previous) / double(*previous) * 100.0;
}

DashBadge dashBadge(double change) {
  const bool up = change >= 0;
  // The sign is dropped from the text and carried by the flag and the colour: -12.4 becomes "12%",
  // down, in red. No change counts as up.
  return {up, QString::number(qRound64(std::abs(change))) + QLatin1Char('%'),
          up ? QColor::fromRgba(0xFF117A37) : QColor::fromRgba(0xFFDC2626)};
}

// Picks the active box that is not a bank with the lowest sort; on a tie the earlier one stays, as
// the comparison is strict. The result points into the summary, so it must not be used after the
// summary is gone or its list changes; it is null when no box fits.
const HTre *dashMovesBox(const HTreSummary &summary) {
  const HTre *box = nullptr;
  for (const HTre &t : summary.treasuries) {
    if (t.active && !t.isBank() && (!box || t.sort < box->sort))
      box = &t;
  }
  return box;
}

QList<HTreRow> dashRecentMoves(const HTreLedger &ledger) {
  QList<HTreRow> moves;
  // Walks back from the ledger's end, so seven rows give the seventh down to the third.
  for (auto it = ledger.rows.crbegin(); it != ledger.rows.crend() && moves.size() < 5; ++it)
    moves.append(*it);
  return moves;
}

// Empty when the last try succeeded. After a miss it gives the reason alone if nothing was ever
// read, otherwise the reason and the hotel-clock time of the value still shown.
QString dashReadNote(const DashRead &read) {
  const bool offline = read.miss == DashRead::Miss::offline;
  if (!read.missed()) return {};
  if (read.unread())
    return offline ? QStringLiteral("غير متاح دون اتصال") : QStringLiteral("تعذّر تحميل البيانات");
  return (offline ? QStringLiteral("دون اتصال") : QStringLiteral("تعذّر التحديث")) +
         QStringLiteral(" · آخر تحديث ") +
         BusinessClock::onHotelClock(read.at).toString(QStringLiteral("HH:mm"));
}

// Merges several loads into one record for a single note, counting just the missed ones. Offline
// outranks failed, and the oldest read time wins: failed with 10:00 and offline with 09:30 give
// offline with 09:30.
DashRead dashReadOf(std::initializer_list<DashRead> reads) {
  DashRead out;
  bool unread = false;
  for (const DashRead &r : reads) {
    if (!r.missed()) continue;
    if (out.miss != DashRead::Miss::offline) out.miss = r.miss;
    unread = unread || r.unread();
    if (!out.at.isValid() || r.at < out.at) out.at = r.at;
  }
  // One load with nothing to show makes the whole record unread, so the time gathered from the
  // others is dropped after the loop.
  if (unread) out.at = {};
  return out;
}

// Lists, in this order, shifts awaiting confirmation in one line, up to two shortages, up to two
// long-open shifts and pending transfers in one line, so at most six items. The limits take the
// first matches in row order, not the largest. Shifts or a treasury not loaded yet add nothing.
QList<DashNeed> dashNeeds(const DashData &data, const QDateTime &now) {
  const QString shf = QStringLiteral("shf");
  QList<DashNeed> needs;
  if (data.shifts) {
    const QList<DashShift> &rows = *data.shifts;
    const auto pending = std::count_if(rows.cbegin(), rows.cend(), [](const DashShift &s) {
      return s.status == QLatin1String("pending");
    });
    if (pending == 1)
      needs.append({QStringLiteral("وردية بانتظار التأكيد"), shf});
    else if (pending > 1)
      needs.append({QString::number(pending) + QStringLiteral(" ورديات بانتظار التأكيد"), shf});
    int shortages = 0;
    for (const DashShift &s : rows) {
      if (shortages == 2)
        break;
      if (s.diff && *s.diff < 0) {
        // The difference is negative here and is negated so the shortage reads as a plain amount:
        // -50000 thousandths is shown as 50.
        needs.append({QStringLiteral("عجز ") + Money::fromMillis(-*s.diff).screenSymbol(), shf});
        ++shortages;
      }
    }
    int longOpen = 0;
    for (const DashShift &s : rows) {
      if (longOpen == 2)
        break;
      if (s.status != QLatin1String("open") || !s.openedAt.isValid())
        continue;
      // Whole hours, cut off rather than rounded: 11 hours 59 minutes counts as 11 and is not
      // listed yet.
      const qint64 hours = s.openedAt.secsTo(now) / 3600;
      if (hours >= 12) {
        needs.append({QStringLiteral("وردية مفتوحة منذ ") + QString::number(hours) +
                          QStringLiteral(" ساعة"),
                      shf});
        ++longOpen;
      }
    }
  }
  if (data.treasury && !data.treasury->pending.isEmpty())
    needs.append({QString::number(data.treasury->pending.size()) +
                      QStringLiteral(" تحويل بانتظار الرد"),
                  QStringLiteral("tre")});
  return needs;
}

QString dashMoreNeeds(int itemCount) {
  if (itemCount <= kDashNeedLines)
    return {};
  return QStringLiteral("+ ") + QString::number(itemCount - kDashNeedLines) +
         QStringLiteral(" أخرى");
}

// Needs two passes, since a share is known once all sales are summed. Sales of 1000 and 3000 give
// 25% with fill 0.25 and 75% with fill 0.75. Percentages are rounded one by one, so three equal
// outlets show 33 each and add up to 99. With a sum of 0 the lines keep their default share.
QList<DashOutletShare> dashOutletShares(const HOReport &report) {
  QList<DashOutletShare> lines;
  qint64 sum = 0;
  for (const QJsonObject &row : report.byOutlet) {
    const qint64 sales = Money::fromReplyOrZero(row.value(QLatin1String("total"))).millis();
    lines.append({row.value(QLatin1String("name")).toString(), sales});
    sum += sales;
  }
  if (sum == 0)
    return lines;
  for (DashOutletShare &l : lines) {
    l.percent = int(qRound64(double(l.sales) * 100.0 / double(sum)));
    l.fill = double(l.sales) / double(sum);
  }
  return lines;
}

int dashSquaresPerRow(bool wide, int available) {
  if (wide)
    return 5;
  return available >= 600 ? 3 : 2;
}

int dashSquareSide(int available, int perRow) {
  // There is one gap of 14 fewer than there are squares; the division drops the remainder so the
  // row cannot exceed the width: 700 for three gives (700 - 28) / 3 = 224.
  return (available - 14 * (perRow - 1)) / perRow;
}

int dashSquareInset(int side) { return side >= 200 ? 16 : 12; }

double dashSquareScale(double contentHeight, double naturalHeight) {
  // Content that is too tall shrinks, 250 into 200 giving 0.8, but not below 0.4, and content with
  // room to spare is not enlarged.
  return std::clamp(contentHeight / naturalHeight, 0.4, 1.0);
}

// More rooms get narrower cells to hold the line count down: 40 rooms take 4 lines of 10, and 90
// take 7 lines of 14.
int dashRoomCellsPerLine(int roomCount) {
  if (roomCount <= 40)
    return 10;
  return roomCount <= 90 ? 14 : 20;
}

// Each step feeds the next: the width decides the margin, the margin the free width, and that the
// squares. A page of 1200 has margins of 22, leaving 1156 for five squares of (1156 - 56) / 5 =
// 220; a page of 400 leaves 376 for two squares of 181.
DashGeometry dashGeometry(int pageWidth) {
  DashGeometry g;
  g.wide = pageWidth >= 980;
  g.margin = g.wide ? 22 : 12;
  g.greetingSize = g.wide ? 28 : 22;
  g.available = pageWidth - 2 * g.margin;
  g.perRow = dashSquaresPerRow(g.wide, g.available);
  g.side = dashSquareSide(g.available, g.perRow);
  return g;
}

// Points are kept in date order, so the list comes out oldest first, as the spark curve expects.
QList<double> DashRevenueSeries::values() const {
  QList<double> out;
  out.reserve(points.size());
  for (const DashRevenuePoint &p : points)
    out.append(p.value);
  return out;
}

namespace {

// Day and month without leading zeros, 5/3 for 5 March; a week is named by the day it starts and a
// month by its Arabic name and year.
QString bucketLabel(MetricsBucket bucket, QDate start) {
  const QString dm = QString::number(start.day()) + QLatin1Char('/') + QString::number(start.month());
  switch (bucket) {
  case MetricsBucket::week:
    return QStringLiteral("أسبوع ") + dm;
  case MetricsBucket::month:
    return QLocale(QLocale::Arabic, QLocale::Egypt).standaloneMonthName(start.month()) +
           QLatin1Char(' ') + QString::number(start.year());
  case MetricsBucket::day:
    break;
  }
  return dm;
}

QString bucketCaption(MetricsBucket bucket) {
  switch (bucket) {
  case MetricsBucket::week:
    return QStringLiteral("الإيراد الأسبوعي");
  case MetricsBucket::month:
    return QStringLiteral("الإيراد الشهري");
  case MetricsBucket::day:
    break;
  }
  return QStringLiteral("الإيراد اليومي");
}

// A paid outlet sale's business date, the hotel's day it was made on whatever the device's
// zone (as the periods and the sales report count it), or an invalid date.
QDate paidSaleDate(const QJsonObject &row) {
  if (row.value(QLatin1String("status")).toString() != QLatin1String("paid"))
    return {};
  const QDateTime at =
      QDateTime::fromString(row.value(QLatin1String("at")).toString(), Qt::ISODateWithMs);
  if (!at.isValid())
    return {};
  return BusinessClock::businessDateAt(at, BusinessClock::dayStartHour());
}

} // namespace

namespace {
QString bucketWord(MetricsBucket bucket) {
  switch (bucket) {
  case MetricsBucket::week:
    return QStringLiteral("أسبوع");
  case MetricsBucket::month:
    return QStringLiteral("شهر");
  case MetricsBucket::day:
    break;
  }
  return QStringLiteral("يوم");
}
} // namespace

QString dashHighestLabel(MetricsBucket bucket) {
  return QStringLiteral("أعلى ") + bucketWord(bucket);
}

QString dashLowestLabel(MetricsBucket bucket) {
  return QStringLiteral("أدنى ") + bucketWord(bucket);
}

// An invalid date means there is no limit to report, because the figures are absent or were not
// computed on the device.
QDate dashWholeFrom(const DashRange &range, const std::optional<MetricsRange> &figures,
                    QDate today) {
  if (!figures || !figures->onDevice)
    return {};
  return HotelReportsService::replicaWholeFrom(range.from, today);
}

DashRevenueSeries dashRevenueSeries(const DashRange &range, const std::optional<MetricsRange> &figures,
                                    const std::optional<HOReport> &sales) {
  DashRevenueSeries out;
  // The curve takes the buckets of the figures' own series (days up to a
  // month, months for half a year and a year), so a point is never a month's
  // revenue put on one day.
  out.bucket = metricsBucketOf(range.from, range.to);
  out.caption = bucketCaption(out.bucket);
  QHash<QDate, qsizetype> index;
  // Walks the range day by day and adds a zero point the first time a bucket appears, so buckets
  // without revenue still show. The index maps a bucket's start to its point; the first start may
  // lie before the range.
  for (QDate d = range.from; d <= range.to; d = d.addDays(1)) {
    const QDate start = metricsBucketStart(out.bucket, d);
    if (index.contains(start))
      continue;
    index.insert(start, out.points.size());
    out.points.append({start, bucketLabel(out.bucket, start), 0.0});
  }
  const auto add = [&](QDate day, double units) {
    // Besides keeping other days out, this check ensures the bucket is in the index; a missing key
    // would give 0 and put the money on the first point.
    if (day < range.from || day > range.to)
      return;
    out.points[index.value(metricsBucketStart(out.bucket, day))].value += units;
  };
  if (figures) {
    for (const SeriesPoint &p : figures->series) {
      // A point names its bucket's start, which may lie before the range.
      const QDate day = p.bucket < range.from ? range.from : p.bucket;
      add(day, p.totals.revenueValue());
    }
  }
  // Paid outlet sales are added on top of the figures already in their bucket; unpaid rows and
  // rows with an unreadable time give an invalid date and are skipped.
  if (sales) {
    for (const QJsonObject &row : sales->rows) {
      const QDate day = paidSaleDate(row);
      if (day.isValid())
        add(day, row.value(QLatin1String("total")).toDouble());
    }
  }
  return out;
}
