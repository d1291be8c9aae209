/*
 * Reads a page's text items in list order.
 */
#include "platform/print/page_model.h"

QStringList PrintPage::texts() const {
  QStringList out;
  for (const PrintItem &item : items)
    if (item.kind == PrintItem::Kind::Text) out.append(item.text);
  return out;
}

// The pointer is valid only until items changes.
const PrintItem *PrintPage::findText(const QString &part) const {
  for (const PrintItem &item : items)
    if (item.kind == PrintItem::Kind::Text && item.text.contains(part)) return &item;
  return nullptr;
}
