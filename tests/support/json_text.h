#pragma once

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>

#include <string>

namespace test {

// A JSON value as compact text, to name a case in a failure message.
inline std::string jsonText(const QJsonValue &value) {
  const QByteArray wrapped = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
  return wrapped.mid(1, wrapped.size() - 2).toStdString();
}

} // namespace test
