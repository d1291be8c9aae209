#pragma once

#include "rest_engine.h"

#include <QString>

namespace standin {

class Store;

// The row rules of the hotel's tables for one signed-in caller: a row of a
// hotel is read and written only by that hotel's owner and active staff (and
// the rows about the caller themself), never moved into another hotel; the
// tables the hotel procedures keep (sales, shifts, payroll, treasuries,
// advances...) are written by those procedures only; pay is read by whoever
// may see salaries, and payroll by whoever holds the payroll right.
RowRules hotelRowRules(const Store &store, const QString &uid);
// Refuses a write of the table road to a table the hotel procedures keep,
// whether or not it would have touched a row.
void procedureTablesBeforeRest(const QString &table, const HttpRequest &req);

} // namespace standin
