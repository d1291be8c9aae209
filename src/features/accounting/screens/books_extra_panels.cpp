#include "features/accounting/screens/books_sections.h"

#include <QLabel>

// Placeholders until the panels are drawn.
QWidget *fixedAssetsPanel(const QString &) {
  return new QLabel(QStringLiteral("الأصول الثابتة"));
}
QWidget *bankReconPanel(const QString &) {
  return new QLabel(QStringLiteral("التسوية البنكية"));
}
