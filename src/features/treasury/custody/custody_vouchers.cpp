// The custody vouchers: cash advances and items in an employee's keeping.
#include "features/treasury/custody/custody_vouchers.h"

#include "features/documents/report/hotel_report_pdf.h"
#include "features/hotel_common/money.h"
#include "features/treasury/custody/custody_records.h"

using namespace Qt::StringLiterals;

namespace {
using custody::text;

// A field that present() rejects prints as a dash, so its row stays in the table and the reader
// sees that nothing was recorded.
QString orDash(const QJsonValue &value) {
  return custody::present(value) ? text(value) : u"-"_s;
}

// Fills the heading fields and leaves rows and note empty. A builder that sets no note gets a
// report without a declaration.
CustodyVoucher started(const QString &title, const QString &period, const QString &hotelName,
                       const QString &tableTitle) {
  CustodyVoucher v;
  v.title = title;
  v.period = period;
  v.hotelName = hotelName;
  v.tableTitle = tableTitle;
  return v;
}

} // namespace

namespace CustodyVouchers {

CustodyVoucher advance(const QJsonObject &a, const QString &hotelName) {
  // Anything but "open" counts as closed, a missing status included, since toString() then gives
  // an empty string. This one flag picks the title, the date, the spending row, the status text
  // and the declaration, so they can't disagree.
  const bool closed = a.value("status"_L1).toString() != "open"_L1;
  CustodyVoucher v = started(closed ? u"سند تسوية عهدة مالية"_s : u"سند تسليم عهدة مالية"_s,
                             custody::day(a.value(closed ? "settled_at"_L1 : "issued_at"_L1)),
                             hotelName, u"بيانات العهدة"_s);
  // These rows are common to both forms. The hand-over date has its own row because the period of
  // a settlement carries settled_at instead. The later rows are appended, so the order of the code
  // is the order on paper.
  v.rows = {{u"الموظف"_s, text(a.value("employee"_L1))},
            {u"الغرض"_s, text(a.value("purpose"_L1))},
            {u"الخزينة المصروفة منها"_s, text(a.value("treasury"_L1))},
            {u"تاريخ التسليم"_s, custody::day(a.value("issued_at"_L1))},
            {u"المبلغ المسلَّم"_s,
             Money::fromReplyOrZero(a.value("amount"_L1)).backend() + u' ' + custody::cur()}};
  // A closed advance states its spending even when it is zero; an open one does so once something
  // was spent. With spent at 0 the settlement has the row and the hand-over voucher doesn't.
  if (closed || Money::fromReplyOrZero(a.value("spent"_L1)).millis() > 0)
    v.rows.append({u"المصروف الفعلي"_s,
                   Money::fromReplyOrZero(a.value("spent"_L1)).backend() + u' ' + custody::cur()});
  // A missing or zero shortage gives no row, and the same test on the surplus follows, so a
  // settlement that balanced shows neither.
  if (Money::fromReplyOrZero(a.value("shortage"_L1)).millis() > 0)
    v.rows.append({u"العجز"_s, Money::fromReplyOrZero(a.value("shortage"_L1)).backend() + u' ' +
                                   custody::cur()});
  if (Money::fromReplyOrZero(a.value("surplus"_L1)).millis() > 0)
    v.rows.append({u"الزيادة"_s, Money::fromReplyOrZero(a.value("surplus"_L1)).backend() + u' ' +
                                     custody::cur()});
  v.rows.append({u"المتبقي مع الموظف"_s,
                 Money::fromReplyOrZero(a.value("held"_L1)).backend() + u' ' + custody::cur()});
  v.rows.append({u"الحالة"_s, closed ? u"مقفلة"_s : u"مفتوحة"_s});
  // Both wordings are non-empty, so report() adds a declaration either way: the closed one
  // confirms the settlement, the open one is the employee's own undertaking.
  v.note = closed ? u"أُقِرّ بأن العهدة سُوّيت وفق البيانات أعلاه، وأن أي عجز أو زيادة رُحِّل إلى "
                    u"حساب فروقات الصندوق."_s
                  : u"أُقِرّ بأنني استلمتُ مبلغ العهدة أعلاه للغرض المذكور فقط، وألتزم بتقديم "
                    u"المستندات وإعادة المتبقي عند الطلب."_s;
  return v;
}

CustodyVoucher acknowledgement(const QJsonObject &item, const QString &hotelName) {
  CustodyVoucher v =
      started(u"إقرار استلام عهدة عينية"_s, custody::day(item.value("assigned_at"_L1)), hotelName,
              u"بيانات العهدة"_s);
  v.rows = {{u"الصنف"_s, text(item.value("name"_L1))},
            {u"الرقم التسلسلي"_s, orDash(item.value("serial"_L1))},
            {u"الباركود"_s, orDash(item.value("barcode"_L1))},
            {u"الحالة الفنية عند التسليم"_s, custody::conditionLabel(text(item.value("cond"_L1)))},
            {u"الموظف المستلم"_s, text(item.value("employee"_L1))},
            {u"تاريخ الاستلام"_s, custody::day(item.value("assigned_at"_L1))},
            {u"الغرض"_s, orDash(item.value("purpose"_L1))}};
  v.note = u"أُقِرّ بأنني استلمتُ العهدة أعلاه بالحالة المذكورة، وأتعهد بالمحافظة عليها واستخدامها "
           u"في العمل فقط، وإعادتها عند انتهاء الحاجة أو ترك العمل."_s;
  return v;
}

// Reads a history record, whose keys differ from an item's: the name is under "asset", and the
// condition is split into cond_out at hand-over and cond_in after inspection. The note stays
// empty.
CustodyVoucher giveBack(const QJsonObject &r, const QString &hotelName) {
  CustodyVoucher v = started(u"سند إرجاع عهدة عينية"_s, custody::day(r.value("returned_at"_L1)),
                             hotelName, u"بيانات الإرجاع"_s);
  v.rows = {{u"الصنف"_s, text(r.value("asset"_L1))},
            {u"الرقم التسلسلي"_s, orDash(r.value("serial"_L1))},
            {u"الموظف المُرجِع"_s, text(r.value("employee"_L1))},
            {u"تاريخ الاستلام الأصلي"_s, custody::day(r.value("assigned_at"_L1))},
            {u"تاريخ الإرجاع"_s, custody::day(r.value("returned_at"_L1))},
            {u"الحالة عند التسليم"_s, custody::conditionLabel(text(r.value("cond_out"_L1)))},
            {u"الحالة بعد الفحص"_s, custody::conditionLabel(text(r.value("cond_in"_L1)))},
            {u"ملاحظات الفحص"_s, orDash(r.value("note"_L1))}};
  return v;
}

ReportDoc report(const CustodyVoucher &v) {
  ReportDoc doc;
  doc.title = v.title;
  doc.period = v.period;
  doc.hotel = v.hotelName;
  RTable table;
  table.title = v.tableTitle;
  // headers, flex and right hold one entry per column in the same order, and the rows below have
  // the same two cells. A new column needs an entry in each of them.
  table.headers = {u"البند"_s, u"التفاصيل"_s};
  table.flex = {3, 7};
  table.right = {false, false};
  for (const auto &[item, detail] : v.rows)
    table.rows.append({item, detail});
  doc.blocks.append(table);
  if (!v.note.isEmpty()) doc.blocks.append(RNote{v.note});
  doc.sign = true;
  return doc;
}

// The voucher is taken by value, so the coroutine's frame holds its own copy and doesn't depend on
// the caller's object while the printing is awaited.
QCoro::Task<QString> print(CustodyVoucher voucher) {
  auto printing = HotelReportPdf::print(report(voucher), HotelOut::direct);
  co_return co_await std::move(printing);
}

} // namespace CustodyVouchers
