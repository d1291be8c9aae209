/*
 * Reads what is typed on the payroll screen, holds it within bounds, and turns stored values into
 * display text and colours. The functions keep no state beyond constant lists. The absence factor
 * is read through readAmount() and kind labels come from leaveKinds(), so a change to either
 * carries over.
 */
#include "features/staff/payroll_rules.h"

#include <QStringList>

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace payroll {

QString badAmount() {
  return u"أدخل مبلغاً صحيحاً"_s;
}

std::optional<Money> readAmount(const QString &typed) {
  QString s = typed.trimmed();
  const bool negative = s.startsWith(u'-') || s.startsWith(QChar(0x2212));
  if (negative) {
    s = s.mid(1).trimmed();
    // A lone minus has to be refused here, as Money::parse would read the empty rest as 0.
    if (s.isEmpty()) return std::nullopt;
  }
  const std::optional<Money> m = Money::parse(s);
  if (!m) return std::nullopt;
  return negative ? -*m : *m;
}

// "45" gives 31 and "0" gives 1, while "26.5" or a number too big for 64 bits does not convert and
// gives 26.
qint64 workDays(const QString &typed) {
  bool ok = false;
  const qint64 days = typed.trimmed().toLongLong(&ok);
  return std::clamp<qint64>(ok ? days : 26, 1, 31);
}

// "7" gives 5 and "-1" gives 0. Empty text reads as the amount 0, so it gives 0 and not 1.
double absenceFactor(const QString &typed) {
  const std::optional<Money> m = readAmount(typed);
  return std::clamp(m ? m->units() : 1.0, 0.0, 5.0);
}

QString amountText(Money amount) {
  return amount.brief();
}

QString factorText(double factor) {
  return amountText(Money::fromUnits(factor));
}

// 10 to 12 March is 2 + 1 = 3 days; an end before the start gives 0 or less.
qint64 leaveDays(const QDate &from, const QDate &to) {
  return from.daysTo(to) + 1;
}

// Going to the 1st before adding keeps addMonths from having to shorten a date such as the 31st.
QDate shiftMonth(const QDate &month, int by) {
  return QDate(month.year(), month.month(), 1).addMonths(by);
}

QString monthTitle(const QDate &month) {
  static const QStringList names{u"يناير"_s,  u"فبراير"_s, u"مارس"_s,   u"أبريل"_s,
                                 u"مايو"_s,   u"يونيو"_s,  u"يوليو"_s,  u"أغسطس"_s,
                                 u"سبتمبر"_s, u"أكتوبر"_s, u"نوفمبر"_s, u"ديسمبر"_s};
  // `month` must be valid: an invalid date has month 0, which would ask for index -1.
  return names.at(month.month() - 1) + u' ' + QString::number(month.year());
}

bool canApprove(bool busy, const PayRun &run) {
  return !busy && !run.approved() && !run.lines.isEmpty() && run.totalNet > Money();
}

QString policyLine(const QString &basis, qint64 workDays, double factor) {
  // Any basis other than "base" reads as base plus allowances; the × 1 for unpaid leave is fixed
  // text.
  return u"أجر اليوم = "_s + (basis == u"base"_s ? u"الأساسي"_s : u"الأساسي + البدلات"_s) +
         u" ÷ "_s + QString::number(workDays) + u" · الغياب بلا إذن × "_s + factorText(factor) +
         u" · الإجازة بلا أجر × 1"_s;
}

const QList<std::pair<QString, QString>> &leaveKinds() {
  static const QList<std::pair<QString, QString>> kinds{{u"annual"_s, u"سنوية (بأجر)"_s},
                                                        {u"sick"_s, u"مرضية (بأجر)"_s},
                                                        {u"unpaid"_s, u"بدون أجر"_s}};
  return kinds;
}

const QList<std::pair<QString, QString>> &bases() {
  static const QList<std::pair<QString, QString>> list{{u"gross"_s, u"الأساسي + البدلات"_s},
                                                       {u"base"_s, u"الأساسي فقط"_s}};
  return list;
}

QString kindLabel(const QString &kind) {
  for (const auto &[key, label] : leaveKinds())
    if (key == kind) return label;
  return kind;
}

QString statusLabel(const QString &status) {
  if (status == u"pending"_s) return u"بانتظار القرار"_s;
  if (status == u"approved"_s) return u"معتمدة"_s;
  if (status == u"rejected"_s) return u"مرفوضة"_s;
  return status;
}

QColor statusColor(const QString &status) {
  if (status == u"approved"_s) return QColor(0x16A34A);
  if (status == u"rejected"_s) return QColor(0xDC2626);
  return QColor(0xD97706);
}

} // namespace payroll
