#pragma once

#include "features/outlets/hotel_outlet_service.h"
#include "features/outlets/outlet_records.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// The outlet management screens' rules that need no widget: the ready-made
// menu, completing an item before it is saved, the exception list's limits,
// and the checks of booking and finishing an appointment.
namespace outlet {

// --- catalogue

// The ready-made menu offered to an outlet of items: five categories, their
// items with name, emoji and description, in menu order.
const QList<HotelOutletService::MenuCategory> &menuTemplate();
// "مثل: " and the first four item names, with "…" when there are more.
QString menuSample(const HotelOutletService::MenuCategory &category);

// What the item dialog typed, before it is read.
struct ItemTyped {
  QString name;
  QString category;
  QString price;
};
// The sentence that keeps the item dialog open, or the empty text.
QString checkItem(const ItemTyped &typed);

// The values a save changes; an absent one keeps the item's current value.
// A present emoji or duration may be none: the stored one is cleared.
struct ItemChange {
  std::optional<QString> category;
  std::optional<QString> name;
  std::optional<std::optional<QString>> emoji;
  std::optional<std::optional<qint64>> duration;
  std::optional<bool> active;
};
// The item as saved: the item's own values where the change has none (a new
// item starts active, without emoji or duration), its description kept.
HotelOutletService::ItemEdit completeItem(const std::optional<HOItem> &item, qint64 price,
                                          const ItemChange &change);
// The whole minutes of a typed duration, or none.
std::optional<qint64> typedMinutes(const QString &text);

// --- exceptions

inline constexpr int kModsMax = 40;
inline constexpr int kModLength = 40;
struct ModAdd {
  enum Kind {
    Nothing,   // blank: nothing happens
    Refused,   // the message says why; the field keeps the text
    Duplicate, // already listed: the field is cleared, nothing saved
    Add,       // the field is cleared and `mods` is saved
  } kind = Nothing;
  QString message;
  QStringList mods; // the new list when added
};
ModAdd addMod(const QStringList &mods, const QString &typed);

// --- appointments

// Every half hour from 08:00 to 23:30.
QStringList apptTimes();

struct BookTyped {
  bool inHouse = false;
  std::optional<QString> stayId;
  QString guest;
  QString deposit;
};
struct BookCheck {
  QString problem; // empty when the booking may go
  qint64 deposit = 0;
};
BookCheck checkBooking(const BookTyped &typed);

struct FinishTyped {
  QString pay; // "cash", "svc" or "room"
  std::optional<QString> svc;
  QString ref;
  QString received;
  qint64 remaining = 0; // price less deposit
};
struct FinishCheck {
  QString problem; // empty when the collection may go
  HotelOutletService::Payment payment;
};
FinishCheck checkFinish(const FinishTyped &typed);

} // namespace outlet
