// The stay invoice: guest and stay cards, the lines table, QR code, totals and balance.
#include "features/documents/hotel_invoice_document.h"

#include "features/documents/document_texts.h"
#include "features/documents/document_theme.h"
#include "features/hotel_common/business_clock.h"
#include "features/hotel_common/hotel_profile.h"
#include "features/hotel_common/money.h"
#include "platform/print/print_layout.h"

using namespace Qt::StringLiterals;

namespace {
using Service = HotelDocumentsPdfService;
using namespace DocumentTheme;

const QColor kStrip{0xEA, 0xF0, 0xFF};
const QColor kPaleRed{0xFD, 0xEC, 0xEC};
const QColor kDeepGreen{0x0D, 0x6B, 0x30};
const QColor kPaleGreen{0xE7, 0xF7, 0xEC};
// Width shares of the table's columns: description, quantity, rate, amount.
constexpr qreal kShares[4] = {5, 1, 2, 2};

QString tr(const char16_t *ar, const char16_t *en) {
  return HotelProfile::tr(QString::fromUtf16(ar), QString::fromUtf16(en));
}

// Body lines on a fixed pitch: the Arabic face's own line box is over twice
// its size, which alone pushed a short invoice's totals onto a second page.
constexpr qreal kBodyLine = 1.5;

PrintBlock body(const QString &text, const PrintFontFace &face, qreal size, const QColor &color = {}) {
  PrintBlock block = HotelDocumentsPdfService::t(text, face, size, color);
  block.style.lineHeight = kBodyLine;
  return block;
}

PrintBlock aligned(PrintBlock text, PrintAlign align) {
  text.style.align = align;
  return text;
}

class Parts {
public:
  explicit Parts(const PrintFontPair &fonts) : f(fonts) {}

  // The label keeps its width; a long value wraps inside the card, at most
  // three lines, the last cut with "…".
  PrintBlock kv(const QString &label, const QString &value) const {
    PrintBlock shown = aligned(body(value, f.bold, 9.5), PrintAlign::End);
    shown.style.maxLines = 3;
    return PrintBlock::row({body(label, f.regular, 9.5, muted).hugging(), shown}, 8)
        .withPadding(QMarginsF(0, 2, 0, 2));
  }

  PrintBlock infoCard(const QString &title, std::vector<PrintBlock> lines) const {
    std::vector<PrintBlock> items{body(title, f.bold, 9, muted), PrintBlock::space(3)};
    for (PrintBlock &l : lines)
      items.push_back(std::move(l));
    return PrintBlock::column(std::move(items))
        .withPadding(10)
        .withBox({.border = hairline, .borderWidth = 1, .radius = 9});
  }

  PrintBlock cells(std::vector<PrintBlock> four) const {
    for (int i = 0; i < 4; ++i)
      four[size_t(i)] = four[size_t(i)].withFlex(kShares[i]);
    return PrintBlock::row(std::move(four), 6);
  }

  PrintBlock cell(const QString &text, bool bold, bool num, const QColor &color,
                  qreal size = 10) const {
    return aligned(body(text, bold ? f.bold : f.regular, size, color),
                   num ? PrintAlign::End : PrintAlign::Start);
  }

  PrintBlock thRow() const {
    auto head = [&](const QString &text, bool num) {
      return cell(text, true, num, Qt::white, 9.5);
    };
    return cells({head(tr(u"البيان", u"Description"), false), head(tr(u"الكمية", u"Qty"), true),
                  head(tr(u"السعر", u"Rate"), true), head(tr(u"المبلغ", u"Amount"), true)})
        .withPadding(QMarginsF(8, 5, 8, 5))
        .withBox({.fill = brand, .radius = 6});
  }

  PrintBlock sec(const QString &title) const {
    return PrintBlock::column({PrintBlock::space(3), body(title, f.bold, 9.5, brand)
                                                         .withPadding(QMarginsF(8, 4, 8, 4))
                                                         .withBox({.fill = band})});
  }

