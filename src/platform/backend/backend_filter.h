#pragma once

#include <QJsonValue>
#include <QString>

#include <optional>

// The filter and order vocabulary of table queries, shared by the backend
// client and the local replica's query.

// One row filter of a table query.
struct BackendFilter {
  enum class Op { Eq, Neq, Gt, Gte, Lt, Lte, In, Is };
  Op op = Op::Eq;
  QString column;
  QJsonValue value; // a list for In; null (or true/false) for Is
  bool negated = false;

  // Operator text as the query string spells it ("eq", "in", "is", ...).
  static QString opText(Op op);
  // Parses "eq", "gte", "in", "is", ...; empty when unknown.
  static std::optional<Op> opFromText(const QString &text);

  bool operator==(const BackendFilter &other) const = default;
};

struct BackendOrder {
  QString column;
  bool ascending = true;
  // Unset: the service's default (nulls last ascending, first descending).
  std::optional<bool> nullsFirst;

  bool operator==(const BackendOrder &other) const = default;
};
