#include "features/accounting/screens/books_sections.h"

#include <QLabel>

// Placeholders until the panels are drawn.
QWidget *bankReconPanel(const QString &) {
  return new QLabel(QStringLiteral("التسوية البنكية"));
}
