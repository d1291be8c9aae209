#include "features/accounting/screens/books_sections.h"

#include <QLabel>

// Placeholders until the statement sections are drawn.
QWidget *ledgerSection(BooksScreenHost &) {
  return new QLabel(QStringLiteral("دفتر الأستاذ"));
}
QWidget *trialBalanceSection(BooksScreenHost &) {
  return new QLabel(QStringLiteral("ميزان المراجعة"));
}
QWidget *incomeSection(BooksScreenHost &) {
  return new QLabel(QStringLiteral("قائمة الدخل"));
}
QWidget *profitLossSection(BooksScreenHost &) {
  return new QLabel(QStringLiteral("الأرباح والخسائر"));
}
QWidget *balanceSheetSection(BooksScreenHost &) {
  return new QLabel(QStringLiteral("الميزانية العمومية"));
}
