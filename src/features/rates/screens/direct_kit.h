#pragma once

#include <QColor>
#include <QDateTime>
#include <QList>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>
#include <utility>

class BusyRunner;
class QPushButton;
class Chip;
class QLabel;
class QLineEdit;
class QWidget;
class Text;

// What the direct-booking and channel screens are both drawn with.
class Money;

namespace direct {

// The dark-blue bar with the screen's title, and a back arrow when onBack is given.
QWidget *appBar(const QString &title, std::function<void()> onBack);
// The screen's body while it loads: a moving bar, nothing else.
QWidget *progress();
// Text in the colour, bold when asked, wrapped.
Text *label(const QString &text, const QColor &color, bool bold = false, int pt = 0);
// A status tag.
Chip *tag(const QString &text, const QColor &status);
// The load failure above the tabs, in red inside a card.
QWidget *errorCard(const QString &sentence);
// A row of pills (label, tab key); the current one selected.
QWidget *pills(const QList<std::pair<QString, QString>> &tabs, const QString &current,
               std::function<void(const QString &)> pick);
// A link as selectable left-to-right text, and "نسخ", which puts it on the
// clipboard and shows the message.
QWidget *copyRow(QWidget *screen, const QString &link, const QString &copied,
                 QLabel **linkLabel = nullptr);
// A left-to-right text field with its label above it; the pair in one column.
QWidget *field(const QString &caption, QLineEdit *edit, QLabel *error = nullptr);
// An instant inside an Arabic line, on the hotel's clock: yyyy-MM-dd HH:mm, kept left to right.
QString when(const QDateTime &t);
// A date (a day's start, not an instant) inside an Arabic line, kept left to right.
QString day(const QDateTime &t);
// Whole units without decimals ("450"), any other amount with one decimal,
// halves away from zero ("250.5"); a leading minus, no symbol.
QString tenths(const Money &amount);
// Widgets side by side; the stretch after them keeps them at the start.
QWidget *row(const QList<QWidget *> &items, bool stretch = true);
// The tab's column, scrolling.
QWidget *scrolling(QWidget *column);
// A screen's action: one at a time through the runner; on success the message
// floats, then reload runs; a failure floats its sentence (directErr).
QCoro::Task<void> run(BusyRunner *runner, QWidget *screen, std::function<QCoro::Task<void>()> action,
                      std::function<QCoro::Task<void>()> reload, QString message);
// The same with a message made once the action is done.
QCoro::Task<void> run(BusyRunner *runner, QWidget *screen, std::function<QCoro::Task<void>()> action,
                      std::function<QCoro::Task<void>()> reload,
                      std::function<std::optional<QString>()> message);
// How long ago: "الآن", "منذ N د", "منذ N س", "منذ N يوم".
QString ago(const QDateTime &t, const QDateTime &now);

} // namespace direct
