#include "platform/print/print_layout.h"

#include "platform/print/print_text.h"

#include <deque>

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
    out.height = qMax(b.minHeight, content.height + pad.top() + pad.bottom());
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
             PrintText::layout(b.text, font(b.style), -1, textOptions(b.style)).naturalWidth;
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
    return PrintText::font(s.family.isEmpty() ? doc_.fontFamily : s.family, s.size, s.weight,
                           doc_.fallbackFamilies);
  }

  PrintText::Options textOptions(const PrintTextStyle &s) const {
    return {.align = alignment(s.align) | Qt::AlignAbsolute,
            .direction = direction(s),
            .lineHeight = s.lineHeight,
            .wrap = !s.singleLine};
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
    item.gradientFromRight = rtl() && (box.gradient & Qt::Horizontal);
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
      const PrintText::Options options = textOptions(b.style);
      item.text = b.style.singleLine ? PrintText::elided(b.text, f, width)
                  : b.style.maxLines > 0
                      ? PrintText::clipped(b.text, f, width, options, b.style.maxLines)
                      : b.text;
      item.family = f.family();
      item.fallbacks = doc_.fallbackFamilies;
      item.size = b.style.size;
      item.weight = b.style.weight;
      item.color = b.style.color;
      item.lineHeight = b.style.lineHeight;
      item.singleLine = b.style.singleLine;
      item.align = options.align;
      item.direction = options.direction;
      const auto text = PrintText::layout(item.text, f, width, options);
      item.rect = QRectF(0, 0, width, text.height);
      out.height = text.height;
      out.items.append(item);
      break;
    }
    case PrintBlock::Kind::Image: {
      PrintItem item;
      item.kind = PrintItem::Kind::Image;
      item.image = b.image;
      item.cover = b.cover;
      item.box.radius = b.box.radius;
      QSizeF scaled = b.image.size().toSizeF();
      scaled.scale(b.size.boundedTo(QSizeF(width, b.size.height())),
                   b.cover ? Qt::IgnoreAspectRatio : Qt::KeepAspectRatio);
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
    // Centred children stand in the middle of the row's least height too.
    out.height = qMax<qreal>(0, b.minHeight - b.padding.top() - b.padding.bottom());
    std::vector<Laid> laid;
    laid.reserve(n);
    for (int i = 0; i < n; ++i) {
      laid.push_back(layout(b.children[i], widths[i]));
      out.height = qMax(out.height, laid.back().height);
    }
    qreal x = 0;
    for (int i = 0; i < n; ++i) {
      const PrintBlock &c = b.children[i];
      const qsizetype first = out.items.size();
      // The first child stands at the start: at the right in right to left.
      const qreal at = rtl() ? width - x - widths[i] : x;
      const qreal down = c.middle ? (out.height - laid[i].height) / 2 : 0;
      shift(laid[i].items, QPointF(at, down), out.items);
      // Boxed cells of one table line share its height, as a table's cells do; a pill
      // (a fully rounded box) or a centred child keeps its own height.
      if (!c.box.isEmpty() && c.box.radius >= 0 && !c.middle)
        out.items[first].rect.setHeight(out.height);
      x += widths[i] + b.gap;
    }
    return out;
  }

  const PrintDoc &doc_;
};

// One piece of the body that pages never break into: a block, or a gap of a plain column.
struct Unit {
  const PrintBlock *block;
  int head = -1; // the unit of the head of the table it is a row of
  bool isHead = false;
};

// The body as units: plain columns open into their children, a table into its head and rows.
void flatten(const PrintBlock &b, std::vector<Unit> &units, std::deque<PrintBlock> &gaps,
             int head) {
  const bool plain = b.kind == PrintBlock::Kind::Column && !b.keepTogether && b.box.isEmpty() &&
                     b.padding.isNull() && b.minHeight <= 0;
  if (!plain) {
    units.push_back({&b, head});
    return;
  }
  bool first = true;
  for (const PrintBlock &c : b.children) {
    if (!first && b.gap > 0) units.push_back({&gaps.emplace_back(PrintBlock::space(b.gap)), head});
    if (first && b.repeatsHead) {
      units.push_back({&c, head, true});
      head = int(units.size()) - 1;
    } else {
      flatten(c, units, gaps, head);
    }
    first = false;
  }
}

