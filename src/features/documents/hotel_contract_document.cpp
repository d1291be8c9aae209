// The stay contract: the guest, the stay's dates and money, the terms and the signatures.
#include "features/documents/hotel_contract_document.h"

#include "features/documents/document_texts.h"
#include "features/documents/document_theme.h"
#include "features/documents/hotel_invoice_document.h"
#include "features/hotel_common/money.h"
#include "platform/print/print_layout.h"

using namespace Qt::StringLiterals;

namespace {
using Service = HotelDocumentsPdfService;
using namespace DocumentTheme;

// Serves as the page margin on all four sides and again in build's sum for the free height, so
// both follow when it changes.
constexpr qreal kMargin = 28;

// A colour left unset stays invalid, and box then takes its default for that part, so a look may
// override just some of the three.
struct BoxLook {
  QColor bg;
  QColor fg;
  QColor label;
};

PrintBlock box(const PrintFontPair &f, const QString &label, const QString &value,
               const BoxLook &look = {}) {
  PrintBox frame{.fill = look.bg.isValid() ? look.bg : band, .radius = 8};
  // Only a box with its own background gets a border, in that same colour; the default one is the
  // light fill alone.
  if (look.bg.isValid()) {
    frame.border = look.bg;
    frame.borderWidth = 1;
  }
  // A long value (a guest's full name) wraps in its box, cut after three lines.
  PrintBlock shown = Service::t(value, f.bold, 11, look.fg.isValid() ? look.fg : ink);
  shown.style.maxLines = 3;
  return PrintBlock::column(
             {Service::t(label, f.regular, 8, look.label.isValid() ? look.label : muted),
              PrintBlock::space(3), shown})
      .withPadding(QMarginsF(10, 8, 10, 8))
      .withBox(frame);
}

PrintBlock highlighted(const PrintFontPair &f, const QString &label, const QString &value) {
  return box(f, label, value, {brand, Qt::white, white(0.8)});
}

QString orDash(const QString &text) {
  return text.isEmpty() ? u"—"_s : text;
}

PrintBlock signature(const PrintFontPair &f, const QString &caption) {
  PrintBlock text = Service::t(caption, f.regular, 9, muted);
  text.style.align = PrintAlign::Center;
  // The line to sign on is an empty block 1 high filled with ink, and the width of 150 sets its
  // length.
  return PrintBlock::column(
             {PrintBlock::space(1).withBox({.fill = ink}), PrintBlock::space(4), text})
      .withWidth(150);
}

// The frame's content with a space of `filler` points before the footer band.
PrintBlock frame(const PrintFontPair &fonts, const QImage &logo, const QImage &zvLogo,
                 const HotelContractInput &in, const QDate &today, qreal filler) {
  using DocumentTexts::date;
  // Dates in reverse order count as no nights: the 10th to the 13th gives 3, the 13th to the 10th
  // gives -3 and so 0. An invalid date gives 0 as well, as daysTo returns 0 for it.
  const int nights = int(std::max<qint64>(0, in.checkIn.daysTo(in.checkOut)));
  // Overpayment shows as nothing left to pay: a total of 500 with 600 paid gives 0, not -100.
  const double remaining = std::max(0.0, in.total - in.paid);

  // leftToRight must keep empty text empty here: if it wrapped that too, orDash would see two
  // invisible marks and print no dash.
  std::vector<PrintBlock> body{PrintBlock::row(
      {box(fonts, u"النزيل"_s, in.guestName), box(fonts, in.docTypeLabel, orDash(DocumentTexts::leftToRight(in.docNumber))),
       box(fonts, u"الجنسية"_s, orDash(in.nationality)), box(fonts, u"الهاتف"_s, orDash(DocumentTexts::leftToRight(in.phone)))},
      8)};
  // The gap goes in together with the box, so a guest without companions leaves no double space.
  if (!in.companions.isEmpty()) {
    body.push_back(PrintBlock::space(8));
    body.push_back(box(fonts, u"النزلاء المرافقون"_s, in.companions.join(u" ، "_s)));
  }
  body.push_back(PrintBlock::space(14));
  // Four boxes as wide as their content, the free width shared between them.
  auto spread = [](std::vector<PrintBlock> items) {
    std::vector<PrintBlock> row;
    // A gap goes before each box but the first, so four boxes get three gaps and the outer two
    // reach the row's ends.
    for (size_t i = 0; i < items.size(); ++i) {
      if (i > 0) row.push_back(PrintBlock::space(0));
      row.push_back(items[i].hugging());
    }
    return PrintBlock::row(std::move(row));
  };
  body.push_back(spread({box(fonts, u"الوصول"_s, date(in.checkIn)),
                         box(fonts, u"المغادرة"_s, date(in.checkOut)),
                         highlighted(fonts, u"عدد الليالي"_s, QString::number(nights)),
                         box(fonts, u"الغرفة"_s, in.roomLabel)})
                     .withPadding(12)
                     .withBox({.border = hairline, .borderWidth = 1, .radius = 10}));
  body.push_back(PrintBlock::space(14));
  // The rate, total and advance are printed as handed in, not recomputed from the nights; only the
  // remainder is worked out above.
  body.push_back(
      PrintBlock::row({box(fonts, u"سعر الليلة"_s, Money::fromUnits(in.nightlyRate).document()),
                       box(fonts, u"الإجمالي المقدّر"_s, Money::fromUnits(in.total).document()),
                       box(fonts, u"الدفعة المقدّمة"_s, Money::fromUnits(in.paid).document()),
                       highlighted(fonts, u"المتبقي"_s, Money::fromUnits(remaining).document())},
                      8));
  body.push_back(PrintBlock::space(18));
  body.push_back(Service::t(u"الشروط"_s, fonts.bold, 11, brand));
  body.push_back(PrintBlock::space(6));
  for (const QString &term : {u"1. يقرّ النزيل بصحة البيانات الواردة أعلاه."_s,
                              u"2. وقت الوصول والمغادرة حسب نظام الفندق المعلن."_s,
                              u"3. يسري على الإلغاء والاسترداد سياسة الإلغاء المعلنة للفندق."_s,
                              u"4. النزيل مسؤول عن أي أضرار تلحق بمحتويات الغرفة."_s}) {
    body.push_back(Service::t(term, fonts.regular, 9.5, muted));
    body.push_back(PrintBlock::space(4));
  }
  body.push_back(PrintBlock::space(36));
  // The QR code holds the contract number alone, the same one the header is given.
  body.push_back(PrintBlock::row({signature(fonts, u"توقيع النزيل"_s), PrintBlock::space(0),
                                  PrintBlock::qr(in.contractNo, 58).inMiddle(),
                                  PrintBlock::space(0), signature(fonts, u"توقيع الاستقبال"_s)}));

  // Header and footer stay outside the column padded by 20, so they span the frame's full width.
  // The filler comes after the body, so a larger one moves the footer down and leaves the content
  // above in place.
  return PrintBlock::column({Service::header(fonts, logo, u"عقد إقامة فندقية"_s, in.hotelName,
                                             in.contractNo, date(today)),
                             PrintBlock::column(std::move(body)).withPadding(20),
                             PrintBlock::space(filler), Service::footer(fonts, zvLogo)})
      .keptTogether()
      .withBox({.border = hairline, .borderWidth = 1, .radius = 14});
}

// Takes the lowest edge among the first page's items, whatever their order; a model without pages
// gives 0.
qreal bottomOf(const PageModel &model) {
  qreal bottom = 0;
  if (model.pages.isEmpty()) return bottom;
  for (const PrintItem &item : model.pages.first().items)
    bottom = std::max(bottom, item.rect.bottom());
  return bottom;
}
} // namespace

