/*
 * Lists and counts the writes that are waiting or in conflict, retries or drops conflicts, and
 * makes and restores backups. It keeps no data of its own: each call goes to LocalDb, AutoBackup
 * or OfflineSync. The code of a conflict splits the rows in three: held, unsure, and refused for
 * everything else. Functions that take the conflicts as a parameter let a caller read them once
 * and ask several questions about the same rows.
 */
#include "offline/sync_center_service.h"

#include "offline/auto_backup.h"
#include "offline/desktop_auth.h"
#include "offline/local_db.h"
#include "offline/offline_sync.h"

#include <QDateTime>
#include <QDir>
#include <QHash>
#include <QJsonArray>

#include <algorithm>

namespace {

const QString kSaved = QStringLiteral("تم الحفظ: ");
const QString kNotSaved = QStringLiteral("تعذّر الحفظ: ");
const QString kNotRestored = QStringLiteral("تعذّرت الاستعادة: ");

// The target is taken by value, so the coroutine owns its copy while it is suspended. A failure
// comes back as text for the user, not as an exception.
QCoro::Task<QString> savedTo(QString target) {
  try {
    const QString path = co_await AutoBackup::backupApart(target);
    co_return kSaved + path;
  } catch (const std::exception &e) {
    co_return kNotSaved + QString::fromUtf8(e.what());
  }
}

} // namespace

bool SyncCenterService::allowed() {
  const auto user = DesktopAuth::currentUser();
  if (!user) return false;
  // An admin passes at once. Anyone else needs one of two flags kept under the uid, ":owner" or
  // ":perm:set", and only the exact text "1" counts.
  if (user->isAdmin()) return true;
  const QString uid = DesktopAuth::currentUserId();
  if (LocalDb::getMeta(uid + QStringLiteral(":owner")) == QStringLiteral("1")) return true;
  return LocalDb::getMeta(uid + QStringLiteral(":perm:set")) == QStringLiteral("1");
}

Rows SyncCenterService::conflicts() {
  return LocalDb::conflicts();
}

QList<Rows> SyncCenterService::conflictsByAction() {
  const Rows all = LocalDb::conflicts();
  const auto held = [](const Row &c) {
    return c.value(QStringLiteral("code")).toString() == Outbox::kHeldCode;
  };
  QList<Rows> byAction;
  QHash<QString, qsizetype> at;
  // Walking backwards and reversing the groups at the end puts each action where its last row
  // stood. Rows A1, B1, A2 give the groups [A2, A1] and [B1], and after the reversal B comes
  // before A.
  for (auto it = all.crbegin(); it != all.crend(); ++it) {
    const Row &c = *it;
    const QString act = Outbox::actionOf(c.value(QStringLiteral("extra")).toObject());
    // A row without an action cannot be matched to others, so it always gets a group of its own.
    if (act.isEmpty() || !at.contains(act)) {
      if (!act.isEmpty()) at.insert(act, byAction.size());
      byAction.append(Rows{c});
      continue;
    }
    // Only the first row that is not held moves to the front. Held h followed by refused r1 and r2
    // gives [h], then [r1, h], then [r1, h, r2], since the front row is no longer held.
    Rows &action = byAction[at.value(act)];
    // The refused write comes first.
    if (held(action.first()) && !held(c))
      action.prepend(c);
    else
      action.append(c);
  }
  std::reverse(byAction.begin(), byAction.end());
  return byAction;
}

namespace {

// The ids of the rows one conflict wrote: each payload row's id, and the row an update or a
// delete named by its filter on the id.
QSet<QString> idsOfConflict(const Row &c) {
  QSet<QString> ids;
  const auto add = [&ids](const QJsonValue &id) {
    if (id.isString() && !id.toString().isEmpty()) ids.insert(id.toString());
  };
  const QJsonValue payload = c.value(QStringLiteral("payload"));
  // A payload that is a single object is wrapped so that both shapes share the loop. A missing
  // payload yields no id, and add() skips it.
  for (const QJsonValue &row : payload.isArray() ? payload.toArray() : QJsonArray{payload})
    add(row.toObject().value(QStringLiteral("id")));
  for (const QJsonValue &f : c.value(QStringLiteral("filters")).toArray()) {
    const QJsonArray filter = f.toArray();
    // A filter is read as operator, column, value. Only equality on "id" names one row; a filter
    // that is too short gives undefined values here and is passed over.
    if (filter.at(0).toString() == QLatin1String("eq") &&
        filter.at(1).toString() == QLatin1String("id"))
      add(filter.at(2));
  }
  return ids;
}

} // namespace

