/*
 * Derives from a summary or a single treasury what the page shows and offers: colours, labels,
 * action flags, lists to choose from, date ranges, warnings and result messages. The functions
 * work from their arguments alone and change no records, so they can run on any redraw. barActions
 * uses the same conditions as sources and movable, so a transfer or move action is offered exactly
 * when the matching list has entries; a change to one condition belongs in the other too. Amounts
 * are integer millis, and a warning is empty when there is nothing to warn about.
 */
#include "features/treasury/treasury_rules.h"

#include "features/hotel_common/hotel_profile.h"
#include "features/hotel_common/hs_format.h"
#include "features/hotel_common/money.h"

#include <QRegularExpression>

using namespace Qt::StringLiterals;

namespace tre {

QColor colorOf(const std::optional<QString> &color) {
  // Compiled once and anchored at both ends. Colour names and short forms such as "#abc", which
  // QColor itself would accept, therefore get the default colour.
  static const QRegularExpression hex(u"^#[0-9A-Fa-f]{6}$"_s);
  if (color && hex.match(*color).hasMatch()) return QColor(*color);
  return QColor::fromRgba(0xFF1E4FD8);
}

QString kindLabel(const QString &kind) {
  if (kind == "reception"_L1) return u"الاستقبال"_s;
  if (kind == "admin"_L1) return u"الإدارة"_s;
  if (kind == "accountant"_L1) return u"المحاسب"_s;
  if (kind == "bank"_L1) return u"المصرف"_s;
  if (kind == "custom"_L1) return u"خزينة أخرى"_s;
  return {};
}

QString cardLine(const HTre &t) {
  if (t.isBank()) {
    QString line = u"🏦 "_s + t.bankName.value_or(QString());
    if (t.accountNo && !t.accountNo->isEmpty()) line += u" · "_s + *t.accountNo;
    return line;
  }
  // The owner's name is preferred; the label of the kind stands in when no owner is set.
  return t.owner.value_or(kindLabel(t.kind)) + u" · "_s + t.code;
}

BarActions barActions(const HTreSummary &s) {
  BarActions a;
  bool anyWritable = false;
  for (const HTre &t : s.treasuries) {
    // A missing level counts as 0 and grants no transfer. Level and canWrite are tested
    // separately, so a user may have one action without the other.
    if (t.active && t.level.value_or(0) >= 2) a.transfer = true;
    if (t.active && t.canWrite) a.move = true;
    // Inactive treasuries count here, so one writable but stopped treasury is enough to keep the
    // page out of review-only mode.
    anyWritable = anyWritable || t.canWrite;
  }
  a.reviewOnly = !s.treasuries.isEmpty() && !anyWritable;
  a.create = s.isManager;
  return a;
}

bool canCount(const HTre &t) {
  return t.canWrite;
}

bool canHandover(const HTre &t) {
  return t.canWrite && t.kind == "custom"_L1;
}

std::pair<QDate, QDate> range(const QString &period, QDate today) {
  // Both ends count, so seven days means going back six: for 10 March the range is 4 to 10 March.
  if (period == "7"_L1) return {today.addDays(-6), today};
  const QDate first(today.year(), today.month(), 1);
  if (period == "month"_L1) return {first, today};
  // Working from the first of the month avoids month lengths: for 15 March 2024 it gives 1 to 29
  // February, and in January it falls back to December.
  if (period == "prev"_L1) return {first.addMonths(-1), first.addDays(-1)};
  // "today" and any unknown key end here as a single day.
  return {today, today};
}

QList<HTre> sources(const HTreSummary &s) {
  QList<HTre> out;
  for (const HTre &t : s.treasuries)
    if (t.active && t.level.value_or(0) >= 2) out << t;
  return out;
}

QList<Dest> destinations(const HTreSummary &s) {
  QList<Dest> out;
  if (!s.dests.isEmpty()) {
    for (const HTreDest &d : s.dests) {
      // A destination may lie outside the user's own treasuries; its code then stays empty and
      // postingPreview leaves it out.
      const HTre *own = s.find(d.id);
      out << Dest{own ? own->code : QString(), d.id, d.name};
    }
    return out;
  }
  for (const HTre &t : s.treasuries)
    if (t.active) out << Dest{t.code, t.id, t.name};
  return out;
}

QList<HTre> bankAccounts(const HTreSummary &s) {
  QList<HTre> out;
  for (const HTre &t : s.treasuries)
    if (t.isBank() && t.active) out << t;
  return out;
}

std::optional<QString> transferWarning(const HTre &source, qint64 amount, qint64 fee) {
  // Spending the exact balance is allowed: with a balance of 1000, an amount of 990 and a fee of
  // 10 pass, while a fee of 11 warns.
  if (amount + fee <= source.balance) return std::nullopt;
  return u"المبلغ"_s + (fee > 0 ? u" مع الرسوم"_s : QString()) + u" أكبر من رصيد "_s + source.name +
         u" ("_s + Money(source.balance).screenSymbol() + u")."_s;
}

// The two sides must balance: the destination is debited the amount, account 5095 the fee, and the
// source is credited both. For 1000 with a fee of 5 the credit reads 1005.
QString postingPreview(const HTre &source, const Dest &dest, qint64 amount, qint64 fee) {
  QString text = u"القيد: مدين "_s;
  if (!dest.code.isEmpty()) text += dest.code + u' ';
  text += dest.name + u" بمبلغ "_s + Money(amount).screen();
  if (fee > 0) text += u"، ومدين 5095 رسوم بنكية "_s + Money(fee).screen();
  text += u" / دائن "_s + source.code + u' ' + source.name + u" بمبلغ "_s +
          Money(amount + fee).screen() + u". "_s;
  text += fee > 0 ? u"إجمالي السيولة ينقص بمقدار الرسوم فقط."_s : u"إجمالي السيولة لا يتغيّر."_s;
  return text;
}

QList<HTre> movable(const HTreSummary &s) {
  QList<HTre> out;
  for (const HTre &t : s.treasuries)
    if (t.active && t.canWrite) out << t;
  return out;
}

QStringList depositSources() {
  return {u"رصيد افتتاحي"_s, u"إيداع من المالك"_s, u"إيرادات أخرى"_s, u"أخرى"_s};
}

QStringList withdrawCategories() {
  return {u"مشتريات ومستلزمات"_s, u"رواتب"_s, u"كهرباء وماء ووقود"_s, u"صيانة"_s, u"أخرى"_s};
}

std::optional<QString> moveWarning(const HTre &t, bool deposit, qint64 amount) {
  if (deposit || amount <= t.balance) return std::nullopt;
  return u"المبلغ أكبر من رصيد الخزينة ("_s + Money(t.balance).screenSymbol() + u")."_s;
}

QString countResult(bool handover, qint64 diff) {
  if (diff == 0) return handover ? u"تم التسليم — مطابق"_s : u"الجرد مطابق"_s;
  // The wording already says shortage, so the sign is turned and the amount shown as positive.
  if (diff < 0)
    return (handover ? u"تم التسليم — عجز "_s : u"سُجّل عجز "_s) + Money(-diff).screenSymbol();
  return (handover ? u"تم التسليم — زيادة "_s : u"سُجّلت زيادة "_s) + Money(diff).screenSymbol();
}

} // namespace tre
