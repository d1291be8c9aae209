/*
 * Renders a page model into a PDF held in memory, giving empty bytes when painting fails.
 */
#include "platform/print/print_pdf.h"

#include "platform/print/print_painter.h"

#include <QBuffer>
#include <QPdfWriter>

QByteArray PrintPdf::write(const PageModel &model, const QString &title) {
  if (model.pages.isEmpty()) return {};
  QBuffer buffer;
  buffer.open(QIODevice::WriteOnly);
  {
    // The inner scope destroys the writer before the buffer is read.
    QPdfWriter writer(&buffer);
    writer.setTitle(title);
    if (!PrintPainter::paintOn(writer, model)) return {};
  }
  return buffer.data();
}
