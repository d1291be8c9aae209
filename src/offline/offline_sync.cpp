#include "offline/offline_sync.h"

#include "build_config.h"
#include "offline/desktop_auth.h"
#include "offline/doc_key.h"
#include "offline/json_text.h"
#include "offline/local_db.h"
#include "offline/offline_client.h"
#include "offline/push_rules.h"
#include "offline/read_apart.h"
#include "offline/table_catalogue.h"
#include "offline/value_rules.h"
#include "platform/backend/backend_client.h"
#include "platform/backend/http_backend_client.h"
#include "platform/system/worker_thread.h"

#include <QCoreApplication>
#include <QFile>
#include <QScopeGuard>
#include <QSet>

#include <algorithm>
#include <coroutine>
#include <memory>
#include <utility>

namespace {

using PushRules::Action;
using PushRules::Failure;

// Permission keys whose answers are cached for offline use, in the order asked.
const QStringList &accessKeys() {
  return AccessKeys::all();
}

BackendClient *client() {
  return BackendClient::instance();
}

QString valueText(const QJsonValue &v) {
  return v.isString() ? v.toString() : QString();
}

// An upsert that leaves a row already held on its conflict columns as it is.
bool skipsDuplicates(const OutboxEntry &e) {
  return e.op == QLatin1String("upsert") && e.extra.value("ignoreDuplicates").toBool();
}

QString flag(const QJsonValue &v) {
  return v.isBool() && v.toBool() ? QStringLiteral("1") : QStringLiteral("0");
}

QJsonObject roleParams(const QString &hotel) {
  QJsonObject o;
  o.insert(QStringLiteral("pid"), hotel);
  return o;
}

QJsonObject ownerParams(const QString &hotel) {
  QJsonObject o;
  o.insert(QStringLiteral("target_provider_id"), hotel);
  return o;
}

QJsonObject permParams(const QString &hotel, const QString &key) {
  QJsonObject o = roleParams(hotel);
  o.insert(QStringLiteral("perm"), key);
  return o;
}

// Resumes the awaiting coroutine at the synchroniser's next cycleEnded, once: the connection
// is dropped as it fires, so that a later emission never reaches a waiter that has gone on.
// It resumes within the emission (QCoro's signal awaiter waits for the loop's next turn), so
// that syncNow() ends together with the cycle that served it.
struct CycleEnd {
  OfflineSync *sync;
  bool await_ready() const noexcept { return false; }
  void await_suspend(std::coroutine_handle<> waiter) const {
    auto connection = std::make_shared<QMetaObject::Connection>();
    *connection = QObject::connect(sync, &OfflineSync::cycleEnded, sync, [connection, waiter] {
      const std::coroutine_handle<> next = waiter;
      QObject::disconnect(*connection);
      next.resume();
    });
  }
  void await_resume() const noexcept {}
};

qint64 nowMs() {
  return QDateTime::currentMSecsSinceEpoch();
}

// A failed send as the push rules see it.
Failure classify(std::exception_ptr error) {
  try {
    std::rethrow_exception(error);
  } catch (const BackendStorageError &e) {
    return {Failure::Kind::Storage, e.code, e.message, e.httpStatus};
  } catch (const BackendError &e) {
    return {Failure::Kind::Backend, e.code, e.message, e.httpStatus};
  } catch (const BackendNetworkError &e) {
    return {Failure::Kind::Other, {}, e.message, 0, e.mayHaveArrived()};
  } catch (const std::exception &e) {
    return {Failure::Kind::Other, {}, QString::fromUtf8(e.what()), 0};
  } catch (...) {
    return {Failure::Kind::Other, {}, QStringLiteral("unknown error"), 0};
  }
}

// The actions the entries belong to.
QSet<QString> actionsOf(const QList<OutboxEntry> &entries) {
  QSet<QString> out;
  for (const OutboxEntry &e : entries)
    out.insert(Outbox::actionOf(e.extra));
  return out;
}

// The entry's stored filters, in their order, on an update or delete request.
void applyFilters(BackendQuery &q, const QJsonArray &filters) {
  for (const QJsonValue &fv : filters) {
    const QJsonArray f = fv.toArray();
    const QString kind = f.at(0).toString();
    const QString column = f.at(1).toString();
    const QJsonValue value = f.at(2);
    if (kind == QLatin1String("eq"))
      q.eq(column, value);
    else if (kind == QLatin1String("neq"))
      q.neq(column, value);
    else if (kind == QLatin1String("gt"))
      q.gt(column, value);
    else if (kind == QLatin1String("gte"))
      q.gte(column, value);
    else if (kind == QLatin1String("lt"))
      q.lt(column, value);
    else if (kind == QLatin1String("lte"))
      q.lte(column, value);
    else if (kind == QLatin1String("in"))
      q.inFilter(column, value.toArray());
    else if (kind == QLatin1String("is") && value.isNull())
      q.isNull(column);
    else if (kind == QLatin1String("not"))
      q.not_(column, f.at(3).toString(), value);
  }
}

// Compares the pull with the documents held (TablePull::compare); apart from the window when
// the pull is large.
QCoro::Task<void> compareWithHeld(TablePull::PullResult &pulled) {
  const std::function<void()> compare = [&] { TablePull::compare(pulled); };
  if (TablePull::rowCount(pulled) >= TablePull::kRowsWrittenApart)
    co_await readApart(compare);
  else
    compare();
}

// Lets go of a pull's rows. Years of them take tens of milliseconds to free: a large pull is
// freed apart from the window.
QCoro::Task<void> letGo(TablePull::PullResult &pulled) {
  if (TablePull::rowCount(pulled) < TablePull::kRowsWrittenApart) {
    pulled = {};
    co_return;
  }
  auto gone = std::make_shared<TablePull::PullResult>(std::move(pulled));
  pulled = {};
  const std::function<void()> free = [&gone] { gone.reset(); };
  co_await onWorkerThread(free);
}

// What was written and queued here when a pull's fetch began. Rows fetched then never
// overwrite nor remove a document written here since (an entry may have been sent and
// accepted meanwhile), nor one that an entry queued then or now changes, whoever queued it.
struct FetchStart {
  quint64 mark = LocalDb::changeMark();
  QList<OutboxEntry> queued = LocalDb::outboxCount() > 0 ? LocalDb::outbox() : QList<OutboxEntry>();