QSet<QString> SyncCenterService::unsentIds(const QString &table, const Rows &conflicts) {
  QSet<QString> ids;
  for (const Row &c : conflicts)
    if (c.value(QStringLiteral("table")).toString() == table) ids.unite(idsOfConflict(c));
  return ids;
}

QSet<QString> SyncCenterService::unsentInserts(const QString &table) {
  return LocalDb::unsentInserts(table);
}

QHash<QString, QString> SyncCenterService::neverSentIds(const QString &table,
                                                        const Rows &conflicts) {
  // The ids are sorted by code first, because one row can have several conflicts and a single
  // refused one rules its id out of the result.
  QSet<QString> held, unsure, refused;
  for (const Row &c : conflicts) {
    if (c.value(QStringLiteral("table")).toString() != table) continue;
    const QString code = c.value(QStringLiteral("code")).toString();
    (code == Outbox::kHeldCode     ? held
     : code == Outbox::kUnsureCode ? unsure
                                   : refused)
        .unite(idsOfConflict(c));
  }
  QHash<QString, QString> out;
  for (const QString &id : held.subtract(refused))
    out.insert(id, Outbox::kHeldCode);
  // Comes after the held ids on purpose of order: an id in both sets is inserted twice, and the
  // later insert leaves it marked as unsure.
  for (const QString &id : unsure.subtract(refused))
    out.insert(id, Outbox::kUnsureCode);
  return out;
}

int SyncCenterService::conflictCount() {
  return LocalDb::conflictCount();
}

int SyncCenterService::refusedCount() {
  return refusedCount(LocalDb::conflicts());
}

int SyncCenterService::refusedCount(const Rows &conflicts) {
  return int(std::count_if(conflicts.cbegin(), conflicts.cend(), [](const Row &c) {
    const QString code = c.value(QStringLiteral("code")).toString();
    // A missing or unknown code counts as refused, the same split as in neverSentIds().
    return code != Outbox::kHeldCode && code != Outbox::kUnsureCode;
  }));
}

int SyncCenterService::unsureCount(const Rows &conflicts) {
  return int(std::count_if(conflicts.cbegin(), conflicts.cend(), [](const Row &c) {
    return c.value(QStringLiteral("code")).toString() == Outbox::kUnsureCode;
  }));
}

void SyncCenterService::retryAll() {
  LocalDb::requeueAllConflicts();
}

void SyncCenterService::retry(qint64 id) {
  LocalDb::requeueConflict(id);
}

QCoro::Task<void> SyncCenterService::ignoreAll() {
  // The deletion runs first, since its result is what restoreIgnored() works on.
  co_await OfflineSync::instance().restoreIgnored(LocalDb::deleteAllConflicts());
}

QCoro::Task<void> SyncCenterService::ignore(qint64 id) {
  co_await OfflineSync::instance().restoreIgnored(LocalDb::deleteConflict(id));
}

QList<OutboxEntry> SyncCenterService::pending() {
  return LocalDb::outbox();
}

int SyncCenterService::pendingCount() {
  return LocalDb::outboxCount();
}

QList<QFileInfo> SyncCenterService::backups() {
  return AutoBackup::list();
}

QString SyncCenterService::dataFolder() {
  return LocalDb::dir();
}

QCoro::Task<QString> SyncCenterService::backupNow() {
  const QString inFolder;
  co_return co_await savedTo(inFolder);
}

QCoro::Task<QString> SyncCenterService::backupToFolder(QString folder) {
  // The name is made from the current time, and filePath() only joins the two parts without
  // creating the folder.
  const QString target = QDir(folder).filePath(AutoBackup::fileName(QDateTime::currentDateTime()));
  co_return co_await savedTo(target);
}

SyncCenterService::RestoreOutcome SyncCenterService::restore(const QString &file) {
  try {
    // The present data is backed up before it is replaced. If that fails, the restore is not
    // started and the message speaks of the save, not of the restore.
    AutoBackup::backup();
  } catch (const std::exception &e) {
    return {false, kNotSaved + QString::fromUtf8(e.what())};
  }
  try {
    AutoBackup::restore(file);
  } catch (const LocalDbError &e) {
    return {false, kNotRestored + e.message()};
  } catch (const std::exception &e) {
    return {false, kNotRestored + QString::fromUtf8(e.what())};
  }
  return {true, QStringLiteral("تمت الاستعادة. أغلق التطبيق وافتحه من جديد.")};
}
