/*
 * Builds ready-styled widgets through free functions: each makes a container, fills its layout,
 * colours it from HsC and returns it. Titles and subtitles are Text, so the relabel hook reaches
 * them, while values, badges and choices are plain Qt texts. Larger pieces are put together from
 * smaller ones, as loadError() is from card(), note() and btn(). Nothing here updates a piece
 * after it is returned, so a caller shows new content by building a new one. ChipDelegate works
 * differently: it paints model cells on demand.
 */
#include "core/ui/view_kit.h"

#include "core/ui/card.h"
#include "core/ui/hs_style.h"
#include "core/ui/kpi_tile.h"
#include "core/ui/text.h"

#include <QApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace vk {

// The widgets appear from top to bottom in the order of the list, and the caller can go on adding
// to the same column, as loadError() does.
Card *card(const QList<QWidget *> &content, QWidget *parent) {
  auto *c = new Card(parent);
  for (QWidget *w : content)
    c->column()->addWidget(w);
  return c;
}

QWidget *heading(const QString &title, const QString &trailing, QWidget *parent) {
  auto *w = new QWidget(parent);
  w->setObjectName(QStringLiteral("hsHeading"));
  auto *row = new QHBoxLayout(w);
  row->setContentsMargins(0, 0, 0, 0);
  auto *t = new Text(title, w);
  t->setObjectName(QStringLiteral("headingTitle"));
  t->setWordWrap(true);
  HsStyle::sheet(t,
                 QStringLiteral("color:%1;font-size:12pt;font-weight:800;").arg(HsC::ink.name()));
  row->addWidget(t, 1);
  // No label is made for an empty trailing text, so the title then has the whole width without a
  // spacing gap at the end.
  if (!trailing.isEmpty()) {
    auto *s = new Text(trailing, w);
    s->setObjectName(QStringLiteral("headingTrailing"));
    HsStyle::sheet(s, QStringLiteral("color:%1;font-size:9pt;").arg(HsC::muted.name()));
    row->addWidget(s);
  }
  return w;
}

QLabel *note(const QString &text, QWidget *parent) {
  // The leading :: names the global function, which makes the label; this one of the same name
  // then puts its own colour and size on it.
  QLabel *l = ::note(text, NoteTone::Muted, parent);
  HsStyle::sheet(l, QStringLiteral("color:%1;font-size:10pt;").arg(HsC::muted.name()));
  return l;
}

QLabel *bold(const QString &text, QWidget *parent) {
  auto *l = new Text(text, parent);
  l->setStyleSheet(QStringLiteral("color:%1;font-weight:700;").arg(HsC::ink.name()));
  return l;
}

QWidget *row(QWidget *title, const QString &subtitle, QWidget *trailing, QWidget *parent) {
  auto *w = new QWidget(parent);
  auto *line = new QHBoxLayout(w);
  line->setContentsMargins(0, 6, 0, 6);
  line->setSpacing(10);
  auto *col = new QVBoxLayout;
  col->setSpacing(2);
  col->addWidget(title);
  if (!subtitle.isEmpty()) {
    auto *s = new Text(subtitle, w);
    s->setObjectName(QStringLiteral("rowSubtitle"));
    s->setWordWrap(true);
    s->setStyleSheet(QStringLiteral("color:%1;").arg(HsC::muted.name()));
    col->addWidget(s);
  }
  // The column has no widget of its own until this call. Adding it to the line is what makes the
  // title a child of w, so the row owns the title from here on.
  line->addLayout(col, 1);
  if (trailing) line->addWidget(trailing, 0, Qt::AlignVCenter);
  return w;
}

