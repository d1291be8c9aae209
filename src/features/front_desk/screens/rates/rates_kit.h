#pragma once

#include "offline/failure_text.h"

#include <qcoro/qcorotask.h>

#include <QColor>
#include <QList>
#include <QPointer>
#include <QString>

#include <exception>
#include <functional>
#include <optional>
#include <utility>

class BusyRunner;
class DatePickButton;
class FormDialog;
class QHBoxLayout;
class QVBoxLayout;
class QWidget;

// What the pricing and contracts pages share: how they read typed numbers,
// write amounts, and word a failed save.
namespace rates {

// The text trimmed with "," read as "."; nothing when it is not a decimal number.
std::optional<double> decimal(const QString &typed);
// The trimmed text as a whole number; nothing when it is not one.
std::optional<int> whole(const QString &typed);
// Without decimals when whole, else with `decimals` places.
QString number(double value, int decimals);
// An amount of these pages: whole without decimals, else two places.
QString amount(double value);

// A failed save on the pricing page: its words after "تعذّر الحفظ: ".
QString pricingSaveFailure(std::exception_ptr error);
// A failed save on the contracts page: a taken name, or "تعذّر الحفظ، حاول مرة أخرى".
QString contractsSaveFailure(std::exception_ptr error);

inline const QString kNameTaken = QStringLiteral("الاسم مسجّل مسبقًا");

// A small rounded tag in a status colour.
QWidget *tag(const QString &text, const QColor &color, const QString &objectName = {});

// Lays the page out: its title with "رجوع", which takes the page off the
// stack, above a scrolling column; gives the column.
QVBoxLayout *pageFrame(QWidget *page, const QString &title);
// A new empty part at the top of the column in place of the one shown
// (deleted later: a tap inside it may still be running); gives its layout.
QVBoxLayout *freshPart(QVBoxLayout *column, QPointer<QWidget> &shown);
// The moving bar a page shows alone while it loads.
QWidget *loadingBar();
// The page's tabs as pills (id, label), the current one selected.
QHBoxLayout *tabPills(const QList<std::pair<QString, QString>> &tabs, const QString &current,
                      std::function<void(const QString &)> pick);
// Makes the dialog's confirmed form run its save on the page's runner while
// the dialog stays open: a failure is said in the dialog with what was typed
// kept. typed reads the form and gives the save.
void saveInside(FormDialog *dialog, BusyRunner *runner,
                std::function<std::function<QCoro::Task<void>()>()> typed,
                QString (*explain)(std::exception_ptr));
// Two date buttons side by side.
QWidget *dateRow(DatePickButton *from, DatePickButton *to);

} // namespace rates
