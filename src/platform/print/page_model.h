#pragma once

#include "platform/print/print_block.h"
#include "platform/qr/qr_code.h"

#include <QList>
#include <QRectF>
#include <QStringList>

// One painted thing on a laid-out page; rectangles are in points from the paper's top-left.
struct PrintItem {
  enum class Kind { Box, Text, Image, Qr };

  Kind kind = Kind::Box;
  QRectF rect;
  // Text
  QString text;
  QString family;
  QStringList fallbacks; // families for characters the family lacks
  qreal size = 0;
  qreal lineHeight = 0;
  bool singleLine = false;
  int weight = QFont::Normal;
  QColor color;
  Qt::Alignment align = Qt::AlignLeft; // absolute
  Qt::LayoutDirection direction = Qt::LeftToRight;
  // Box
  PrintBox box;
  bool gradientFromRight = false; // a gradient across, mirrored in right to left
  // Image: fitted into the rectangle, or covering it (cut to the box's radius)
  QImage image;
  bool cover = false;
  QrCode qr;
};

struct PrintPage {
  QSizeF size; // points
  QList<PrintItem> items;

  QStringList texts() const;
  // The first text item holding the text, or null.
  const PrintItem *findText(const QString &part) const;
};

struct PageModel {
  QList<PrintPage> pages;

  int pageCount() const { return pages.size(); }
  void append(const PageModel &other) { pages.append(other.pages); }
};
