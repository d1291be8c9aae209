#pragma once

#include <QApplication>
#include <QList>
#include <QString>
#include <QWidget>

namespace test {

// The widgets of that object name under root that a user sees; a redrawn tree
// is shown on the next turn of the event loop, which this lets pass first.
template <typename W> QList<W *> shown(QWidget *root, const QString &name) {
  QApplication::processEvents();
  QList<W *> out;
  for (W *w : root->findChildren<W *>(name))
    if (w->isVisibleTo(root)) out << w;
  return out;
}

} // namespace test
