#pragma once

#include "platform/backend/backend_filter.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonValue>
#include <QList>
#include <QString>

#include <compare>
#include <optional>

// What the store keeps beside a document for each indexed column, and which
// of those kept values a filter can match. The answers are supersets: the
// reader still checks every filter on the documents it decodes, so an index
// only decides how few documents are read.
namespace DocIndex {

// A column's value as kept beside its document: null (missing or null), the
// value's text form, or, for a text that reads as a date-time, its instant as
// twelve bytes that sort in time order. SQLite keeps them as NULL, TEXT and
// BLOB, which it orders the same way: null, then texts (by their UTF-8 bytes),
// then instants. A date-time without a zone is kept as if it were UTC, the same
// under every time zone; a range read widens its bounds by a day to meet it.
struct Cell {
  enum class Kind { Null, Text, Instant };
  Kind kind = Kind::Null;
  QByteArray bytes;

  // UTF-8, with a lone surrogate written as its own three bytes (as a pair's
  // halves never are): the bytes order texts as their code points do.
  static Cell text(const QString &t);
  friend std::strong_ordering operator<=>(const Cell &a, const Cell &b);
  friend bool operator==(const Cell &a, const Cell &b) = default;
};
Cell cellOf(const QJsonValue &v);

// One end of an interval; absent ends are open.
struct End {
  Cell cell;
  bool included = true;
  friend bool operator==(const End &, const End &) = default;
};
struct Interval {
  std::optional<End> lo, hi;
  bool isPoint() const { return lo && hi && lo->included && hi->included && lo->cell == hi->cell; }
  friend bool operator==(const Interval &, const Interval &) = default;
};
// Sorted, disjoint intervals.
using Span = QList<Interval>;

// The kept values of documents whose column equals one of the values
// (ValueRules::equals).
Span equalTo(const QJsonArray &values);
// The kept values of documents a range filter (Gt, Gte, Lt, Lte) passes;
// none when the index cannot narrow by it (a bound that is no text).
std::optional<Span> passing(BackendFilter::Op op, const QJsonValue &value);
Span intersect(const Span &a, const Span &b);

// The text forms a key column may hold for documents equal to one of the
// values; none when a value is null (such documents are keyed apart).
std::optional<QList<QByteArray>> keyTexts(const QJsonArray &values);

// A piece of SQL testing one column against a span, with its parameters in order.
struct Sql {
  QString where;
  QList<Cell> params;
};
// The span as separate conditions, each one an index can serve alone: the
// points together (one IN list), null apart, each range apart.
QList<Sql> pieces(const QString &column, const Span &span);
// The span as one condition.
Sql condition(const QString &column, const Span &span);
} // namespace DocIndex