  // Leaves those documents out of the compared pull (TablePull::compare); called right
  // before the pull is written, with nothing written in between. False when what was written
  // here since cannot be told: the pull is not to be written.
  bool spare(TablePull::PullResult &pulled) const {
    const auto since = LocalDb::changesSince(mark);
    if (!since) return false;
    Outbox::QueuedDocs docs;
    for (const OutboxEntry &e : queued)
      docs.add(e);
    if (LocalDb::outboxCount() > 0)
      for (const OutboxEntry &e : LocalDb::outbox())
        docs.add(e);
    // A row this device added that the backend refused (or holds beside a refused write) stays
    // listed as not done until the person settles it in the sync centre, where its table's area
    // shows it so (TableEntry::keepsRefusedRows).
    if (LocalDb::conflictCount() > 0)
      for (const Row &c : LocalDb::conflicts()) {
        OutboxEntry added;
        added.op = c.value(QStringLiteral("op")).toString();
        if (added.op != QLatin1String("insert") && added.op != QLatin1String("upsert")) continue;
        added.table = c.value(QStringLiteral("table")).toString();
        const TableEntry *entry = TableCatalogue::find(added.table);
        if (!entry || !entry->keepsRefusedRows) continue;
        added.payload = c.value(QStringLiteral("payload"));
        added.extra = c.value(QStringLiteral("extra")).toObject();
        docs.add(added);
      }
    for (TablePull::Fetched &f : pulled.tables) {
      if (!f.difference) return false;
      const QStringList &keys = keyColumnsOf(f.table);
      QSet<QString> spared;
      for (const LocalDb::DocChange &c : *since)
        if (c.table == f.table) spared.insert(c.key);
      for (const QList<BackendFilter> &lookup : docs.lookups(f.table))
        for (const Row &held : LocalDb::candidates(f.table, lookup))
          if (docs.touches(f.table, held)) spared.insert(keyOf(keys, held));
      f.difference->rows.removeIf([&](qsizetype i) {
        return spared.contains(keyOf(keys, f.rows[i])) || docs.touches(f.table, f.rows[i]);
      });
      f.difference->gone.removeIf([&](const QString &key) { return spared.contains(key); });
    }
    return true;
  }
};

// The tables whose documents writing the compared pull changes.
QStringList tablesWritten(const TablePull::PullResult &pulled) {
  QStringList out;
  for (const TablePull::Fetched &f : pulled.tables)
    if (!f.difference || !f.difference->rows.isEmpty() || !f.difference->gone.isEmpty())
      out << f.table;
  return out;
}

// The ids of the rows one write changed, by table: an update's or a delete's by its filters on
// the id and, when `added`, an insert's or an upsert's by its rows. Tables keyed by the id only.
void noteRowIds(QHash<QString, QStringList> &ids, const QString &table, const QString &op,
                const QJsonArray &filters, const QJsonValue &payload, bool added) {
  if (keyColumnsOf(table) != QStringList{QStringLiteral("id")}) return;
  if (added && (op == QLatin1String("insert") || op == QLatin1String("upsert"))) {
    for (const QJsonValue &row : payload.isArray() ? payload.toArray() : QJsonArray{payload})
      if (const QJsonValue id = row.toObject().value(QStringLiteral("id")); id.isString())
        ids[table] << id.toString();
    return;
  }
  if (op != QLatin1String("update") && op != QLatin1String("delete")) return;
  for (const QJsonValue &fv : filters) {
    const QJsonArray f = fv.toArray();
    if (f.at(1).toString() != QLatin1String("id")) continue;
    if (f.at(0).toString() == QLatin1String("eq") && f.at(2).isString())
      ids[table] << f.at(2).toString();
    else if (f.at(0).toString() == QLatin1String("in"))
      for (const QJsonValue &v : f.at(2).toArray())
        if (v.isString()) ids[table] << v.toString();
  }
}

// One table's fetch inside a pull.
struct FetchOutcome {
  enum class State { Skipped, Ok, Refused, Failed } state = State::Skipped;
  TablePull::Fetched fetched;
};

} // namespace

// ---------------------------------------------------------------- config

QCoro::Task<void> SupabaseConfig::init() {
  HttpBackendClient::initialize(QString::fromUtf8(BuildConfig::backendUrl),
                                QString::fromUtf8(BuildConfig::backendAnonKey));
  // The local client sends what only the backend can answer through the one client.
  OfflineClient::setRemoteRpc([](QString name, QJsonObject params) -> QCoro::Task<QJsonValue> {
    BackendClient *client = BackendClient::instance();
    if (!client) throw BackendNetworkError(QStringLiteral("no backend client"));
    co_return co_await client->rpc(name, params);
  });
  OfflineClient::setRemoteDownload([](QString bucket, QString path) -> QCoro::Task<QByteArray> {
    BackendClient *client = BackendClient::instance();
    if (!client) throw BackendNetworkError(QStringLiteral("no backend client"));
    co_return co_await client->download(bucket, path);
  });
  co_return;
}

// ---------------------------------------------------------------- lifecycle

OfflineSync &OfflineSync::instance() {
  static OfflineSync *sync = [] {
    auto *s = new OfflineSync();
    OfflineClient::setOnline([] { return OfflineSync::instance().online(); });
    OfflineClient::setNeedsLink([] { return OfflineSync::instance().needsLink(); });
    OfflineClient::setOnLocalWrite([] { OfflineSync::instance().onLocalWrite(); });
    return s;
  }();
  return *sync;
}

OfflineSync::OfflineSync() {
  cycleTimer_.setInterval(kCycleMs);
  quickTimer_.setInterval(kQuickMs);
  debounce_.setInterval(kDebounceMs);
  debounce_.setSingleShot(true);
  connect(&cycleTimer_, &QTimer::timeout, this, [this] { cycle(); });
  connect(&quickTimer_, &QTimer::timeout, this, [this] { quickCheck(); });
  connect(&debounce_, &QTimer::timeout, this, [this] { cycle(); });
}

void OfflineSync::resetForTests() {
  OfflineSync &s = instance();
  // An install report is not awaited by the cycle that sent it; it ends
  // within its own time limit, before its client is taken away.
  for (int turn = 0; turn < 2000 && s.installReports_ > 0; ++turn)
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  s.stop();
  s.online_ = s.syncing_ = s.needsLink_ = s.foreignPending_ = false;
  s.pending_ = s.conflicts_ = 0;
  s.lastSync_.reset();
  s.busy_ = s.dirty_ = s.forceFull_ = s.quickBusy_ = s.again_ = false;
  s.fullAsks_ = 0;
  emit s.cycleEnded(); // nobody waits for a cycle that was forgotten
  s.lastPullAt_.reset();
  s.lastFullPullAt_.reset();
  s.installAt_.reset();
  s.watchedSig_.clear();
  s.refusedTables_.clear();
  s.unrestored_.clear();
  s.laterChanged_ = false;
  s.clock_ = nullptr;
  s.requestLimitMs_ = kRequestLimitMs;
  s.batchLimit_ = kBatchMax;
  s.closing_ = false;
  s.finishingActs_.clear();
  // The client's seams point here again (a test may have cleared them).
  OfflineClient::setOnline([] { return OfflineSync::instance().online(); });
  OfflineClient::setNeedsLink([] { return OfflineSync::instance().needsLink(); });
  OfflineClient::setOnLocalWrite([] { OfflineSync::instance().onLocalWrite(); });
}

