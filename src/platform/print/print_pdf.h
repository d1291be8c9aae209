#pragma once

#include "platform/print/page_model.h"

#include <QByteArray>

class PrintPdf {
public:
  // The pages as a PDF document (fonts embedded, text kept as text); empty for no pages.
  static QByteArray write(const PageModel &model, const QString &title = QString());
};
