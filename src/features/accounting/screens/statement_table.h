#pragma once

#include <QColor>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

class QTableView;
class QWidget;

// The tables of the statement sections: read-only rows drawn by one model,
// so a ledger of tens of thousands of lines costs only its visible rows.
namespace books {

struct StmtCell {
  QString text;
  QColor color;        // none: the ink colour
  bool figure = false; // an amount or change: kept left to right
  double bar = -1;     // 0..1: drawn as a bar filled that far instead of text
  bool bold = false;
};

struct StmtRow {
  QList<StmtCell> cells; // a single cell spans the whole row
  QColor fill;           // none: white
  bool bold = false;
};

using StmtRowAt = std::function<StmtRow(int row)>;

// Column layout: a header text (empty list: no header) and a width per
// column, 0 for the one that takes the free space.
struct StmtColumns {
  QStringList header;
  QList<int> widths;
};

// A table of count rows made on demand; it shows at most maxShown rows and
// scrolls the rest (0: as tall as all its rows).
QTableView *stmtTable(const StmtColumns &columns, int count, StmtRowAt rowAt, int maxShown = 0,
                      QWidget *parent = nullptr);
// A table of the given rows, as tall as all of them; single-cell rows span.
QTableView *stmtTable(const StmtColumns &columns, const QList<StmtRow> &rows,
                      QWidget *parent = nullptr);

// A figure or date, held left to right inside a right-to-left line.
QString ltr(const QString &text);

} // namespace books
