/*
 * Draws a finished page model as vector graphics. Items are painted in list order, so a later one
 * covers an earlier one. paintOn prepares the device and opens the painter, paint sets the scale
 * and turns the sheets, and paintPage hands each item to the helper for its kind. Item rectangles
 * stay in points throughout, because the painter's transform does the conversion to device units.
 * The first page's paper must be set before the painter begins, and each later one before its
 * newPage.
 */
#include "platform/print/print_painter.h"

#include "platform/print/print_text.h"

#include <QLinearGradient>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPainterPath>
#include <QPrinter>

namespace {

// Builds the outline clockwise from the top edge. The radius is capped at half the shorter side so
// that opposite arcs cannot overlap: a 30 by 10 box with radius 8 gets 5.
QPainterPath roundedPath(const QRectF &r, qreal radius, int corners) {
  radius = qMin(radius, qMin(r.width(), r.height()) / 2);
  QPainterPath path;
  if (radius <= 0 || !corners) {
    path.addRect(r);
    return path;
  }
  const qreal d = radius * 2;
  // arcTo first draws a line from the current point to the arc's start, which supplies the
  // straight edges. Qt counts angles counter-clockwise from three o'clock, so a sweep of -90 runs
  // clockwise.
  auto arcOr = [&](int corner, const QRectF &arc, qreal start, const QPointF &square) {
    if (corners & corner)
      path.arcTo(arc, start, -90);
    else
      path.lineTo(square);
  };
  // Starts where the top-left arc will end, so closing the path adds no stray edge.
  path.moveTo(r.left() + ((corners & PrintBox::TopLeft) ? radius : 0), r.top());
  arcOr(PrintBox::TopRight, QRectF(r.right() - d, r.top(), d, d), 90, r.topRight());
  arcOr(PrintBox::BottomRight, QRectF(r.right() - d, r.bottom() - d, d, d), 0, r.bottomRight());
  arcOr(PrintBox::BottomLeft, QRectF(r.left(), r.bottom() - d, d, d), 270, r.bottomLeft());
  arcOr(PrintBox::TopLeft, QRectF(r.left(), r.top(), d, d), 180, r.topLeft());
  path.closeSubpath();
  return path;
}

void paintBox(QPainter &p, const PrintItem &item) {
  const PrintBox &box = item.box;
  const bool bordered = box.border.isValid() && box.borderWidth > 0;
  // The border lies inside the rectangle.
  const qreal inset = bordered ? box.borderWidth / 2 : 0;
  // A pen strokes half its width on each side of the path, so a 2-point border needs the path
  // moved in by 1.
  const QRectF r = item.rect.adjusted(inset, inset, -inset, -inset);
  const QPainterPath path = roundedPath(r, box.radius, box.corners);
  if (box.fill.isValid()) {
    if (box.fillEnd.isValid()) {
      // The gradient spans the whole item rather than the inset path, so a border does not shift
      // its colours. With both directions set it runs from corner to corner.
      const QRectF &g = item.rect;
      const bool across = box.gradient & Qt::Horizontal;
      const bool down = box.gradient & Qt::Vertical;
      const qreal startX = item.gradientFromRight ? g.right() : g.left();
      const qreal endX = across ? (item.gradientFromRight ? g.left() : g.right()) : startX;
      QLinearGradient gradient(QPointF(startX, g.top()),
                               QPointF(endX, down ? g.bottom() : g.top()));
      gradient.setColorAt(0, box.fill);
      gradient.setColorAt(1, box.fillEnd);
      p.fillPath(path, gradient);
    } else {
      p.fillPath(path, box.fill);
    }
  }
  if (bordered) {
    p.setPen(QPen(box.border, box.borderWidth));
    // drawPath also fills with the current brush, which would cover the fill painted above.
    p.setBrush(Qt::NoBrush);
    p.drawPath(path);
  }
}

void paintQr(QPainter &p, const PrintItem &item) {
  const QrCode &qr = item.qr;
  // A quiet zone of two modules on every side, inside the item's square.
  const qreal module = item.rect.width() / (qr.size + 4);
  // For 21 modules in a 100-point square, a module is 100 / 25 = 4 points and the code starts 8
  // points in.
  const QPointF origin = item.rect.topLeft() + QPointF(2 * module, 2 * module);
  p.save();
  // Smoothed edges would blend between neighbouring rectangles and leave faint seams in dark
  // areas. The restore below brings smoothing back for the next item.
  p.setRenderHint(QPainter::Antialiasing, false);
  // Light modules are painted too: a code on a coloured card must still scan.
  p.fillRect(item.rect, Qt::white);
  for (int y = 0; y < qr.size; ++y) {
    for (int x = 0; x < qr.size;) {
      if (!qr.dark(x, y)) {
        ++x;
        continue;
      }
      // Adjoining dark modules in a row become one rectangle, so seven in a row give one fill
      // seven modules wide.
      int end = x;
      while (end < qr.size && qr.dark(end, y))
        ++end;
      p.fillRect(
          QRectF(origin.x() + x * module, origin.y() + y * module, (end - x) * module, module),
          Qt::black);
      x = end;
    }
  }
  p.restore();
}

// Without cover the picture is stretched to the rectangle, whatever its own proportions.
void paintImage(QPainter &p, const PrintItem &item) {
  if (!item.cover) {
    p.drawImage(item.rect, item.image);
    return;
  }
  // The middle of the picture with the box's proportions, cut to its corners.
  QSizeF source = item.rect.size();
  // Finds the largest area with the box's proportions that fits in the image. For a 100 by 50 box
  // and a 300 by 300 image that is 300 by 150, taken from 75 pixels down.
  source.scale(item.image.size().toSizeF(), Qt::KeepAspectRatio);
  const QRectF from(QPointF((item.image.width() - source.width()) / 2,
                            (item.image.height() - source.height()) / 2),
                    source);
  p.save();
  p.setClipPath(roundedPath(item.rect, item.box.radius, PrintBox::All));
  p.drawImage(item.rect, item.image, from);
  p.restore();
}

// Breaks the text again from the item's own fields, so these must match what was used when the
// page was measured, or the lines would fall differently. The rectangle's height is not applied as
// a limit.
void paintText(QPainter &p, const PrintItem &item) {
  const auto text = PrintText::layout(
      item.text, PrintText::font(item.family, item.size, item.weight, item.fallbacks),
      item.rect.width(), {item.align, item.direction, item.lineHeight, !item.singleLine});
  p.setPen(item.color);
  text.layout->draw(&p, item.rect.topLeft());
}

} // namespace

