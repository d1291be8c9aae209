#pragma once

#include <QJsonValue>
#include <QString>

#include <optional>

// How the local client compares column values, the way the backend's filters
// would: numbers as numbers, ISO date-times as instants, anything else by its
// text form.
namespace ValueRules {
// Text of a value: texts unchanged, whole numbers without a fraction, decimals
// in their shortest form, "true"/"false", "null", lists and maps as JSON.
QString textForm(const QJsonValue &v);
// Null equals only null; two numbers by value; otherwise by text form, so the
// text "5" equals the number 5.
bool equals(const QJsonValue &a, const QJsonValue &b);
// Order of two non-null values: <0, 0 or >0.
int compare(const QJsonValue &a, const QJsonValue &b);

// A moment as whole seconds since the epoch and the microseconds into that
// second. Microseconds alone would overflow 64 bits after the year 294247,
// inside the range the backend stores (and the reader takes six-digit years).
struct Instant {
  qint64 secs = 0;
  qint32 micros = 0; // 0..999999
  friend auto operator<=>(const Instant &, const Instant &) = default;
};

// A value prepared once for many comparisons (sorting): its text form and,
// for a date-time text, its instant.
struct SortKey {
  QJsonValue value;
  QString text;
  std::optional<Instant> instant;
  static SortKey of(const QJsonValue &v);
};
int compare(const SortKey &a, const SortKey &b);

// The instant of a date-time text as it reads under every time zone: a text
// without a zone is read as if it were UTC, so it lies within a day of the
// instant SortKey gives it under any zone. None for a text that is no date-time.
std::optional<Instant> zoneFreeInstant(const QString &text);
} // namespace ValueRules