void OfflineSync::setClockForTests(std::function<QDateTime()> clock) {
  instance().clock_ = std::move(clock);
}

void OfflineSync::setRequestLimitForTests(int ms) {
  instance().requestLimitMs_ = ms;
}

void OfflineSync::setBatchLimitForTests(int entries) {
  instance().batchLimit_ = entries;
}

QDateTime OfflineSync::now() const {
  return clock_ ? clock_() : QDateTime::currentDateTime();
}

void OfflineSync::start(const QString &hotelId) {
  pid_ = hotelId;
  lastFullPullAt_.reset();
  lastSync_.reset();
  try {
    if (const auto stored = LocalDb::getMeta(QStringLiteral("lastSync"))) {
      const QDateTime t = TablePull::parseInstant(*stored);
      if (t.isValid()) lastSync_ = t;
    }
  } catch (...) {
  }
  cycleTimer_.start();
  quickTimer_.stop();
  watchedSig_.clear();
  quickTimer_.start();
  try {
    LocalDb::purgeUselessConflicts();
  } catch (...) {
  }
  try {
    LocalDb::requeueAutoConflicts(DesktopAuth::currentUserId());
  } catch (...) {
  }
  refreshCounts();
  cycle();
}

void OfflineSync::stop() {
  cycleTimer_.stop();
  quickTimer_.stop();
  debounce_.stop();
  pid_.clear();
  unrestored_.clear();
  emit changed(); // the sync bar leaves with the hotel
}

void OfflineSync::onLocalWrite() {
  dirty_ = true;
  refreshCounts();
  debounce_.start();
}

QCoro::Task<void> OfflineSync::syncNow() {
  dirty_ = true;
  forceFull_ = true;
  ++fullAsks_;
  if (!busy_) {
    co_await cycle();
    co_return;
  }
  // The running cycle may be past its pull: it goes round again for this request.
  again_ = true;
  while (busy_) {
    const CycleEnd end{this};
    co_await end;
  }
}

void OfflineSync::refreshCounts() {
  try {
    pending_ = LocalDb::outboxCount();
    conflicts_ = LocalDb::conflictCount();
  } catch (...) {
  }
  notify();
}

QString OfflineSync::sessionUserId() const {
  BackendClient *c = client();
  return c ? c->currentUserId() : QString();
}

QString OfflineSync::ownWriter() const {
  BackendClient *c = client();
  if (c && c->currentSession()) return c->currentUserId();
  return DesktopAuth::currentUserId();
}

// ---------------------------------------------------------------- cycle

QCoro::Task<bool> OfflineSync::probe() {
  BackendClient *c = client();
  if (!c) co_return false;
  try {
    co_return co_await c->probeHealth();
  } catch (...) {
    co_return false;
  }
}

QCoro::Task<void> OfflineSync::cycle() {
  if (busy_ || pid_.isEmpty() || closing_) co_return;
  busy_ = true;
  do {
    again_ = false;
    co_await cycleOnce();
    // Once more for a full pull asked for during the round that its pull did not serve.
  } while (again_ && forceFull_ && !pid_.isEmpty() && !closing_);
  busy_ = false;
  refreshCounts();
  emit cycleEnded();
}

QCoro::Task<void> OfflineSync::cycleOnce() {
  try {
    const bool wasOnline = online_;
    online_ = co_await probe();
    if (online_ != wasOnline) notify();
    refreshCounts();

    BackendClient *c = client();
    // While a sign-in, a switch or an activation hands the session over, the
    // session is not this cycle's to judge nor to switch: the next cycle looks.
    bool go = online_ && c && !DesktopAuth::handingOver();
    if (go) {
      const auto user = DesktopAuth::currentUser();
      if (user && c->currentUserId() != user->uid) co_await DesktopAuth::switchSession(*user);
      go = !DesktopAuth::handingOver();
    }
    if (go) {
      const auto session = c->currentSession();
      if (!session) {
        needsLink_ = true;
        go = false;
      } else if (session->isExpired()) {
        bool authRefused = false, failed = false;
        try {
          co_await c->refreshSession();
        } catch (const BackendAuthError &) {
          authRefused = true;
        } catch (...) {
          failed = true;
        }
        if (authRefused) needsLink_ = true;
        if (authRefused || failed) go = false;
      }
    }
    if (go && DesktopAuth::handingOver()) go = false;
    if (go && c->currentUserId() != DesktopAuth::currentUserId()) {
      needsLink_ = true;
      go = false;
    }
    if (go) {
      needsLink_ = false;
      reportInstall();
      syncing_ = true;
      notify();
      // The rows of refused writes a failed read left as they were here go back first.
      for (const OutboxEntry &refused : std::exchange(unrestored_, {}))
        co_await restoreRefused(refused);
      const int before = LocalDb::outboxCount();
      const bool drained = co_await push();
      // The tables of the writes the backend refused, once for the whole push.
      tellChanged(std::exchange(refusedTables_, {}));
      if (LocalDb::outboxCount() < before) dirty_ = true;
      if (drained && !closing_ && TablePull::pullDue(lastPullAt_, dirty_, now())) {
        // A change made while the pull runs is left for the next one.
        dirty_ = false;
        co_await pull();
      }
    }
  } catch (...) {
  }
  syncing_ = false;
}

void OfflineSync::reportInstall() {
  if (pid_.isEmpty()) return;
  const QDateTime t = now();
  if (installAt_ && installAt_->secsTo(t) < kInstallEverySecs) return;
  installAt_ = t;
  sendInstallReport(pid_); // not awaited
}

QCoro::Task<void> OfflineSync::sendInstallReport(QString hotelId) {
  ++installReports_;
  try {
    BackendClient *c = client();
    if (!c) throw BackendNetworkError(QStringLiteral("no backend client"));
    QJsonObject params;
    params.insert(QStringLiteral("p_pid"), hotelId);
    params.insert(QStringLiteral("p_version"), QString::fromUtf8(BuildConfig::versionName));
    params.insert(QStringLiteral("p_build"), BuildConfig::buildNumber);
    params.insert(QStringLiteral("p_platform"), QStringLiteral("windows"));
    co_await c->rpc(QStringLiteral("vel_report_install"), params, kInstallReportMs);
  } catch (...) {
    installAt_.reset(); // the next cycle tries again
  }
  --installReports_;
}

// ---------------------------------------------------------------- push