QPushButton *btn(const QString &label, std::function<void()> action, const BtnLook &look,
                 QWidget *parent) {
  auto *b = new QPushButton(label, parent);
  b->setCursor(Qt::PointingHandCursor);
  const int padV = look.small ? 6 : 11;
  const int padH = look.small ? 12 : 16;
  const int font = look.small ? 12 : 13;
  if (look.outlined) {
    // The border takes 1px above and below, so the vertical padding gives that pixel back: 11
    // becomes 10 plus 1, and 6 becomes 5 plus 1. Each chained arg() fills the lowest marker left,
    // so the calls must keep the order of %1 to %5.
    b->setStyleSheet(QStringLiteral("QPushButton{background:transparent;color:%1;border:1px solid "
                                    "%1;border-radius:10px;padding:%2px %3px;font-size:%4px;"
                                    "font-weight:700;}"
                                    "QPushButton:hover{background:%5;}"
                                    "QPushButton:disabled{color:#6114213d;border-color:#3314213d;}")
                         .arg(look.color.name())
                         .arg(padV - 1)
                         .arg(padH)
                         .arg(font)
                         .arg(HsC::tagBg(look.color).name()));
  } else {
    HsButtonStyle style{look.color, Qt::white};
    style.paddingV = padV;
    style.paddingH = padH;
    style.fontSize = font;
    style.applyTo(b);
  }
  if (look.full) b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  // Calling an empty std::function throws, so an empty action is not connected at all. The button
  // then stays enabled and a click does nothing.
  if (action)
    QObject::connect(b, &QPushButton::clicked, b, [action = std::move(action)] { action(); });
  return b;
}

KpiTile *kpi(const QString &value, const QString &label, const QColor &color, QWidget *parent) {
  // KpiTile takes the label before the value, the reverse of this function. Both are strings, so a
  // swap would still compile.
  return new KpiTile(label, value, color, {}, parent);
}

QWidget *kv(const QString &label, const QString &value, bool boldLabel, const QColor &color,
            QWidget *parent) {
  auto *w = new QWidget(parent);
  auto *line = new QHBoxLayout(w);
  line->setContentsMargins(0, 3, 0, 3);
  auto *l = new Text(label, w);
  l->setObjectName(QStringLiteral("kvLabel"));
  l->setStyleSheet(
      QStringLiteral("color:%1;%2")
          .arg(HsC::ink.name(), boldLabel ? QStringLiteral("font-weight:700;") : QString()));
  // A plain QLabel rather than a Text, so the relabel hook can change the label of the pair but
  // not its value.
  auto *v = new QLabel(value, w);
  v->setObjectName(QStringLiteral("kvValue"));
  // The default QColor is invalid, which is how a call without a colour ends up with ink.
  v->setStyleSheet(QStringLiteral("color:%1;font-weight:700;")
                       .arg(color.isValid() ? color.name() : HsC::ink.name()));
  line->addWidget(l, 1);
  line->addWidget(v);
  return w;
}

QWidget *sectionCard(const QString &title, const QColor &accent, QWidget *content,
                     const QString &badge, bool badgeOn, QWidget *parent) {
  auto *c = new Card(parent);
  c->setObjectName(QStringLiteral("sectionCard"));
  auto *head = new QHBoxLayout;
  head->setSpacing(8);
  auto *bar = new QFrame(c);
  bar->setObjectName(QStringLiteral("sectionAccent"));
  bar->setFixedSize(4, 18);
  bar->setStyleSheet(QStringLiteral("background:%1;border-radius:2px;").arg(accent.name()));
  head->addWidget(bar, 0, Qt::AlignVCenter);
  auto *t = new Text(title, c);
  t->setObjectName(QStringLiteral("sectionTitle"));
  t->setStyleSheet(QStringLiteral("color:%1;font-weight:800;").arg(HsC::ink.name()));
  head->addWidget(t, 1);
  if (!badge.isEmpty()) {
    auto *pill = new QLabel(badge, c);
    pill->setObjectName(QStringLiteral("sectionBadge"));
    // Background and text of the pill both derive from this one colour, so the two states differ
    // only here.
    const QColor fg = badgeOn ? HsC::green : HsC::muted;
    pill->setStyleSheet(
        QStringLiteral("background:%1;color:%2;border-radius:9px;padding:2px 10px;font-weight:700;")
            .arg(HsC::tagBg(fg).name(), HsC::tagFg(fg).name()));
    head->addWidget(pill, 0, Qt::AlignVCenter);
  }
  // The order of the calls on the column is the order on screen: header, divider, content. Null
  // content leaves a card with the header and the divider alone.
  c->column()->addLayout(head);
  auto *rule = new QFrame(c);
  rule->setFrameShape(QFrame::HLine);
  rule->setStyleSheet(QStringLiteral("color:%1;").arg(HsC::line.name()));
  c->column()->addWidget(rule);
  if (content) c->column()->addWidget(content);
  return c;
}

