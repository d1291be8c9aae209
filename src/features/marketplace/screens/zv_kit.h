#pragma once

#include "core/ui/text.h"

#include <QAbstractButton>
#include <QColor>
#include <QFrame>
#include <QString>

class QLabel;
class QPushButton;
class QLayout;
class QScrollArea;
class QVBoxLayout;

// The small pieces the marketplace pages are drawn with.
namespace zvk {

// A wrapping text with a style.
Text *text(const QString &t, const QString &css);
// The style of a text: size (0: the frame's), weight and colour.
QString ink(int pt = 0, int weight = 600, const QColor &c = QColor::fromRgba(0xFF14213D));
// A tag: a small pill in the status colour's tag look.
QLabel *chip(const QString &t, const QColor &tone, const QString &name = {});
QScrollArea *scrolled(QWidget *content);
// Takes every item out of the layout; widgets go later.
void clear(QLayout *l);
// A rounded box (radius 12) with inner spacing 12: white and the light border
// unless given; its column.
QFrame *box(QVBoxLayout **column, const QColor &bg = {}, const QColor &border = {},
            const QString &name = {});
// A plain widget with a column (no margins, 10 between items).
QWidget *column(QVBoxLayout **col);
// Puts the content into the scroll area (the old one goes later) and keeps
// the vertical scroll position.
void replaceContent(QScrollArea *scroll, QWidget *content);
// A moving bar that stands in while something loads.
QWidget *spinner(const QString &name);
// A thin line between rows.
QFrame *divider();
// A bold title and, when given, a grey subtitle below it.
QWidget *sectionTitle(const QString &title, const QString &sub = {});

// An outlined button in a colour (blue unless given), and a filled one.
QPushButton *outlined(const QString &label, const QString &name, const QColor &tone = {});
QPushButton *primary(const QString &label, const QString &name);

// A switch: a track with a knob.
class Switch : public QAbstractButton {
public:
  explicit Switch(QWidget *parent = nullptr);

protected:
  void paintEvent(QPaintEvent *) override;
};

} // namespace zvk
