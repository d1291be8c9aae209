#pragma once

#include "offline/row.h"

#include <QString>
#include <QStringList>

// The key a table's row is stored under in the local replica: its key columns'
// text forms joined with "|"; "singleton" for an id-keyed row without id.
QString keyOf(const QString &table, const Row &row);
// The key columns of a table ("id" for most).
const QStringList &keyColumnsOf(const QString &table);
