#pragma once

#include "features/dashboard/dashboard_data.h"

#include <QColor>

#include <initializer_list>

// What a tile says of a backend load whose last try missed: with nothing of it
// read in this run, "غير متاح دون اتصال" (offline) or "تعذّر تحميل البيانات";
// with a value read earlier, when that value was read, on the hotel's clock: "دون اتصال ·
// آخر تحديث 14:32" or "تعذّر التحديث · آخر تحديث 14:32". Empty while nothing missed.
QString dashReadNote(const DashRead &read);
// How figures made of several loads stand: missed when one of them is, with
// nothing to show of it when one missed has nothing read, offline when one
// missed offline; the time is the earliest of the missed ones.
DashRead dashReadOf(std::initializer_list<DashRead> reads);

// Change against the previous period, in percent; none without a previous
// value or when it is not above 0.
std::optional<double> dashChange(qint64 current, std::optional<qint64> previous);

// The change badge: an arrow up in green for 0 or more, down in red below 0,
// and the whole percent without its sign.
struct DashBadge {
  bool up = true;
  QString text; // "13%"
  QColor color;
};
DashBadge dashBadge(double change);

// The cash box whose ledger gives the recent movements: the active treasury
// that is not a bank account with the smallest sort number; none when there
// is no such box (the movements then keep their value).
const HTre *dashMovesBox(const HTreSummary &summary);
// The last five ledger rows, last first.
QList<HTreRow> dashRecentMoves(const HTreLedger &ledger);

// One item that waits for the owner's decision, with the section that deals
// with it.
struct DashNeed {
  QString text;
  QString section;
  bool operator==(const DashNeed &) const = default;
};

// Pending shifts (one item), the first two shortages, the first two shifts
// open for 12 whole hours or more, then the pending treasury transfers.
QList<DashNeed> dashNeeds(const DashData &data, const QDateTime &now);

// The needs square shows three lines and a "+ n أخرى" line for the rest.
inline constexpr int kDashNeedLines = 3;
QString dashMoreNeeds(int itemCount); // "" when everything fits

// One line of the outlet performance tile.
struct DashOutletShare {
  QString name;
  qint64 sales = 0;  // thousandths
  int percent = 0;   // rounded share of all rows' sales
  double fill = 0.0; // 0..1, the bar's length
};
QList<DashOutletShare> dashOutletShares(const HOReport &report);

// The page's measures for the width it has.
struct DashGeometry {
  bool wide = false; // 980 and more
  int margin = 0;
  int greetingSize = 0;
  int available = 0; // width less the margins
  int perRow = 0;    // squares on a line
  int side = 0;      // a square's side
};
DashGeometry dashGeometry(int pageWidth);
// Squares per line and their side for the width left between the margins.
int dashSquaresPerRow(bool wide, int available);
int dashSquareSide(int available, int perRow);
int dashSquareInset(int side);
// A square's content is laid out at its natural height and scaled down (never
// up) to fit, but not below 0.4.
double dashSquareScale(double contentHeight, double naturalHeight);
int dashRoomCellsPerLine(int roomCount);

// The revenue curve: the room revenue of the current figures and the paid
// outlet sales, summed per day, or per week or month as the figures' own
// series is bucketed for long periods; values in currency units.
struct DashRevenuePoint {
  QDate start;
  QString label;
  double value = 0.0;
};
struct DashRevenueSeries {
  MetricsBucket bucket = MetricsBucket::day;
  QString caption; // "الإيراد اليومي", "الإيراد الأسبوعي" or "الإيراد الشهري"
  QList<DashRevenuePoint> points;
  QList<double> values() const;
};
// The small tiles' names of the series' highest and lowest point: a day, a
// week or a month, as the series is bucketed.
QString dashHighestLabel(MetricsBucket bucket);
QString dashLowestLabel(MetricsBucket bucket);

// Figures computed on this device for a range that reaches before what the
// replica holds whole: the first day from which they are whole. Invalid for
// the backend's figures, for none, and for a range the replica holds whole.
QDate dashWholeFrom(const DashRange &range, const std::optional<MetricsRange> &figures,
                    QDate today);

DashRevenueSeries dashRevenueSeries(const DashRange &range, const std::optional<MetricsRange> &figures,
                                    const std::optional<HOReport> &sales);
