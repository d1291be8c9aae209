#pragma once

#include "features/hotel_common/money.h"

#include <QColor>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <variant>

// A report as the writers receive it: final display texts (wording chosen, amounts formatted),
// decimals only where charts and carried sums need them. Builders make one per print or export.

// The report colours; bar lists cycle through them in this order.
namespace ReportPalette {
inline const QColor blue{0x1E, 0x4F, 0xD8};
inline const QColor green{0x16, 0xA3, 0x4A};
inline const QColor amber{0xD9, 0x77, 0x06};
inline const QColor violet{0x6D, 0x4A, 0xE0};
inline const QColor teal{0x0E, 0x9F, 0x8E};
inline const QColor red{0xDC, 0x26, 0x26};
inline const QColor grey{0x6B, 0x77, 0x94};

// The colour of the bar at this position.
inline QColor at(qsizetype position) {
  const QColor cycle[] = {blue, green, amber, violet, teal, red};
  return cycle[position % 6];
}
} // namespace ReportPalette

using ReportFmt = std::function<QString(double)>;

// Sums in currency units as Money::plain() unless a block gives its own formatter.

struct RPoint {
  QString label;
  double value = 0;
};

// A paragraph of explanation or a "no data" message; wraps in the PDF.
struct RNote {
  QString text;
};

// A vertical column chart.
struct RColumns {
  QString title;
  QList<RPoint> points;
  ReportFmt fmt = [](double units) { return Money::fromUnits(units).plain(); };
};

// Horizontal bars, one row per item.
struct RBars {
  QString title;
  QList<RPoint> items;
  ReportFmt fmt = [](double units) { return Money::fromUnits(units).plain(); };
  bool showShare = false; // each value followed by its rounded share of the sum
};

struct RTable {
  QString title;
  QStringList headers; // their number is the column count
  QList<int> flex;     // relative widths, one per column
  QList<bool> right;   // per column: aligned to the end side (numbers)
  QList<QStringList> rows;
  std::optional<QStringList> total;
  // The amount column whose running sum goes from page to page: set, carrying is on.
  std::optional<int> carryCol;
  std::optional<QList<double>> carry; // each body row's amount in that column
  ReportFmt carryFmt = [](double units) { return Money::fromUnits(units).plain(); };
};

struct RKpi {
  QString label;
  QString value;
  std::optional<QString> sub;
  std::optional<QColor> color;    // accent stripe; report blue when absent
  std::optional<QColor> subColor; // report grey when absent
};

// Key-figure tiles, four to a line.
struct RKpis {
  QList<RKpi> items;
};

using RBlock = std::variant<RNote, RColumns, RBars, RTable, RKpis>;

struct ReportDoc {
  QString title;
  QString period; // by convention "from ← to"
  QString hotel;  // the caller's hotel name
  QList<RBlock> blocks;
  bool sign = false; // ends the PDF with the signature area
};