namespace HotelContractDocument {

QString fileName(const HotelContractInput &in) {
  return u"عقد-"_s + in.guestName + u'-' + in.contractNo;
}

PrintDoc build(const PrintFontPair &fonts, const QImage &logo, const QImage &zvLogo,
               const HotelContractInput &in, const QDate &today) {
  // Right to left whatever the hotel's language.
  PrintDoc doc =
      Service::page(fonts, QMarginsF(kMargin, kMargin, kMargin, kMargin), Qt::RightToLeft);
  // Measured once without the filler, so that the footer can stand at the frame's foot.
  PrintDoc probe = doc;
  // The probe is a copy taken while doc was still empty, so both share the same page setup and doc
  // receives only the final frame. Both frames need the same input and date, or the measured
  // height would not fit the second.
  probe.add(frame(fonts, logo, zvLogo, in, today, 0));
  // On a page 842 high whose content ends at 700, 842 - 28 - 700 leaves a filler of 114.
  const qreal free = doc.page.size.height() - kMargin - bottomOf(PrintLayout::layout(probe));
  // Content that already reaches past the bottom margin gives a negative figure, which becomes no
  // filler at all.
  doc.add(frame(fonts, logo, zvLogo, in, today, std::max<qreal>(0, free)));
  return doc;
}

QCoro::Task<QString> print(std::shared_ptr<const HotelContractInput> in, HotelOut out) {
  // The builder holds its own share of the input, so the contract's data lives as long as any copy
  // of the builder does.
  const HotelStayDocument::Builder make = [in](const PrintFontPair &fonts, const QImage &logo,
                                               const QImage &zv, const QDate &today) {
    return build(fonts, logo, zv, *in, today);
  };
  auto printing = HotelStayDocument::print(make, fileName(*in), out);
  co_return co_await std::move(printing);
}

} // namespace HotelContractDocument
