// The building blocks every hotel document shares: fonts, logos, text, page, header, footer.
#include "features/documents/document_texts.h"
#include "features/documents/document_theme.h"
#include "features/documents/hotel_documents_pdf_service.h"
#include "features/hotel_common/hotel_branding.h"
#include "features/hotel_common/hotel_logo.h"
#include "features/hotel_common/hotel_profile.h"
#include "features/hotel_common/zv_brand_mark.h"
#include "platform/print/print_painter.h"

#include <QCoreApplication>
#include <QDir>
#include <QImageReader>

using namespace Qt::StringLiterals;

namespace {
constexpr qreal kLogoSide = 52;
constexpr int kZvLogoPixels = 96;
// Line pitch of the header's texts: fixed, so that the band keeps its height whatever font
// the machine gives (Arabic fonts differ widely in the room they leave for marks).
constexpr qreal kHeaderLine = 1.3;
} // namespace

PagePainter HotelDocumentsPdfService::pagesOf(PageModel model) {
  return [model = std::move(model)](QPagedPaintDevice &device) {
    return PrintPainter::paintOn(device, model);
  };
}

QCoro::Task<PrintFontPair> HotelDocumentsPdfService::fonts() {
  auto loading = PrintFonts::load();
  const PrintFontPair pair = co_await std::move(loading);
  co_return pair;
}

QImage HotelDocumentsPdfService::hotelLogoImage() {
  const std::optional<QByteArray> bytes = HotelBranding::bytes();
  if (!bytes || bytes->isEmpty()) return {};
  return QImage::fromData(*bytes);
}

QImage HotelDocumentsPdfService::zvLogo() {
  const QDir data(QCoreApplication::applicationDirPath() + u"/data"_s);
  QImageReader reader(data.filePath(QString::fromUtf8(ZvBrand::logoAsset)));
  reader.setScaledSize(QSize(kZvLogoPixels, kZvLogoPixels));
  return reader.read(); // the first frame; null on any failure
}

PrintBlock HotelDocumentsPdfService::t(const QString &text, const PrintFontFace &face, qreal size,
                                       const QColor &color) {
  PrintTextStyle style;
  style.family = face.family;
  style.weight = face.weight;
  style.size = size;
  style.color = color.isValid() ? color : DocumentTheme::ink;
  style.direction = DocumentTexts::direction(text);
  return PrintBlock::textBlock(text, style);
}

PrintDoc HotelDocumentsPdfService::page(const PrintFontPair &fonts, const QMarginsF &margins,
                                        Qt::LayoutDirection direction) {
  PrintDoc doc;
  doc.page = PrintPageSetup::a4(margins);
  doc.direction = direction;
  doc.fontFamily = fonts.regular.family;
  // Latin letters and signs the Arabic face lacks: real families, in this
  // order, so that a page never depends on how the system resolves an alias
  // (an alias such as Helvetica resolved to another face once application
  // fonts were added, and later documents changed their look).
  doc.fallbackFamilies = {u"Noto Sans"_s, u"Arial"_s, u"DejaVu Sans"_s};
  return doc;
}

PrintBlock HotelDocumentsPdfService::header(const PrintFontPair &fonts, const QImage &logo,
                                            const QString &title, const QString &hotelName,
                                            const QString &number, const QString &subLine,
                                            const QString &numberLabel) {
  using namespace DocumentTheme;
  const HotelProfileData profile = HotelProfile::current();
  const bool en = HotelProfile::isEn();
  const QString business = profile.businessName().trimmed();
  const QString name = business.isEmpty() ? hotelName : business;

  auto line = [](PrintBlock text, PrintAlign align = PrintAlign::Start) {
    text.style.lineHeight = kHeaderLine;
    text.style.singleLine = true;
    text.style.align = align;
    return text;
  };

  PrintBlock square;
  if (!logo.isNull()) {
    square = PrintBlock::imageBlock(logo, QSizeF(kLogoSide, kLogoSide))
                 .covering()
                 .withBox({.radius = 12});
  } else {
    PrintBlock initial =
        line(t(HotelLogo::initialOf(name), fonts.bold, 24, brand), PrintAlign::Center);
    initial.style.lineHeight = 1.2;
    square = PrintBlock::row({initial.inMiddle()})
                 .withWidth(kLogoSide)
                 .withMinHeight(kLogoSide)
                 .withBox({.fill = Qt::white, .radius = 12});
  }

  std::vector<PrintBlock> names{line(t(title, fonts.bold, 18, Qt::white)), PrintBlock::space(3),
                                line(t(name, fonts.regular, 10, white(0.85)))};
  const QString address = profile.addressLine(en);
  if (!address.isEmpty()) {
    names.push_back(PrintBlock::space(2));
    names.push_back(line(t(address, fonts.regular, 8.5, white(0.75))));
  }
  const QString phones = profile.phonesLine(en);
  if (!phones.isEmpty()) {
    PrintBlock phone = line(t(phones, fonts.regular, 8.5, white(0.75)));
    phone.style.direction = Qt::LeftToRight;
    names.push_back(PrintBlock::space(2));
    names.push_back(phone);
  }

  const PrintBlock numbers = PrintBlock::column({
      line(t(numberLabel.isEmpty() ? HotelProfile::tr(u"رقم"_s, u"No."_s) : numberLabel,
             fonts.regular, 8, white(0.75)),
           PrintAlign::End),
      line(t(DocumentTexts::leftToRight(number), fonts.bold, 13, Qt::white), PrintAlign::End),
      PrintBlock::space(4),
      line(t(subLine, fonts.regular, 9, white(0.85)), PrintAlign::End),
  });

  PrintBox bandBox;
  bandBox.fill = brand;
  bandBox.fillEnd = brandEnd;
  bandBox.gradient = Qt::Horizontal | Qt::Vertical;
  bandBox.radius = 14;
  bandBox.corners = PrintBox::Top;
  return PrintBlock::row({square.inMiddle(), PrintBlock::space(0).withWidth(12),
                          PrintBlock::column(std::move(names)).inMiddle(),
                          numbers.hugging().inMiddle()})
      .withPadding(QMarginsF(22, 18, 22, 18))
      .withMinHeight(kHeaderHeight)
      .withBox(bandBox);
}

PrintBlock HotelDocumentsPdfService::footer(const PrintFontPair &fonts, const QImage &zvLogo) {
  using namespace DocumentTheme;
  std::vector<PrintBlock> items{PrintBlock::space(0)};
  if (!zvLogo.isNull()) {
    items.push_back(PrintBlock::imageBlock(zvLogo, QSizeF(14, 14)).inMiddle());
    items.push_back(PrintBlock::space(0).withWidth(5));
  }
  PrintBlock text = t(HotelProfile::tr(u"صدر من منظومة زنتافو · شركة زنتافو ذ.م.م"_s,
                                       u"Issued by Zentavo system · Zentavo Co."_s),
                      fonts.regular, 8, muted);
  text.style.lineHeight = 1.5;
  items.push_back(text.hugging().inMiddle());
  items.push_back(PrintBlock::space(0));
  PrintBox box;
  box.fill = band;
  box.radius = 14;
  box.corners = PrintBox::Bottom;
  return PrintBlock::row(std::move(items)).withPadding(QMarginsF(0, 9, 0, 9)).withBox(box);
}
