/*
 * Converts between JSON values and the lighter QVariant cells of a ColumnTable, one function for
 * each direction. Both keep a missing column apart from a null one: undefined pairs with an
 * invalid QVariant, null with a std::nullptr_t.
 */
#include "offline/row.h"

#include <QCborValue>
#include <QJsonArray>

#include <cmath>

QJsonValue ColumnTable::json(const QVariant &cell) {
  switch (cell.typeId()) {
  case QMetaType::UnknownType:
    return QJsonValue(QJsonValue::Undefined);
  case QMetaType::Nullptr:
    return QJsonValue();
  case QMetaType::Bool:
    return cell.toBool();
  case QMetaType::LongLong:
    return cell.toLongLong();
  case QMetaType::Double:
    return cell.toDouble();
  case QMetaType::QString:
    return cell.toString();
  case QMetaType::QJsonObject:
    return cell.toJsonObject();
  case QMetaType::QJsonArray:
    return cell.toJsonArray();
  default:
    // cell() makes none of the types that land here; an int, for example, goes through Qt's
    // general conversion.
    return QJsonValue::fromVariant(cell);
  }
}

QVariant ColumnTable::cell(const QJsonValue &value) {
  switch (value.type()) {
  case QJsonValue::Undefined:
    return {};
  case QJsonValue::Null:
    return QVariant::fromValue(nullptr);
  case QJsonValue::Bool:
    return value.toBool();
  case QJsonValue::Double: {
    // An integer as Qt keeps it, exactly: through a double it would lose
    // digits beyond 2^53.
    if (const QCborValue kept = QCborValue::fromJsonValue(value); kept.isInteger())
      return QVariant(kept.toInteger());
    // Whole numbers as integers, as the text reader keeps them.
    const double d = value.toDouble();
    // 2.5 fails the first test. Infinity passes it, so the bound must keep it from the cast, which
    // is undefined outside the range of qint64.
    if (std::trunc(d) == d && std::fabs(d) < 9007199254740992.0) return QVariant(qint64(d));
    return d;
  }
  case QJsonValue::String:
    return value.toString();
  case QJsonValue::Array:
    return value.toArray();
  case QJsonValue::Object:
    return value.toObject();
  }
  return {};
}