// Text lines, images and codes are never cut; boxes and paragraphs are.
class Slicer {
public:
  // The lowest place at or above the limit that cuts no line, image or code.
  qreal cleanCut(const QList<PrintItem> &items, qreal limit) const {
    constexpr qreal eps = 0.01;
    qreal y = limit;
    for (bool moved = true; moved && y > 0;) {
      moved = false;
      for (const PrintItem &item : items) {
        const qreal top = item.rect.top(), bottom = item.rect.bottom();
        if (item.kind == PrintItem::Kind::Box || top >= y - eps || bottom <= y + eps) continue;
        qreal to = top;
        if (item.kind == PrintItem::Kind::Text)
          for (qreal line : lineBottoms(item))
            if (top + line <= y + eps) to = qMax(to, top + line);
        if (to < y) {
          y = to;
          moved = true;
        }
      }
    }
    return qMax<qreal>(0, y);
  }

  // What stands above the cut, and the rest moved up by it.
  std::pair<QList<PrintItem>, QList<PrintItem>> slice(QList<PrintItem> items, qreal cut) const {
    constexpr qreal eps = 0.01;
    QList<PrintItem> above, below;
    for (PrintItem &item : items) {
      const qreal top = item.rect.top(), bottom = item.rect.bottom();
      if (bottom <= cut + eps ||
          (item.kind != PrintItem::Kind::Box && item.kind != PrintItem::Kind::Text && top < cut)) {
        above.append(std::move(item));
        continue;
      }
      if (top >= cut - eps) {
        item.rect.translate(0, -cut);
        below.append(std::move(item));
        continue;
      }
      PrintItem upper = item, lower = std::move(item);
      qreal at = cut;
      if (upper.kind == PrintItem::Kind::Text) {
        // Between two lines: each part holds the text of its lines.
        const PrintText::Laid laid = relayout(upper);
        int lines = 0;
        while (lines < laid.lineBottoms.size() && top + laid.lineBottoms[lines] <= cut + eps)
          ++lines;
        if (lines == 0 || lines >= laid.lineBottoms.size()) { // a line taller than the page
          above.append(std::move(upper));
          continue;
        }
        const int start = laid.layout->lineAt(lines).textStart();
        upper.text = upper.text.left(start);
        while (upper.text.endsWith(u'\n') || upper.text.endsWith(QChar::LineSeparator))
          upper.text.chop(1);
        lower.text = lower.text.mid(start);
        at = top + laid.lineBottoms[lines - 1];
      } else {
        // A box goes on as a card that opens on one page and closes on the next.
        upper.box.corners &= PrintBox::Top;
        lower.box.corners &= PrintBox::Bottom;
      }
      upper.rect.setBottom(at);
      lower.rect.setTop(at);
      lower.rect.translate(0, -cut);
      above.append(std::move(upper));
      below.append(std::move(lower));
    }
    return {std::move(above), std::move(below)};
  }

private:
  PrintText::Laid relayout(const PrintItem &item) const {
    return PrintText::layout(
        item.text, PrintText::font(item.family, item.size, item.weight, item.fallbacks),
        item.rect.width(), {item.align, item.direction, item.lineHeight, !item.singleLine});
  }

  QList<qreal> lineBottoms(const PrintItem &item) const { return relayout(item).lineBottoms; }
};