QCoro::Task<QJsonValue> OfflineSync::replay(const OutboxEntry &e) {
  BackendClient *c = client();
  if (!c)
    throw BackendNetworkError(QStringLiteral("no backend client"), false,
                              BackendNetworkError::Reach::Never);
  if (e.table == Outbox::kStorageTable) {
    if (e.op != QLatin1String("upload")) co_return QJsonValue();
    const QJsonObject p = e.payload.toObject();
    const QString bucket = p.value("bucket").toString();
    const QString path = p.value("path").toString();
    QFile file(LocalDb::filePath(bucket, path));
    if (!file.exists()) co_return QJsonValue(); // nothing left to send
    if (!file.open(QIODevice::ReadOnly)) throw std::runtime_error(file.errorString().toStdString());
    const QByteArray bytes = file.readAll();
    BackendUploadOptions options;
    options.cacheControl = QStringLiteral("3600");
    options.upsert = true;
    options.contentType = QStringLiteral("image/jpeg");
    co_await c->upload(bucket, path, bytes, options, requestLimitMs_);
    co_return QJsonValue();
  }
  BackendQuery q = c->from(e.table);
  if (e.op == QLatin1String("insert")) {
    q.insert(e.payload);
  } else if (e.op == QLatin1String("upsert")) {
    q.upsert(e.payload, valueText(e.extra.value("onConflict")), skipsDuplicates(e));
    // The stored row comes back, so that a skipped one is seen.
    if (skipsDuplicates(e)) q.select(TableCatalogue::of(e.table).keyColumns.join(u','));
  } else if (e.op == QLatin1String("update")) {
    q.update(e.payload.toObject());
    applyFilters(q, e.filters);
    // The rows it changed come back, so that an update made from a state the row no longer
    // holds is seen.
    if (!Outbox::conditionOf(e.extra).isEmpty())
      q.select(TableCatalogue::of(e.table).keyColumns.join(u','));
  } else if (e.op == QLatin1String("delete")) {
    q.delete_();
    applyFilters(q, e.filters);
  } else {
    co_return QJsonValue(); // nothing to send for an unknown operation
  }
  q.timeout(requestLimitMs_);
  const QJsonValue answer = co_await q.execute();
  co_return answer;
}

bool OfflineSync::heldBack(const OutboxEntry &e) {
  const Outbox::Hold hold = LocalDb::holdBack(e);
  if (hold == Outbox::Hold::Held) refreshCounts();
  return hold != Outbox::Hold::Send;
}

QCoro::Task<bool> OfflineSync::pushOne(const OutboxEntry &e) {
  // Behind a refused write of its action the entry is not sent.
  if (heldBack(e)) co_return true;
  // A store opened again meanwhile may hold another entry under this seq.
  const quint64 generation = Outbox::storeGeneration();
  // Whether an earlier send of it arrived decides its outcome: this send is on the disk as
  // leaving before it leaves, so that a stop before its answer is recorded leaves it counted.
  const bool counted = Outbox::countsSends(e);
  if (counted) LocalDb::markLeaving(e.seq);
  std::exception_ptr error;
  QJsonValue answer;
  try {
    answer = co_await replay(e);
  } catch (...) {
    error = std::current_exception();
  }
  if (Outbox::storeGeneration() != generation) co_return false;
  // This send is known not to have changed anything: it never left, or the backend answered.
  const auto notApplied = [&] {
    if (counted) LocalDb::markNotLeft(e.seq);
  };
  if (!error && skipsDuplicates(e) && answer.isArray() && answer.toArray().isEmpty()) {
    // The backend already held a row on the conflict columns and kept it.
    // It may be this very row, sent before with its answer lost: stored all
    // the same. A failed look-up ends the push with the entry untouched.
    BackendClient *c = client();
    if (!c) co_return false;
    const Row row = e.payload.toObject();
    const QString onConflict = valueText(e.extra.value("onConflict"));
    const QStringList &keys = TableCatalogue::of(e.table).keyColumns;
    BackendQuery q = c->from(e.table).select(QStringLiteral("*"));
    for (const QString &column :
         onConflict.isEmpty() ? keys : onConflict.split(u',', Qt::SkipEmptyParts))
      q.eq(column.trimmed(), row.value(column.trimmed()));
    q.limit(1).timeout(requestLimitMs_);
    const QJsonValue found = co_await q.execute();
    if (Outbox::storeGeneration() != generation) co_return false;
    const Row held = found.toArray().at(0).toObject();
    if (!held.isEmpty() && keyOf(keys, held) != keyOf(keys, row)) {
      LocalDb::settleSkipped(e, held);
      refreshCounts();
      co_return true;
    }
  }
  if (!error && counted && answer.isArray() && answer.toArray().isEmpty()) {
    // Applied to no row: the row was changed since the state this update was made from, by an
    // earlier send of it or elsewhere. A failed look-up ends the push with the entry as it was.
    notApplied();
    if (Outbox::yields(e.extra)) {
      // A write of an action taken as arrived, whose row moved on since: the row stands.
      LocalDb::removeOutbox(e.seq);
      refreshCounts();
      co_await restoreRefused(e);
      co_return Outbox::storeGeneration() == generation;
    }
    Arrival arrival = Arrival::No;
    try {
      arrival = co_await earlierSendArrived(e);
    } catch (...) {
      co_return false;
    }
    if (Outbox::storeGeneration() != generation) co_return false;
    if (arrival == Arrival::No) {
      LocalDb::moveToConflict(e, Outbox::kStaleCode,
                              QStringLiteral("غُيّر السجل على جهاز آخر في أثناء ذلك."));
      refreshCounts();
      co_await restoreRefused(e);
      co_return Outbox::storeGeneration() == generation;
    }
    if (arrival == Arrival::Unsure) {
      LocalDb::settleUnsure(e, QStringLiteral("no answer to an earlier send, and the row already "
                                              "holds the change: made here or on another desk"));
      refreshCounts();
      co_return true;
    }
    // Its earlier send did it; the writes of its action that follow go only over what they
    // were made from.
    LocalDb::settleArrived(e);
    laterChanged_ = true;
    refreshCounts();
    co_return true;
  }
  if (!error) {
    LocalDb::removeOutbox(e.seq);
    refreshCounts();
    co_return true;
  }
  const Failure f = classify(error);
  Action action = PushRules::decide(e.table, e.op, e.payload, f);
  if (action == Action::CheckDuplicate) {
    // A failed look-up ends the push with the entry untouched.
    const QJsonValue id = e.payload.toObject().value("id");
    const QJsonValue found = co_await client()
                                 ->from(e.table)
                                 .select(QStringLiteral("id"))
                                 .eq("id", id)
                                 .limit(1)
                                 .timeout(requestLimitMs_)
                                 .execute();
    if (Outbox::storeGeneration() != generation) co_return false;
    if (!found.toArray().isEmpty()) {
      // The earlier send of this entry did arrive.
      LocalDb::removeOutbox(e.seq);
      refreshCounts();
      co_return true;
    }
    action = PushRules::decide(e.table, e.op, e.payload, f, true);
  }
  switch (action) {
  case Action::NeedsLink:
    notApplied(); // the session was refused before anything was done
    needsLink_ = true;
    co_return false;
  case Action::Drop:
    LocalDb::removeOutbox(e.seq);
    refreshCounts();
    co_return true;
  case Action::Conflict:
    LocalDb::moveToConflict(e, f.code, f.message);
    refreshCounts();
    co_await restoreRefused(e);
    co_return Outbox::storeGeneration() == generation;
  case Action::StorageConflict:
    LocalDb::moveToConflict(e, QStringLiteral("STORAGE"), f.message);
    refreshCounts();
    co_return true;
  case Action::CheckDuplicate: // decided above
  case Action::CountTry:
    break;
  }
  // A request that never left changed nothing; one with no answer (or an answer of a gateway
  // that may have passed it on) may have arrived and stays counted.
  if (!f.mayHaveArrived) notApplied();
  LocalDb::bumpTry(e.seq, f.message);
  co_return false;
}

