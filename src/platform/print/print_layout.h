#pragma once

#include "platform/print/page_model.h"
#include "platform/print/print_doc.h"

// Measures and paginates documents into pages of painted items.
//
// The body breaks between its top-level blocks and inside plain columns (no box, no padding,
// not kept together); any other block moves whole to the next page when it does not fit. A
// table's head starts every page its rows go on to. A block taller than a whole page is cut
// between text lines, images and codes over as many pages as it takes; its boxes close at the
// cut and open again on the next page.
class PrintLayout {
public:
  static PageModel layout(const PrintDoc &doc);
  // Each document after the previous one, each counting its own pages.
  static PageModel layout(const QList<PrintDoc> &docs);
};
