#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QStringList>
#include <QVariant>

// One table row: column name to value. The unit every layer exchanges.
using Row = QJsonObject;
using Rows = QList<Row>;

// Some columns of many rows, held by position: what a read of a few columns
// of many documents gives. A cell is a QVariant, lighter than a QJsonValue:
// invalid when the document lacks the column, a std::nullptr_t for null,
// bool, qint64 or double for numbers as a JSON reader keeps them, QString,
// or QJsonObject / QJsonArray.
struct ColumnTable {
  QStringList columns;
  QList<QVariant> cells; // row after row

  qsizetype size() const { return columns.isEmpty() ? 0 : cells.size() / columns.size(); }
  const QVariant &at(qsizetype row, qsizetype column) const {
    return cells[row * columns.size() + column];
  }
  // A cell as the JSON value a Row would hold (undefined when missing).
  static QJsonValue json(const QVariant &cell);
  // A JSON value as a cell.
  static QVariant cell(const QJsonValue &value);
};
