#pragma once

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QPushButton>

namespace test {

// The visible confirmation (Dialogs::confirm) over the screens, when there is one.
inline QDialog *confirmation() {
  for (QWidget *w : QApplication::topLevelWidgets())
    if (auto *d = qobject_cast<QDialog *>(w);
        d && d->isVisible() && d->findChild<QLabel *>("dialogText"))
      return d;
  return nullptr;
}

// The button with that text inside the widget, or null.
inline QPushButton *buttonOf(QWidget *w, const QString &text) {
  for (QPushButton *b : w->findChildren<QPushButton *>())
    if (b->text() == text) return b;
  return nullptr;
}

} // namespace test
