/*
 * Builds the small widgets the treasury tabs share: a busy bar, a wrapped label and a card styled
 * under its own name.
 */
#include "features/treasury/treasury_view.h"

#include "core/ui/card.h"
#include "core/ui/hs_style.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>

using namespace Qt::StringLiterals;

QWidget *tre::spinner(QWidget *parent) {
  // A busy bar stands in for a spinner: it moves without a timer of ours.
  auto *bar = new QProgressBar(parent);
  bar->setObjectName(u"spinner"_s);
  // Equal minimum and maximum of zero put a QProgressBar in its busy state, with no percentage.
  bar->setRange(0, 0);
  bar->setTextVisible(false);
  bar->setFixedSize(120, 6);
  auto *holder = new QWidget(parent);
  auto *row = new QHBoxLayout(holder);
  row->setContentsMargins(0, 8, 0, 8);
  row->addStretch(1);
  row->addWidget(bar);
  row->addStretch(1);
  return holder;
}

QLabel *tre::label(const QString &text, const QString &sheet, QWidget *parent) {
  auto *l = new QLabel(text, parent);
  l->setWordWrap(true);
  HsStyle::sheet(l, sheet);
  return l;
}

Card *tre::named(Card *card, const QString &name) {
  card->setObjectName(name);
  // The selector needs the object name set just above, and keeps the border off child labels,
  // which are QFrames too.
  card->setStyleSheet(u"QFrame#%1{background:white;border:1px solid %2;border-radius:14px;}"_s.arg(
      name, HsC::line.name()));
  return card;
}
