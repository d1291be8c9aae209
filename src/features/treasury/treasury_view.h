#pragma once

class Card;
class QLabel;
class QString;
class QWidget;

// Pieces the treasuries page's tabs share.
namespace tre {

// A thin moving bar standing for a spinner, centred on its line.
QWidget *spinner(QWidget *parent = nullptr);
// A wrapped label in the style sheet given.
QLabel *label(const QString &text, const QString &sheet, QWidget *parent = nullptr);
// A kit card under a name of its own (tests find it by that name); the
// card's look is bound to its name, so it follows.
Card *named(Card *card, const QString &name);

} // namespace tre
