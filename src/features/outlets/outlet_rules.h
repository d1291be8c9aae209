#pragma once

#include "features/outlets/outlet_records.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

// The outlet screens' rules that need no widget.
namespace outlet {

// The receipt code suggested for a name: Arabic letters to Latin ones, Latin
// letters and digits kept in capitals, everything else dropped; four
// characters at most, empty below two; a taken code gets 2, 3... up to 99.
QString autoCode(const QString &name, const QSet<QString> &taken);

// Cart keys: the item id alone, or the id, U+0001 and the line's exceptions
// (trimmed, distinct, sorted by code units) joined by U+0002.
QString kmake(const QString &itemId, const QStringList &mods);
QString kid(const QString &key);
QStringList kmods(const QString &key);

struct Tab {
  QString id; // "work", "day", "items", "rep", "set"
  QString label;
};
// The tabs the user's level and the outlet's kind allow, in order.
QList<Tab> tabs(const HOutlet &outlet);

// The categories of the items by the number of their items, most first; equal
// counts keep the order of first appearance.
QStringList categoryOrder(const QList<HOItem> &items);

// Whether room `a` comes before room `b`: runs of digits compare as numbers ("99" before
// "101" before "1001"), everything else character by character.
bool roomBefore(const QString &a, const QString &b);
// The in-house guests by room number; guests of one room keep their order.
void sortByRoom(QList<HOStay> &stays);

// Minutes of early leave if the shift closed at `now`: to the scheduled end
// on the opening day (the next day for a schedule across midnight when the
// shift opened after its start), truncated; 0 without a readable schedule or
// when the end has passed.
qint64 earlyNow(const HOShift &shift, const QDateTime &now);

// "yyyy-MM-dd  HH:mm" of a time on the hotel's clock; "—" for none.
QString shDt(const std::optional<QDateTime> &at);

} // namespace outlet
