/*
 * Turns a failed send of a queued write into one action, judged by the failure's kind, status and
 * code. It keeps no state and carries nothing out. A duplicate look-up that finds no row leads
 * back to decide with duplicateMissing set.
 */
#include "offline/push_rules.h"

#include "offline/outbox.h"
#include "offline/table_catalogue.h"

namespace PushRules {

const QStringList &dropTables() {
  return Outbox::droppedTables();
}

Action decide(const QString &table, const QString &op, const QJsonValue &payload,
              const Failure &failure, bool duplicateMissing) {
  switch (failure.kind) {
  case Failure::Kind::Backend: {
    // A 5xx answer without a service error code comes from a gateway or a
    // server that could not work on the request: the write was not refused.
    if (failure.status >= 500 &&
        (failure.code.isEmpty() || failure.code == QString::number(failure.status)))
      return Action::CountTry;
    // Tested before the drop below, so a refused token never discards a write.
    if (failure.code == QLatin1String("PGRST301") || failure.message.contains(QLatin1String("JWT")))
      return Action::NeedsLink;
    const QJsonValue id = payload.toObject().value(QLatin1String("id"));
    // A unique violation may come from the entry's own earlier insert; duplicateMissing keeps the
    // question from being asked twice.
    if (!duplicateMissing && failure.code == QLatin1String("23505") &&
        op == QLatin1String("insert") && !id.isNull() && !id.isUndefined())
      return Action::CheckDuplicate;
    if (const TableEntry *e = TableCatalogue::find(table); e && e->dropRefusedWrites)
      return Action::Drop;
    return Action::Conflict;
  }
  case Failure::Kind::Storage: {
    const int s = failure.status;
    // Status 0, 408, 429 and 503 count a try; 413 becomes a conflict.
    if (s < 400 || s >= 500 || s == 408 || s == 429) return Action::CountTry;
    return Action::StorageConflict;
  }
  case Failure::Kind::Other:
    break;
  }
  return Action::CountTry;
}

bool sendableTogether(const OutboxEntry &first, const OutboxEntry &other) {
  if (first.op != QLatin1String("insert") || other.op != first.op) return false;
  if (first.table == Outbox::kStorageTable || other.table != first.table) return false;
  if (!first.payload.isObject() || !other.payload.isObject()) return false;
  // keys() is sorted, so the columns' order in the payloads does not matter.
  return first.payload.toObject().keys() == other.payload.toObject().keys();
}

// An entry with no uid, or an empty one, belongs to nobody and is not foreign.
bool isForeign(const QJsonObject &extra, const QString &sessionUserId) {
  const QJsonValue uid = extra.value(QLatin1String("uid"));
  return uid.isString() && !uid.toString().isEmpty() && uid.toString() != sessionUserId;
}

} // namespace PushRules
