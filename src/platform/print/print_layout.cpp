#include "platform/print/print_layout.h"

#include "platform/print/print_text.h"

namespace {

struct Laid {
  qreal height = 0;
  QList<PrintItem> items; // from the block's top-left
};

void shift(QList<PrintItem> &items, const QPointF &by, QList<PrintItem> &into) {
  for (PrintItem &item : items) {
    item.rect.translate(by);
    into.append(std::move(item));
  }
}

class Layouter {
public:
  explicit Layouter(const PrintDoc &doc) : doc_(doc) {}

  Laid layout(const PrintBlock &b, qreal width) const {
    const QMarginsF pad = b.padding;
    const qreal inner = qMax<qreal>(0, width - pad.left() - pad.right());
    Laid content = layoutContent(b, inner);
    Laid out;
    out.height = content.height + pad.top() + pad.bottom();
    if (!b.box.isEmpty()) out.items.append(boxItem(b.box, QRectF(0, 0, width, out.height)));
    // Padding is given as start and end: in right to left, the left inset is the end.
    const qreal left = rtl() ? pad.right() : pad.left();
    shift(content.items, QPointF(left, pad.top()), out.items);
    return out;
  }

  // The content's width when nothing wraps, padding included.
  qreal naturalWidth(const PrintBlock &b) const {
    const qreal pad = b.padding.left() + b.padding.right();
    switch (b.kind) {
    case PrintBlock::Kind::Text:
      // A little room so that the same text laid into this width does not wrap.
      return pad + 0.5 +
             PrintText::layout(b.text, font(b.style), -1, Qt::AlignLeft, direction(b.style))
                 .naturalWidth;
    case PrintBlock::Kind::Image:
    case PrintBlock::Kind::Qr:
      return pad + b.size.width();
    case PrintBlock::Kind::Row: {
      qreal sum = b.children.empty() ? 0 : b.gap * (b.children.size() - 1);
      for (const PrintBlock &c : b.children)
        sum += c.width > 0 ? c.width : naturalWidth(c);
      return pad + sum;
    }
    case PrintBlock::Kind::Column: {
      qreal widest = 0;
      for (const PrintBlock &c : b.children)
        widest = qMax(widest, c.width > 0 ? c.width : naturalWidth(c));
      return pad + widest;
    }
    case PrintBlock::Kind::Space:
      return pad;
    }
    return pad;
  }

  // A block stacked in a column of this width: at its fixed or content width, at the start.
  Laid layoutIn(const PrintBlock &b, qreal width) const {
    qreal w = width;
    if (b.width > 0)
      w = qMin(b.width, width);
    else if (b.hug)
      w = qMin(naturalWidth(b), width);
    Laid out = layout(b, w);
    if (rtl() && w < width)
      for (PrintItem &item : out.items)
        item.rect.translate(width - w, 0);
    return out;
  }

  bool rtl() const { return doc_.direction == Qt::RightToLeft; }

private:
  Qt::LayoutDirection direction(const PrintTextStyle &s) const {
    return s.direction.value_or(doc_.direction);
  }

  QFont font(const PrintTextStyle &s) const {
    return PrintText::font(s.family.isEmpty() ? doc_.fontFamily : s.family, s.size, s.weight);
  }

  Qt::Alignment alignment(PrintAlign a) const {
    switch (a) {
    case PrintAlign::Center:
      return Qt::AlignHCenter;
    case PrintAlign::End:
      return rtl() ? Qt::AlignLeft : Qt::AlignRight;
    case PrintAlign::Start:
      break;
    }
    return rtl() ? Qt::AlignRight : Qt::AlignLeft;
  }

  PrintItem boxItem(PrintBox box, const QRectF &rect) const {
    PrintItem item;
    item.kind = PrintItem::Kind::Box;
    item.rect = rect;
    if (box.radius < 0) box.radius = rect.height() / 2;
    if (rtl() && box.fillEnd.isValid() && box.gradient == Qt::Horizontal)
      std::swap(box.fill, box.fillEnd);
    item.box = box;
    return item;
  }