QCoro::Task<OfflineSync::Arrival> OfflineSync::earlierSendArrived(const OutboxEntry &e) {
  // Only a send that left with no answer may have arrived: a row that holds what this update
  // sets, with no such send, was set so by another desk (two reversals of one entry), and the
  // update is refused.
  if (Outbox::leftUnanswered(e.extra) == 0) co_return Arrival::No;
  BackendClient *c = client();
  if (!c) throw BackendNetworkError(QStringLiteral("no backend client"));
  const QStringList state = Outbox::conditionOf(e.extra);
  const QJsonObject sets = e.payload.toObject();
  // The row the update meant, by its filters other than the state it was made from.
  QJsonArray meant;
  for (const QJsonValue &f : e.filters)
    if (!state.contains(f.toArray().at(1).toString())) meant.append(f);
  if (meant.isEmpty()) co_return Arrival::No;
  BackendQuery q = c->from(e.table).select(QStringLiteral("*"));
  applyFilters(q, meant);
  q.limit(1).timeout(requestLimitMs_);
  const QJsonValue found = co_await q.execute();
  const Row held = found.toArray().at(0).toObject();
  if (held.isEmpty()) co_return Arrival::No;
  for (auto it = sets.begin(); it != sets.end(); ++it)
    if (!ValueRules::equals(held.value(it.key()), it.value())) co_return Arrival::No;

  // The row alone cannot tell this desk's change from another desk's same change. The rows this
  // action adds after it can: another desk's same deed left its own record of it (a
  // cancellation's change-log row, a reversal's mirror), which this desk's earlier send did not,
  // since the rows after it wait here until it is settled. A record this desk itself added
  // earlier (the same move made again after a move back) is its own, never a twin.
  const QString act = Outbox::actionOf(e.extra);
  QList<OutboxEntry> added;
  if (!act.isEmpty())
    for (const OutboxEntry &o : LocalDb::outbox())
      if (o.seq > e.seq && Outbox::actionOf(o.extra) == act &&
          (o.op == QLatin1String("insert") || o.op == QLatin1String("upsert")))
        added << o;
  // Nothing added after it: the writes that follow only set rows, each from what it was made
  // from (LocalDb::settleArrived), so another desk's later change of them stands.
  if (added.isEmpty()) co_return Arrival::Yes;
  bool told = false;
  for (const OutboxEntry &o : std::as_const(added)) {
    const TableEntry *entry = TableCatalogue::find(o.table);
    if (!entry || entry->deedColumns.isEmpty()) continue;
    for (const QJsonValue &v : o.payload.isArray() ? o.payload.toArray() : QJsonArray{o.payload}) {
      const Row row = v.toObject();
      const QJsonValue anchor = row.value(entry->deedColumns.first());
      if (anchor.isNull() || anchor.isUndefined()) continue;
      BackendQuery twin = c->from(o.table).select(QStringLiteral("id"));
      for (const QString &column : entry->deedColumns) {
        const QJsonValue value = row.value(column);
        if (value.isUndefined()) continue;
        if (value.isNull())
          twin.isNull(column);
        else
          twin.eq(column, value);
      }
      twin.timeout(requestLimitMs_);
      const QJsonValue twins = co_await twin.execute();
      for (const QJsonValue &t : twins.toArray()) {
        const QJsonValue id = t.toObject().value(QStringLiteral("id"));
        if (id != row.value(QStringLiteral("id")) &&
            !LocalDb::addedHere(o.table, keyOf(entry->keyColumns, t.toObject())))
          co_return Arrival::No; // another desk made it
      }
      told = true;
    }
  }
  co_return told ? Arrival::Yes : Arrival::Unsure;
}

QCoro::Task<void> OfflineSync::restoreRefused(OutboxEntry refused) {
  const QString hotel = pid_;
  BackendClient *c = client();
  if (hotel.isEmpty() || !c) co_return;
  // The rows of the refused write and of the writes of its action now held beside it.
  QHash<QString, QStringList> ids;
  // Their tables are told either way: what reads them leaves out what was never recorded.
  QStringList refusedTables;
  const auto note = [&](const QString &table, const QString &op, const QJsonArray &filters) {
    if (table != Outbox::kStorageTable && !refusedTables.contains(table)) refusedTables << table;
    // Only an update or a delete changed rows the backend still holds as they were; a refused
    // insert stays listed as not done where its area shows it.
    noteRowIds(ids, table, op, filters, {}, false);
  };
  note(refused.table, refused.op, refused.filters);
  const QString act = Outbox::actionOf(refused.extra);
  if (!act.isEmpty())
    for (const Row &held : LocalDb::conflicts()) {
      if (Outbox::actionOf(held.value(QStringLiteral("extra")).toObject()) != act) continue;
      note(held.value(QStringLiteral("table")).toString(),
           held.value(QStringLiteral("op")).toString(),
           held.value(QStringLiteral("filters")).toArray());
    }
  for (const QString &t : std::as_const(refusedTables))
    if (!refusedTables_.contains(t)) refusedTables_ << t;
  if (ids.isEmpty()) co_return;
  const std::optional<QStringList> written = co_await readBack(hotel, ids);
  if (!written) {
    // Read again at the next cycle (and by the next full pull in any case).
    if (pid_ == hotel) unrestored_ << refused;
    co_return;
  }
  for (const QString &t : *written)
    if (!refusedTables_.contains(t)) refusedTables_ << t;
}

