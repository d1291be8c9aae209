#pragma once

#include <QDate>
#include <QDateTime>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <optional>

namespace standin {

class Store;
struct HttpRequest;

// The hotel's books, kept as the hosted service keeps them: the chart of
// accounts and the journal in the tables the program pulls (hotel_accounts,
// hotel_journal_entries, hotel_journal_lines), the figures of inventory,
// fixed assets and bank statements in tables of their own, the lock, the
// automatic day close and the closed years in the stand-in's settings.

// The books procedures (enable, health, lock, entries, settings, year close,
// inventory, fixed assets, bank reconciliation); nullopt for another name.
// A refusal is thrown as a PgError; every change is one transaction.
std::optional<QJsonValue> booksProcedure(Store &store, const QString &name,
                                         const QJsonObject &params, const QString &uid,
                                         const QDateTime &now);

// Called before a REST request on any table: refuses a write to the books
// (or an expense) that their rules refuse, and makes the postings that are due
// before the books are read.
void booksBeforeRest(Store &store, const QString &table, const HttpRequest &req, const QString &uid,
                     const QDateTime &now);

// Posts, in every hotel whose books are on, each payment, charge, adjustment,
// expense, day close, agency settlement and treasury movement that is not in
// the journal yet (from the accounting start on), and numbers the entries the
// program wrote itself.
void postDueEntries(Store &store, const QDateTime &now);

// Switches a hotel's books on from `start`: the default chart, an account for
// each treasury, the start date in its settings row. Does nothing when on.
void enableBooks(Store &store, const QString &pid, const QDate &start, const QDateTime &now);

bool booksEnabled(const Store &store, const QString &pid);

} // namespace standin
