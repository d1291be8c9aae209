#pragma once

#include <QColor>
#include <QList>
#include <QString>

#include <functional>

class Card;
class KpiTile;
class QFrame;
class QLabel;
class QPushButton;
class QWidget;

// The small pieces every view of the main hotel screen is drawn with, built
// on the UI kit. None keeps state.
namespace hsv {

// A full-width white card with rounded corners and a thin light border,
// holding the widgets in one column.
Card *card(const QList<QWidget *> &content, QWidget *parent = nullptr);
// A heading row: the title in bold dark text taking the width, and the
// trailing text in small grey at the end when given.
QWidget *heading(const QString &title, const QString &trailing = {}, QWidget *parent = nullptr);
// A small grey explanatory paragraph.
QLabel *note(const QString &text, QWidget *parent = nullptr);
// Dark bold text.
QLabel *bold(const QString &text, QWidget *parent = nullptr);
// A list row: title above subtitle in a column taking the free width, the
// trailing widget (may be null) at the end.
QWidget *row(QWidget *title, const QString &subtitle, QWidget *trailing, QWidget *parent = nullptr);

struct BtnLook {
  QColor color = QColor::fromRgba(0xFF1E4FD8);
  bool full = false;     // stretches over the available width
  bool outlined = false; // coloured text and border on no fill
  bool small = false;    // more compact, slightly smaller text
};
// A filled (or outlined) rounded button running the action when clicked.
QPushButton *btn(const QString &label, std::function<void()> action, const BtnLook &look = {},
                 QWidget *parent = nullptr);

// The source tag of a stay: "زنتافو" for a marketplace stay, "داخلي" otherwise.
QLabel *srcTag(bool platform, QWidget *parent = nullptr);
// A key figure: the value large in the colour above the label in grey.
KpiTile *kpi(const QString &value, const QString &label, const QColor &color,
             QWidget *parent = nullptr);
// Label at the start (bold when asked), value at the end in bold, in the
// colour (dark when none is given).
QWidget *kv(const QString &label, const QString &value, bool boldLabel = false,
            const QColor &color = {}, QWidget *parent = nullptr);

} // namespace hsv

// An amount in currency units as the desk shows it: whole units, halves away
// from zero, grouped by the hotel's setting, then the hotel's currency symbol.
QString hsMoney(double amount);
// The device's calendar date plus the offset: weekday, day/month ("الأحد 7/3").
QString hsDayLong(int offset);
