/*
 * Builds the key a row is stored under: the overload taking a table looks up its key columns and
 * leaves the work to the one taking columns.
 */
#include "offline/doc_key.h"

#include "offline/table_catalogue.h"
#include "offline/value_rules.h"

const QStringList &keyColumnsOf(const QString &table) {
  return TableCatalogue::of(table).keyColumns;
}

QString keyOf(const QString &table, const Row &row) {
  return keyOf(keyColumnsOf(table), row);
}

QString keyOf(const QStringList &cols, const Row &row) {
  if (cols.size() == 1 && cols.first() == QLatin1String("id")) {
    const QJsonValue id = row.value(QLatin1String("id"));
    if (id.isNull() || id.isUndefined()) return QStringLiteral("singleton");
    return ValueRules::textForm(id);
  }
  QStringList parts;
  parts.reserve(cols.size());
  // A missing column still adds a part, so later parts keep their place.
  for (const QString &c : cols)
    parts << ValueRules::textForm(row.value(c));
  return parts.join(QLatin1Char('|'));
}
