/*
 * Builds the nodes of a printed document's tree. The factories start from a default block, whose
 * kind is a space, and fill in the fields that the layout reads for their kind; child lists are
 * taken by value and moved into the parent. The modifiers are const: they copy the block, change
 * the copy and return it, so calls chain and one block can serve as the base for several.
 */
#include "platform/print/print_block.h"

PrintBlock PrintBlock::textBlock(const QString &text, const PrintTextStyle &style) {
  PrintBlock b;
  b.kind = Kind::Text;
  b.text = text;
  b.style = style;
  return b;
}

PrintBlock PrintBlock::pill(const QString &text, const PrintTextStyle &style, const QColor &fill) {
  PrintBlock b = textBlock(text, style);
  b.hug = true;
  // Insets grow with the type: at size 10 they are 7 points at each side and 2 above and below.
  b.padding = QMarginsF(style.size * 0.7, style.size * 0.2, style.size * 0.7, style.size * 0.2);
  b.box.fill = fill;
  // The height is not known yet, so layout turns a negative radius into half of it. The sign also
  // stops a row from stretching the pill to its full height.
  b.box.radius = -1;
  return b;
}

PrintBlock PrintBlock::imageBlock(const QImage &image, const QSizeF &box) {
  PrintBlock b;
  b.kind = Kind::Image;
  b.image = image;
  b.size = box;
  b.width = box.width();
  return b;
}

PrintBlock PrintBlock::qr(const QString &content, qreal side) {
  PrintBlock b;
  b.kind = Kind::Qr;
  b.text = content;
  b.size = QSizeF(side, side);
  b.width = side;
  return b;
}

PrintBlock PrintBlock::row(std::vector<PrintBlock> children, qreal gap) {
  PrintBlock b;
  b.kind = Kind::Row;
  b.children = std::move(children);
  b.gap = gap;
  return b;
}

PrintBlock PrintBlock::column(std::vector<PrintBlock> children, qreal gap) {
  PrintBlock b;
  b.kind = Kind::Column;
  b.children = std::move(children);
  b.gap = gap;
  return b;
}

PrintBlock PrintBlock::table(PrintBlock head, std::vector<PrintBlock> rows, qreal gap) {
  // The head must be child 0, since page breaking takes the first child of a block with
  // repeatsHead as the head.
  rows.insert(rows.begin(), std::move(head));
  PrintBlock b = column(std::move(rows), gap);
  b.repeatsHead = true;
  return b;
}

PrintBlock PrintBlock::space(qreal height) {
  PrintBlock b;
  b.height = height;
  return b;
}

PrintBlock PrintBlock::flexSpace() {
  PrintBlock b;
  b.fillsPage = true;
  return b;
}

PrintBlock PrintBlock::withWidth(qreal w) const {
  PrintBlock b = *this;
  b.width = w;
  return b;
}

PrintBlock PrintBlock::withFlex(qreal share) const {
  PrintBlock b = *this;
  // A row looks at a fixed width before flex, so a width left over from earlier would hide the
  // share. It looks at hug first too, so a hugging block goes on hugging.
  b.width = 0;
  b.flex = share;
  return b;
}

PrintBlock PrintBlock::hugging() const {
  PrintBlock b = *this;
  b.hug = true;
  return b;
}

PrintBlock PrintBlock::withPadding(const QMarginsF &p) const {
  PrintBlock b = *this;
  b.padding = p;
  return b;
}

PrintBlock PrintBlock::withBox(const PrintBox &box) const {
  PrintBlock b = *this;
  b.box = box;
  return b;
}

PrintBlock PrintBlock::keptTogether() const {
  PrintBlock b = *this;
  b.keepTogether = true;
  return b;
}

PrintBlock PrintBlock::withMinHeight(qreal h) const {
  PrintBlock b = *this;
  b.minHeight = h;
  return b;
}

PrintBlock PrintBlock::inMiddle() const {
  PrintBlock b = *this;
  b.middle = true;
  return b;
}

PrintBlock PrintBlock::covering() const {
  PrintBlock b = *this;
  b.cover = true;
  return b;
}
