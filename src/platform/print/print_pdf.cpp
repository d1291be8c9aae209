#include "platform/print/print_pdf.h"

#include "platform/print/print_painter.h"

#include <QBuffer>
#include <QPainter>
#include <QPdfWriter>

QByteArray PrintPdf::write(const PageModel &model, const QString &title) {
  if (model.pages.isEmpty()) return {};
  QBuffer buffer;
  buffer.open(QIODevice::WriteOnly);
  {
    QPdfWriter writer(&buffer);
    writer.setTitle(title);
    writer.setPageLayout(PrintPainter::pageLayout(model.pages.first()));
    QPainter painter(&writer);
    PrintPainter::paint(painter, model);
  }
  return buffer.data();
}