void PrintPainter::paintPage(QPainter &painter, const PrintPage &page) {
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  for (const PrintItem &item : page.items) {
    switch (item.kind) {
    case PrintItem::Kind::Box:
      paintBox(painter, item);
      break;
    case PrintItem::Kind::Text:
      paintText(painter, item);
      break;
    case PrintItem::Kind::Image:
      paintImage(painter, item);
      break;
    case PrintItem::Kind::Qr:
      paintQr(painter, item);
      break;
    }
  }
  painter.restore();
}

void PrintPainter::paint(QPainter &painter, const PageModel &model) {
  QPaintDevice *device = painter.device();
  auto *paged = dynamic_cast<QPagedPaintDevice *>(device);
  // Points are 1/72 inch, so a 1200 dpi device scales by about 16.7.
  const qreal scale = device ? device->logicalDpiX() / 72.0 : 1;
  for (int i = 0; i < model.pages.size(); ++i) {
    if (i > 0 && paged) {
      // The new paper size has to be in place before newPage, which starts the sheet with it.
      paged->setPageLayout(pageLayout(model.pages[i]));
      paged->newPage();
    }
    // Saved and restored for each page, otherwise the scale would multiply from page to page.
    painter.save();
    painter.scale(scale, scale);
    paintPage(painter, model.pages[i]);
    painter.restore();
  }
}

bool PrintPainter::paintOn(QPagedPaintDevice &device, const PageModel &model) {
  if (model.pages.isEmpty()) return false;
  // The pages are drawn at their own size from the paper's corner, whatever format the
  // device was offered.
  // A printer that keeps margins of its own still gets the pages, from its printable corner.
  if (auto *printer = dynamic_cast<QPrinter *>(&device)) printer->setFullPage(true);
  device.setPageLayout(pageLayout(model.pages.first()));
  QPainter painter;
  if (!painter.begin(&device)) return false;
  paint(painter, model);
  return painter.end();
}

QPageLayout PrintPainter::pageLayout(const PrintPage &page) {
  // 612 points become 612 * 25.4 / 72 = 215.9 mm. Fuzzy matching lets a size that is off by
  // rounding still count as a standard format. Portrait uses width and height as given, so a wide
  // page stays wide.
  const QSizeF mm = page.size * (25.4 / 72);
  const QPageSize size(mm, QPageSize::Millimeter, QString(), QPageSize::FuzzyMatch);
  return QPageLayout(size, QPageLayout::Portrait, QMarginsF(0, 0, 0, 0));
}