  Laid layoutContent(const PrintBlock &b, qreal width) const {
    Laid out;
    switch (b.kind) {
    case PrintBlock::Kind::Text: {
      PrintItem item;
      item.kind = PrintItem::Kind::Text;
      const QFont f = font(b.style);
      item.text = b.text;
      item.family = f.family();
      item.size = b.style.size;
      item.weight = b.style.weight;
      item.color = b.style.color;
      item.align = alignment(b.style.align) | Qt::AlignAbsolute;
      item.direction = direction(b.style);
      const auto text = PrintText::layout(b.text, f, width, item.align, item.direction);
      item.rect = QRectF(0, 0, width, text.height);
      out.height = text.height;
      out.items.append(item);
      break;
    }
    case PrintBlock::Kind::Image: {
      PrintItem item;
      item.kind = PrintItem::Kind::Image;
      item.image = b.image;
      QSizeF scaled = b.image.size().toSizeF();
      scaled.scale(b.size.boundedTo(QSizeF(width, b.size.height())), Qt::KeepAspectRatio);
      const qreal x = (width - scaled.width()) / 2;
      item.rect = QRectF(QPointF(x, (b.size.height() - scaled.height()) / 2), scaled);
      out.height = b.size.height();
      if (!b.image.isNull()) out.items.append(item);
      break;
    }
    case PrintBlock::Kind::Qr: {
      PrintItem item;
      item.kind = PrintItem::Kind::Qr;
      item.qr = QrCode::encode(b.text, QrCode::Level::Low);
      const qreal side = qMin(width, b.size.width());
      item.rect = QRectF(rtl() ? width - side : 0, 0, side, side);
      out.height = side;
      if (!item.qr.isNull()) out.items.append(item);
      break;
    }
    case PrintBlock::Kind::Row:
      out = layoutRow(b, width);
      break;
    case PrintBlock::Kind::Column: {
      bool first = true;
      for (const PrintBlock &c : b.children) {
        if (!first) out.height += b.gap;
        first = false;
        Laid child = layoutIn(c, width);
        shift(child.items, QPointF(0, out.height), out.items);
        out.height += child.height;
      }
      break;
    }
    case PrintBlock::Kind::Space:
      out.height = b.height;
      break;
    }
    return out;
  }

  Laid layoutRow(const PrintBlock &b, qreal width) const {
    const int n = int(b.children.size());
    QList<qreal> widths(n, 0);
    qreal free = width - (n > 0 ? b.gap * (n - 1) : 0);
    qreal shares = 0;
    for (int i = 0; i < n; ++i) {
      const PrintBlock &c = b.children[i];
      if (c.width > 0)
        widths[i] = c.width;
      else if (c.hug)
        widths[i] = naturalWidth(c);
      else {
        shares += c.flex;
        continue;
      }
      free -= widths[i];
    }
    for (int i = 0; i < n; ++i) {
      const PrintBlock &c = b.children[i];
      if (c.width <= 0 && !c.hug)
        widths[i] = shares > 0 ? qMax<qreal>(0, free) * c.flex / shares : 0;
    }
    Laid out;
    qreal x = 0;
    QList<qsizetype> boxes; // the children's own boxes, stretched to the row's height below
    for (int i = 0; i < n; ++i) {
      Laid child = layout(b.children[i], widths[i]);
      // A pill (a fully rounded box) keeps its own height: it is a tag, not a cell.
      const PrintBox &box = b.children[i].box;
      if (!box.isEmpty() && box.radius >= 0) boxes.append(out.items.size());
      // The first child stands at the start: at the right in right to left.
      const qreal at = rtl() ? width - x - widths[i] : x;
      shift(child.items, QPointF(at, 0), out.items);
      out.height = qMax(out.height, child.height);
      x += widths[i] + b.gap;
    }
    // Boxed cells of one table line share its height, as a table's cells do.
    for (qsizetype at : boxes)
      out.items[at].rect.setHeight(out.height);
    return out;
  }