  PrintBlock line(const QString &description, const QString &qty, const QString &rate,
                  const QString &amount, const QColor &color = {}, const QString &sub = {}) const {
    const QColor ink = color.isValid() ? color : DocumentTheme::ink;
    PrintBlock what = cell(description, false, false, ink);
    if (!sub.isEmpty())
      what = PrintBlock::column({what, body(sub, f.regular, 8.5, muted)}, 1);
    PrintBlock rule = PrintBlock::space(0.6).withBox({.fill = hairline});
    return PrintBlock::column({cells({what, cell(qty, false, true, ink),
                                      cell(rate, false, true, ink), cell(amount, true, true, ink)})
                                   .withPadding(QMarginsF(8, 5, 8, 5)),
                               rule})
        .keptTogether();
  }

  PrintBlock totalRow(const QString &label, double amount, bool strong = false,
                      const QColor &color = {}) const {
    const QColor c = color.isValid() ? color : ink;
    return PrintBlock::row({body(label, strong ? f.bold : f.regular, strong ? 11 : 10, c),
                            aligned(body(Money::fromUnits(amount).document(), f.bold,
                                               strong ? 11 : 10, c),
                                    PrintAlign::End)
                                .hugging()},
                           8)
        .withPadding(QMarginsF(2, 3.5, 2, 3.5));
  }

  const PrintFontPair &f;
};

PrintBlock pill(const QString &text, const PrintFontFace &bold, const QColor &fg,
                const QColor &bg) {
  PrintTextStyle style = body(text, bold, 9.5, fg).style;
  PrintBlock p = PrintBlock::pill(text, style, bg);
  p.box.radius = 12;
  return p;
}

PrintBlock centred(PrintBlock text) {
  text.style.align = PrintAlign::Center;
  return text;
}

PrintBlock signature(const PrintFontPair &f, const QString &caption) {
  return PrintBlock::column({PrintBlock::space(0.6).withBox({.fill = muted}), PrintBlock::space(5),
                             centred(body(caption, f.regular, 9))});
}
} // namespace

