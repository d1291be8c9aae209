/*
 * Turns treasury ledgers and period reports into ReportDoc values for paper or a workbook. Each
 * document builder walks its records once, formatting table cells and adding up totals as integer
 * millis in the same pass, then places the key figures ahead of the table. The statement and
 * summary builders read typed rows, while the transfer and count builders read raw JSON entries
 * through textOf and millisOf. A finished document can then go through forWorkbook, and outMessage
 * words the result code that comes back after output. No state is kept between calls.
 */
#include "features/treasury/treasury_reports.h"

#include "features/hotel_common/business_clock.h"
#include "features/hotel_common/hs_format.h"
#include "features/hotel_common/money.h"
#include "features/treasury/treasury_rules.h"

#include <QDateTime>
#include <QJsonObject>

using namespace Qt::StringLiterals;

namespace tre {

namespace {

// A value of a sent entry as text; "" when absent or null.
QString textOf(const QJsonValue &value) {
  if (value.isString()) return value.toString();
  // Up to 15 significant digits keep a whole number readable: 1024 becomes "1024", with no decimal
  // point. A number needing more digits than that would switch to exponent form.
  if (value.isDouble()) return QString::number(value.toDouble(), 'g', 15);
  if (value.isBool()) return value.toBool() ? u"true"_s : u"false"_s;
  // Objects and arrays end here too, so a nested value gives an empty cell.
  return {};
}

// An amount of a sent entry in millis. The backend always sends numbers; one
// that does not read as a number counts as 0 rather than losing the whole
// document.
qint64 millisOf(const QJsonObject &entry, QLatin1String key) {
  return Money::fromReplyOrZero(entry.value(key)).millis();
}

} // namespace

QString periodText(QDate from, QDate to) {
  const QString a = from.toString(u"yyyy-MM-dd"_s);
  if (from == to) return a;
  return a + u" — "_s + to.toString(u"yyyy-MM-dd"_s);
}

QString timeText(const QJsonValue &value) {
  const QDateTime when = BusinessClock::hotelTime(textOf(value));
  return when.isValid() ? when.toString(u"yyyy-MM-dd HH:mm"_s) : QString();
}

QString workbookName(const QString &prefix, QDate today) {
  return prefix + u'_' + today.toString(u"yyyy-MM-dd"_s);
}

// Money entering a treasury is held on the debit side, so the incoming total is the sum of debits.
// A ledger without rows gives 0.
qint64 totalIn(const HTreLedger &ledger) {
  qint64 sum = 0;
  for (const HTreRow &r : ledger.rows)
    sum += r.debit;
  return sum;
}

// The counterpart of totalIn: money leaving is on the credit side.
qint64 totalOut(const HTreLedger &ledger) {
  qint64 sum = 0;
  for (const HTreRow &r : ledger.rows)
    sum += r.credit;
  return sum;
}

// The balance column is computed here row by row, while the closing figure in the total row and
// the key figures is taken from the ledger as received. Rows must be in posting order, oldest
// first, because each printed balance builds on the one before it.
ReportDoc statementDoc(const HTre *treasury, const HTreLedger &ledger, const QString &period,
                       const QString &hotel) {
  const qint64 in = totalIn(ledger);
  const qint64 out = totalOut(ledger);
  // Leaves the cell blank for zero, so a row shows a figure just on the side that moved.
  const auto positive = [](qint64 v) { return v > 0 ? Money(v).screen() : QString(); };
  // The lists run in parallel, five entries for five columns. The flags mark the amount columns,
  // and forWorkbook relies on them to know which cells to strip, so a new column needs an entry in
  // each list.
  RTable table{u"الحركات"_s,
               {u"التاريخ"_s, u"البيان"_s, u"داخل"_s, u"خارج"_s, u"الرصيد"_s},
               {2, 7, 2, 2, 2},
               {false, false, true, true, true}};
  // The opening balance gets a row of its own, without date or movement, to give the balance
  // column its starting point.
  table.rows << QStringList{{}, u"رصيد أول الفترة"_s, {}, {}, Money(ledger.opening).screen()};
  qint64 balance = ledger.opening;
  for (const HTreRow &r : ledger.rows) {
    // With an opening of 5000, a debit of 2000 prints 7000 and a following credit of 500 prints
    // 6500.
    balance += r.debit - r.credit;
    table.rows << QStringList{r.date, r.desc, positive(r.debit), positive(r.credit),
                              Money(balance).screen()};
  }
  table.total = QStringList{
      {}, u"الإجمالي"_s, Money(in).screen(), Money(out).screen(), Money(ledger.closing).screen()};
  RKpis figures{{{u"رصيد أول الفترة"_s, Money(ledger.opening).screenSymbol()},
                 {u"إجمالي الداخل"_s, Money(in).screenSymbol()},
                 {u"إجمالي الخارج"_s, Money(out).screenSymbol()},
                 {u"رصيد آخر الفترة"_s, Money(ledger.closing).screenSymbol()}}};
  ReportDoc doc;
  // Without a treasury record there is no name to print, so the title falls back to a general one.
  doc.title = treasury ? u"كشف حساب "_s + treasury->name : u"كشف حساب خزينة"_s;
  doc.period = period;
  doc.hotel = hotel;
  doc.blocks = {figures, table};
  doc.sign = true;
  return doc;
}

namespace {

// A summary row's figures in the table's column order.
QStringList figuresOf(const HTreRepRow &r) {
  QStringList cells;
  // This order must match the headers in summaryDoc after the name column; swapping two fields
  // would put figures under the wrong heading without any error.
  for (const qint64 v : {r.opening, r.inExt, r.outExt, r.trIn, r.trOut, r.closing})
    cells << Money(v).screen();
  return cells;
}

} // namespace

ReportDoc summaryDoc(const HTreReport &report, const QString &period, const QString &hotel) {
  RTable table{u"أرصدة الخزائن"_s,
               {u"الخزينة"_s, u"رصيد أول"_s, u"قبض وإيداع"_s, u"صرف"_s, u"تحويل وارد"_s,
                u"تحويل صادر"_s, u"الرصيد"_s},
               {4, 2, 2, 2, 2, 2, 2},
               {false, true, true, true, true, true, true}};
  // A row record serves as the accumulator, so figuresOf can lay out the totals in the same column
  // order as the rows.
  HTreRepRow sum;
  for (const HTreRepRow &r : report.rows) {
    table.rows << QStringList{r.name} + figuresOf(r);
    sum.opening += r.opening;
    sum.inExt += r.inExt;
    sum.outExt += r.outExt;
    sum.trIn += r.trIn;
    sum.trOut += r.trOut;
    sum.closing += r.closing;
  }
  table.total = QStringList{u"الإجمالي"_s} + figuresOf(sum);
  // Liquidity is the sum of closing balances. Moving 100 between two listed treasuries lowers one
  // closing and raises the other by 100, so this sum stays the same, while both transfer columns
  // grow by 100.
  RKpis figures{{{u"إجمالي السيولة الحالية"_s, Money(sum.closing).screenSymbol()},
                 {u"إجمالي القبض والإيداع"_s, Money(sum.inExt).screenSymbol()},
                 {u"إجمالي الصرف"_s, Money(sum.outExt).screenSymbol()},
                 {u"عدد الخزائن"_s, QString::number(report.rows.size())}}};
  ReportDoc doc;
  doc.title = u"ملخص الخزائن"_s;
  doc.period = period;
  doc.hotel = hotel;
  doc.blocks = {
      figures, table,
      RNote{u"التحويلات بين الخزائن لا تغيّر إجمالي السيولة؛ هي انتقال داخلي بقيد مزدوج."_s}};
  doc.sign = true;
  return doc;
}

namespace {

// An unknown status is returned as it came, so a new backend code stays visible in the table
// instead of leaving a blank cell.
QString statusLabel(const QString &status) {
  if (status == "direct"_L1) return u"مباشر"_s;
  if (status == "accepted"_L1) return u"مقبول"_s;
  if (status == "pending"_L1) return u"معلّق"_s;
  if (status == "rejected"_L1) return u"مرفوض"_s;
  return status;
}

} // namespace

// Every transfer gets a table row, but a rejected one is kept out of the sums and the per-method
// counts. For 100 in cash, 200 by bank and a rejected 50 in cash, the figures read 3 transfers,
// total 300, cash (1) 100 and bank (1) 200.
ReportDoc transfersDoc(const HTreReport &report, const QString &period, const QString &hotel) {
  RTable table{u"التحويلات"_s,
               {u"الوقت"_s, u"من"_s, u"إلى"_s, u"الطريقة"_s, u"المبلغ"_s, u"الرسوم"_s, u"نفّذه"_s,
                u"استلمه"_s, u"الحالة"_s},
               {3, 3, 3, 3, 2, 2, 3, 3, 2},
               {false, false, false, false, true, true, false, false, false}};
  qint64 total = 0, cashSum = 0, bankSum = 0, fees = 0;
  int cash = 0, bank = 0;
  for (const QJsonObject &t : report.transfers) {
    const qint64 amount = millisOf(t, "amount"_L1);
    const qint64 fee = millisOf(t, "fee"_L1);
    // Whatever is not exactly "bank" is treated as cash, including an entry without a method.
    const bool isBank = textOf(t.value("method"_L1)) == "bank"_L1;
    const QString status = textOf(t.value("status"_L1));
    // Pending transfers pass this test, so they count towards the totals alongside direct and
    // accepted ones.
    if (status != "rejected"_L1) {
      total += amount;
      if (isBank) {
        ++bank;
        bankSum += amount;
        // Fees are added up apart from the amounts, so the total above stays the money transferred
        // without its costs.
        fees += fee;
      } else {
        ++cash;
        cashSum += amount;
      }
    }
    QString method = u"نقدي"_s;
    if (isBank) {
      // The receipt number is part of the method text; a bank transfer without one says so
      // explicitly.
      const QString ref = textOf(t.value("ref"_L1));
      method = u"مصرفي"_s + (ref.isEmpty() ? u" (بلا إيصال)"_s : u" (إيصال "_s + ref + u')');
    }
    table.rows << QStringList{timeText(t.value("at"_L1)), textOf(t.value("from"_L1)),
                              textOf(t.value("to"_L1)),   method,
                              Money(amount).screen(),     fee > 0 ? Money(fee).screen() : QString(),
                              textOf(t.value("by"_L1)),   textOf(t.value("resp"_L1)),
                              statusLabel(status)};
  }
  RKpi bankFigure{u"مصرفي ("_s + QString::number(bank) + u')', Money(bankSum).screenSymbol()};
  // The fee line appears under the bank figure just when there is something to report.
  if (fees > 0) bankFigure.sub = u"رسوم "_s + Money(fees).screen();
  RKpis figures{{{u"عدد التحويلات"_s, QString::number(report.transfers.size())},
                 {u"إجمالي المبالغ (دون المرفوض)"_s, Money(total).screenSymbol()},
                 {u"نقدي ("_s + QString::number(cash) + u')', Money(cashSum).screenSymbol()},
                 bankFigure}};
  ReportDoc doc;
  doc.title = u"التحويلات بين الخزائن"_s;
  doc.period = period;
  doc.hotel = hotel;
  doc.blocks = {figures, table};
  doc.sign = true;
  return doc;
}

ReportDoc countsDoc(const HTreReport &report, const QString &period, const QString &hotel) {
  RTable table{u"عمليات الجرد"_s,
               {u"الوقت"_s, u"الخزينة"_s, u"رصيد النظام"_s, u"المعدود"_s, u"الفرق"_s, u"بواسطة"_s,
                u"ملاحظة"_s},
               {3, 3, 2, 2, 2, 3, 3},
               {false, false, true, true, true, false, false}};
  qint64 shortage = 0, surplus = 0;
  for (const QJsonObject &c : report.counts) {
    // The sign carries the meaning: below zero is a shortage, above zero a surplus.
    const qint64 d = millisOf(c, "diff"_L1);
    QString diff = u"مطابق"_s;
    if (d < 0) {
      diff = Money(d).screen();
      // Shortages are summed as positive amounts and are not offset against surpluses. Differences
      // of -300, +100 and -200 give a shortage of 500 and a surplus of 100, not a net 400.
      shortage += -d;
    } else if (d > 0) {
      // The plus is added by hand, so a surplus cannot be mistaken for a plain amount.
      diff = u'+' + Money(d).screen();
      surplus += d;
    }
    table.rows << QStringList{timeText(c.value("at"_L1)),
                              textOf(c.value("treasury"_L1)),
                              Money(millisOf(c, "system"_L1)).screen(),
                              Money(millisOf(c, "counted"_L1)).screen(),
                              diff,
                              textOf(c.value("by"_L1)),
                              textOf(c.value("note"_L1))};
  }
  RKpis figures{{{u"عدد عمليات الجرد"_s, QString::number(report.counts.size())},
                 {u"إجمالي العجز"_s, Money(shortage).screenSymbol()},
                 {u"إجمالي الزيادة"_s, Money(surplus).screenSymbol()}}};
  ReportDoc doc;
  doc.title = u"الجرد والفروقات"_s;
  doc.period = period;
  doc.hotel = hotel;
  doc.blocks = {figures, table};
  doc.sign = true;
  return doc;
}

// Takes the document by value and returns the changed copy, so a caller can still print the one it
// holds with its marks in place.
ReportDoc forWorkbook(ReportDoc doc) {
  // U+200E is the invisible left-to-right mark; with it inside, a cell's text is not a plain
  // number.
  const auto plain = [](QString &text) { text.remove(QChar(0x200E)); };
  for (RBlock &block : doc.blocks) {
    if (auto *table = std::get_if<RTable>(&block)) {
      const auto strip = [&](QStringList &cells) {
        // Columns not flagged as amounts keep their text untouched, so names and notes are not
        // altered. QList::value gives false past the end of the flags, which makes a row longer
        // than the flag list harmless.
        for (qsizetype i = 0; i < cells.size(); ++i)
          if (table->right.value(i)) plain(cells[i]);
      };
      for (QStringList &row : table->rows)
        strip(row);
      // The total row is optional and sits outside the rows, so it needs its own pass.
      if (table->total) strip(*table->total);
    } else if (auto *figures = std::get_if<RKpis>(&block)) {
      // Key figures have no column flags, so each value is stripped, counts included. Other block
      // kinds, such as notes, pass through unchanged.
      for (RKpi &k : figures->items)
        plain(k.value);
    }
  }
  return doc;
}

// The "direct:" and "saved:" codes are matched by prefix because more text may follow the colon;
// the others must match in full. A code outside this list yields no message, so a new result code
// has to be added here to be seen by the user.
std::optional<QString> outMessage(const QString &code) {
  if (code.startsWith("direct:"_L1)) return u"أُرسل التقرير إلى الطابعة الافتراضية"_s;
  if (code.startsWith("saved:"_L1)) return u"تم حفظ الملف"_s;
  if (code == "nodefault"_L1)
    return u"لا توجد طابعة افتراضية في ويندوز، فُتحت نافذة اختيار الطابعة"_s;
  // Writing the file failed: said as such, never passed over like a cancel.
  if (code == "error"_L1) return u"تعذّر إنشاء التقرير"_s;
  return std::nullopt;
}

} // namespace tre
