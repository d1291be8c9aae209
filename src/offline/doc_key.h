#pragma once

#include "offline/row.h"

#include <QString>
#include <QStringList>

// The key a table's row is stored under in the local replica: its key columns'
// text forms joined with "|"; "singleton" for an id-keyed row without id.
QString keyOf(const QString &table, const Row &row);
// The same for key columns already looked up (a loop over one table's rows).
QString keyOf(const QStringList &keyColumns, const Row &row);
// The key columns of a table ("id" unless the table catalogue says otherwise).
const QStringList &keyColumnsOf(const QString &table);