namespace HotelInvoiceDocument {

Totals totals(const HotelInvoiceInput &in) {
  Totals t;
  t.nights = std::max<qint64>(0, in.checkIn.daysTo(in.checkOut));
  for (const HotelDocLine &l : in.extras) {
    if (l.amount >= 0)
      t.servicesSum += l.amount;
    else
      t.discountsSum += -l.amount;
  }
  for (const HotelDocLine &p : in.payments)
    t.paymentsSum += p.amount;
  t.totalDue = t.servicesSum + in.roomTotal - t.discountsSum;
  t.balance = t.totalDue - t.paymentsSum;
  t.open = HotelBalance::owed(t.balance);
  if (in.nightlyRate > 0)
    t.rateShown = in.nightlyRate;
  else
    t.rateShown = t.nights < 1 ? in.roomTotal : in.roomTotal / t.nights;
  return t;
}

QString qrPayload(const HotelInvoiceInput &in) {
  return u"ZV-INV|"_s + in.contractNo + u'|' + QString::number(totals(in).totalDue, 'f', 2) + u'|' +
         HotelProfile::currency().code;
}

QString fileName(const HotelInvoiceInput &in) {
  return u"فاتورة-"_s + in.guestName + u'-' + in.contractNo;
}

PrintDoc build(const PrintFontPair &fonts, const QImage &logo, const QImage &zvLogo,
               const HotelInvoiceInput &in, const QDate &today) {
  const bool en = HotelProfile::isEn();
  const Totals sum = totals(in);
  const Parts p(fonts);
  using DocumentTexts::date;

  PrintDoc doc =
      Service::page(fonts, QMarginsF(28, 28, 28, 28), en ? Qt::LeftToRight : Qt::RightToLeft);
  const QString title = tr(u"فاتورة إقامة", u"Stay invoice");
  const QString day = date(today);
  const QString hotelName = in.hotelName;
  const QString number = in.contractNo;
  const bool open = sum.open;
  doc.header = [=] {
    PrintBlock status =
        open ? pill(tr(u"مستحق متبقٍّ", u"Balance due"), fonts.bold, negative, kPaleRed)
             : pill(tr(u"مسددة بالكامل", u"Paid in full"), fonts.bold, kDeepGreen, kPaleGreen);
    PrintBlock strip =
        PrintBlock::row({body(title, fonts.bold, 13, brand).inMiddle(), status.inMiddle()},
                        10)
            .withPadding(QMarginsF(16, 7, 16, 7))
            .withBox({.fill = kStrip});
    return PrintBlock::column(
        {Service::header(fonts, logo, title, hotelName, number, day), std::move(strip)});
  };
  doc.footer = [=](int, int) { return Service::footer(fonts, zvLogo); };

  // Guest and stay cards.
  std::vector<PrintBlock> guest{p.kv(tr(u"الاسم", u"Name"), in.guestName)};
  if (!in.guestPhone.trimmed().isEmpty())
    guest.push_back(
        p.kv(tr(u"الهاتف", u"Phone"), DocumentTexts::leftToRight(in.guestPhone.trimmed())));
  if (!in.source.trimmed().isEmpty())
    guest.push_back(p.kv(tr(u"المصدر", u"Source"), in.source.trimmed()));
  std::vector<PrintBlock> stay{p.kv(tr(u"الغرفة", u"Room"), in.roomLabel),
                               p.kv(tr(u"الوصول", u"Check-in"), date(in.checkIn)),
                               p.kv(tr(u"المغادرة", u"Check-out"), date(in.checkOut)),
                               p.kv(tr(u"عدد الليالي", u"Nights"), QString::number(sum.nights))};
  doc.add(PrintBlock::space(10));
  doc.add(PrintBlock::row({p.infoCard(tr(u"بيانات النزيل", u"Guest"), std::move(guest)),
                           p.infoCard(tr(u"تفاصيل الإقامة", u"Stay details"), std::move(stay))},
                          10));
  doc.add(PrintBlock::space(10));

  // The lines table: accommodation, services, discounts.
  std::vector<PrintBlock> rows{
      p.sec(tr(u"الإقامة", u"Accommodation")),
      p.line(tr(u"أجرة الإقامة", u"Room charges"), QString::number(sum.nights),
             Money::fromUnits(sum.rateShown).document(), Money::fromUnits(in.roomTotal).document(),
             {}, date(in.checkIn) + u" ← "_s + date(in.checkOut))};
  bool servicesOpened = false;
  for (const HotelDocLine &l : in.extras) {
    if (l.amount < 0) continue;
    if (!servicesOpened) rows.push_back(p.sec(tr(u"الخدمات", u"Services")));
    servicesOpened = true;
    rows.push_back(p.line(l.label, u"1"_s, Money::fromUnits(l.amount).document(),
                          Money::fromUnits(l.amount).document()));
  }
  bool discountsOpened = false;
  for (const HotelDocLine &l : in.extras) {
    if (l.amount >= 0) continue;
    if (!discountsOpened) rows.push_back(p.sec(tr(u"التخفيضات", u"Discounts")));
    discountsOpened = true;
    rows.push_back(
        p.line(l.label, u"—"_s, u"—"_s, Money::fromUnits(l.amount).document(), negative));
  }
  doc.add(PrintBlock::table(p.thRow(), std::move(rows)));
  doc.add(PrintBlock::space(10));

  // QR code and the totals column.
  PrintBlock qrBox = PrintBlock::qr(qrPayload(in), 72)
                         .withPadding(5)
                         .withBox({.border = hairline, .borderWidth = 1, .radius = 8})
                         .withWidth(82);
  PrintBlock code = PrintBlock::row(
      {qrBox, PrintBlock::space(0).withWidth(10),
       PrintBlock::column({body(tr(u"رمز الفاتورة", u"Invoice code"), fonts.bold, 9.5),
                           body(DocumentTexts::leftToRight(in.contractNo), fonts.regular, 9.5, muted)},
                          3)
           .inMiddle()});
  std::vector<PrintBlock> column{p.totalRow(
      tr(u"إجمالي الإقامة والخدمات", u"Accommodation & services"), in.roomTotal + sum.servicesSum)};
  if (sum.discountsSum > 0)
    column.push_back(
        p.totalRow(tr(u"التخفيضات", u"Discounts"), -sum.discountsSum, false, negative));
  column.push_back(PrintBlock::space(0.8).withBox({.fill = hairline}));
  column.push_back(p.totalRow(tr(u"الإجمالي المستحق", u"Total due"), sum.totalDue, true));
  for (const HotelDocLine &pay : in.payments)
    column.push_back(
        p.totalRow(pay.label, pay.amount, false, pay.amount >= 0 ? positive : negative));
  column.push_back(PrintBlock::space(4));
  const QString boxLabel =
      open ? tr(u"المبلغ المتبقي", u"Balance due") : tr(u"الحساب مسدّد", u"Paid in full");
  column.push_back(
      PrintBlock::row({body(boxLabel, fonts.bold, 11, Qt::white).inMiddle(),
                       aligned(body(Money::fromUnits(open ? sum.balance : 0).document(),
                                          fonts.bold, 13, Qt::white),
                               PrintAlign::End)
                           .hugging()
                           .inMiddle()},
                      8)
          .withPadding(QMarginsF(12, 8, 12, 8))
          .withBox({.fill = open ? negative : brand, .radius = 9}));
  doc.add(PrintBlock::row({code, PrintBlock::space(0).withWidth(18),
                           PrintBlock::column(std::move(column)).withWidth(230)})
              .keptTogether());

  doc.add(PrintBlock::space(12));
  doc.add(body(tr(u"سياسة الإلغاء والاسترداد وفق شروط الحجز. يرجى الاحتفاظ بهذه الفاتورة. "
                        u"لأي استفسار تواصل مع استقبال الفندق على الأرقام المذكورة أعلاه.",
                        u"Cancellation and refund policy follows the booking terms. Please keep "
                        u"this invoice. For any inquiry, contact the hotel front desk on the "
                        u"numbers above."),
                     fonts.regular, 9, muted)
              .withPadding(8)
              .withBox({.border = hairline, .borderWidth = 1, .radius = 8}));
  doc.add(PrintBlock::space(16));
  doc.add(PrintBlock::row(
              {signature(fonts, tr(u"توقيع النزيل", u"Guest signature")),
               signature(fonts, tr(u"ختم وتوقيع الاستقبال", u"Front desk stamp & signature"))},
              50)
              .keptTogether());
  doc.add(PrintBlock::space(10));
  doc.add(centred(body(tr(u"شكراً لإقامتكم معنا — نتشرف بخدمتكم دائماً",
                                u"Thank you for staying with us — we are always glad to serve you"),
                             fonts.bold, 10, brand)));
  return doc;
}

QCoro::Task<QString> print(std::shared_ptr<const HotelInvoiceInput> in, HotelOut out) {
  const HotelStayDocument::Builder make = [in](const PrintFontPair &fonts, const QImage &logo,
                                               const QImage &zv, const QDate &today) {
    return build(fonts, logo, zv, *in, today);
  };
  auto printing = HotelStayDocument::print(make, fileName(*in), out);
  co_return co_await std::move(printing);
}

} // namespace HotelInvoiceDocument

QCoro::Task<QString> HotelStayDocument::print(Builder build, QString name, HotelOut out) {
  auto loading = Service::fonts();
  const PrintFontPair pair = co_await std::move(loading);
  const PrintDoc doc =
      build(pair, Service::hotelLogoImage(), Service::zvLogo(), BusinessClock::hotelDate());
  PagePainter pages = Service::pagesOf(PrintLayout::layout(doc));
  auto showing = Service::showDoc(std::move(pages), std::move(name), out);
  const QString code = co_await std::move(showing);
  co_return code;
}
