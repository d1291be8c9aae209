#include "offline/json_text.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace JsonText {
QByteArray encode(const Row &row) {
  return QJsonDocument(row).toJson(QJsonDocument::Compact);
}

QByteArray encode(const QJsonValue &value) {
  switch (value.type()) {
  case QJsonValue::Object:
    return encode(value.toObject());
  case QJsonValue::Array:
    return QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact);
  default: {
    // A scalar is written as the single element of an array, then unwrapped.
    QByteArray text = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    return text.mid(1, text.size() - 2);
  }
  }
}

std::optional<Row> decodeObject(const QByteArray &text) {
  QJsonParseError err{};
  const QJsonDocument doc = QJsonDocument::fromJson(text, &err);
  if (err.error != QJsonParseError::NoError || !doc.isObject()) return std::nullopt;
  return doc.object();
}

QJsonValue decode(const QByteArray &text) {
  QJsonParseError err{};
  const QByteArray trimmed = text.trimmed();
  if (trimmed.startsWith('{') || trimmed.startsWith('[')) {
    const QJsonDocument doc = QJsonDocument::fromJson(trimmed, &err);
    if (err.error != QJsonParseError::NoError) return QJsonValue::Null;
    return doc.isObject() ? QJsonValue(doc.object()) : QJsonValue(doc.array());
  }
  const QJsonDocument doc = QJsonDocument::fromJson("[" + trimmed + "]", &err);
  if (err.error != QJsonParseError::NoError || doc.array().size() != 1) return QJsonValue::Null;
  return doc.array().at(0);
}
} // namespace JsonText
