/*
 * Builds the small styled widgets that the marketplace pages are put together from, and swaps page
 * content in and out. The builder functions return widgets without a parent, so the caller owns
 * them until a layout, a scroll area or a parent takes them. Headings are made from text with a
 * style from ink, while box and column also hand back a layout for the caller to fill. Old content
 * is deleted later, not at once, so a page may rebuild itself from a click on one of its own
 * buttons.
 */
#include "features/marketplace/screens/zv_kit.h"

#include "core/ui/hs_style.h"

#include <QLabel>
#include <QLayout>
#include <QPainter>
#include <QPointer>
#include <QProgressBar>
#include <QScrollBar>
#include <QTimer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace zvk {

Text *text(const QString &t, const QString &css) {
  auto *l = new Text(t);
  l->setWordWrap(true);
  HsStyle::sheet(l, css);
  return l;
}

QString ink(int pt, int weight, const QColor &c) {
  QString css = QStringLiteral("color:%1;font-weight:%2;").arg(c.name()).arg(weight);
  if (pt) css += QStringLiteral("font-size:%1pt;").arg(pt);
  return css;
}

QLabel *chip(const QString &t, const QColor &tone, const QString &name) {
  auto *l = new Text(t);
  if (!name.isEmpty()) l->setObjectName(name);
  HsStyle::sheet(l, QStringLiteral("background:%1;color:%2;border-radius:9px;padding:3px 10px;"
                                   "font-size:9pt;font-weight:700;")
                        .arg(HsC::tagBg(tone).name(QColor::HexArgb), HsC::tagFg(tone).name()));
  // The Maximum width policy keeps the pill at the width of its text; otherwise a wide row would
  // stretch the coloured background.
  l->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
  return l;
}

QScrollArea *scrolled(QWidget *content) {
  auto *s = new QScrollArea;
  s->setWidgetResizable(true);
  s->setFrameShape(QFrame::NoFrame);
  s->setWidget(content);
  return s;
}

// Nested layouts are emptied first and then go with their item, because a child layout is its own
// layout item. Widgets get deleteLater, since the one whose signal started the clearing may still
// be running its handler. The layout l itself stays and can be filled again.
void clear(QLayout *l) {
  while (QLayoutItem *item = l->takeAt(0)) {
    if (QWidget *w = item->widget()) w->deleteLater();
    if (QLayout *child = item->layout()) clear(child);
    delete item;
  }
}

QFrame *box(QVBoxLayout **column, const QColor &bg, const QColor &border, const QString &name) {
  static int serial = 0;
  auto *f = new QFrame;
  // The style below picks its frame by object name, so that it does not spread to frames nested
  // inside. Unnamed boxes therefore get a running number, zvBox1, then zvBox2; named ones leave
  // the counter alone.
  f->setObjectName(name.isEmpty() ? QStringLiteral("zvBox%1").arg(++serial) : name);
  f->setAttribute(Qt::WA_StyledBackground);
  f->setStyleSheet(QStringLiteral("QFrame#%1{background:%2;border:1px solid %3;border-radius:12px;}")
                       .arg(f->objectName(), (bg.isValid() ? bg : QColor(Qt::white)).name(QColor::HexArgb),
                            (border.isValid() ? border : HsC::line).name()));
  auto *col = new QVBoxLayout(f);
  col->setContentsMargins(12, 12, 12, 12);
  col->setSpacing(8);
  if (column) *column = col;
  return f;
}

QWidget *column(QVBoxLayout **col) {
  auto *w = new QWidget;
  auto *c = new QVBoxLayout(w);
  c->setContentsMargins(0, 0, 0, 0);
  c->setSpacing(10);
  *col = c;
  return w;
}

void replaceContent(QScrollArea *scroll, QWidget *content) {
  // The position must be read before the swap, which changes the scroll range. It is put back one
  // event loop turn later, when the new content can have its size; a value beyond a now shorter
  // page is cut to the bar's maximum.
  const int keep = scroll->verticalScrollBar()->value();
  if (QWidget *old = scroll->takeWidget()) old->deleteLater();
  scroll->setWidget(content);
  QTimer::singleShot(0, scroll, [s = QPointer<QScrollArea>(scroll), keep] {
    if (s) s->verticalScrollBar()->setValue(keep);
  });
}

QWidget *spinner(const QString &name) {
  auto *bar = new QProgressBar;
  bar->setObjectName(name);
  bar->setRange(0, 0);
  bar->setTextVisible(false);
  bar->setFixedWidth(160);
  return bar;
}

QFrame *divider() {
  auto *sep = new QFrame;
  sep->setFixedHeight(1);
  sep->setStyleSheet(QStringLiteral("background:%1;").arg(HsC::line.name()));
  return sep;
}

QWidget *sectionTitle(const QString &title, const QString &sub) {
  auto *w = new QWidget;
  auto *col = new QVBoxLayout(w);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(2);
  col->addWidget(text(title, ink(11, 800)));
  if (!sub.isEmpty()) col->addWidget(text(sub, ink(9, 500, HsC::muted)));
  return w;
}

QPushButton *outlined(const QString &label, const QString &name, const QColor &tone) {
  const QColor c = tone.isValid() ? tone : HsC::blue;
  auto *b = new QPushButton(label);
  b->setObjectName(name);
  b->setCursor(Qt::PointingHandCursor);
  HsStyle::sheet(b, QStringLiteral("QPushButton{background:white;color:%1;border:1px solid %1;border-radius:9px;"
                                   "padding:6px 12px;font-weight:700;}"
                                   "QPushButton:disabled{color:#A7B0C5;border-color:#D5DBE8;}")
                        .arg(c.name()));
  return b;
}

QPushButton *primary(const QString &label, const QString &name) {
  auto *b = new QPushButton(label);
  b->setObjectName(name);
  b->setCursor(Qt::PointingHandCursor);
  HsStyle::sheet(b, HsC::primaryBtn().styleSheet() +
                        QStringLiteral("QPushButton:disabled{background:#C9D1E4;color:white;}"));
  return b;
}

Switch::Switch(QWidget *parent) : QAbstractButton(parent) {
  setCheckable(true);
  setCursor(Qt::PointingHandCursor);
  setFixedSize(46, 26);
}

void Switch::paintEvent(QPaintEvent *) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // The disabled colour comes before the checked one, so a disabled switch shows its state only by
  // the side of its knob.
  const QColor track = !isEnabled()  ? QColor(0xC9, 0xD1, 0xE4)
                       : isChecked() ? HsC::green
                                     : QColor(0xB8, 0xC0, 0xD4);
  p.setPen(Qt::NoPen);
  p.setBrush(track);
  p.drawRoundedRect(rect(), height() / 2.0, height() / 2.0);
  p.setBrush(Qt::white);
  // At the fixed size of 46 by 26 the knob is 20 wide, so its left edge is at 3 on one side and at
  // 46 - 20 - 3 = 23 on the other.
  const int d = height() - 6;
  // On sits at the reading end.
  const bool right = isChecked() != (layoutDirection() == Qt::RightToLeft);
  p.drawEllipse(QRect(right ? width() - d - 3 : 3, 3, d, d));
}

} // namespace zvk
