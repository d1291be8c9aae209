#include "offline/doc_key.h"

#include "offline/value_rules.h"

#include <QHash>

const QStringList &keyColumnsOf(const QString &table) {
  static const QStringList id = {QStringLiteral("id")};
  static const QHash<QString, QStringList> special = {
      {QStringLiteral("hotel_system_settings"), {QStringLiteral("provider_id")}},
      {QStringLiteral("hotel_staff_profiles"), {QStringLiteral("employee_id")}},
      {QStringLiteral("hotel_shift_types"),
       {QStringLiteral("provider_id"), QStringLiteral("code")}},
      {QStringLiteral("hotel_staff_roles"),
       {QStringLiteral("provider_id"), QStringLiteral("employee_id")}},
      {QStringLiteral("hotel_role_perms"),
       {QStringLiteral("provider_id"), QStringLiteral("role"), QStringLiteral("perm")}},
  };
  const auto it = special.constFind(table);
  return it == special.cend() ? id : *it;
}

QString keyOf(const QString &table, const Row &row) {
  const QStringList &cols = keyColumnsOf(table);
  if (cols.size() == 1 && cols.first() == QLatin1String("id")) {
    const QJsonValue id = row.value(QLatin1String("id"));
    if (id.isNull() || id.isUndefined()) return QStringLiteral("singleton");
    return ValueRules::textForm(id);
  }
  QStringList parts;
  parts.reserve(cols.size());
  for (const QString &c : cols)
    parts << ValueRules::textForm(row.value(c));
  return parts.join(QLatin1Char('|'));
}