  const PrintDoc &doc_;
};

// The body as units that never split: plain columns open into their children.
void flatten(const PrintBlock &b, std::vector<const PrintBlock *> &units,
             std::vector<PrintBlock> &gaps) {
  const bool plain = b.kind == PrintBlock::Kind::Column && !b.keepTogether && b.box.isEmpty() &&
                     b.padding.isNull();
  if (!plain) {
    units.push_back(&b);
    return;
  }
  bool first = true;
  for (const PrintBlock &c : b.children) {
    if (!first && b.gap > 0) {
      gaps.push_back(PrintBlock::space(b.gap));
      units.push_back(nullptr); // a gap, resolved below
    }
    first = false;
    flatten(c, units, gaps);
  }
}

PageModel layoutOne(const PrintDoc &doc) {
  const Layouter layouter(doc);
  const PrintPageSetup &setup = doc.page;
  const QMarginsF m = setup.margins;
  const qreal width = setup.size.width() - m.left() - m.right();

  std::vector<const PrintBlock *> units;
  std::vector<PrintBlock> gaps;
  for (const PrintBlock &b : doc.body)
    flatten(b, units, gaps);
  std::vector<Laid> laid;
  laid.reserve(units.size());
  for (size_t i = 0, g = 0; i < units.size(); ++i) {
    if (!units[i]) units[i] = &gaps[g++];
    laid.push_back(units[i]->fillsPage ? Laid{} : layouter.layoutIn(*units[i], width));
  }

  Laid header;
  if (doc.header) header = layouter.layoutIn(doc.header(), width);
  const qreal footerHeight = doc.footer ? layouter.layoutIn(doc.footer(1, 1), width).height : 0;
  const qreal bottom = setup.rollPaper ? std::numeric_limits<qreal>::max()
                                       : setup.size.height() - m.bottom() - footerHeight;

  struct Placed {
    size_t unit;
    qreal y;
  };
  std::vector<std::vector<Placed>> pages(1);
  qreal top = m.top() + header.height;
  qreal y = top;
  for (size_t i = 0; i < units.size(); ++i) {
    const PrintBlock &u = *units[i];
    if (u.fillsPage) {
      if (setup.rollPaper) continue;
      qreal rest = 0;
      for (size_t j = i + 1; j < units.size(); ++j)
        rest += laid[j].height;
      if (y + rest <= bottom) y = bottom - rest;
      continue;
    }
    const bool atTop = y <= top;
    if (u.kind == PrintBlock::Kind::Space && atTop && pages.size() > 1) continue;
    if (!atTop && y + laid[i].height > bottom) {
      pages.emplace_back();
      top = m.top();
      y = top;
      if (u.kind == PrintBlock::Kind::Space) continue;
    }
    pages.back().push_back({i, y});
    y += laid[i].height;
  }

  PageModel model;
  const int count = int(pages.size());
  for (int p = 0; p < count; ++p) {
    PrintPage page;
    page.size = setup.size;
    if (p == 0) shift(header.items, QPointF(m.left(), m.top()), page.items);
    qreal end = m.top();
    for (const Placed &placed : pages[p]) {
      shift(laid[placed.unit].items, QPointF(m.left(), placed.y), page.items);
      end = placed.y + laid[placed.unit].height;
    }
    if (setup.rollPaper) {
      end = qMax(end, m.top() + header.height);
      page.size.setHeight(end + footerHeight + m.bottom());
    }
    if (doc.footer) {
      Laid footer = layouter.layoutIn(doc.footer(p + 1, count), width);
      const qreal at = setup.rollPaper ? end : setup.size.height() - m.bottom() - footerHeight;
      shift(footer.items, QPointF(m.left(), at), page.items);
    }
    model.pages.append(std::move(page));
  }
  return model;
}

} // namespace

PrintPageSetup PrintPageSetup::a4(const QMarginsF &margins) {
  return {QSizeF(595.276, 841.89), margins, false};
}

PrintPageSetup PrintPageSetup::roll80(const QMarginsF &margins) {
  return {QSizeF(80 / 25.4 * 72, 0), margins, true};
}

PageModel PrintLayout::layout(const PrintDoc &doc) {
  return layoutOne(doc);
}

PageModel PrintLayout::layout(const QList<PrintDoc> &docs) {
  PageModel model;
  for (const PrintDoc &doc : docs)
    model.append(layoutOne(doc));
  return model;
}
