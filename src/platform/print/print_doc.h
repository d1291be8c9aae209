#pragma once

#include "platform/print/print_block.h"

#include <QList>
#include <QStringList>

#include <functional>

// The paper: A4 with margins, or an 80 mm roll whose one page is as tall as its content.
struct PrintPageSetup {
  QSizeF size;       // points; a roll's height is ignored
  QMarginsF margins; // points
  bool rollPaper = false;

  static PrintPageSetup a4(const QMarginsF &margins = QMarginsF(40, 40, 40, 40));
  static PrintPageSetup roll80(const QMarginsF &margins = QMarginsF(8, 8, 8, 8));
};

struct PrintDoc {
  PrintPageSetup page = PrintPageSetup::a4();
  Qt::LayoutDirection direction = Qt::LeftToRight;
  QString fontFamily;                 // for text styles without one
  QStringList fallbackFamilies;       // for characters the styles' families lack
  std::function<PrintBlock()> header; // first page only
  std::function<PrintBlock(int page, int pageCount)> footer; // every page, counted from 1
  std::vector<PrintBlock> body;

  PrintDoc &add(PrintBlock block) {
    body.push_back(std::move(block));
    return *this;
  }
};