QCoro::Task<void> OfflineSync::restoreIgnored(QList<OutboxEntry> ignored) {
  QStringList tables;
  QHash<QString, QStringList> ids;
  for (const OutboxEntry &w : std::as_const(ignored)) {
    if (w.table == Outbox::kStorageTable) continue;
    if (!tables.contains(w.table)) tables << w.table;
    // An insert's row too: one the backend does hold comes back.
    noteRowIds(ids, w.table, w.op, w.filters, w.payload, true);
  }
  tellChanged(tables);
  const QString hotel = pid_;
  if (ids.isEmpty() || hotel.isEmpty() || !online_ || needsLink_ || !client()) co_return;
  const std::optional<QStringList> written = co_await readBack(hotel, ids);
  if (written) tellChanged(*written);
}

QCoro::Task<std::optional<QStringList>> OfflineSync::readBack(QString hotel,
                                                              QHash<QString, QStringList> ids) {
  BackendClient *c = client();
  if (!c) co_return std::nullopt;
  const auto &rules = TablePull::rules();
  try {
    const FetchStart start;
    TablePull::PullResult pulled;
    pulled.hotelId = hotel;
    for (auto it = ids.cbegin(); it != ids.cend(); ++it) {
      const auto rule = std::find_if(rules.begin(), rules.end(),
                                     [&](const TablePull::Rule &r) { return r.table == it.key(); });
      if (rule == rules.end()) continue;
      QStringList wanted = it.value();
      wanted.removeDuplicates();
      BackendQuery q = c->from(rule->table).select(rule->columns);
      if (rule->scope == TablePull::Scope::Pid)
        q.eq(QStringLiteral("provider_id"), hotel);
      else if (rule->scope == TablePull::Scope::Id)
        q.eq(QStringLiteral("id"), hotel);
      q.inFilter(QStringLiteral("id"), QJsonArray::fromStringList(wanted));
      q.timeout(requestLimitMs_);
      const QJsonValue answer = co_await q.execute();
      TablePull::Fetched &fetched = pulled.tables.emplace_back();
      fetched.table = rule->table;
      fetched.merge = true;
      for (const QJsonValue &v : answer.toArray())
        fetched.rows.append(v.toObject());
    }
    if (pulled.tables.isEmpty()) co_return QStringList();
    co_await compareWithHeld(pulled);
    bool applied = false;
    LocalDb::tx([&] {
      if (!start.spare(pulled)) return;
      for (const TablePull::Fetched &f : pulled.tables)
        TablePull::write(f, LocalDb::here());
      applied = true;
    });
    if (!applied) co_return QStringList();
    notify();
    co_return tablesWritten(pulled);
  } catch (...) {
    co_return std::nullopt;
  }
}

QCoro::Task<bool> OfflineSync::sendTogether(const QList<OutboxEntry> &batch) {
  BackendClient *c = client();
  if (!c) co_return false;
  QJsonArray rows;
  for (const OutboxEntry &e : batch)
    rows.append(e.payload);
  const QJsonValue body(rows);
  BackendQuery q = c->from(batch.first().table);
  q.insert(body);
  q.timeout(requestLimitMs_);
  try {
    co_await q.execute();
  } catch (...) {
    co_return false;
  }
  co_return true;
}

QCoro::Task<bool> OfflineSync::push() {
  pushing_ = true;
  const auto ended = qScopeGuard([this] {
    pushing_ = false;
    sendingActs_.clear();
  });
  foreignPending_ = false;
  laterChanged_ = false;
  // Entries read before the store was opened again (a restored backup) may be gone.
  const quint64 generation = Outbox::storeGeneration();
  qint64 after = 0;
  while (true) {
    const QList<OutboxEntry> page = LocalDb::outboxAfter(after, kPushPage);
    if (page.isEmpty()) co_return true;
    after = page.last().seq;
    qsizetype next = 0;
    while (next < page.size()) {
      // The next own entry, with the own inserts after it that may share its request.
      QList<OutboxEntry> batch;
      qsizetype bytes = 0;
      for (; next < page.size(); ++next) {
        const OutboxEntry &e = page[next];
        if (PushRules::isForeign(e.extra, sessionUserId())) {
          foreignPending_ = true;
          continue;
        }
        if (heldBack(e)) continue;
        if (!sendsBeforeClose(e)) break;
        if (batch.isEmpty()) {
          batch.append(e);
          continue;
        }
        if (batch.size() >= batchLimit_ || !PushRules::sendableTogether(batch.first(), e)) break;
        if (batch.size() == 1) bytes = JsonText::encode(batch.first().payload).size();
        const qsizetype size = JsonText::encode(e.payload).size() + 1;
        if (bytes + size > kBatchBytes) break;
        bytes += size;
        batch.append(e);
      }
      if (batch.isEmpty()) {
        if (next < page.size()) co_return false; // the program closes: the action is sent
        break;
      }
      sendingActs_ = actionsOf(batch);
      // A request of several entries either stores them all or none; when
      // refused or lost, they go one by one, each to its own outcome.
      if (batch.size() > 1) {
        const bool sent = co_await sendTogether(batch);
        if (Outbox::storeGeneration() != generation) co_return false;
        if (sent) {
          QList<qint64> seqs;
          for (const OutboxEntry &e : batch)
            seqs.append(e.seq);
          LocalDb::removeOutbox(seqs);
          refreshCounts();
          continue;
        }
      }
      bool reread = false;
      for (const OutboxEntry &e : batch) {
        const bool goOn = co_await pushOne(e);
        if (!goOn) co_return false;
        // Entries after it were changed in the store: the page is read again from there.
        if (std::exchange(laterChanged_, false)) {
          after = e.seq;
          reread = true;
          break;
        }
      }
      if (reread) break;
    }
  }
}

bool OfflineSync::sendsBeforeClose(const OutboxEntry &e) const {
  return !closing_ || finishingActs_.contains(Outbox::actionOf(e.extra));
}

QCoro::Task<void> OfflineSync::finishForClose() {
  if (!closing_) {
    closing_ = true;
    // What is being sent now: an entry without an action is its own.
    finishingActs_ = pushing_ ? sendingActs_ : QSet<QString>{};
    finishingActs_.remove(QString());
    cycleTimer_.stop();
    quickTimer_.stop();
    debounce_.stop();
  }
  if (!pushing_) co_return;
  // The cycle ends with its push: it pulls nothing and goes round no more.
  while (busy_) {
    const CycleEnd end{this};
    co_await end;
  }
}

// ---------------------------------------------------------------- pull

