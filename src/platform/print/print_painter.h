#pragma once

#include "platform/print/page_model.h"

#include <QPageLayout>

class QPainter;
class QPagedPaintDevice;

// Paints laid-out pages as vectors on any device: a QPdfWriter, a QPrinter, an image.
class PrintPainter {
public:
  // Every page; on a paged device each page after the first starts a new sheet of its own size.
  // The device's painter origin must be the paper's corner (no margins, a printer in full page).
  static void paint(QPainter &painter, const PageModel &model);
  // Every page on a printer or a PDF writer, each at its own paper size without margins;
  // false when the device refused.
  static bool paintOn(QPagedPaintDevice &device, const PageModel &model);
  // One page, in points from the painter's origin.
  static void paintPage(QPainter &painter, const PrintPage &page);
  // The paper of a page, without margins: set it on the device before painting begins.
  static QPageLayout pageLayout(const PrintPage &page);
};