PageModel layoutOne(const PrintDoc &doc) {
  const Layouter layouter(doc);
  const Slicer slicer;
  const PrintPageSetup &setup = doc.page;
  const QMarginsF m = setup.margins;
  const qreal width = setup.size.width() - m.left() - m.right();

  std::vector<Unit> units;
  std::deque<PrintBlock> gaps;
  for (const PrintBlock &b : doc.body)
    flatten(b, units, gaps, -1);
  std::vector<Laid> laid;
  laid.reserve(units.size());
  for (const Unit &u : units)
    laid.push_back(u.block->fillsPage ? Laid{} : layouter.layoutIn(*u.block, width));

  Laid header;
  if (doc.header) header = layouter.layoutIn(doc.header(), width);
  const qreal footerHeight = doc.footer ? layouter.layoutIn(doc.footer(1, 1), width).height : 0;
  const bool roll = setup.rollPaper;
  const qreal bottom =
      roll ? std::numeric_limits<qreal>::max() : setup.size.height() - m.bottom() - footerHeight;

  std::vector<QList<PrintItem>> pages(1);
  std::vector<qreal> ends(1, m.top() + header.height); // where each page's content ends
  qreal top = m.top() + header.height;
  qreal y = top;
  auto place = [&](QList<PrintItem> items, qreal height) {
    shift(items, QPointF(m.left(), y), pages.back());
    y += height;
    ends.back() = y;
  };
  // A row of a table that goes on to a new page: the head comes first.
  auto newPage = [&](int head) {
    pages.emplace_back();
    ends.push_back(m.top());
    top = m.top();
    y = top;
    if (head >= 0) place(laid[head].items, laid[head].height);
    top = y; // the head is the top of a page its table goes on to
  };

  for (size_t i = 0; i < units.size(); ++i) {
    const Unit &unit = units[i];
    const PrintBlock &u = *unit.block;
    if (u.fillsPage) {
      if (roll) continue;
      qreal rest = 0;
      for (size_t j = i + 1; j < units.size(); ++j)
        rest += laid[j].height;
      if (y + rest <= bottom) y = bottom - rest;
      continue;
    }
    const bool space = u.kind == PrintBlock::Kind::Space;
    if (space && y <= top && pages.size() > 1) continue;
    const int head = unit.isHead ? -1 : unit.head;
    // A head moves on with its first row.
    qreal need = laid[i].height;
    if (unit.isHead && i + 1 < units.size()) need += laid[i + 1].height;
    const qreal headHeight = head >= 0 ? laid[head].height : 0;
    const bool fitsAPage = need <= bottom - m.top() - headHeight;
    if (y > top && y + need > bottom && fitsAPage) {
      newPage(head);
      if (space) continue;
    }
    if (y + laid[i].height <= bottom) {
      place(laid[i].items, laid[i].height);
      continue;
    }
    // Taller than a page: cut between lines, over as many pages as it takes.
    QList<PrintItem> rest = laid[i].items;
    qreal restHeight = laid[i].height;
    while (y + restHeight > bottom) {
      qreal cut = slicer.cleanCut(rest, bottom - y);
      if (cut <= 0) {
        if (y > top) {
          newPage(head);
          continue;
        }
        if (bottom - y <= 1) break; // no room on any page: it runs past the bottom
        cut = bottom - y;           // a picture taller than the page is cut where it reaches
      }
      auto [above, below] = slicer.slice(std::move(rest), cut);
      place(std::move(above), cut);
      rest = std::move(below);
      restHeight -= cut;
      newPage(head);
    }
    place(std::move(rest), restHeight);
  }

  PageModel model;
  const int count = int(pages.size());
  for (int p = 0; p < count; ++p) {
    PrintPage page;
    page.size = setup.size;
    if (p == 0) shift(header.items, QPointF(m.left(), m.top()), page.items);
    page.items.append(std::move(pages[p]));
    if (roll) page.size.setHeight(ends[p] + footerHeight + m.bottom());
    if (doc.footer) {
      Laid footer = layouter.layoutIn(doc.footer(p + 1, count), width);
      const qreal at = roll ? ends[p] : setup.size.height() - m.bottom() - footerHeight;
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
