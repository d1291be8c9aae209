#pragma once

#include "offline/row.h"

#include <QByteArray>
#include <QJsonValue>

#include <optional>

// The JSON text form of rows as stored in the local database and the outbox.
namespace JsonText {
QByteArray encode(const Row &row);
QByteArray encode(const QJsonValue &value);
// Empty when the text is not a JSON object.
std::optional<Row> decodeObject(const QByteArray &text);
// The named members of a JSON object text into out, one cell per name
// (ColumnTable's cells: invalid when missing), without building the rest:
// the values decodeObject gives for them. False when the text is not a JSON
// object. The names are UTF-8.
bool readFields(const QByteArray &text, const QList<QByteArray> &names, QVariant *out);
// Null when the text is not JSON.
QJsonValue decode(const QByteArray &text);
} // namespace JsonText
