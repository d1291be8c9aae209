/*
 * Builds the small widgets that booking forms are put together from: labelled line fields with an
 * error line, labelled drop-downs, choice chips and styled text. The functions keep no state; the
 * caller holds the returned pointers and changes the widgets later through setError and setChip. A
 * drop-down can be made without a parent and then passed to combo, which takes it under its label.
 */
#include "features/front_desk/screens/reservations/res_form_kit.h"

#include "core/ui/drop_box.h"
#include "core/ui/hs_style.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace resf {

QLabel *text(const QString &s, int px, const QString &color, bool bold, QWidget *parent) {
  auto *l = new QLabel(s, parent);
  l->setWordWrap(true);
  l->setStyleSheet(QStringLiteral("color:%1;font-size:%2px;font-weight:%3;")
                       .arg(color)
                       .arg(px)
                       .arg(bold ? 700 : 400));
  return l;
}

Field field(const QString &label, const QString &name, const QString &hint, QWidget *parent) {
  Field f;
  f.box = new QWidget(parent);
  auto *col = new QVBoxLayout(f.box);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(4);
  f.label = text(label, 12, HsC::muted.name(), false, f.box);
  f.label->setObjectName(name + QStringLiteral("Label"));
  col->addWidget(f.label);
  f.edit = new QLineEdit(f.box);
  f.edit->setObjectName(name);
  f.edit->setPlaceholderText(hint);
  col->addWidget(f.edit);
  f.error = text({}, 12, HsC::red.name(), false, f.box);
  f.error->setObjectName(QStringLiteral("err_") + name);
  // Hidden from the start, the error line takes no height in the column until setError shows it.
  f.error->hide();
  col->addWidget(f.error);
  return f;
}

// An empty text clears the error: the line hides and the red border goes. The edit's own style
// sheet is replaced whole, so other styling set directly on it is lost here.
void setError(const Field &f, const QString &error) {
  f.error->setText(error);
  f.error->setVisible(!error.isEmpty());
  f.edit->setStyleSheet(error.isEmpty()
                            ? QString()
                            : QStringLiteral("QLineEdit{border-color:%1;}").arg(HsC::red.name()));
}

// The row has no parent yet, so the caller must place it in a layout or own it; a and b become its
// children.
QWidget *sideBySide(QWidget *a, QWidget *b) {
  auto *w = new QWidget;
  auto *h = new QHBoxLayout(w);
  h->setContentsMargins(0, 0, 0, 0);
  h->setSpacing(10);
  h->addWidget(a, 1);
  h->addWidget(b, 1);
  h->setAlignment(Qt::AlignTop);
  return w;
}

QComboBox *pickCombo(const QString &name, const QString &none,
                     const QList<std::pair<QString, QString>> &items,
                     std::function<void(std::optional<QString>)> onPick) {
  QComboBox *box = newCombo(name);
  box->addItem(none, QString());
  for (const auto &[label, id] : items)
    box->addItem(rtl(label), id);
  // Qt sends activated only for a choice by the user, so setting the current item from code does
  // not call onPick. The first item's empty id becomes none, so a record needs a non-empty id to
  // be picked.
  QObject::connect(box, &QComboBox::activated, box, [box, onPick = std::move(onPick)](int i) {
    const QString id = box->itemData(i).toString();
    onPick(id.isEmpty() ? std::nullopt : std::optional<QString>(id));
  });
  return box;
}

QComboBox *newCombo(const QString &name, QWidget *parent) {
  auto *c = new DropBox(parent);
  c->setObjectName(name);
  return c;
}

QWidget *combo(const QString &label, QComboBox *box, QWidget *parent) {
  auto *w = new QWidget(parent);
  auto *col = new QVBoxLayout(w);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(4);
  col->addWidget(text(label, 12, HsC::muted.name(), false, w));
  box->setParent(w);
  col->addWidget(box);
  return w;
}

void setChip(QPushButton *chip, bool on) {
  chip->setChecked(on);
  chip->setStyleSheet(QStringLiteral("QPushButton{background:%1;color:%2;border:1px solid %3;"
                                     "border-radius:15px;padding:6px 14px;font-size:13px;"
                                     "font-weight:%4;}")
                          .arg(on ? HsC::soft.name() : QStringLiteral("white"),
                               on ? HsC::blue.name() : HsC::ink.name(),
                               on ? HsC::blue.name() : HsC::line.name(),
                               on ? QStringLiteral("700") : QStringLiteral("400")));
}

QPushButton *chip(const QString &label, bool on, std::function<void()> tap, QWidget *parent) {
  auto *b = new QPushButton(label, parent);
  b->setCheckable(true);
  b->setCursor(Qt::PointingHandCursor);
  setChip(b, on);
  // A click makes Qt flip the checked state before tap runs, while the colours change only in
  // setChip. The handler therefore has to call setChip on the chips it affects to keep look and
  // state together.
  QObject::connect(b, &QPushButton::clicked, b, [b, tap = std::move(tap)] {
    tap();
    Q_UNUSED(b);
  });
  return b;
}

} // namespace resf
