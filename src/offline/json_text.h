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
// Null when the text is not JSON.
QJsonValue decode(const QByteArray &text);
} // namespace JsonText
