/*
 * Builds a card of three stacked texts and keeps their colour, visibility and alignment up to
 * date. The constructor creates the labels and then runs setColor, setSub and alignTexts, the same
 * code that later changes go through. A label may get an invisible direction mark on its way in,
 * and label and shownLabel take it off again.
 */
#include "core/ui/kpi_tile.h"

#include "core/ui/hs_style.h"
#include "core/ui/text.h"

#include <QEvent>
#include <QLabel>
#include <QVBoxLayout>

#include <algorithm>

namespace {
constexpr QChar kRtlMark(0x200F);

bool hasArabic(const QString &text) {
  return std::any_of(text.begin(), text.end(),
                     [](QChar c) { return c.unicode() >= 0x0600 && c.unicode() <= 0x06FF; });
}

// An Arabic label that opens with a Latin word ("ADR الليلة") is still read
// right to left: a mark in front gives it that paragraph direction.
QString marked(const QString &label) {
  // "ADR الليلة" counts as left to right because its first strong letter is Latin, so it gets the
  // mark. "ADR" alone has no Arabic and stays as given, and so does a label that already opens in
  // Arabic.
  if (label.isEmpty() || label.isRightToLeft() || !hasArabic(label)) return label;
  return kRtlMark + label;
}

QString unmarked(QString text) {
  if (text.startsWith(kRtlMark)) text.remove(0, 1);
  return text;
}
} // namespace

KpiTile::KpiTile(const QString &label, const QString &value, const QColor &color,
                 const QString &sub, QWidget *parent)
    : QFrame(parent), label_(new Text(marked(label), this)), value_(new QLabel(value, this)),
      sub_(new Text(sub, this)) {
  setObjectName(QStringLiteral("kpiTile"));
  // The selector names the tile because QLabel is a QFrame too: a bare QFrame rule would draw the
  // border around the texts as well.
  setStyleSheet(QStringLiteral("QFrame#kpiTile{background:white;border:1px solid %1;"
                               "border-radius:12px;}")
                    .arg(HsC::line.name()));
  auto *col = new QVBoxLayout(this);
  col->setContentsMargins(14, 12, 14, 12);
  col->setSpacing(4);
  label_->setObjectName(QStringLiteral("kpiLabel"));
  label_->setStyleSheet(
      QStringLiteral("color:%1; font-size:12px; font-weight:600;").arg(HsC::muted.name()));
  value_->setObjectName(QStringLiteral("kpiValue"));
  // Keeps a value with angle brackets from being read as rich text.
  value_->setTextFormat(Qt::PlainText);
  sub_->setObjectName(QStringLiteral("kpiSub"));
  sub_->setWordWrap(true);
  sub_->setStyleSheet(QStringLiteral("color:%1; font-size:11px;").arg(HsC::muted.name()));
  col->addWidget(label_);
  col->addWidget(value_);
  col->addWidget(sub_);
  setColor(color);
  // The text is already in sub_; this call hides the line when it is empty, so that it takes no
  // room in the column.
  setSub(sub);
  alignTexts();
}

void KpiTile::changeEvent(QEvent *event) {
  QFrame::changeEvent(event);
  if (event->type() == QEvent::LayoutDirectionChange) alignTexts();
}

void KpiTile::alignTexts() {
  // AlignAbsolute stops Qt from mirroring the side once more: without it AlignRight would end up
  // on the left in a right-to-left tile. The side is therefore fixed, and changeEvent has to set
  // it again when the direction changes.
  const Qt::Alignment start =
      Qt::AlignAbsolute | (layoutDirection() == Qt::RightToLeft ? Qt::AlignRight : Qt::AlignLeft);
  for (QLabel *l : {static_cast<QLabel *>(label_), value_, static_cast<QLabel *>(sub_)})
    l->setAlignment(start | Qt::AlignVCenter);
}

QString KpiTile::label() const {
  return unmarked(label_->data());
}
QString KpiTile::shownLabel() const {
  return unmarked(label_->text());
}
QString KpiTile::value() const {
  return value_->text();
}
QString KpiTile::sub() const {
  return sub_->data();
}

void KpiTile::setValue(const QString &value) {
  value_->setText(value);
}

void KpiTile::setSub(const QString &sub) {
  sub_->setData(sub);
  sub_->setVisible(!sub.isEmpty());
}

void KpiTile::setColor(const QColor &color) {
  color_ = color;
  // A new sheet replaces the old one whole, so size and weight are repeated with the colour.
  value_->setStyleSheet(
      QStringLiteral("color:%1; font-size:22px; font-weight:800;").arg(color.name()));
}
