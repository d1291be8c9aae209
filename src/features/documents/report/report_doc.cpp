/*
 * Turns a sum into ungrouped text with two decimals: 1234.5 gives "1234.50".
 */
#include "features/documents/report/report_doc.h"

QString reportPlainSum(double value) {
  return QString::number(value, 'f', 2);
}
