#pragma once

#include "features/stays/hs_records.h"
#include "features/rates/hotel_contracts_service.h"

#include <QColor>
#include <QList>
#include <QString>
#include <QStringList>

#include <array>
#include <optional>
#include <utility>

class HsController;

// What the reservations view and the booking dialogs compute, apart from the
// widgets that show it.
namespace resv {

// --- The list: filters and search ---

struct FilterDef {
  QString key;
  QString label;
};
// "all", "in", "today", "old", "cf", in the order of their chips.
const QList<FilterDef> &filters();
// Whether the reservation passes the filter; an unknown key acts as "all".
bool inFilter(const HsReservation &r, const QString &key);
// Whether "<guest> <phone> <room>" holds the search text (trimmed first;
// empty passes everything). Case matters.
bool matches(const HsReservation &r, const QString &search);
// The positions of the listed reservations, in the order shown: the
// controller's, reversed for "today" and "old".
QList<int> listed(const QList<HsReservation> &all, const QString &filter, const QString &search);
// Every chip's count, in the order of filters(); the search is left out.
QList<int> counts(const QList<HsReservation> &all);

QString statusLabel(HsResStatus status);
// The row's status: a marketplace request says what the bookings hub calls its place (one the
// hotel accepted waits for the guest's payment, not for the hotel's answer).
QString statusLabel(const HsReservation &r);
// "d/m" of the business date plus the offset.
QString dayText(int offset);
// "<type> · <room part> · <in d/m> ← <out d/m>".
QString subtitle(const HsReservation &r);

// --- The tape: rooms against eleven days ---

constexpr int kTapeFirst = -1;
constexpr int kTapeDays = 11;

inline const QColor kZvCell = QColor(0x4A, 0x86, 0xD4);
inline const QColor kOwnCell = QColor(0xE0, 0xA9, 0x2A);
inline const QColor kUnassignedCell = QColor(0x7A, 0xA8, 0xE2);
inline const QColor kMaintenanceCell = QColor(0xB8, 0xC0, 0xC8);
inline const QColor kTodayHead = QColor(0xFF, 0xB7, 0x00);
inline const QColor kDayHead = QColor(0xEE, 0xF1, 0xF5);
inline const QColor kTodayEmpty = QColor(0xFF, 0xF7, 0xDC);
inline const QColor kUnassignedLabel = QColor(0x1E, 0x4F, 0xD8);

struct TapeRow {
  QString label;
  bool bold = true;
  QColor labelColor; // invalid: the usual dark text
  // Days -1..9; an invalid colour is an empty cell.
  std::array<QColor, kTapeDays> cells;
  // The stays on the row, each from the column of its first day in the window
  // for that many days, with its guest's name.
  struct Stay {
    int column = 0;
    int days = 1;
    QString guest;
    bool operator==(const Stay &) const = default;
  };
  QList<Stay> stays;
};
// The unassigned confirmed reservations, then every room, in the controller's orders.
QList<TapeRow> tape(const QList<HsRoom> &rooms, const QList<HsReservation> &reservations);
// What an empty cell of that column shows.
QColor emptyCell(int column);

// --- Booking: prices and checks ---

// Guests a room type takes: its capacity, 2 without one, within 1..12.
int capOf(const QString &type);
// The words of a name: trimmed, split at runs of white space.
QStringList parts(const QString &text);
// Without blanks, "-", "(" and ")": an optional "+" and 9 to 15 digits 0-9.
bool phoneOk(const QString &typed);
// Whole units, halves away from zero.
QString whole(double amount);

// The drop-down labels of a company and a category.
QString companyLabel(const HotelCompany &c);
QString categoryLabel(const GuestCategory &g);
// The records as (label, id) for a drop-down.
QList<std::pair<QString, QString>> companyItems(const QList<HotelCompany> &companies);
QList<std::pair<QString, QString>> categoryItems(const QList<GuestCategory> &categories);

// The stay's list total from the night prices, then the contract or category.
StayPrice priceNow(const HsController &c, const QString &type, int arrival, int nights,
                   const std::optional<GuestCategory> &category,
                   const std::optional<HotelCompany> &company);

} // namespace resv
