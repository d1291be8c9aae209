#pragma once

#include <QJsonObject>
#include <QList>

// One table row: column name to value. The unit every layer exchanges.
using Row = QJsonObject;
using Rows = QList<Row>;
