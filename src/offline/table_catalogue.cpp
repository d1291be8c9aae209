/*
 * Builds table constraints and holds the process-wide catalogue the engine reads by table name. A
 * registration is checked, stored and indexed by name, and then the lists of pull rules, sealed
 * tables and dropped tables are derived again, so that readers take finished lists by reference.
 * Account tables, row labels and access keys live in the same static object but are set apart from
 * the entries. Nothing here takes a lock, so a registration must not run while another thread
 * reads.
 */
#include "offline/table_catalogue.h"

#include <QHash>

#include <deque>
#include <stdexcept>

TableConstraint TableConstraint::unique(const QString &name, const QString &scope,
                                        const QString &column, bool asText) {
  TableConstraint c;
  c.kind = Kind::Unique;
  c.name = name;
  c.scope = scope;
  c.column = column;
  c.asText = asText;
  return c;
}

TableConstraint TableConstraint::check(const QString &message,
                                       std::function<bool(const Row &)> holds,
                                       const QString &code) {
  TableConstraint c;
  c.kind = Kind::Check;
  c.message = message;
  c.holds = std::move(holds);
  c.code = code;
  return c;
}

TableConstraint TableConstraint::noOverlap(const QString &name, const QString &column,
                                           const QString &from, const QString &to,
                                           std::function<bool(const Row &)> applies,
                                           const QString &badDate) {
  TableConstraint c;
  c.kind = Kind::NoOverlap;
  c.name = name;
  c.column = column;
  c.from = from;
  c.to = to;
  c.applies = std::move(applies);
  c.message = badDate;
  return c;
}

namespace {
struct Catalogue {
  std::deque<TableEntry> entries; // registration order; addresses stay put
  QHash<QString, TableEntry *> byName;
  QList<TablePull::Rule> pull;
  QStringList sealed;
  QStringList dropped;
  QStringList accessKeys;
  AccountTables accountTables;
  QHash<QString, QString> rowLabels;
};

Catalogue &catalogue() {
  static Catalogue c;
  return c;
}

// The lists read by the engine change only when a registration changes them,
// so a reference held across a pull stays good when an area registers again.
template <typename T> void replaceIfChanged(T &current, T next) {
  if (current != next) current = std::move(next);
}

// Starts from empty lists on each registration, because a replaced entry may have lost its pull
// rule or a flag. An entry replaced in place keeps its position in them.
void rebuildLists(Catalogue &c) {
  QList<TablePull::Rule> pull;
  QStringList sealed, dropped;
  for (const TableEntry &e : c.entries) {
    if (e.pull) pull.append(*e.pull);
    if (e.sealed) sealed << e.name;
    if (e.dropRefusedWrites) dropped << e.name;
  }
  replaceIfChanged(c.pull, std::move(pull));
  replaceIfChanged(c.sealed, std::move(sealed));
  replaceIfChanged(c.dropped, std::move(dropped));
}
} // namespace

void TableCatalogue::add(TableEntry entry) {
  // Both checks come before the catalogue is touched, so a refused entry leaves it as it was.
  if (entry.indexed.size() > kMaxIndexed)
    throw std::logic_error("too many indexed columns: " + entry.name.toStdString());
  // `kind` is Value unless given, so a sealed table has to name another kind for each indexed
  // column.
  for (const IndexedColumn &col : entry.indexed)
    if (entry.sealed && col.kind == IndexedColumn::Kind::Value)
      throw std::logic_error("a sealed table keeps no value in the clear: " +
                             entry.name.toStdString() + "." + col.name.toStdString());
  Catalogue &c = catalogue();
  if (entry.pull) entry.pull->table = entry.name;
  // Overwrites the whole entry at its old address: pointers from find() and all() stay good but
  // read the new content.
  if (TableEntry *known = c.byName.value(entry.name)) {
    *known = std::move(entry);
  } else {
    c.entries.push_back(std::move(entry));
    // `entry` has been moved from by now, so the name comes from the stored entry.
    c.byName.insert(c.entries.back().name, &c.entries.back());
  }
  rebuildLists(c);
}

void TableCatalogue::add(const QList<TableEntry> &entries) {
  // A throw part-way leaves the earlier entries of the list registered.
  for (const TableEntry &e : entries)
    add(e);
}

const TableEntry *TableCatalogue::find(const QString &table) {
  return catalogue().byName.value(table);
}

const TableEntry &TableCatalogue::of(const QString &table) {
  // Static, so the reference handed out outlives the call; its name is empty.
  static const TableEntry plain;
  const TableEntry *e = find(table);
  return e ? *e : plain;
}

QList<const TableEntry *> TableCatalogue::all() {
  QList<const TableEntry *> out;
  for (const TableEntry &e : catalogue().entries)
    out << &e;
  return out;
}

const QList<TablePull::Rule> &TableCatalogue::pullRules() {
  return catalogue().pull;
}

const QStringList &TableCatalogue::sealedTables() {
  return catalogue().sealed;
}

const QStringList &TableCatalogue::droppedTables() {
  return catalogue().dropped;
}

void TableCatalogue::setAccountTables(const AccountTables &tables) {
  catalogue().accountTables = tables;
}

const AccountTables &TableCatalogue::accountTables() {
  return catalogue().accountTables;
}

void TableCatalogue::setRowLabels(const QHash<QString, QString> &labels) {
  // Adds to the labels already given; a table named again takes the later label.
  for (auto it = labels.cbegin(); it != labels.cend(); ++it)
    catalogue().rowLabels.insert(it.key(), it.value());
}

QString TableCatalogue::rowLabel(const QString &table) {
  return catalogue().rowLabels.value(table, table);
}

void AccessKeys::set(const QStringList &keys) {
  replaceIfChanged(catalogue().accessKeys, keys);
}

const QStringList &AccessKeys::all() {
  return catalogue().accessKeys;
}