Card *loadError(const QString &message, std::function<void()> retry, QWidget *parent) {
  // The vk:: matters: QString is a global type, so argument-dependent lookup on a bare note()
  // would bring in the global function as well.
  QWidget *text = vk::note(message.isEmpty() ? QStringLiteral("تعذّر التحميل.") : message);
  auto *c = card({text}, parent);
  c->setObjectName(QStringLiteral("loadError"));
  BtnLook look;
  look.outlined = true;
  look.small = true;
  // With an empty retry the button is still shown, but btn() connects nothing to it.
  auto *b = btn(QStringLiteral("إعادة المحاولة"), std::move(retry), look, c);
  b->setObjectName(QStringLiteral("retry"));
  c->column()->addLayout(actionRow(QList<QWidget *>{b}));
  return c;
}

QWidget *choiceRow(const QList<std::pair<QString, QString>> &options, const QString &current,
                   std::function<void(const QString &)> pick, QWidget *parent,
                   const QHash<QString, int> &badges) {
  auto *w = new QWidget(parent);
  w->setObjectName(QStringLiteral("choiceRow"));
  auto *line = new QHBoxLayout(w);
  line->setContentsMargins(0, 0, 0, 0);
  line->setSpacing(6);
  for (const auto &[key, label] : options) {
    auto *b = new QPushButton(label, w);
    b->setObjectName(QStringLiteral("choice_") + key);
    b->setCheckable(true);
    b->setChecked(key == current);
    b->setCursor(Qt::PointingHandCursor);
    // The fill is fixed here from current, and the sheet has no :checked rule. A click therefore
    // reports its key without moving the fill; that takes a new row built with the new current. If
    // current matches no key, no choice is filled.
    const bool on = key == current;
    b->setStyleSheet(QStringLiteral("QPushButton{background:%1;color:%2;border:1px solid %3;"
                                    "border-radius:14px;padding:4px 14px;font-weight:700;}")
                         .arg(on ? HsC::blue.name() : QStringLiteral("white"),
                              on ? QStringLiteral("white") : HsC::ink.name(),
                              on ? HsC::blue.name() : HsC::line.name()));
    // value() gives 0 for a key that is not in the hash, so a missing count and a zero one both
    // leave the button with its own text.
    if (const int count = badges.value(key); count > 0) {
      // The label moves into the button's own row so that the pill can follow it.
      b->setText({});
      auto *inner = new QHBoxLayout(b);
      inner->setContentsMargins(14, 4, 10, 4);
      inner->setSpacing(6);
      // A QLabel showing plain text leaves mouse presses unhandled and they pass to its parent, so
      // a click on the words or the pill still reaches the button.
      auto *text = new QLabel(label, b);
      text->setStyleSheet(QStringLiteral("color:%1;font-weight:700;background:transparent;")
                              .arg(on ? QStringLiteral("white") : HsC::ink.name()));
      auto *pill = new QLabel(QString::number(count), b);
      pill->setObjectName(QStringLiteral("choiceBadge"));
      pill->setStyleSheet(QStringLiteral("background:%1;color:white;border-radius:8px;"
                                         "padding:0px 6px;font-size:8pt;font-weight:700;")
                              .arg(HsC::red.name()));
      inner->addWidget(text);
      inner->addWidget(pill);
      // QPushButton works out its size hint from its own text, which is now empty, and does not
      // ask the layout inside it. Without this minimum the words and the pill would be cut.
      b->setMinimumSize(inner->sizeHint());
    }
    // Each button keeps its own copy of pick and key, so nothing refers to the caller's list after
    // the return. An empty pick is accepted and makes the click do nothing.
    QObject::connect(b, &QPushButton::clicked, w, [pick, key] {
      if (pick) pick(key);
    });
    line->addWidget(b);
  }
  // The stretch takes the spare width, so the choices stay together at the reading start instead
  // of spreading out.
  line->addStretch(1);
  return w;
}

QSize ChipDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const {
  const QSize text = QStyledItemDelegate::sizeHint(option, index);
  // paint() adds 18 to the text for the tag and keeps 8 free in the cell, 26 together; the 28
  // added to the usual hint covers that with 2 over.
  return {text.width() + 28, text.height()};
}

