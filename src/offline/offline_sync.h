#pragma once

#include "offline/outbox.h"
#include "offline/row.h"
#include "offline/table_pull.h"

#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

// Start-up initialisation of the process-wide backend client with the
// build-time backend address and public key.
class SupabaseConfig {
public:
  SupabaseConfig() = delete;
  static QCoro::Task<void> init();
};

// The one background synchroniser: pushes the outbox to the backend oldest
// first, pulls the hotel's tables back (the table catalogue's), watches the
// table whose pull has a watch for changes between pulls, and keeps the connection state the rest
// of the program reads. Everything runs on the UI thread; `changed()` tells listeners of every
// state change.
class OfflineSync : public QObject {
  Q_OBJECT
public:
  static OfflineSync &instance();

  static constexpr int kCycleMs = 15000;
  static constexpr int kQuickMs = 8000;
  static constexpr int kDebounceMs = 2000;
  static constexpr int kQuickReadMs = 6000;
  static constexpr int kWatchedPullMs = 10000;
  static constexpr int kAccessCallMs = 8000;
  static constexpr int kAccessPermsMs = 12000;
  static constexpr int kInstallReportMs = 8000;
  static constexpr qint64 kInstallEverySecs = 6 * 3600;
  // Longest wait for one pushed entry or one pulled page: a connection that
  // hangs must not stall synchronisation for the rest of the run.
  static constexpr int kRequestLimitMs = 30000;
  // Outbox entries read at a time by the push.
  static constexpr int kPushPage = 500;
  // Consecutive inserts sent in one request: at most this many, of at most
  // kBatchBytes of rows. Qt's HTTP client writes a body under 16 KB with the
  // request's headers; a larger one waits for the acknowledgement of the
  // headers, which the server delays (40 ms on Linux).
  static constexpr int kBatchMax = 100;
  static constexpr qsizetype kBatchBytes = 15000;

  // --- readable state
  // Hotel being synchronised; empty while stopped.
  QString pid() const { return pid_; }
  bool online() const { return online_; }
  bool syncing() const { return syncing_; }
  // No cycle and no install report on its way.
  bool idle() const { return !busy_ && installReports_ == 0; }
  bool needsLink() const { return needsLink_; }
  bool foreignPending() const { return foreignPending_; }
  int pending() const { return pending_; }
  int conflicts() const { return conflicts_; }
  std::optional<QDateTime> lastSync() const { return lastSync_; }

  void start(const QString &hotelId);
  void stop();
  // Runs a cycle that pulls in full; ends when that cycle has. Asked for while a
  // cycle runs, the running cycle goes round once more when its own pull did not
  // serve the request, and this ends with it.
  QCoro::Task<void> syncNow();
  // Called after every local write: a cycle follows 2 s after the last one.
  void onLocalWrite();
  // Probe, session check, push, pull when due; nothing while one runs. Never throws.
  QCoro::Task<void> cycle();
  // Sets the hotel and runs one pull; true when it was applied. Never throws.
  QCoro::Task<bool> initialPull(const QString &hotelId);
  // Reads again from the backend the hotel's rows of one pulled table whose column holds the
  // value (the charges a remote procedure has just written on a stay) and merges them into the
  // replica as the next pull would, without a cycle, telling tablesChanged when that changed
  // documents. Nothing is applied while the signed-in user's own writes wait to be sent or the
  // session is another user's. True when applied. Never throws.
  QCoro::Task<bool> pullRowsOf(QString table, QString column, QString value);
  // After the person ignored refused writes in the sync centre (LocalDb::deleteConflict): tells
  // their tables at once (what the ignore removed counts nowhere, and nothing of them is listed
  // as not done any more), then reads the rows they changed or added back from the backend and
  // writes them as it holds them, by the pull's rule, telling the tables that changed. Offline,
  // or when the read fails, those rows are left for the next pull. Never throws.
  QCoro::Task<void> restoreIgnored(QList<OutboxEntry> ignored);
  // Reads the signed-in user's role, ownership and permissions into meta and
  // gives the automatically retried conflicts another chance. Never throws.
  QCoro::Task<void> refreshAccess();
  // Before the program ends. A push that is sending an entry goes on only with the rest of that
  // entry's action (the queued entries right after it that carry its Outbox::kActionKey; the
  // entries of a request that sends several count as its action) and ends there: no pull
  // follows and no cycle starts again in this run. Ends when that push has, at once when none
  // is sending. Each request keeps its limit (kRequestLimitMs). Never throws.
  QCoro::Task<void> finishForClose();

  // Forgets all state and timers; the clock goes back to the real one.
  static void resetForTests();
  static void setClockForTests(std::function<QDateTime()> clock);
  static void setRequestLimitForTests(int ms);
  // 1 sends every entry on its own.
  static void setBatchLimitForTests(int entries);

signals:
  void changed();
  // A cycle ended and none runs.
  void cycleEnded();
  // A pull wrote documents of these tables that were not in the replica as they are now: rows
  // added, changed or removed. A pull that brought only what the replica held tells nothing.
  // Also told when the backend refused a write of these tables (and the writes held beside
  // it): what was never recorded there counts nowhere, and what it changed here went back.
  void tablesChanged(const QStringList &tables);

private:
  friend struct OfflineSyncTestAccess;
  friend struct OfflineSyncBenchAccess;
  OfflineSync();

