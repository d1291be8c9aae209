#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// How the synchroniser pulls one mirrored table. A table registers it in the
// table catalogue; windows, cursors and timing are in table_pull.h.
namespace TablePull {

enum class Scope {
  Pid,  // rows whose provider_id is the hotel id
  Id,   // the row whose id is the hotel id
  None, // no filter
};

// A small read of a table's recent rows between pulls; when their signature
// changes, that table alone is pulled again.
struct Watch {
  QStringList values;  // columns whose values make a row's signature
  QStringList flags;   // then columns whose being set or not does
  QString sinceColumn; // rows read from now minus sinceDays, newest first
  int sinceDays = 0;
  int limit = 0;

  bool operator==(const Watch &) const = default;
};

struct Rule {
  QString table;
  QString columns;
  Scope scope = Scope::Pid;
  QString windowColumn; // empty: no window
  int windowDays = 0;
  QString orderColumn;   // descending, nulls last; empty: no order
  QString cursorColumn;  // empty: no change cursor
  QString notNullColumn; // rows where it is null are not read
  // Read again by every pull, not only by full ones, though it has no cursor.
  bool everyPull = false;
  std::optional<Watch> watch;

  bool hasCursor() const { return !cursorColumn.isEmpty(); }
  bool operator==(const Rule &) const = default;
};

} // namespace TablePull