void ChipDelegate::paint(QPainter *p, const QStyleOptionViewItem &option,
                         const QModelIndex &index) const {
  // The cell's background as usual; the text goes into the tag.
  const QVariant given = index.data(colorRole_);
  // A role the model does not fill gives an invalid QVariant, which converts to nothing and so
  // takes the plain path.
  if (!given.canConvert<QColor>()) {
    QStyledItemDelegate::paint(p, option, index);
    return;
  }
  QStyleOptionViewItem plain = option;
  initStyleOption(&plain, index);
  // This must follow initStyleOption(), which fills the text in from the index; cleared earlier,
  // it would come back and be drawn beneath the tag.
  plain.text.clear();
  // A view normally passes its widget in the option; without one the application's style does the
  // drawing.
  QStyle *style = option.widget ? option.widget->style() : QApplication::style();
  style->drawControl(QStyle::CE_ItemViewItem, &plain, p, option.widget);
  const QString text = index.data().toString();
  if (text.isEmpty()) return;
  const QColor color = given.value<QColor>();
  QFont font = option.font;
  font.setPointSizeF(font.pointSizeF() * 0.9);
  font.setBold(true);
  const QFontMetrics fm(font);
  // A text 100 wide gives a tag of 118 in a cell of 200, as 192 is allowed. In a cell of 90 the
  // tag stops at 82, and the text is shortened below to 82 - 12 = 70, which keeps it clear of the
  // round ends.
  const int w = std::min(fm.horizontalAdvance(text) + 18, option.rect.width() - 8);
  const int h = fm.height() + 6;
  // The x of 0 is a placeholder: the move below sets the side and keeps the width. Its gap of 4 is
  // half of the 8 held back above.
  QRect tag(0, option.rect.center().y() - h / 2, w, h);
  if (option.direction == Qt::RightToLeft)
    tag.moveRight(option.rect.right() - 4);
  else
    tag.moveLeft(option.rect.left() + 4);
  // The view uses the same painter for its other cells, so the pen, brush, font and antialiasing
  // set here must be undone before returning.
  p->save();
  p->setRenderHint(QPainter::Antialiasing);
  p->setPen(Qt::NoPen);
  p->setBrush(HsC::tagBg(color));
  p->drawRoundedRect(tag, h / 2.0, h / 2.0);
  p->setFont(font);
  p->setPen(HsC::tagFg(color));
  p->drawText(tag, Qt::AlignCenter, fm.elidedText(text, Qt::ElideRight, tag.width() - 12));
  p->restore();
}

} // namespace vk

// No parent is passed on, so the card belongs to the caller until a layout or a parent takes it.
QWidget *booksSection(const QString &title, const QColor &accent, QWidget *child,
                      const QString &badge, bool badgeOn) {
  return vk::sectionCard(title, accent, child, badge, badgeOn);
}

QPushButton *booksBtn(const QString &label, std::function<void()> action, const QColor &color) {
  auto *b = new QPushButton(label);
  b->setObjectName(QStringLiteral("booksBtn"));
  b->setFixedHeight(48);
  b->setCursor(Qt::PointingHandCursor);
  b->setStyleSheet(
      QStringLiteral("QPushButton{background:white;color:%1;border:1.5px solid %1;"
                     "border-radius:10px;padding:0 14px;font-weight:800;}"
                     "QPushButton:hover{background:%2;}"
                     "QPushButton:disabled{color:%3;border-color:%4;}")
          .arg(color.name(), HsC::tagBg(color).name(), HsC::muted.name(), HsC::line.name()));
  // Unlike vk::btn(), a missing action switches the button off, which brings in the :disabled
  // colours of the sheet.
  if (action)
    QObject::connect(b, &QPushButton::clicked, b, [action = std::move(action)] { action(); });
  else
    b->setEnabled(false);
  return b;
}

QWidget *booksField(QWidget *row) {
  auto *box = new QFrame;
  box->setObjectName(QStringLiteral("booksField"));
  box->setFixedHeight(48);
  // The rule is tied to the object name because QLabel is itself a QFrame: a bare QFrame selector
  // would draw the border around labels inside the row too.
  box->setStyleSheet(QStringLiteral("QFrame#booksField{background:white;border:1px solid %1;"
                                    "border-radius:8px;}")
                         .arg(HsC::line.name()));
  auto *line = new QHBoxLayout(box);
  line->setContentsMargins(12, 0, 12, 0);
  // A null row gives an empty box of the same height.
  if (row) line->addWidget(row);
  return box;
}
