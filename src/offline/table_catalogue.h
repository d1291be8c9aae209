#pragma once

#include "offline/pull_rule.h"
#include "offline/row.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// A rule the backend checks on every write of a table, checked locally against
// the table's other documents before a local write is stored or queued.
struct TableConstraint {
  enum class Kind {
    Unique,    // "23505": no two rows share `column` within the same `scope` value
    Check,     // "23514" (or `code`): `holds` must be true for the written row
    NoOverlap, // "23P01": rows with the same `column` value, both `applies`, must not
               // overlap on the dates [from, to)
  };
  Kind kind = Kind::Check;
  QString name; // Unique, NoOverlap: the constraint's name in the refusal
  QString column;
  QString scope;                            // Unique
  bool asText = false;                      // Unique: values compared by their text forms
  QString from, to;                         // NoOverlap
  std::function<bool(const Row &)> holds;   // Check
  std::function<bool(const Row &)> applies; // NoOverlap
  QString code;                             // Check
  QString message; // Check: the refusal; NoOverlap: an unreadable date ("%1" column, "%2" text)

  static TableConstraint unique(const QString &name, const QString &scope, const QString &column,
                                bool asText = false);
  static TableConstraint check(const QString &message, std::function<bool(const Row &)> holds,
                               const QString &code = QStringLiteral("23514"));
  static TableConstraint noOverlap(const QString &name, const QString &column, const QString &from,
                                   const QString &to, std::function<bool(const Row &)> applies,
                                   const QString &badDate);
};

// Runs inside the write's transaction after a local insert (no previous row)
// or update has been stored; an error it throws rolls the whole write back.
using AfterWrite = std::function<void(const std::optional<Row> &previous, const Row &written)>;

// A column that local reads filter on, kept by the store as a SQLite column
// with an index beside the document, so that a read decodes only the documents
// that can match. What stands there is in the clear even in a sealed table, so
// a sealed table may declare only columns of the first five kinds: never names,
// contact or document fields, notes or amounts.
struct IndexedColumn {
  enum class Kind { Key, ForeignId, Date, Time, Status, Value };
  QString name;
  Kind kind = Kind::Value;

  bool operator==(const IndexedColumn &) const = default;
};

// Everything the local store, the local query client and the synchroniser
// need to know about one table.
struct TableEntry {
  QString name;
  // The columns a row is stored under, joined with "|".
  QStringList keyColumns = {QStringLiteral("id")};
  // Documents sealed on disk.
  bool sealed = false;
  // Mirrored from the backend; `table` is filled from `name`.
  std::optional<TablePull::Rule> pull;
  // A refused write of it is discarded instead of kept as a conflict.
  bool dropRefusedWrites = false;
  // A row added here whose insert the backend refused (or holds beside a refused write) stays
  // in the replica, and no pull removes it, until the person settles it in the sync centre: its
  // area lists it as not done and counts it nowhere. Elsewhere such a row goes with the next
  // pull that does not bring it.
  bool keepsRefusedRows = false;
  // The columns that name the deed a row records (a stay's cancellation by its stay, kind and
  // the dates it was made from; an entry's reversal by the entry it reverses), the first of
  // them always given: another row with the same values records the same deed, made elsewhere.
  // Empty for a table whose rows name no deed.
  QStringList deedColumns;

  // Values a new local row starts from, before the caller's.
  Row defaults;
  // Columns that default to today's local date (yyyy-MM-dd).
  QStringList todayDefaults;
  // What the backend generates for a new row when the caller leaves it out
  // (or null): a UUID "id", the current instant in `stampedAt`.
  bool generatesId = false;
  QStringList stampedAt;
  // The signed-in user's id goes there; when `userFillsNull` a null is
  // replaced too, otherwise only a missing column is filled.
  QString userColumn = QStringLiteral("created_by");
  bool userFillsNull = false;

  QList<TableConstraint> constraints;
  QList<AfterWrite> afterWrite;

  // At most TableCatalogue::kMaxIndexed, in a fixed order: the store keeps the
  // n-th in its n-th column and rebuilds a table's columns when this changes.
  QList<IndexedColumn> indexed;
};

// Where the online sign-in looks up the account's hotel: the hotels (an
// owner's through "account_id"), the staff (by "id") and the staff roles.
struct AccountTables {
  QString hotels;
  QString staff;
  QString staffRoles;

  bool operator==(const AccountTables &) const = default;
};

// The process-wide list of tables. The business areas register theirs at
// start-up, before the local store opens; the engine reads it by table name.
class TableCatalogue {
public:
  static constexpr int kMaxIndexed = 8;

  // Adds a table, or replaces the entry of the same name in place (registering
  // twice changes nothing). A new table goes last in the pull order. Throws
  // std::logic_error for more than kMaxIndexed indexed columns, or for a value
  // column in the clear beside a sealed table's documents.
  static void add(TableEntry entry);
  static void add(const QList<TableEntry> &entries);

  // The entry of a table, or null when it is not registered.
  static const TableEntry *find(const QString &table);
  // The entry of a table; a plain one (key "id", nothing generated but the
  // creator) for a table that is not registered.
  static const TableEntry &of(const QString &table);

  // Every entry, in registration order.
  static QList<const TableEntry *> all();
  // The pulled tables' rules in pull order.
  static const QList<TablePull::Rule> &pullRules();
  // Sealed tables, in registration order.
  static const QStringList &sealedTables();
  // Tables whose refused writes are discarded.
  static const QStringList &droppedTables();

  static void setAccountTables(const AccountTables &tables);
  static const AccountTables &accountTables();

  // What the sync centre calls a row of a table (or of the outbox's own
  // queues, such as uploads); the areas name their tables' rows.
  static void setRowLabels(const QHash<QString, QString> &labels);
  // The row label, or the table's own name when none was given.
  static QString rowLabel(const QString &table);
};

// The permission keys whose answers the synchroniser caches for offline use,
// one answer per key, in the order they are asked.
class AccessKeys {
public:
  // Replaces the list (registering twice changes nothing).
  static void set(const QStringList &keys);
  static const QStringList &all();
};