QCoro::Task<Rows> OfflineSync::fetch(const TablePull::Rule &rule, const QString &hotelId,
                                     const std::optional<QString> &cursor, qint64 deadlineMs,
                                     std::optional<std::pair<QString, QString>> match) {
  BackendClient *c = client();
  if (!c) throw BackendNetworkError(QStringLiteral("no backend client"));
  const QString bound = TablePull::windowBound(rule, now());
  Rows rows;
  qint64 offset = 0;
  while (true) {
    BackendQuery q = c->from(rule.table).select(rule.columns);
    if (rule.scope == TablePull::Scope::Pid)
      q.eq(QStringLiteral("provider_id"), hotelId);
    else if (rule.scope == TablePull::Scope::Id)
      q.eq(QStringLiteral("id"), hotelId);
    if (!rule.notNullColumn.isEmpty()) q.notNull(rule.notNullColumn);
    if (!bound.isEmpty()) q.gte(rule.windowColumn, bound);
    if (cursor) q.gte(rule.cursorColumn, *cursor);
    if (match) q.eq(match->first, match->second);
    if (!rule.orderColumn.isEmpty()) q.order(rule.orderColumn, false, false);
    q.range(offset, offset + TablePull::kPageSize - 1);
    int limit = requestLimitMs_;
    if (deadlineMs > 0) {
      const qint64 left = deadlineMs - nowMs();
      if (left <= 0) throw BackendNetworkError(QStringLiteral("time limit reached"), true);
      limit = int(std::min<qint64>(left, limit));
    }
    q.timeout(limit);
    const QJsonValue page = co_await q.execute();
    const QJsonArray arr = page.toArray();
    for (const QJsonValue &v : arr)
      rows.append(v.toObject());
    if (arr.size() < TablePull::kPageSize) break;
    offset += TablePull::kPageSize;
  }
  co_return rows;
}

QCoro::Task<bool> OfflineSync::pull() {
  const QString hotel = pid_;
  if (hotel.isEmpty()) co_return false;
  BackendClient *c = client();
  if (!c) co_return false;
  try {
    const bool full = TablePull::fullPullDue(forceFull_, lastFullPullAt_, now());
    const quint64 fullAsks = fullAsks_;
    const FetchStart start;
    const auto &rules = TablePull::rules();
    TablePull::PullResult result;
    result.hotelId = hotel;
    bool failed = false;

    const auto fetchOne = [this, full,
                           &hotel](const TablePull::Rule &rule) -> QCoro::Task<FetchOutcome> {
      FetchOutcome out;
      if (!full && !rule.hasCursor() && !rule.everyPull) co_return out;
      std::optional<QString> cursor;
      if (!full && rule.hasCursor())
        cursor = LocalDb::getMeta(TablePull::cursorKey(hotel, rule.table));
      try {
        out.fetched.table = rule.table;
        out.fetched.rows = co_await fetch(rule, hotel, cursor);
        out.fetched.merge = cursor.has_value();
        out.fetched.cursor =
            co_await TablePull::newCursorApart(rule, out.fetched.rows, cursor.has_value(), now());
        out.state = FetchOutcome::State::Ok;
      } catch (const BackendError &) {
        out.state = FetchOutcome::State::Refused; // left out of this pull
      } catch (...) {
        out.state = FetchOutcome::State::Failed;
      }
      co_return out;
    };

    for (qsizetype first = 0; first < rules.size(); first += TablePull::kGroupSize) {
      // Every fetch of a group is in flight before the first is awaited.
      std::vector<QCoro::Task<FetchOutcome>> tasks;
      const qsizetype end = std::min(first + TablePull::kGroupSize, rules.size());
      for (qsizetype i = first; i < end; ++i)
        tasks.push_back(fetchOne(rules[i]));
      for (auto &t : tasks) {
        FetchOutcome o = co_await std::move(t);
        if (o.state == FetchOutcome::State::Failed) failed = true;
        if (o.state == FetchOutcome::State::Ok) result.tables.append(std::move(o.fetched));
      }
      if (failed) co_return false;
    }

    if (full) {
      const QString u = DesktopAuth::currentUserId();
      bool refused = false;
      try {
        const QJsonValue role =
            co_await c->rpc(QStringLiteral("hotel_role"), roleParams(hotel), requestLimitMs_);
        result.access.append({u + ":role", valueText(role)});
        const QJsonValue owner =
            co_await c->rpc(QStringLiteral("owns_provider"), ownerParams(hotel), requestLimitMs_);
        result.access.append({u + ":owner", flag(owner)});
      } catch (const BackendError &) {
        refused = true;
      }
      if (!refused) {
        std::vector<QCoro::Task<QJsonValue>> asks;
        for (const QString &key : accessKeys())
          asks.push_back(
              c->rpc(QStringLiteral("hotel_can"), permParams(hotel, key), requestLimitMs_));
        std::exception_ptr firstError;
        for (int i = 0; i < int(asks.size()); ++i) {
          try {
            const QJsonValue v = co_await std::move(asks[i]);
            if (!firstError) result.access.append({u + ":perm:" + accessKeys()[i], flag(v)});
          } catch (...) {
            if (!firstError) firstError = std::current_exception();
          }
        }
        if (firstError) {
          try {
            std::rethrow_exception(firstError);
          } catch (const BackendError &) {
            // answers gathered before it are still applied
          }
        }
      }
    }

    // What the pull changes is told once it is written; a write of the window between this
    // comparison and the pull's own write is its writer's to tell. Only what differs from
    // the documents held is written, and none that this device wrote since the fetch began
    // or whose queued writes still wait, whoever queued them.
    co_await compareWithHeld(result);
    if (!start.spare(result)) {
      co_await letGo(result);
      co_return false;
    }
    const QStringList changed = tablesWritten(result);

    // Never overwrite the signed-in user's writes that still wait to be sent, nor anything
    // written here after the documents to write were chosen: checked inside the transaction
    // that writes the pull, or each slice of it.
    const QDateTime t = now();
    const QString writer = ownWriter();
    const quint64 chosenAt = LocalDb::localWrites();
    bool ownWaiting = false;
    bool overtaken = false;
    bool written = false;
    const std::function<bool(LocalDb::Writer &)> goOn = [&](LocalDb::Writer &into) {
      ownWaiting = into.outboxCountOwn(writer) > 0;
      overtaken = LocalDb::localWrites() != chosenAt;
      return !ownWaiting && !overtaken;
    };
    const std::function<void(LocalDb::Writer &)> write = [&](LocalDb::Writer &into) {
      if (!goOn(into)) return;
      written = true;
      TablePull::apply(result, t, into);
    };
    // Written apart, the pull is written in slices: a save of the window
    // passes between two, and the pull stops there, its own writes first.
    if (TablePull::writeCount(result) >= TablePull::kRowsWrittenApart)
      co_await LocalDb::writeApart(write, goOn);
    else
      LocalDb::tx([&] { write(LocalDb::here()); });
    co_await letGo(result);
    if (ownWaiting || overtaken) {
      // Stopped part of the way through: the slices written before stay written.
      if (written) tellChanged(changed);
      co_return false;
    }
    lastSync_ = t;
    lastPullAt_ = t;
    if (full) {
      lastFullPullAt_ = t;
      // A request made after this pull began is still open.
      if (fullAsks_ == fullAsks) forceFull_ = false;
    }
    notify();
    tellChanged(changed);
    co_return true;
  } catch (...) {
    co_return false;
  }
}

