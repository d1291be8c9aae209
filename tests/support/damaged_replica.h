#pragma once

#include <QString>

namespace test {

// A replica of 300 documents of about 3 KB in the data folder, closed, with the
// pepper its first start made; with a backup copy of it when asked.
void usedReplica(const QString &dataFolder, bool withBackup = false);
// Random bytes (always the same) over the pages of the second half of vel.db,
// all of them data pages: the header page and the tables' roots stay sound.
void scrambleDataPages(const QString &dbPath);
// vel.db cut to 0 bytes.
void emptyFile(const QString &dbPath);

} // namespace test