  QDateTime now() const;
  void notify() { emit changed(); }
  void tellChanged(const QStringList &tables) {
    if (!tables.isEmpty()) emit tablesChanged(tables);
  }
  void refreshCounts();
  QString sessionUserId() const;
  // The user whose queued writes hold back pulls: the session's, else the signed-in one.
  QString ownWriter() const;

  // One round of a cycle.
  QCoro::Task<void> cycleOnce();
  QCoro::Task<bool> probe();
  void reportInstall();
  QCoro::Task<void> sendInstallReport(QString hotelId);
  QCoro::Task<bool> push();
  // Sends one entry; gives the backend's answer (the stored rows of an upsert
  // that skips duplicates, null for the rest).
  QCoro::Task<QJsonValue> replay(const OutboxEntry &entry);
  // The entry is not to be sent: it waits beside a refused write of its action, or went
  // there meanwhile (LocalDb::holdBack).
  bool heldBack(const OutboxEntry &entry);
  // Sends one entry and settles it; false when the push must end there. An entry held
  // back is not sent.
  QCoro::Task<bool> pushOne(const OutboxEntry &entry);
  // Whether an earlier send of an update made from a state (Outbox::kConditionKey), which the
  // backend has just applied to no row, arrived.
  enum class Arrival {
    No,     // none was sent without an answer, or the row is not as it sets, or another desk's
            // same deed is recorded: the update is refused
    Yes,    // one left without an answer, the row holds what it sets and no other desk's same
            // deed is recorded: it is done
    Unsure, // the row holds it and nothing tells whose send made it
  };
  // Throws on a failed look-up.
  QCoro::Task<Arrival> earlierSendArrived(const OutboxEntry &entry);
  // After the backend refused a write: the rows that it and the writes held beside it (its
  // action's) changed here go back to what the backend holds, at once. Rows an entry still
  // queued changes, or written here meanwhile, are left as they are; a failed read leaves them
  // for the next pull.
  QCoro::Task<void> restoreRefused(OutboxEntry refused);
  // Reads those rows of the hotel (ids by table) from the backend and writes them as it holds
  // them, by the pull's rule (never over a row written here since the read began, nor one a
  // queued entry changes); gives the tables whose documents that changed, none when the read
  // failed.
  QCoro::Task<std::optional<QStringList>> readBack(QString hotel, QHash<QString, QStringList> ids);
  // Sends inserts of one table as one request; true when all were stored.
  QCoro::Task<bool> sendTogether(const QList<OutboxEntry> &batch);
  // Whether the push sends the entry: once the program closes, only the rest of the action that
  // was being sent then.
  bool sendsBeforeClose(const OutboxEntry &e) const;
  QCoro::Task<bool> pull();
  // match: a column and the value its rows hold, when only those are read.
  QCoro::Task<Rows> fetch(const TablePull::Rule &rule, const QString &hotelId,
                          const std::optional<QString> &cursor, qint64 deadlineMs = 0,
                          std::optional<std::pair<QString, QString>> match = std::nullopt);
  QCoro::Task<void> quickCheck();
  QCoro::Task<void> pullWatchedOnly(const QString &hotelId);

  QString pid_;
  bool online_ = false;
  bool syncing_ = false;
  bool needsLink_ = false;
  bool foreignPending_ = false;
  int pending_ = 0;
  int conflicts_ = 0;
  std::optional<QDateTime> lastSync_;
  bool busy_ = false;
  bool dirty_ = false;
  bool forceFull_ = false;
  // Full pulls asked for so far: a pull clears forceFull_ only when none was
  // asked for after it began.
  quint64 fullAsks_ = 0;
  // A full pull was asked for while a cycle ran.
  bool again_ = false;
  std::optional<QDateTime> lastPullAt_;
  std::optional<QDateTime> lastFullPullAt_;
  std::optional<QDateTime> installAt_;
  int installReports_ = 0; // in flight
  bool quickBusy_ = false;
  QString watchedSig_;
  QTimer cycleTimer_;
  QTimer quickTimer_;
  QTimer debounce_;
  std::function<QDateTime()> clock_;
  int requestLimitMs_ = kRequestLimitMs;
  // The tables of the writes a push saw refused (and of those held beside them, and of the rows
  // put back as the backend holds them), told when the push ends.
  QStringList refusedTables_;
  // Refused writes whose rows could not be read back from the backend: tried again at the next
  // cycle.
  QList<OutboxEntry> unrestored_;
  int batchLimit_ = kBatchMax;
  // The entry just pushed changed later entries in the store (LocalDb::settleArrived): the push
  // reads them again.
  bool laterChanged_ = false;
  // A push runs, sending entries of these actions (a request of several: all of theirs).
  bool pushing_ = false;
  QSet<QString> sendingActs_;
  // The program closes (finishForClose): the push finishes these actions and stops.
  bool closing_ = false;
  QSet<QString> finishingActs_;
};
