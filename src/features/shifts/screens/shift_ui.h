#pragma once

#include <QColor>
#include <QString>

class QLabel;
class QScrollArea;
class QWidget;

// The small pieces the shifts screen and its dialogs share.
namespace shiftui {

// "#RRGGBB" of a colour, for style sheets.
QString hex(const QColor &c);
// A label in the hotel's words with its own style sheet.
QLabel *label(const QString &text, const QString &css);
// The content in a frameless area that scrolls down only, at least that wide.
QScrollArea *scrolled(QWidget *content, int width);

} // namespace shiftui
