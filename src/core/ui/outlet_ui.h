#pragma once

#include <QColor>
#include <QDateTime>
#include <QIcon>
#include <QMargins>
#include <QString>

#include <functional>
#include <optional>

class QLabel;
class QPushButton;
class QWidget;

// The outlet look, shared by the outlet screens and the shift and door-lock
// screens: elements built anew on each call, formatters, the wording of print
// results and the truth-valued device preferences. Nothing here keeps state.
// (The money label and the payment-service grid need the hotel's profile and
// its payment list: features/hotel_common/outlet_pay_ui.h.)

inline const QColor kOBlue = QColor::fromRgba(0xFF1E4FD8);
inline const QColor kOLine = QColor::fromRgba(0xFFDDE4F5);

// A white rounded box with a thin border around the child, and a gap of 10
// below it. The box is the child's parent; the returned element holds the gap.
QWidget *oCard(QWidget *child, const QColor &border = kOLine, QMargins pad = {12, 12, 12, 12});

struct OBtnLook {
  bool primary = false; // blue, white text
  bool ok = false;      // green, white text
  bool danger = false;  // white, red text; a thin red border whatever the colour
  bool wide = false;    // the full available width
  QIcon icon;
};
// A flat rounded button; a null action disables it.
QPushButton *oBtn(const QString &label, std::function<void()> action, const OBtnLook &look = {});

// A rounded chip: selected, filled in the accent colour with a white label;
// otherwise white with a light border and a dark label.
QPushButton *oChip(const QString &label, bool selected, std::function<void()> action,
                   const QColor &color = kOBlue);

// Grey small text.
QLabel *oSmall(const QString &text);

// A small rounded label.
QLabel *oTag(const QString &text, const QColor &background, const QColor &foreground);

// A floating message on the element's screen; nothing when it is gone.
void oToast(QWidget *context, const QString &message);

// "HH:mm" of the value as it stands; "—" for none.
QString oTime(const std::optional<QDateTime> &at);

// "#RRGGBB" as an opaque colour; anything else gives the default blue.
QColor oCol(const std::optional<QString> &text);

// The sentence for a print or save result code, or none.
std::optional<QString> oPrintMsg(const QString &code);

// A truth value of the device's preferences; the default when absent or
// unreadable. Writing never fails: a value the store refuses is not kept.
bool oPref(const QString &key, bool fallback);
void oSetPref(const QString &key, bool value);