QCoro::Task<bool> OfflineSync::pullRowsOf(QString table, QString column, QString value) {
  const QString hotel = pid_;
  BackendClient *c = client();
  if (hotel.isEmpty() || !c || !c->currentSession() ||
      c->currentUserId() != DesktopAuth::currentUserId() || DesktopAuth::handingOver())
    co_return false;
  const auto &rules = TablePull::rules();
  const auto found = std::find_if(rules.begin(), rules.end(),
                                  [&](const TablePull::Rule &r) { return r.table == table; });
  if (found == rules.end()) co_return false;
  const TablePull::Rule rule = *found;
  try {
    const QString writer = ownWriter();
    if (LocalDb::outboxCountOwn(writer) > 0) co_return false;
    const FetchStart start;
    const std::optional<QString> noCursor;
    const std::optional<std::pair<QString, QString>> match = std::pair{column, value};
    const qint64 deadline = nowMs() + kQuickReadMs;
    TablePull::PullResult pulled;
    pulled.hotelId = hotel;
    TablePull::Fetched &fetched = pulled.tables.emplace_back();
    fetched.table = table;
    fetched.merge = true;
    fetched.rows = co_await fetch(rule, hotel, noCursor, deadline, match);
    co_await compareWithHeld(pulled);
    bool applied = false;
    LocalDb::tx([&] {
      if (LocalDb::outboxCountOwn(writer) > 0 || !start.spare(pulled)) return;
      TablePull::write(pulled.tables.first(), LocalDb::here());
      applied = true;
    });
    if (applied) {
      notify();
      tellChanged(tablesWritten(pulled));
    }
    co_return applied;
  } catch (...) {
    co_return false;
  }
}

QCoro::Task<bool> OfflineSync::initialPull(const QString &hotelId) {
  pid_ = hotelId;
  try {
    co_return co_await pull();
  } catch (...) {
    co_return false;
  }
}

// ---------------------------------------------------------------- quick check

QCoro::Task<void> OfflineSync::quickCheck() {
  BackendClient *c = client();
  if (pid_.isEmpty() || busy_ || quickBusy_ || !online_ || !c || !c->currentSession() ||
      c->currentUserId() != DesktopAuth::currentUserId())
    co_return;
  const TablePull::Rule *rule = TablePull::watchedRule();
  if (!rule) co_return;
  quickBusy_ = true;
  const QString hotel = pid_;
  try {
    const TablePull::Watch w = *rule->watch;
    const QString since = TablePull::isoUtc(now().addSecs(-qint64(w.sinceDays) * 24 * 3600));
    BackendQuery q = c->from(rule->table).select((w.values + w.flags).join(QStringLiteral(", ")));
    if (rule->scope == TablePull::Scope::Pid)
      q.eq(QStringLiteral("provider_id"), hotel);
    else if (rule->scope == TablePull::Scope::Id)
      q.eq(QStringLiteral("id"), hotel);
    if (!rule->notNullColumn.isEmpty()) q.notNull(rule->notNullColumn);
    q.gte(w.sinceColumn, since).order(w.sinceColumn, false, false).limit(w.limit);
    q.timeout(kQuickReadMs);
    const QJsonValue v = co_await q.execute();
    Rows rows;
    for (const QJsonValue &r : v.toArray())
      rows.append(r.toObject());
    const QString sig = TablePull::signature(w, rows);
    const bool change = !watchedSig_.isEmpty() && sig != watchedSig_;
    watchedSig_ = sig;
    if (change) {
      co_await pullWatchedOnly(hotel);
      dirty_ = true;
      cycle(); // not awaited
    }
  } catch (...) {
  }
  quickBusy_ = false;
}

QCoro::Task<void> OfflineSync::pullWatchedOnly(const QString &hotelId) {
  try {
    if (LocalDb::outboxCountOwn(ownWriter()) > 0) co_return;
    const TablePull::Rule *watched = TablePull::watchedRule();
    if (!watched) co_return;
    const TablePull::Rule rule = *watched;
    const FetchStart start;
    Rows rows = co_await fetch(rule, hotelId, std::nullopt, nowMs() + kWatchedPullMs);
    TablePull::PullResult pulled;
    pulled.hotelId = hotelId;
    pulled.tables.append({rule.table, std::move(rows)});
    co_await compareWithHeld(pulled);
    bool applied = false;
    LocalDb::tx([&] {
      if (LocalDb::outboxCountOwn(ownWriter()) > 0 || !start.spare(pulled)) return;
      TablePull::write(pulled.tables.first(), LocalDb::here());
      applied = true;
    });
    if (!applied) co_return;
    notify();
    tellChanged(tablesWritten(pulled));
  } catch (...) {
  }
}

// ---------------------------------------------------------------- access

QCoro::Task<void> OfflineSync::refreshAccess() {
  BackendClient *c = client();
  const QString u = DesktopAuth::currentUserId();
  if (pid_.isEmpty() || u.isEmpty() || !c || c->currentUserId() != u) co_return;
  const QString hotel = pid_;
  try {
    const QJsonValue role =
        co_await c->rpc(QStringLiteral("hotel_role"), roleParams(hotel), kAccessCallMs);
    const QJsonValue owner =
        co_await c->rpc(QStringLiteral("owns_provider"), ownerParams(hotel), kAccessCallMs);
    // All asked at once, so each one's limit is the limit of the whole set.
    std::vector<QCoro::Task<QJsonValue>> asks;
    for (const QString &key : accessKeys())
      asks.push_back(c->rpc(QStringLiteral("hotel_can"), permParams(hotel, key), kAccessPermsMs));
    QList<QJsonValue> answers;
    std::exception_ptr error;
    for (auto &t : asks) {
      try {
        answers.append(co_await std::move(t));
      } catch (...) {
        if (!error) error = std::current_exception();
      }
    }
    if (error) std::rethrow_exception(error);
    LocalDb::tx([&] {
      LocalDb::setMeta(u + ":role", valueText(role));
      LocalDb::setMeta(u + ":owner", flag(owner));
      for (int i = 0; i < accessKeys().size(); ++i)
        LocalDb::setMeta(u + ":perm:" + accessKeys()[i], flag(answers[i]));
    });
    if (LocalDb::requeueAutoConflicts(u) > 0) {
      refreshCounts();
      cycle(); // not awaited
    }
  } catch (...) {
  }
}
