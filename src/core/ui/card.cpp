/*
 * Builds the plain pieces of a page: a framed card with one column, a toned note label and a row
 * of widgets. The object names set here are what a page's style sheet can select by.
 */
#include "core/ui/card.h"

#include "core/ui/hs_style.h"
#include "core/ui/text.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

Card::Card(QWidget *parent, int radius, QMargins margins, int spacing) : QFrame(parent) {
  setObjectName(QStringLiteral("card"));
  // Styled by its class, so a card given a name of its own keeps its looks.
  setStyleSheet(
      QStringLiteral("Card{background:white;border:1px solid %1;border-radius:%2px;}")
          .arg(HsC::line.name())
          .arg(radius));
  // Passing this installs the column as the card's own layout, so widgets added to it become
  // children of the card.
  column_ = new QVBoxLayout(this);
  column_->setContentsMargins(margins);
  column_->setSpacing(spacing);
}

Text *Card::addHeading(const QString &title, QWidget *side, const QString &subtitle) {
  auto *heading = new QVBoxLayout;
  heading->setSpacing(3);
  auto *row = new QHBoxLayout;
  // The title and its side widget keep the card's own spacing.
  row->setSpacing(column_->spacing());
  auto *t = new Text(title);
  t->setObjectName(QStringLiteral("cardTitle"));
  row->addWidget(t);
  if (side) row->addWidget(side);
  row->addStretch();
  heading->addLayout(row);
  if (!subtitle.isEmpty()) {
    auto *s = new Text(subtitle);
    s->setObjectName(QStringLiteral("cardSub"));
    s->setWordWrap(true);
    heading->addWidget(s);
  }
  // Index 0 puts the heading above content added earlier; a second heading would likewise land
  // above the first.
  column_->insertLayout(0, heading);
  return t;
}

QLabel *note(const QString &text, NoteTone tone, QWidget *parent) {
  auto *l = new QLabel(text, parent);
  l->setWordWrap(true);
  // Each tone gets its own object name. Muted only colours the text, while the two boxes take
  // their fill from the tag background of amber or red.
  switch (tone) {
  case NoteTone::Muted:
    l->setObjectName(QStringLiteral("note"));
    l->setStyleSheet(QStringLiteral("color:%1;").arg(HsC::muted.name()));
    break;
  case NoteTone::Warn:
    l->setObjectName(QStringLiteral("noteBox"));
    HsStyle::sheet(l, QStringLiteral("background:%1;color:%2;border-radius:10px;padding:10px;")
                          .arg(HsC::tagBg(HsC::amber).name(), HsC::tagFg(HsC::amber).name()));
    break;
  case NoteTone::Error:
    l->setObjectName(QStringLiteral("errorBox"));
    HsStyle::sheet(l, QStringLiteral("background:%1;color:#B91C1C;border-radius:10px;padding:10px;"
                                     "font-weight:600;")
                          .arg(HsC::tagBg(HsC::red).name()));
    break;
  }
  return l;
}

QHBoxLayout *actionRow(const QList<QWidget *> &items, RowAlign align) {
  auto *row = new QHBoxLayout;
  // The stretch takes the spare width: placed first it pushes the widgets to the end, placed last
  // it holds them at the start, which is the right side in a right-to-left layout. The row has no
  // parent yet, so the caller must add it to a layout.
  if (align == RowAlign::End) row->addStretch();
  for (QWidget *w : items)
    row->addWidget(w);
  if (align == RowAlign::Start) row->addStretch();
  return row;
}
