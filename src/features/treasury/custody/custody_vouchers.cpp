// The custody vouchers: cash advances and items in an employee's keeping.
#include "features/treasury/custody/custody_vouchers.h"

#include "features/documents/document_texts.h"
#include "features/documents/document_theme.h"
#include "features/documents/hotel_invoice_document.h"
#include "features/treasury/custody/custody_records.h"

using namespace Qt::StringLiterals;

namespace {
using Service = HotelDocumentsPdfService;
using namespace DocumentTheme;
using custody::text;

// Width shares of the item and detail columns.
constexpr qreal kItemShare = 3;
constexpr qreal kDetailShare = 7;

QString money(const QJsonValue &value) {
  return custody::f(custody::millisOf(value)) + u' ' + custody::cur();
}

QString orDash(const QJsonValue &value) {
  return custody::present(value) ? text(value) : u"-"_s;
}

PrintBlock pair(PrintBlock item, PrintBlock detail) {
  return PrintBlock::row({item.withFlex(kItemShare), detail.withFlex(kDetailShare)}, 10);
}

PrintBlock signature(const PrintFontPair &f, const QString &caption) {
  PrintBlock label = Service::t(caption, f.regular, 9.5);
  label.style.align = PrintAlign::Center;
  return PrintBlock::column({PrintBlock::space(34), PrintBlock::space(0.6).withBox({.fill = muted}),
                             PrintBlock::space(5), label});
}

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
  const bool closed = a.value("status"_L1).toString() != "open"_L1;
  CustodyVoucher v = started(closed ? u"سند تسوية عهدة مالية"_s : u"سند تسليم عهدة مالية"_s,
                             custody::day(a.value(closed ? "settled_at"_L1 : "issued_at"_L1)),
                             hotelName, u"بيانات العهدة"_s);
  v.rows = {{u"الموظف"_s, text(a.value("employee"_L1))},
            {u"الغرض"_s, text(a.value("purpose"_L1))},
            {u"الخزينة المصروفة منها"_s, text(a.value("treasury"_L1))},
            {u"تاريخ التسليم"_s, custody::day(a.value("issued_at"_L1))},
            {u"المبلغ المسلَّم"_s, money(a.value("amount"_L1))}};
  if (closed || custody::millisOf(a.value("spent"_L1)) > 0)
    v.rows.append({u"المصروف الفعلي"_s, money(a.value("spent"_L1))});
  if (custody::millisOf(a.value("shortage"_L1)) > 0)
    v.rows.append({u"العجز"_s, money(a.value("shortage"_L1))});
  if (custody::millisOf(a.value("surplus"_L1)) > 0)
    v.rows.append({u"الزيادة"_s, money(a.value("surplus"_L1))});
  v.rows.append({u"المتبقي مع الموظف"_s, money(a.value("held"_L1))});
  v.rows.append({u"الحالة"_s, closed ? u"مقفلة"_s : u"مفتوحة"_s});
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

PrintDoc build(const PrintFontPair &fonts, const QImage &logo, const QImage &zvLogo,
               const CustodyVoucher &v, const QDate &today) {
  PrintDoc doc = Service::page(fonts, QMarginsF(28, 28, 28, 28), Qt::RightToLeft);
  const QString day = DocumentTexts::date(today);
  doc.header = [=] {
    // The date on its own, so that it reads year first.
    PrintBlock period =
        PrintBlock::row({Service::t(u"الفترة:"_s, fonts.bold, 10.5, brand).hugging(),
                         Service::t(v.period, fonts.bold, 10.5, brand)},
                        5)
            .withPadding(QMarginsF(16, 8, 16, 8))
            .withBox({.fill = band});
    return PrintBlock::column(
        {Service::header(fonts, logo, v.title, v.hotelName, day, {}), period});
  };
  doc.footer = [=](int, int) { return Service::footer(fonts, zvLogo); };

  auto cell = [&](const QString &s, const PrintFontFace &face, const QColor &color) {
    return Service::t(s, face, 10, color);
  };
  std::vector<PrintBlock> rows;
  for (const auto &[item, detail] : v.rows) {
    PrintBlock rule = PrintBlock::space(0.6).withBox({.fill = hairline});
    rows.push_back(
        PrintBlock::column({pair(cell(item, fonts.regular, muted), cell(detail, fonts.bold, ink))
                                .withPadding(QMarginsF(10, 7, 10, 7)),
                            rule})
            .keptTogether());
  }
  PrintBlock head =
      pair(cell(u"البند"_s, fonts.bold, Qt::white), cell(u"التفاصيل"_s, fonts.bold, Qt::white))
          .withPadding(QMarginsF(10, 7, 10, 7))
          .withBox({.fill = brand, .radius = 6});
  doc.add(PrintBlock::space(16));
  doc.add(Service::t(v.tableTitle, fonts.bold, 11.5, brand));
  doc.add(PrintBlock::space(6));
  doc.add(PrintBlock::table(std::move(head), std::move(rows)));
  if (!v.note.isEmpty()) {
    doc.add(PrintBlock::space(14));
    doc.add(Service::t(v.note, fonts.regular, 10)
                .withPadding(12)
                .withBox({.fill = band, .border = hairline, .borderWidth = 1, .radius = 8}));
  }
  doc.add(PrintBlock::space(24));
  doc.add(PrintBlock::row({signature(fonts, u"أعدّه"_s), signature(fonts, u"راجعه (المحاسب)"_s),
                           signature(fonts, u"اعتمده (المدير)"_s)},
                          30)
              .keptTogether());
  return doc;
}

QString fileName(const CustodyVoucher &v, const QDate &today) {
  return u"report_"_s + v.title + u'_' + DocumentTexts::date(today);
}

QCoro::Task<QString> print(CustodyVoucher voucher) {
  const HotelStayDocument::Builder make = [voucher](const PrintFontPair &fonts, const QImage &logo,
                                                    const QImage &zv, const QDate &today) {
    return build(fonts, logo, zv, voucher, today);
  };
  QString name = fileName(voucher, QDate::currentDate());
  auto printing = HotelStayDocument::print(make, std::move(name), HotelOut::direct);
  co_return co_await std::move(printing);
}

} // namespace CustodyVouchers
