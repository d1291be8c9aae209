#pragma once

#include "features/treasury/hotel_treasury_service.h"

#include <QColor>
#include <QDate>
#include <QList>
#include <QString>

#include <optional>
#include <utility>

// What the treasuries page decides from the records alone: which actions the
// user sees, what a dialog offers and warns about. The backend checks every
// call again; these only keep the page from offering what it would refuse.
namespace tre {

// A treasury colour written #RRGGBB, or the house blue for anything else.
QColor colorOf(const std::optional<QString> &color);
// "الاستقبال" for "reception" ...; the empty text for a kind outside the list.
QString kindLabel(const QString &kind);
// The grey line of a treasury card.
QString cardLine(const HTre &t);

// Actions of the page's action bar.
struct BarActions {
  bool transfer = false;   // some active treasury at level 2
  bool move = false;       // deposit and withdrawal: some active, writable treasury
  bool reviewOnly = false; // treasuries, none writable
  bool create = false;     // manager
};
BarActions barActions(const HTreSummary &s);
// Actions of the ledger card of one treasury (counts ignore `active`).
bool canCount(const HTre &t);
bool canHandover(const HTre &t);

// (from, to) of a period key: "today", "7", "month" or "prev"; both ends included.
std::pair<QDate, QDate> range(const QString &period, QDate today);

// --- Transfers ---
struct Dest {
  QString code; // empty when the user's summary does not hold it
  QString id;
  QString name;
};
// Active treasuries the user may transfer from (level 2).
QList<HTre> sources(const HTreSummary &s);
// The summary's destinations, or its active treasuries when it names none.
QList<Dest> destinations(const HTreSummary &s);
// Active bank accounts a bank transfer may go through.
QList<HTre> bankAccounts(const HTreSummary &s);
// When amount and fee together exceed the source's balance.
std::optional<QString> transferWarning(const HTre &source, qint64 amount, qint64 fee);
// The entry the backend will post, in words.
QString postingPreview(const HTre &source, const Dest &dest, qint64 amount, qint64 fee);

// --- Deposits and withdrawals ---
// Active treasuries the user may write to.
QList<HTre> movable(const HTreSummary &s);
QStringList depositSources();
QStringList withdrawCategories();
// Only withdrawals warn, and only above the balance.
std::optional<QString> moveWarning(const HTre &t, bool deposit, qint64 amount);

// --- Counts ---
// The message after a count or hand-over for the backend's difference.
QString countResult(bool handover, qint64 diff);

} // namespace tre
