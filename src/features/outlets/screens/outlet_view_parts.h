#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>

class QProgressBar;
class QVBoxLayout;

// Pieces the outlet management tabs share: each tab builds its content anew
// on every change, in one body that replaces the last.
namespace outlet_parts {

// A new body under the owner's root column; the old one goes once the event
// loop runs again (a tap inside it may still be running). Gives the body's column.
QVBoxLayout *freshBody(QWidget *owner, QVBoxLayout *root, QPointer<QWidget> &body, int spacing);
// A moving bar for work under way.
QProgressBar *busyBar(int width, int height = 6);
// The card of a failed load, with "إعادة المحاولة" when a retry is given.
QWidget *errorCard(const QString &error, std::function<void()> retry = {});

} // namespace outlet_parts
