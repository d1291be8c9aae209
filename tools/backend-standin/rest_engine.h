#pragma once

#include "http_server.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QStringList>

#include <optional>

namespace standin {

class Store;

// A refusal in the service's format ({message, code, details, hint}).
struct PgError {
  int status;
  QString code;
  QString message;
  QString details;
  QString hint;

  HttpResponse response() const;
};

// Who is asking, from the bearer token.
struct Caller {
  bool authenticated = false;
  QString uid;
  QString sessionId;
  QString aal;
  QJsonObject claims;
};

// Key columns that are unique besides the id, per table.
QStringList keyColumns(const QString &table);

// Three-way comparison of a row value with a filter's text, as the database
// would compare them after casting the text to the column's type; nullopt
// when either side is NULL or they do not compare.
std::optional<int> compareWithText(const QJsonValue &value, const QString &text);

// Answers /rest/v1/<table> (GET, POST, PATCH, DELETE) over the store's rows.
// relations: table -> embedded name -> the foreign-key column.
HttpResponse restTable(Store &store, const QString &table, const HttpRequest &req,
                       const QJsonObject &relations);

} // namespace standin
